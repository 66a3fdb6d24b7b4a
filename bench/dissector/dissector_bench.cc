// Decoding speed of quor.so: `tshark -r` over a capture of 200,000 transport frames (UDP
// port 5000, clear and encrypted, payloads of several sizes) with the plug-in, against the
// same capture decoded as plain UDP data. Prints both times and checks their ratio: the
// plug-in may take at most 1.5 times as long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_targets.h"
#include "quor_frames.h"
#include "tshark_session.h"

using namespace Quor::Test;

namespace {

constexpr int kFrames = 200000;
constexpr int kRounds = 3;
constexpr double kLimit = 1.5;

void WriteCapture(const std::string& path) {
    PcapWriter w(path);
    const uint16_t mailboxes[] = {28, 29, 30, 31, 33, 39, 43, 69};
    const size_t sizes[] = {0, 16, 56, 120, 400, 1000};
    for (int i = 0; i < kFrames; i++) {
        const CommAddr src{1, 0, mailboxes[i % 8]};
        const CommAddr dst{3, static_cast<uint16_t>(i % 50), mailboxes[(i / 8) % 8]};
        const Bytes payload(sizes[i % 6], static_cast<uint8_t>(i));
        const Bytes msg = i % 10 == 9 ? EncryptedCommMessage(src, dst, Bytes(8, 7), Bytes(64, 9))
                                      : CommMessage(src, dst, i % 3 == 0 ? 1 : 0, i, payload);
        w.Add(UdpFrame(5000, 5000, LengthPrefixed(msg)));
    }
}

// Wall time of one `tshark -r` run, in seconds.
double TimeRun(const TsharkSession& s, std::vector<std::string> args) {
    const auto start = std::chrono::steady_clock::now();
    TsharkResult r = s.Run(args, 600);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.status != 0) {
        std::fprintf(stderr, "tshark failed (%d): %s\n", r.status, r.err.c_str());
        std::exit(2);
    }
    return secs;
}

}  // namespace

QUOR_BENCH_USAGE("",
                 "tshark's decoding time of 200,000 transport frames with quor.so, against "
                 "plain UDP data (at most 1.5 times)");

int main() {
    TsharkSession s;
    const std::string path = s.Path("system-frames.pcap");
    WriteCapture(path);

    // Both runs load the plug-in; the baseline hands the transport port to plain data.
    const std::vector<std::string> plugin = {"-r", path, "-o", "gui.column.format:\"Info\",\"%i\""};
    std::vector<std::string> plain = plugin;
    plain.insert(plain.end(), {"-d", "udp.port==5000,data"});

    double best_plugin = 1e9, best_plain = 1e9;
    for (int i = 0; i < kRounds; i++) {
        best_plain = std::min(best_plain, TimeRun(s, plain));
        best_plugin = std::min(best_plugin, TimeRun(s, plugin));
    }
    const double ratio = best_plugin / best_plain;
    std::printf("tshark -r, %d transport frames (best of %d):\n", kFrames, kRounds);
    std::printf("  as plain UDP data  %8.3f s\n", best_plain);
    std::printf("  with quor.so       %8.3f s\n", best_plugin);
    QuorBench::Targets t("dissector_bench");
    t.Check("tshark -r with quor.so, time against plain UDP data", ratio, QuorBench::Goal::kAtMost,
            kLimit, "x");
    return t.ExitCode();
}
