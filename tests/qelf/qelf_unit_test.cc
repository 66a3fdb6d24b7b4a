// The event record and its names, the event ring, log lines, the configuration file
// of the daemon and of the generator, and the shell's commands and line editor.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "QelfBuffer.h"
#include "QelfFiles.h"
#include "QelfShell.h"
#include "qelf_message.h"
#include "qelfgen.h"
#include "util/appliance_tree.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

QelfEventRecord Event(uint32_t type, const char* text = "x") {
    QelfEventRecord r;
    memset(&r, 0, sizeof r);
    r.sequence = 777;
    r.sec = 5;
    r.usec = 6;
    r.event_type = type;
    snprintf(r.text, sizeof r.text, "%s", text);
    return r;
}

// The sequences a history reply would carry: up to 50 from FindNewer(s) on.
std::vector<int32_t> Reply(const QelfBuffer& ring, int32_t s) {
    std::vector<int32_t> out;
    for (auto* slot = ring.FindNewer(s); slot && out.size() < QELF_HISTORY_BATCH; slot = slot->next)
        out.push_back(slot->record.sequence);
    return out;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// A temporary root for the file tests.
class TempRoot : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        char tmpl[] = "/tmp/qelf-unit.XXXXXX";
        root = mkdtemp(tmpl);
        ASSERT_EQ(Quor::LayApplianceTree(root), "");
        setenv("QUOR_ROOT", root.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string Read(const char* sys) {
        std::string s;
        if (FILE* f = fopen((root + sys).c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0)
                s.append(buf, n);
            fclose(f);
        }
        return s;
    }
    void Write(const char* sys, const std::string& text) {
        FILE* f = fopen((root + sys).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    std::vector<std::string> List(const char* sys) {
        std::vector<std::string> names;
        if (DIR* d = opendir((root + sys).c_str())) {
            while (dirent* e = readdir(d)) {
                // Files only: the folders of the appliance's tree stay out of it.
                if (e->d_name[0] != '.' && e->d_type != DT_DIR)
                    names.push_back(e->d_name);
            }
            closedir(d);
        }
        return names;
    }
};

}  // namespace

TEST(QelfMessage, LayoutAndNames) {
    EXPECT_EQ(offsetof(QelfMessage, record), 8u);
    EXPECT_EQ(offsetof(QelfEventRecord, event_type), 12u);
    EXPECT_EQ(offsetof(QelfEventRecord, mac), 20u);
    EXPECT_EQ(offsetof(QelfEventRecord, text), 26u);
    EXPECT_STREQ(qelf_event_name(0), "none");
    EXPECT_STREQ(qelf_event_name(5), "CP User Authentication");
    EXPECT_STREQ(qelf_event_name(12), "all");
    EXPECT_STREQ(qelf_event_name(13), "unknown");
    EXPECT_STREQ(qelf_event_name(0xffffffffu), "unknown");
    EXPECT_STREQ(qelf_reason_text(3), "Disassoc reason: association expired ");
    EXPECT_STREQ(qelf_reason_text(29), "HT Station, Non Wmm Capable");
    EXPECT_EQ(qelf_reason_text(30), nullptr);
}

TEST(QelfBuffer, HistoryRepliesFromTheRing) {
    QelfBuffer ring(1024);
    ASSERT_EQ(ring.Capacity(), 1024u);
    EXPECT_EQ(ring.LastSequence(), -1);
    EXPECT_EQ(ring.FindNewer(-1), nullptr);  // empty: only an end message with -1
    for (int i = 0; i < 10; ++i) {
        QelfEventRecord r = Event(1);
        ring.Add(r);
        EXPECT_EQ(r.sequence, 777);  // the producer's copy keeps its sequence
        EXPECT_NE(r.sec, 5u);        // but is stamped
    }
    EXPECT_EQ(Reply(ring, 4), Range(5, 9));
    EXPECT_EQ(Reply(ring, 9), std::vector<int32_t>{});
    EXPECT_EQ(Reply(ring, 100), std::vector<int32_t>{});
    EXPECT_EQ(Reply(ring, -1), Range(0, 9));
    EXPECT_EQ(Reply(ring, INT32_MIN), Range(0, 9));
    for (int i = 10; i < 120; ++i) {
        QelfEventRecord r = Event(2);
        ring.Add(r);
    }
    EXPECT_EQ(Reply(ring, -1), Range(0, 49));
    EXPECT_EQ(Reply(ring, 49), Range(50, 99));
    EXPECT_EQ(ring.FindNewer(5)->record.sec, ring.FindNewer(5)->record.sec);
}

TEST(QelfBuffer, WrapsAroundKeepingTheNewest) {
    QelfBuffer ring(4);
    for (int i = 0; i < 6; ++i) {
        QelfEventRecord r = Event((uint32_t)i);
        ring.Add(r);
    }
    EXPECT_EQ(ring.Count(), 4u);
    EXPECT_EQ(Reply(ring, 0), Range(2, 5));  // from the oldest stored event on
    EXPECT_EQ(Reply(ring, 3), Range(4, 5));
    EXPECT_EQ(ring.FindNewer(3)->record.event_type, 4u);
    EXPECT_EQ(ring.LastSequence(), 5);
}

TEST(QelfBuffer, StartsOverPastTheLargestSequence) {
    QelfBuffer ring(8);
    ring.SetLastSequence(INT32_MAX - 2);
    for (int i = 0; i < 4; ++i) {
        QelfEventRecord r = Event(1);
        ring.Add(r);
    }
    // INT32_MAX - 1 and INT32_MAX, then a fresh ring: 0, 1.
    EXPECT_EQ(ring.LastSequence(), 1);
    EXPECT_EQ(ring.Count(), 2u);
    EXPECT_EQ(Reply(ring, -1), Range(0, 1));
}

TEST(QelfBuffer, ImpossibleCapacityLeavesNoSlots) {
    QelfBuffer ring(1u << 31);
    EXPECT_EQ(ring.Capacity(), 0u);
    QelfEventRecord r = Event(1);
    ring.Add(r);  // nothing to store into
    EXPECT_EQ(ring.LastSequence(), -1);
}

TEST(QelfLogLine, TypeColumnAndTextField) {
    QelfEventRecord r = Event(3, "assigned");
    r.usec = 42;
    memcpy(r.mac, "\x00\x0c\x01\x02\x03\xff", 6);
    std::string line = QelfFormatEventLine(r, false);
    // "Www Mmm dd hh:mm:ss" then the microseconds.
    ASSERT_GT(line.size(), 20u);
    EXPECT_EQ(line.substr(19, 8), ".000042 ");
    EXPECT_NE(line.find("| 00:0c:01:02:03:ff | Station Assign         | assigned"),
              std::string::npos)
        << line;
    EXPECT_NE(QelfFormatEventLine(r, true).find("| Diagnostics            | assigned"),
              std::string::npos);
    r.event_type = 40;
    EXPECT_NE(QelfFormatEventLine(r, false).find("| unknown                |"), std::string::npos);
    memset(r.text, 'A', sizeof r.text);  // no terminator in the field
    line = QelfFormatEventLine(r, false);
    EXPECT_EQ(line.substr(line.size() - 512), " " + std::string(511, 'A'));
}

TEST(QelfConfig, LinesThatTurnLoggingOn) {
    struct {
        const char* line;
        int syslog, file;
    } cases[] = {
        {"syslog on\n", 1, 0},   {"syslog onward\n", 1, 0}, {"syslog  on\n", 0, 0},
        {"syslog off\n", 0, 0},  {"filelog on\n", 0, 1},    {"filelog on", 0, 1},
        {" filelog on\n", 0, 0}, {"syslogon\n", 0, 0},      {"filelog oN\n", 0, 0},
    };
    for (auto& c : cases) {
        int s = 0, f = 0;
        QelfParseConfigLine(c.line, &s, &f);
        EXPECT_EQ(s, c.syslog) << c.line;
        EXPECT_EQ(f, c.file) << c.line;
    }
}

TEST_F(TempRoot, ConfigRewriteReplacesThroughARenamedFile) {
    ASSERT_TRUE(QelfRewriteConfig("syslog", "on"));
    EXPECT_EQ(Read("/opt/wlan/etc/qelfd.conf"), "syslog on\n");
    Write("/opt/wlan/etc/qelfd.conf", "# kept\nsyslog off\nfilelog off\nsyslog again\n");
    ASSERT_TRUE(QelfRewriteConfig("syslog", "on"));
    EXPECT_EQ(Read("/opt/wlan/etc/qelfd.conf"), "# kept\nsyslog on\nfilelog off\nsyslog on\n");
    ASSERT_TRUE(QelfRewriteConfig("filelog", "on"));
    EXPECT_EQ(Read("/opt/wlan/etc/qelfd.conf"), "# kept\nsyslog on\nfilelog on\nsyslog on\n");
    Write("/opt/wlan/etc/qelfd.conf", "syslog on\n");
    ASSERT_TRUE(QelfRewriteConfig("filelog", "off"));
    EXPECT_EQ(Read("/opt/wlan/etc/qelfd.conf"), "syslog on\nfilelog off\n");
    // Nothing but the file itself is left in its directory, and nothing in /tmp is used.
    EXPECT_EQ(List("/opt/wlan/etc"), std::vector<std::string>{"qelfd.conf"});
    struct stat st;
    ASSERT_EQ(stat((root + "/opt/wlan/etc/qelfd.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(TempRoot, ConfigRewriteFailsWithoutItsDirectory) {
    std::string cmd = "rm -rf '" + root + "/opt/wlan/etc'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_FALSE(QelfRewriteConfig("syslog", "on"));
}

TEST(QelfGenConfig, DurationAndRates) {
    QelfGenState st{};
    st.duration = kQelfGenDefaultDuration;
    struct {
        const char* line;
        uint32_t duration;
        int type;
        uint32_t rate;
    } cases[] = {
        {"MONITOR_INTERVAL=0", 60, 0, 0},
        {"MONITOR_INTERVAL=5000", 60, 0, 0},
        {"MONITOR_INTERVAL=-3", 60, 0, 0},
        {"MONITOR_INTERVAL=5", 5, 0, 0},
        {"MONITOR_INTERVAL=", 5, 0, 0},  // no value: ignored
        {"DHCP_DETAIL_RULE_MON=2500", 5, 2, 1000},
        {"DHCP_DETAIL_RULE_MON=-1", 5, 2, 1000},
        {"DHCP_DETAIL_RULE_MON=7", 5, 2, 7},
        {"DHCP_DETAIL_RULE_MON=", 5, 2, 7},
        {"SIP_DETAIL_RULE_MON=3", 5, 11, 3},
        {"802_11_STATE_DETAIL_RULE_MON=1000", 5, 4, 1000},
        {"BAND_STEERING_DETAIL_RULE_MON=9", 5, 10, 0},  // not a configurable type
        {"SIP_DETAIL_RULE_MON 3", 5, 11, 3},
    };
    for (auto& c : cases) {
        std::string line = c.line;
        QelfGenReadConfig(&st, line.data());
        EXPECT_EQ(st.duration, c.duration) << c.line;
        EXPECT_EQ(st.rate[c.type], c.rate) << c.line;
    }
}

// --- the shell ---

namespace {

struct ShellRun {
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    QelfShell sh{out};
    ~ShellRun() {
        fclose(out);
        free(buf);
    }
    // Types the text key by key (Enter executes the line) and returns what was printed.
    std::string Type(const std::string& keys) {
        size_t at = 0;
        auto next = [&]() -> int { return at < keys.size() ? (unsigned char)keys[at++] : -1; };
        size_t start = Output().size();
        while (at < keys.size()) {
            sh.ReadKey((unsigned char)keys[at++], next);
            if (sh.line_complete)
                sh.CommandLoop();
        }
        return Output().substr(start);
    }
    std::string Output() {
        fflush(out);
        return std::string(buf, len);
    }
};

}  // namespace

TEST(QelfShell, StationFilterCommands) {
    ShellRun r;
    EXPECT_EQ(r.Type("station add 0:c:1:2:3:4\n"),
              "Added station 00:0c:01:02:03:04 at position 0\nstation-log> ");
    EXPECT_EQ(r.Type("st  a  00-11-22-33-44-55 \n"),
              "Added station 00:11:22:33:44:55 at position 1\nstation-log> ");
    EXPECT_EQ(r.Type("station add 00:11:22\n"), "Invalid MAC Address format\nstation-log> ");
    EXPECT_EQ(r.Type("station add\n"), "You must specify a MAC address\nstation-log> ");
    EXPECT_EQ(r.Type("station\n"), "Invalid command, type \"help\" for options\nstation-log> ");
    EXPECT_EQ(r.Type("station add 00:0C:01:02:03:04\n"),
              "Station 00:0c:01:02:03:04 already at position 0\nstation-log> ");
    EXPECT_EQ(r.Type("station add aa:bb:cc:dd:ee:ff\n"),
              "Added station aa:bb:cc:dd:ee:ff at position 2\nstation-log> ");
    EXPECT_EQ(r.Type("station del 1\n"),
              "Removed station 00:11:22:33:44:55 at position 1\nstation-log> ");
    EXPECT_EQ(r.Type("station show\n"),
              "\nStation Filter List\n===================\n\nIndex | MAC Address\n"
              "-------------------------------------\n"
              "   0  | 00:0c:01:02:03:04\n   1  | aa:bb:cc:dd:ee:ff\n\nstation-log> ");
    EXPECT_EQ(r.Type("station del 7\n"),
              "There is no station in the list with that index\nstation-log> ");
    EXPECT_EQ(r.Type("station del 01:02:03:04:05:06\n"),
              "There is no station in the list with that MAC address\nstation-log> ");
    EXPECT_EQ(r.Type("station del x1\n"),
              "Invalid station index (must be a MAC address or decimal value)\nstation-log> ");
    EXPECT_EQ(r.Type("station del aa:bb:cc:dd:ee:ff\n"),
              "Removed station aa:bb:cc:dd:ee:ff at position 1\nstation-log> ");
    EXPECT_EQ(r.Type("station del all\n"),
              "The station filter list has been cleared\nstation-log> ");
    EXPECT_EQ(r.Type("show stations\n"), "The station filter list is empty!\nstation-log> ");
    EXPECT_EQ(r.sh.station_count, 0);
}

TEST(QelfShell, FullStationFilterRefusesMore) {
    ShellRun r;
    char cmd[64];
    for (int i = 0; i < kQelfStationMax; ++i) {
        snprintf(cmd, sizeof cmd, "station add 02:00:00:00:%02x:%02x\n", i / 256, i % 256);
        r.Type(cmd);
    }
    EXPECT_EQ(r.sh.station_count, kQelfStationMax);
    EXPECT_EQ(r.Type("station add 04:00:00:00:00:00\n"),
              "The station filter list is full (100 stations)\nstation-log> ");
}

TEST(QelfShell, EventFilterCommands) {
    ShellRun r;
    EXPECT_EQ(r.Type("event 0 all\n"), "Invalid event ID\nstation-log> ");
    EXPECT_EQ(r.Type("event 12 all\n"), "Invalid event ID\nstation-log> ");
    EXPECT_EQ(r.Type("event 3\n"), "Invalid event filter\nstation-log> ");
    EXPECT_EQ(r.Type("event 3 !\n"), "station-log> ");
    EXPECT_EQ(r.sh.cond[3], 1);
    r.Type("event 4 x\n");
    EXPECT_EQ(r.sh.cond[4], 0);
    r.Type("ev all none\n");
    for (int t = 0; t <= 11; ++t)
        EXPECT_EQ(r.sh.cond[t], 0);
    r.Type("event all list\n");
    for (int t = 0; t <= 11; ++t)
        EXPECT_EQ(r.sh.cond[t], 2);
    r.Type("event 11 all\n");
    std::string shown = r.Type("show events\n");
    EXPECT_EQ(shown.find("\nEvent Filters\n=============\n\nDisp | ID# | Name\n"
                         "-------------------------------------\n"),
              0u);
    EXPECT_NE(shown.find("  ?  |   1 | IP Address Discovered\n"), std::string::npos);
    EXPECT_NE(shown.find("  !  |  11 | SIP\n\n"), std::string::npos);
    EXPECT_EQ(shown, r.Type("event show\n"));
}

TEST(QelfShell, CommandWordsAndHelp) {
    ShellRun r;
    EXPECT_EQ(r.Type("\n"), "station-log> ");
    EXPECT_EQ(r.Type("bogus\n"), "Invalid command, type \"help\" for options\nstation-log> ");
    EXPECT_EQ(r.Type("show\n"), "Invalid command, type \"help\" for options\nstation-log> ");
    EXPECT_EQ(r.Type("show x\n"), "Invalid command, type \"help\" for options\nstation-log> ");
    std::string help = r.Type("?\n");
    EXPECT_EQ(help.substr(0, 41), "\nInteractive Event Logging Shell Usage:\n\n");
    EXPECT_NE(help.find("help, ?                              This help message\n"
                        "exit, quit                           Exit/Quit\n\n"),
              std::string::npos);
    EXPECT_NE(help.find("station del all                      Delete all stations from the "
                        "filter list\n\n"),
              std::string::npos);
    EXPECT_NE(help.find("                                     <dispcond> may be: \"all\" (!), "
                        "\"none\" (x) or \"list\" (?)\n\n\nstation-log> "),
              std::string::npos);
    EXPECT_EQ(help, r.Type("h\n"));
    r.Type("-\n");
    EXPECT_EQ(r.sh.since, -1);
    r.sh.line_len = 0;
    for (char c : std::string("e\n"))
        r.sh.ReadKey(c, [] { return -1; });
    EXPECT_TRUE(r.sh.CommandLoop());  // "e" is exit
}

TEST(QelfShell, LineEditorAndHistory) {
    ShellRun r;
    // A 41st printable character is ignored.
    std::string keys = "station add " + std::string(29, 'a');
    for (char c : keys)
        r.sh.ReadKey(c, [] { return -1; });
    EXPECT_EQ(r.sh.line_len, 40);
    r.Type("\n");
    EXPECT_STREQ(r.sh.history[0], (keys.substr(0, 40)).c_str());
    // Up with an empty history leaves an empty line.
    ShellRun e;
    EXPECT_EQ(e.Type("\x1b[A"), "\n\r" + std::string(71, ' ') + "\r\rstation-log> ");
    EXPECT_EQ(e.sh.line_len, 0);
    // Up and down through two entries; a repeat of the newest is not stored again.
    e.Type("help\nhelp\nstation show\n");
    EXPECT_EQ(e.sh.history_oldest, 1);
    e.Type("\x1b[A\x1b[A\x1b[A");
    EXPECT_STREQ(e.sh.line, "help");
    e.Type("\x1b[B");
    EXPECT_STREQ(e.sh.line, "station show");
    e.Type("\x1b[B");
    EXPECT_STREQ(e.sh.line, "");
    // Backspace, Tab, and an ESC that is no arrow.
    EXPECT_EQ(e.Type("ab\x7f"), "\rstation-log> a    \b\b\b\b");
    EXPECT_EQ(e.Type("\t"), "\rstation-log> a             \b\b\b\b\b\b\b\b\b\b\b\b");
    EXPECT_EQ(e.Type("\x1bOx"), "");
    EXPECT_STREQ(e.sh.line, "a x");
    e.Type("\x08\x08\x08\x08");
    EXPECT_EQ(e.Type("\x08"), "\rstation-log>     \b\b\b\b");
    // Fifty entries at most.
    for (int i = 0; i < 60; ++i)
        e.Type("c" + std::to_string(i) + "\n");
    EXPECT_EQ(e.sh.history_oldest, 49);
    EXPECT_STREQ(e.sh.history[0], "c59");
    EXPECT_STREQ(e.sh.history[49], "c10");
}

TEST(QelfShell, ArgumentsSetModeAndFilters) {
    auto parse = [](std::vector<std::string> args, QelfShell& sh) {
        std::vector<char*> argv = {const_cast<char*>("qelfsh")};
        for (auto& a : args)
            argv.push_back(a.data());
        const char *k = nullptr, *v = nullptr;
        return sh.ParseArgs((int)argv.size(), argv.data(), &k, &v);
    };
    {
        QelfShell sh(stdout);
        EXPECT_EQ(parse({"-cli"}, sh), -1);
        EXPECT_EQ(sh.interactive, 0);
        EXPECT_EQ(sh.web, 1);
        EXPECT_EQ(sh.since, 0);
        EXPECT_EQ(sh.cond[11], 1);
        EXPECT_EQ(sh.cond[12], 2);
    }
    {
        QelfShell sh(stdout);
        parse({"-ev!=0,12,99"}, sh);
        for (int t = 0; t < 13; ++t)
            EXPECT_EQ(sh.cond[t], 0) << t;
        parse({"-web", "-since=-1", "-ev*=2,4"}, sh);
        EXPECT_EQ(sh.since, -1);
        EXPECT_EQ(sh.cond[2], 2);
        EXPECT_EQ(sh.cond[4], 2);
        EXPECT_EQ(sh.cond[3], 0);
        parse({"-batch", "-mac=0:c:1:2:3:4"}, sh);
        EXPECT_EQ(sh.station_count, 1);
        EXPECT_EQ(sh.cond[0], 2);
        EXPECT_EQ(sh.cond[12], 0);
    }
    {
        QelfShell sh(stdout);
        std::vector<std::string> args = {"qelfsh", "-batch", "-syslog", "on"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        const char *k = nullptr, *v = nullptr;
        EXPECT_EQ(sh.ParseArgs(4, argv.data(), &k, &v), 0);
        EXPECT_STREQ(k, "syslog");
        EXPECT_STREQ(v, "on");
        EXPECT_EQ(parse({"-filelog"}, sh), -1);  // without a value: ignored
    }
}

TEST(QelfShell, EventOutputFormatsAndConditions) {
    ShellRun r;
    r.sh.interactive = 0;
    QelfEventRecord e = Event(2, "lease");
    e.sequence = 7;
    e.sec = 1798379280;
    e.usec = 663728;
    memcpy(e.mac, "\x01\x02\x03\x04\x05\x06", 6);
    r.sh.SetAllConditions(0);
    r.sh.PrintEvent(e);
    EXPECT_EQ(r.Output(), "");
    r.sh.cond[2] = 1;
    r.sh.PrintEvent(e);
    EXPECT_EQ(r.Output(), "7 1798379280 663728 01:02:03:04:05:06 2 \"DHCP\" \"lease\"\n");
    r.sh.web = 1;
    r.sh.cond[2] = 2;
    r.sh.PrintEvent(e);  // not a listed station
    r.sh.stations[0][5] = 6;
    memcpy(r.sh.stations[0], e.mac, 6);
    r.sh.station_count = 1;
    r.sh.PrintEvent(e);
    std::string web = r.Output();
    web = web.substr(web.find('\n') + 1);
    // "YYYY-MM-DD hh:mm:ss.mmm | ..."
    ASSERT_EQ(web.size(), 77u) << web;
    EXPECT_EQ(web.substr(4, 1), "-");
    EXPECT_EQ(web.substr(19), ".663 | 01:02:03:04:05:06 | DHCP                   | lease\n");
    // A type beyond the table goes by the condition of "all" and is named unknown.
    ShellRun u;
    u.sh.interactive = 0;
    u.sh.SetAllConditions(0);
    e.event_type = 99;
    u.sh.PrintEvent(e);
    EXPECT_EQ(u.Output(), "");
    u.sh.cond[12] = 1;
    u.sh.PrintEvent(e);
    EXPECT_EQ(u.Output(), "7 1798379280 663728 01:02:03:04:05:06 99 \"unknown\" \"lease\"\n");
}
