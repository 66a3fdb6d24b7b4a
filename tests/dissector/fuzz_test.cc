// Random and mutated frames at every entry point of the plug-in, decoded by the real
// tshark with and without a protocol tree. In the sanitizer build the plug-in runs under
// AddressSanitizer and UndefinedBehaviorSanitizer, so any bad read or write ends tshark.
// QUOR_FUZZ_SEED and QUOR_FUZZ_FRAMES choose another or a longer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "decode_fixture.h"
#include "quor_frames.h"

namespace Quor::Test {
namespace {

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v ? std::strtoul(v, nullptr, 0) : fallback;
}

// Valid messages of every format, to mutate.
std::vector<Bytes> Seeds() {
    const Bytes wlan = WlanDataFrame();
    std::vector<Bytes> s = {
        CommMessage({1, 0, 29}, {3, 2, 31}, 1, 7, Bytes(8, 0x41)),
        EncryptedCommMessage({1, 0, 29}, {3, 2, 28}, Bytes(8, 1), Bytes(16, 2)),
        DiscMessage(0x0100, 12, 1, 0, Bytes(4, 3)),
        ByteBuilder().be16(1).be16(6).bytes(kMacA).be16(0x0800).fill(24, 0x45).take(),
        ByteBuilder().u8(0x45).u8(0).be16(0x1234).fill(24, 0).take(),
        EthFrame(0x0800, Bytes(20, 0x45)),
        CaptureHeader(0, 0).fill(16).bytes(wlan).take(),
        CaptureHeader(1, 0x8002).fill(12).take(),
        ByteBuilder().be16(0x0100).be16(0).fill(16).bytes(wlan).take(),
    };
    for (uint16_t v = 1; v <= 6; v++)
        for (uint16_t dir : {1, 2})
            s.push_back(CaptureFrame(v, dir, wlan));
    return s;
}

class Mutator {
  public:
    explicit Mutator(unsigned long seed) : rng_(static_cast<std::mt19937::result_type>(seed)) {}

    Bytes Mutate(Bytes b) {
        const int rounds = 1 + Pick(3);
        for (int i = 0; i < rounds; i++) {
            switch (Pick(6)) {
                case 0:  // cut short
                    b.resize(Pick(static_cast<int>(b.size()) + 1));
                    break;
                case 1:  // random bytes
                    for (int n = 1 + Pick(4); n > 0 && !b.empty(); n--)
                        b[Pick(static_cast<int>(b.size()))] = static_cast<uint8_t>(Pick(256));
                    break;
                case 2:  // a telling 16-bit value where lengths, versions and flags live
                    if (b.size() >= 2) {
                        static const unsigned words[] = {
                            0,  1,     2,      4,      5,      9,      10,     11,
                            29, 0x100, 0x3FFF, 0x7FFF, 0x8000, 0xC000, 0xFFFF, 0xFFFE};
                        const size_t at =
                            2 * Pick(static_cast<int>(std::min<size_t>(b.size() / 2, 12)));
                        const unsigned w = words[Pick(std::size(words))];
                        b[at] = static_cast<uint8_t>(w >> 8);
                        b[at + 1] = static_cast<uint8_t>(w);
                    }
                    break;
                case 3:  // more bytes
                    for (int n = Pick(40); n > 0; n--)
                        b.push_back(static_cast<uint8_t>(Pick(256)));
                    break;
                case 4:  // the transport's length field in front
                    b = LengthPrefixed(b, Pick(3) == 0 ? Pick(0x10000) : -1);
                    break;
                default:  // nothing but noise
                    b.resize(Pick(64));
                    for (auto& x : b)
                        x = static_cast<uint8_t>(Pick(256));
            }
        }
        return b;
    }

    int Pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  private:
    std::mt19937 rng_;
};

// Every way into the plug-in: its own bindings and the "Decode As" choices of the fixture.
const std::vector<std::function<Bytes(const Bytes&)>> kEntries = {
    [](const Bytes& p) { return UdpFrame(5000, 5000, p); },
    [](const Bytes& p) { return UdpFrame(9177, 9177, p); },
    [](const Bytes& p) { return UdpFrame(6001, 6001, p); },
    [](const Bytes& p) { return UdpFrame(6002, 6002, p); },
    [](const Bytes& p) { return UdpFrame(6003, 6003, p); },
    [](const Bytes& p) { return UdpFrame(6004, 6004, p); },
    [](const Bytes& p) { return EthFrame(0x4000, p); },
    [](const Bytes& p) { return EthFrame(0x4001, p); },
    [](const Bytes& p) { return EthFrame(0x5000, p); },
};

void ExpectClean(const TsharkResult& r, const char* what) {
    EXPECT_EQ(r.status, 0) << what << "\n" << r.err.substr(0, 20000);
    for (const char* bad : {"AddressSanitizer", "runtime error", "CRITICAL", "Dissector bug"}) {
        EXPECT_EQ(r.err.find(bad), std::string::npos) << what << ": " << bad << "\n"
                                                      << r.err.substr(0, 20000);
        EXPECT_EQ(r.out.find(bad), std::string::npos) << what << ": " << bad;
    }
}

TEST(DissectorFuzz, RandomFramesAtEveryEntryPoint) {
    const unsigned long seed = EnvNumber("QUOR_FUZZ_SEED", 20261227);
    const unsigned long frames = EnvNumber("QUOR_FUZZ_FRAMES", 3000);
    Mutator m(seed);
    const auto seeds = Seeds();

    TsharkSession s;
    const std::string path = s.Path("fuzz.pcap");
    {
        PcapWriter w(path);
        for (unsigned long i = 0; i < frames; i++) {
            const Bytes& seed_msg = seeds[m.Pick(static_cast<int>(seeds.size()))];
            const Bytes frame =
                kEntries[m.Pick(static_cast<int>(kEntries.size()))](m.Mutate(seed_msg));
            // Now and then the capture keeps only part of the frame.
            if (m.Pick(8) == 0 && frame.size() > 14)
                w.Add(Bytes(frame.begin(),
                            frame.begin() + 14 + m.Pick(static_cast<int>(frame.size()) - 14)),
                      static_cast<uint32_t>(frame.size()));
            else
                w.Add(frame);
        }
    }
    SCOPED_TRACE("seed " + std::to_string(seed));

    std::vector<std::string> args = {"-r", path, "-V", "-x"};
    args.insert(args.end(), kDecodeAs.begin(), kDecodeAs.end());
    TsharkResult tree = s.Run(args, 120);
    ExpectClean(tree, "with tree");

    args = {"-r", path};
    args.insert(args.end(), kDecodeAs.begin(), kDecodeAs.end());
    TsharkResult summary = s.Run(args, 120);
    ExpectClean(summary, "without tree");
    EXPECT_EQ(Lines(summary.out).size(), frames);
}

}  // namespace
}  // namespace Quor::Test
