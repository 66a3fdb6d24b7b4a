// Fuzz target: a message from the HA peer's command server, as PeerUpgrade checks and reads
// it.  The first byte says how the rest is sent: even, the bytes as they arrived (the
// check's length, MAC and end-byte tests); odd, the bytes signed here with the pair's key,
// so that the field parsing, the time window and the replay cache behind the MAC are
// reached.  The key is the one the code loads from its key file, under a temporary root.
// A message that is taken must be refused when it comes again, and its command must read
// back the same after it is built anew.
#include <openssl/hmac.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ha_config.h"
#include "rkiv_message.h"
#include "util/quor_root.h"

using namespace Quor::PeerUpgrade;

namespace {

// The receiver's clock: fixed, so that the seeds' times lie in its window.
constexpr time_t kNow = 1700000000;
std::string g_key;

std::string Sign(const uint8_t* data, size_t size) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    if (HMAC(EVP_sha256(), g_key.data(), static_cast<int>(g_key.size()), data, size, mac,
             &macLen) == nullptr)
        abort();
    return std::string(reinterpret_cast<const char*>(data), size) +
           std::string(reinterpret_cast<char*>(mac), macLen);
}

bool Parse(const std::string& bytes, NonceCache& nonces, RemoteKivCmd* cmd, std::string* why) {
    return ParseRemoteKivMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 g_key, kNow, nonces, cmd, why);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/peerupgrade-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    static std::string made = dir;
    atexit([] { std::filesystem::remove_all(made); });
    setenv("QUOR_ROOT", dir, 1);
    quor_root_reload();
    std::string path = Quor::QuorPath(kRemoteKivKeyPath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr || fputs("fuzz-pair-key-0123456789abcdef", f) < 0 || fclose(f) != 0 ||
        chmod(path.c_str(), 0600) != 0)
        abort();
    std::string why;
    if (!LoadRemoteKivKey(&g_key, &why)) {
        fprintf(stderr, "peerupgrade fuzz: %s\n", why.c_str());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string bytes = (data[0] & 1) != 0
                            ? Sign(data + 1, size - 1)
                            : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    NonceCache nonces;
    RemoteKivCmd cmd;
    std::string why;
    if (!Parse(bytes, nonces, &cmd, &why)) {
        if (why.empty())
            abort();
        return 0;
    }
    if (cmd.type > RMT_KIVCLI_CMD_UPGRADE || cmd.mode.size() >= kModeSlot || nonces.Size() != 1)
        abort();
    // The same message again is a replay.
    RemoteKivCmd again;
    if (Parse(bytes, nonces, &again, &why) || why != "replayed message")
        abort();
    // The command built anew (with only the fields its type carries) reads back the same.
    std::string rebuilt = BuildRemoteKivMessage(cmd, g_key, kNow, std::string(kNonceBytes, '\x7f'));
    RemoteKivCmd back;
    NonceCache fresh;
    if (rebuilt.empty() || !Parse(rebuilt, fresh, &back, &why) || back.type != cmd.type ||
        back.hwType != cmd.hwType || back.id != cmd.id)
        abort();
    if (cmd.type != RMT_KIVCLI_CMD_UPGRADE &&
        (back.mode != cmd.mode || back.location != cmd.location))
        abort();
    if (cmd.type == RMT_KIVCLI_CMD_RESPONSE && back.status != cmd.status)
        abort();
    return 0;
}
