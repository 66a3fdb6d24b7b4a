// The read-only views in a running agent: the log list (class 83) and the syslog lines
// (class 84) of log files the test writes under the node's /opt/quor/var/log, and the
// throughput history (class 97) of a history file the test writes in the collector's place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "system_fixture.h"

using namespace QuorTest;

namespace {

const char kNmsLog[] =
    "Dec 28 05:00:00:900 | ctl | INFO | CONFIG | first line\n"
    "Dec 28 05:00:01:1000 | ctl | ERR | CONFIG | AP 5 changed\n"
    "Dec 28 05:00:02:1500 | ctl | err | NOT | the AP went down\n"
    "a line without fields\n"
    "Dec 28 05:00:03:2000 | ctl | ERROR | ALR | radio up\n"
    "Dec 28 05:00:04:500 | ctl | WARN | AP | AP 6 UP\n";

class ReadOnlyViews : public SystemNode {
  protected:
    void SetUp() override {
        // A long tick: the collector writes no history while the start-up postpones its
        // polling (60 ticks), so the test writes it in its place.
        StartNode("mailbox 38 discovery\nmailbox 43 clid\n", {"CFGAGENT_TICK_MS=1000"});
    }
    void Write(const std::string& path, const std::string& text) {
        std::ofstream(node.Path(path), std::ios::trunc) << text;
    }
    std::vector<std::string> Lines(const std::vector<std::string>& fields,
                                   const std::vector<std::string>& window = {}) {
        std::vector<std::string> more = {"m_syslogname=nms"};
        more.insert(more.end(), fields.begin(), fields.end());
        if (!window.empty()) {
            more.push_back("--window");
            more.insert(more.end(), window.begin(), window.end());
        }
        return Request("syslog", "GET_ALL_REQUEST", more);
    }
    static std::vector<std::string> Numbers(const std::vector<std::string>& replies) {
        std::vector<std::string> out;
        for (const std::string& r : replies)
            out.push_back(Field(r, "linenb"));
        return out;
    }
};

}  // namespace

TEST_F(ReadOnlyViews, LogListInTableOrder) {
    const std::string dir = "/opt/quor/var/log/";
    Write(dir + "security.log", "");
    Write(dir + "system.log", std::string(1023, 'x') + "\n");  // 1,024 bytes, no fields
    Write(dir + "nms.log", kNmsLog);
    // The kernel host's own log is there too.
    auto r = Request("log_transfer", "GET_ALL_REQUEST");
    ASSERT_EQ(r.size(), 4u);
    const char* names[] = {"\"security\"", "\"kern\"", "\"system\"", "\"nms\""};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Field(r[i], "facility"), names[i]) << r[i];
        EXPECT_EQ(Field(r[i], "MoreFlag"), i == 3 ? "0" : "1") << r[i];
        EXPECT_EQ(Field(r[i], "TotalRecords"), "4") << r[i];
    }
    EXPECT_EQ(Field(r[0], "size"), "1");  // 0 bytes
    EXPECT_EQ(Field(r[2], "size"), "2");  // 1,024 bytes
    EXPECT_EQ(Field(r[3], "size"), "1");
    EXPECT_EQ(Field(r[0], "nblines"), "0");
    EXPECT_EQ(Field(r[2], "nblines"), "0");
    EXPECT_EQ(Field(r[3], "nblines"), "5");
    EXPECT_EQ(Field(r[3], "description"), "\"NMS\"");
    EXPECT_EQ(Field(r[3], "lastrecord"), "\"AP 6 UP\"");
    EXPECT_EQ(Field(r[0], "lastrecord"), "\"\"");
    // A window of the third alone ends there.
    r = Request("log_transfer", "GET_ALL_REQUEST", {"--window", "3", "3"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Field(r[0], "facility"), "\"system\"");
    EXPECT_EQ(Field(r[0], "MoreFlag"), "0");
    EXPECT_EQ(Status(Request("log_transfer", "GET_ALL_REQUEST", {"--window", "5", "5"})),
              "NO_SUCH_INSTANCE");
    // No log file at all: one answer saying so.
    for (const char* f : {"security.log", "kern.log", "system.log", "nms.log"})
        ASSERT_EQ(unlink(node.Path(dir + f).c_str()), 0);
    EXPECT_EQ(Status(Request("log_transfer", "GET_ALL_REQUEST")), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("log_transfer", "SET_REQUEST", {"m_size=3"})), "UNSUPPORTED");
}

TEST_F(ReadOnlyViews, SyslogLinesThroughTheirFilters) {
    Write("/opt/quor/var/log/nms.log", kNmsLog);
    Write("/opt/quor/var/log/security.log", kNmsLog);
    using V = std::vector<std::string>;
    struct Case {
        V fields;
        V lines;
    };
    const Case cases[] = {
        {{}, {"1", "2", "3", "5", "6"}},
        {{"m_priority=err"}, {"2", "3", "5"}},
        {{"m_mnemonic=con"}, {"1", "2"}},
        {{"m_record=AP"}, {"2", "3", "6"}},
        {{"m_timestamp=1000"}, {"2", "3", "5"}},
        {{"m_timestamp=0"}, {"1", "2", "3", "5", "6"}},
        {{"m_timestamp=-1"}, {"1", "2", "3", "5", "6"}},
        {{"m_linenb=3", "m_priority=E"}, {"3", "5"}},
    };
    for (const Case& c : cases) {
        auto r = Lines(c.fields);
        std::string what = c.fields.empty() ? "no filter" : c.fields[0];
        EXPECT_EQ(Numbers(r), c.lines) << what;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(Field(r[i], "MoreFlag"), i + 1 == r.size() ? "0" : "1") << what;
            EXPECT_EQ(Field(r[i], "syslogname"), "\"NMS\"") << what;
        }
    }
    auto r = Lines({"m_priority=err"});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(Field(r[0], "timestamp"), "1000");
    EXPECT_TRUE(Has(r[0], "\"record\": \"AP 5 changed\"")) << r[0];
    EXPECT_TRUE(Has(r[1], "\"priority\": \"err")) << r[1];
    EXPECT_TRUE(Has(r[1], "\"mnemonic\": \"NOT")) << r[1];

    // Nothing to send, an unknown facility, a window past the records: status 1.
    EXPECT_EQ(Status(Lines({"m_record=nowhere"})), "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("syslog", "GET_ALL_REQUEST", {"m_syslogname=NMS"})),
              "NO_SUCH_INSTANCE");
    EXPECT_EQ(Status(Request("syslog", "GET_ALL_REQUEST", {"m_syslogname=auth"})),
              "NO_SUCH_INSTANCE");
    // A later start relies on the last full count: none yet for the security log.
    EXPECT_EQ(Status(Request("syslog", "GET_ALL_REQUEST",
                             {"m_syslogname=security", "--window", "11", "20"})),
              "NO_SUCH_INSTANCE");

    // Pages of the full count (5 lines).
    ASSERT_EQ(Lines({}).size(), 5u);
    r = Lines({}, {"2", "3"});
    EXPECT_EQ(Numbers(r), (V{"2", "3"}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Field(r[1], "MoreFlag"), "0");
    EXPECT_EQ(Field(r[1], "TotalRecords"), "5");
    // The file got shorter than that count: the page ends with an empty answer.
    Write("/opt/quor/var/log/nms.log", std::string(kNmsLog).substr(0, 120));
    r = Lines({}, {"2", "5"});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Field(r[0], "linenb"), "2");
    EXPECT_EQ(Field(r[0], "MoreFlag"), "1");
    EXPECT_EQ(Field(r[1], "linenb"), "0");
    EXPECT_EQ(Field(r[1], "MoreFlag"), "0");
    EXPECT_EQ(Status(Request("syslog", "SET_REQUEST", {"m_syslogname=nms"})), "UNSUPPORTED");

    // Fields longer than their buffers are cut to them; a last record too long for one
    // answer is cut to what fits.
    Write("/opt/quor/var/log/qos.log",
          "t:5 | h | " + std::string(200, 'P') + " | M | " + std::string(1500, 'm') + "\n");
    r = Request("syslog", "GET_ALL_REQUEST", {"m_syslogname=qos"});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Field(r[0], "priority"), "\"" + std::string(127, 'P') + "\"");
    EXPECT_EQ(Field(r[0], "record"), "\"" + std::string(1023, 'm') + "\"");
    EXPECT_EQ(Field(r[0], "timestamp"), "5");
    r = Request("log_transfer", "GET_ALL_REQUEST");
    size_t last = 0;
    for (const std::string& l : r)
        if (Field(l, "facility") == "\"qos\"")
            last = Field(l, "lastrecord").size();
    EXPECT_GT(last, 1000u);
    EXPECT_LT(last, 1400u);
}

TEST_F(ReadOnlyViews, ThroughputHistory) {
    const std::string history = "/opt/quor/var/run/LumoStatsColl";
    // Before the collector's first cycle there is no history.
    EXPECT_EQ(Status(Request("thruputandstations", "GET_ALL_REQUEST")), "NO_SUCH_INSTANCE");
    Write(history,
          "12/28/26 05:00:00 3 1000\n12/28/26 05:01:00 4 2000\n12/28/26 05:02:00 5 3000\n");
    auto r = Request("thruputandstations", "GET_ALL_REQUEST");
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Field(r[i], "MoreFlag"), i == 3 ? "0" : "1");
        EXPECT_EQ(Field(r[i], "NumOfRecords"), "1");
        EXPECT_EQ(Field(r[i], "FieldMask"), "18446744073709551615");
    }
    EXPECT_EQ(Field(r[1], "date"), "\"12/28/26\"");
    EXPECT_EQ(Field(r[1], "timestamp"), "\"05:01:00\"");
    EXPECT_EQ(Field(r[1], "stations"), "4");
    EXPECT_EQ(Field(r[1], "atsThruput"), "2000");
    EXPECT_EQ(Field(r[3], "date"), "\"00/00/00\"");
    EXPECT_EQ(Field(r[3], "timestamp"), "\"00:00:00\"");
    EXPECT_EQ(Field(r[3], "stations"), "0");

    // An item longer than its buffer is cut to 127 characters.
    Write(history, std::string(200, '1') + " 05:03:00 6 4000\n");
    r = Request("thruputandstations", "GET_ALL_REQUEST");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Field(r[0], "date"), "\"" + std::string(127, '1') + "\"");
    EXPECT_EQ(Field(r[0], "stations"), "6");

    EXPECT_EQ(Status(Request("thruputandstations", "SET_REQUEST", {"m_stations=1"})),
              "UNSUPPORTED");
}
