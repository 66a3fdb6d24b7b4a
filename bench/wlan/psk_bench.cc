// The WPA pre-shared key of a security profile, over a real database file in a temporary
// directory, against a yardstick run side by side in the same program:
//   CachedKey   - WncCmSecurityProfile::GetEncryptedPassphraseKey of a profile whose key
//                 for that SSID has been derived before (the profile's row is still read);
//   PlainPbkdf2 - PKCS5_PBKDF2_HMAC_SHA1 of the same pass phrase and SSID, 4,096 rounds.
// Target: a cached key costs at most 1 % of a derivation.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "../median_reporter.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

const char kProfile[] = "wpa";
const char kSsid[] = "CorporateWireless";
const char kPassphrase[] = "correct horse battery staple";

void CachedKey(benchmark::State& state) {
    WncCmSecurityProfile* sp = WncCmSecurityProfile::Instance();
    NmsByteArray_t key{};
    if (sp->GetEncryptedPassphraseKey(kSsid, kProfile, key) == nullptr) {
        state.SkipWithError("no key");
        return;
    }
    for (auto _ : state) {
        unsigned char* k = sp->GetEncryptedPassphraseKey(kSsid, kProfile, key);
        benchmark::DoNotOptimize(k);
    }
}

void PlainPbkdf2(benchmark::State& state) {
    unsigned char key[32];
    for (auto _ : state) {
        int r = PKCS5_PBKDF2_HMAC_SHA1(kPassphrase, static_cast<int>(strlen(kPassphrase)),
                                       reinterpret_cast<const unsigned char*>(kSsid),
                                       static_cast<int>(strlen(kSsid)), 4096, 32, key);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(key);
    }
}

}  // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/pskbenchXXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0 || !Nos::instance().Init()) {
        perror("database");
        return 2;
    }
    _mib_security_profile_t p{};
    p.m_Name = kProfile;
    p.m_L2ModesAllowed = L2_SECURITY_MODE_WPA2_PSK;
    p.m_CypherSuites = CYPHER_CCMP;
    memcpy(p.m_PskKey.m_Buf, kPassphrase, strlen(kPassphrase));
    p.m_PskKey.m_Length = static_cast<uint32_t>(strlen(kPassphrase));
    p.m_FieldMask = ~0ULL;
    {
        NosSecurityProfileAction a;
        a.Insert(&p);
        Nos::instance().CommitOrReport();
    }
    // Alternate the kinds so that load on the machine falls on both alike.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("CachedKey", CachedKey)->Iterations(2000)->UseRealTime();
        benchmark::RegisterBenchmark("PlainPbkdf2", PlainPbkdf2)->Iterations(50)->UseRealTime();
    }
    QuorBench::MedianReporter collector;
    collector.RunAll(argc, argv);
    Nos::instance().Close();
    std::string rm = std::string("rm -rf '") + dir + "'";
    if (system(rm.c_str()) != 0)
        perror("rm");
    QuorBench::Targets targets("wlan_psk_bench");
    double cached = collector.Median("CachedKey");
    double plain = collector.Median("PlainPbkdf2");
    targets.Report("cached pre-shared key", cached, "ns");
    targets.Report("PBKDF2 derivation", plain, "ns");
    targets.Check("cached key / derivation", 100 * cached / plain, QuorBench::Goal::kAtMost, 1,
                  "%");
    return targets.ExitCode();
}
