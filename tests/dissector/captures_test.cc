// Recorded captures of the system's traffic (captures/NAME.pcap or NAME.pcapng) decoded by
// the real tshark against NAME.expected: one line per frame, the protocol column, a tab and
// the summary line, as `tshark -r NAME.pcap -T fields -e _ws.col.Protocol -e _ws.col.Info`
// prints them once checked by hand. No frame of a recorded capture may be malformed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tshark_session.h"

namespace fs = std::filesystem;

namespace Quor::Test {
namespace {

TEST(DissectorCaptures, RecordedCapturesShowTheirExpectedSummaries) {
    std::vector<fs::path> captures;
    for (const auto& e : fs::directory_iterator(QUOR_CAPTURES_DIR)) {
        const auto ext = e.path().extension();
        if ((ext == ".pcap" || ext == ".pcapng") &&
            fs::exists(fs::path(e.path()).replace_extension(".expected")))
            captures.push_back(e.path());
    }
    if (captures.empty())
        GTEST_SKIP() << "no recorded captures in " << QUOR_CAPTURES_DIR;

    TsharkSession s;
    for (const auto& capture : captures) {
        SCOPED_TRACE(capture.filename().string());
        // The session's user may not read the source tree; give it a copy.
        const std::string copy = s.Path(capture.filename().string());
        fs::copy_file(capture, copy, fs::copy_options::overwrite_existing);
        TsharkResult r =
            s.Run({"-r", copy, "-T", "fields", "-e", "_ws.col.Protocol", "-e", "_ws.col.Info"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::ifstream in(fs::path(capture).replace_extension(".expected"));
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(Lines(r.out), Lines(expected.str()));

        r = s.Run({"-r", copy, "-Y", "_ws.malformed || _ws.expert.severity >= \"warning\""});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "frames with faults";
    }
}

}  // namespace
}  // namespace Quor::Test
