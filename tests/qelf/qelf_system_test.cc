// The event-log programs as real processes on a kernel host: the daemon's ring and
// history replies, its refusals, its log lines to the event log and syslog, the
// generator's runs and stops, and the shell in its one-shot modes and on a terminal.
#include <dirent.h>
#include <pty.h>
#include <sys/prctl.h>

#include <fstream>

#include "qelf_node.h"

using namespace QuorTest;

namespace {

const uint8_t kStationA[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kStationB[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    return out;
}

std::vector<std::string> DirNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Files only: the folders of the appliance's tree stay out of it.
            if (e->d_name[0] != '.' && e->d_type != DT_DIR)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace

class QelfDaemon : public QelfNode {};

TEST_F(QelfDaemon, RingAndHistoryReplies) {
    ASSERT_TRUE(StartDaemon({"-b", "1024"}));
    EXPECT_NE(File("/opt/quor/var/log/qelfd.log").find("] Starting up (buffer size 1024)... \n"),
              std::string::npos);
    EXPECT_EQ(File("/opt/wlan/var/run/qelfd.pid"), std::to_string(qelfd.pid()));
    EXPECT_EQ(File("/opt/wlan/etc/qelfd.conf"), "syslog off\nfilelog off\n");

    int32_t end;
    EXPECT_EQ(Query(-1, &end), std::vector<int32_t>{});
    EXPECT_EQ(end, -1);
    for (int i = 0; i < 10; ++i)
        SendEvent(1 + i % 11, QELF_LOG_RING_ONLY, "event " + std::to_string(i), kStationA);
    ASSERT_TRUE(WaitForLast(9));
    EXPECT_EQ(Query(4, &end), Range(5, 9));
    EXPECT_EQ(end, 9);
    EXPECT_EQ(Query(9, &end), std::vector<int32_t>{});
    EXPECT_EQ(end, 9);
    EXPECT_EQ(Query(50, &end), std::vector<int32_t>{});
    EXPECT_EQ(end, 9);
    std::vector<QelfMessage> recs;
    EXPECT_EQ(Query(-1, &end, &recs), Range(0, 9));
    ASSERT_EQ(recs.size(), 10u);
    // The producer's sequence and time never reach the ring.
    EXPECT_GT(recs[3].record.sec, 1000000000u);
    EXPECT_STREQ(recs[3].record.text, "event 3");
    EXPECT_EQ(recs[3].record.event_type, 4u);
    EXPECT_EQ(memcmp(recs[3].record.mac, kStationA, 6), 0);

    for (int i = 10; i < 120; ++i)
        SendEvent(2, QELF_LOG_RING_ONLY, "more");
    ASSERT_TRUE(WaitForLast(119));
    EXPECT_EQ(Query(-1, &end), Range(0, 49));
    EXPECT_EQ(end, 49);
    EXPECT_EQ(Query(99, &end), Range(100, 119));
    EXPECT_EQ(end, 119);
    // Nothing was logged for ring-only events.
    EXPECT_EQ(File("/opt/quor/var/log/qelfevent.log"), "");
}

TEST_F(QelfDaemon, SmallRingKeepsTheNewest) {
    ASSERT_TRUE(StartDaemon({"-b", "4"}));
    for (int i = 0; i < 6; ++i)
        SendEvent(1, QELF_LOG_RING_ONLY, "e");
    ASSERT_TRUE(WaitForLast(5));
    int32_t end;
    EXPECT_EQ(Query(0, &end), Range(2, 5));
    EXPECT_EQ(end, 5);
}

TEST_F(QelfDaemon, RefusesMalformedAndRemoteMessages) {
    ASSERT_TRUE(StartDaemon());
    // Datagrams of another size, a wrong magic and an unknown command change nothing.
    Send(QELF_CMD_NEW_EVENT, 0, nullptr, 0, 0, 549);
    Send(QELF_CMD_NEW_EVENT, 0, nullptr, 0, 0, 600);
    Send(QELF_CMD_NEW_EVENT, 0, nullptr, 0, 0, QELF_MSG_SIZE, 0x12345678);
    Send(9, 0);
    // A new event with the other magic is stored like any other.
    SendEvent(3, QELF_LOG_RING_ONLY, "alt magic", kStationA, QELF_MAGIC_ALT);
    ASSERT_TRUE(WaitForLast(0));
    // A text without a terminator is ended within its field.
    QelfEventRecord full{};
    full.event_type = 2;
    full.log_class = QELF_LOG_RING_ONLY;
    memset(full.text, 'T', sizeof full.text);
    Send(QELF_CMD_NEW_EVENT, 0, &full);
    ASSERT_TRUE(WaitForLast(1));
    int32_t end;
    std::vector<QelfMessage> recs;
    Query(-1, &end, &recs);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_STREQ(recs[0].record.text, "alt magic");
    EXPECT_EQ(std::string(recs[1].record.text), std::string(511, 'T'));

    // Commands from another node are refused: the daemon goes on.
    Send(QELF_CMD_SHUTDOWN, 0, nullptr, 2, 1);
    QelfEventRecord remote{};
    remote.event_type = 1;
    remote.log_class = QELF_LOG_RING_ONLY;
    Send(QELF_CMD_NEW_EVENT, 0, &remote, 2, 1);
    Send(QELF_CMD_HISTORY_QUERY, -1, nullptr, 2, 1);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return File("/opt/quor/var/log/qelfd.log").find("Refused command 1 from node 2") !=
                   std::string::npos;
        },
        5000));
    EXPECT_TRUE(qelfd.Running());
    EXPECT_TRUE(WaitForLast(1));
    std::string log = File("/opt/quor/var/log/qelfd.log");
    EXPECT_NE(log.find("] Refused a message of 549 bytes from mailbox 600 (must be 550).\n"),
              std::string::npos);
    EXPECT_NE(log.find("] Refused a message of 551 bytes"), std::string::npos);  // 600, cut
    EXPECT_NE(log.find("] Received a command with the wrong magic (305419896)\n"),
              std::string::npos);
    EXPECT_NE(log.find("] Unknown event (9) received\n"), std::string::npos);
    EXPECT_NE(log.find("] Refused command 0 from node 2 instance 1 mailbox 600.\n"),
              std::string::npos);
    EXPECT_NE(log.find("] Refused command 4 from node 2 instance 1"), std::string::npos);
    EXPECT_EQ(log.find("Shutdown command received"), std::string::npos);

    // This node's own shutdown ends the daemon.
    Send(QELF_CMD_SHUTDOWN, 0);
    EXPECT_EQ(qelfd.WaitExit(5000), 0);
    log = File("/opt/quor/var/log/qelfd.log");
    EXPECT_NE(log.find("] Shutdown command received\n["), std::string::npos);
    EXPECT_NE(log.find("] Completed graceful shutdown.\n"), std::string::npos);
}

TEST_F(QelfDaemon, BufferSizeOptions) {
    ASSERT_TRUE(StartDaemon({"-b", "3"}));
    std::string first = File("/opt/quor/var/log/qelfd.log");
    EXPECT_NE(first.find("] Cannot use buffer size 3.  Must be a power of two larger than 1.\n"),
              std::string::npos);
    EXPECT_NE(first.find("] Starting up (buffer size 65536)... \n"), std::string::npos);
    qelfd.Stop();
    RunResult r = Run({Bin("qelfd"), "-b", "--help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Usage: qelfd <-b #>\n");
    EXPECT_NE(File("/opt/quor/var/log/qelfd.log").find("] Cannot use buffer size 0.  Must"),
              std::string::npos);
    // A ring beyond the machine's memory is refused; the daemon ends gracefully.
    r = Run({Bin("qelfd"), "-b", "1073741824"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qelfd: cannot allocate the event buffer of 1073741824 slots\n");
    std::string log = File("/opt/quor/var/log/qelfd.log");
    EXPECT_NE(log.find("] Starting up (buffer size 1073741824)... \n"), std::string::npos);
    EXPECT_NE(log.find("] Could not create buffer; shutting down.\n["), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 31), "] Completed graceful shutdown.\n");
    // Without its pid file's directory the daemon does not start.
    std::string cmd = "rm -rf '" + host.Path("/opt/wlan/var/run") + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(Run({Bin("qelfd")}).status, 1);
}

// A second qelfd finds the first one running and leaves the pid file naming it.
TEST_F(QelfDaemon, ASecondDaemonLeavesThePidFileToTheFirst) {
    ASSERT_TRUE(StartDaemon());
    const std::string first = std::to_string(qelfd.pid());
    ASSERT_EQ(File("/opt/wlan/var/run/qelfd.pid"), first);
    RunResult second = Run({Bin("qelfd")});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(File("/opt/wlan/var/run/qelfd.pid"), first);
    EXPECT_TRUE(qelfd.Running());
}

class QelfLogging : public QelfNode {};

TEST_F(QelfLogging, ConfiguredClassReachesTheEventLogAndSyslog) {
    ListenSyslog();
    ASSERT_TRUE(StartDaemon());
    // The shell rewrites the configuration and has the daemon reload it.
    RunResult r = Run({Bin("qelfsh"), "-syslog", "on"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(File("/opt/wlan/etc/qelfd.conf"), "syslog on\nfilelog off\n");
    r = Run({Bin("qelfsh"), "-filelog", "on"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(File("/opt/wlan/etc/qelfd.conf"), "syslog on\nfilelog on\n");
    EXPECT_EQ(DirNames(host.Path("/opt/wlan/etc")), std::vector<std::string>{"qelfd.conf"});
    ASSERT_TRUE(WaitUntil([&] {
        return File("/opt/quor/var/log/qelfd.log").find("] New logging; syslog = 1; file = 1.\n") !=
               std::string::npos;
    }));

    SendEvent(6, QELF_LOG_CONFIGURED, "user %s joined 100%", kStationA);
    SendEvent(2, QELF_LOG_RING_ONLY, "ring only", kStationA);
    SendEvent(3, QELF_LOG_DIAGNOSTICS, "diagnostic finding", kStationB);
    ASSERT_TRUE(WaitForLast(2));

    std::vector<std::string> events = Lines(File("/opt/quor/var/log/qelfevent.log"));
    ASSERT_EQ(events.size(), 2u);
    const std::string one = "| 00:11:22:33:44:55 | 1X Authentication      | user %s joined 100%";
    EXPECT_EQ(events[0].front(), '[');
    EXPECT_NE(events[0].find(one), std::string::npos) << events[0];
    EXPECT_EQ(events[0].size() - events[0].find(one), one.size());
    EXPECT_NE(events[1].find("| 02:00:00:00:00:07 | Diagnostics            | diagnostic finding"),
              std::string::npos);

    // Syslog: facility local1, priority err, ident "station-log", the same line.
    std::string line = NextSyslog();
    EXPECT_EQ(line.substr(0, 5), "<139>") << line;
    size_t tag = line.find(" station-log: ");
    ASSERT_NE(tag, std::string::npos) << line;
    EXPECT_EQ(line.substr(tag + 14), events[0].substr(events[0].find(' ') + 1));
    EXPECT_EQ(NextSyslog(300), "");  // nothing for the ring-only and diagnostics events

    // The diagnostics event is replayed with its own type.
    int32_t end;
    std::vector<QelfMessage> recs;
    Query(1, &end, &recs);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].record.event_type, 3u);

    // With file logging off, configured events go to syslog only; diagnostics still to
    // the file.
    EXPECT_EQ(Run({Bin("qelfsh"), "-filelog", "off"}).status, 0);
    SendEvent(5, QELF_LOG_CONFIGURED, "portal user", kStationA);
    SendEvent(9, QELF_LOG_DIAGNOSTICS, "second finding", kStationA);
    ASSERT_TRUE(WaitForLast(4));
    EXPECT_NE(NextSyslog().find("| CP User Authentication | portal user"), std::string::npos);
    events = Lines(File("/opt/quor/var/log/qelfevent.log"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(events[2].find("| Diagnostics            | second finding"), std::string::npos);
}

class QelfGen : public QelfNode {
  protected:
    void SetUp() override {
        QelfNode::SetUp();
        // Generators that go to the background stay children of the test.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        for (pid_t p : started) {
            if (kill(p, 0) == 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
        }
        QelfNode::TearDown();
    }
    pid_t PidFromFile() {
        std::string s = File("/opt/wlan/var/run/qelfgen.pid");
        return s.empty() ? -1 : (pid_t)atoi(s.c_str());
    }
    bool Reaped(pid_t p, int ms) {
        return WaitUntil([&] { return waitpid(p, nullptr, WNOHANG) == p; }, ms);
    }
    std::vector<pid_t> started;
};

TEST_F(QelfGen, BackgroundRunSendsTheConfiguredCounts) {
    ASSERT_TRUE(StartDaemon({"-b", "1024"}));
    WriteFile("/opt/wlan/etc/qelfgen.conf",
              "# a test\nMONITOR_INTERVAL=5\nSIP_DETAIL_RULE_MON=3\n");
    RunResult r = Run({Bin("qelfgen"), "-t", "x"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(WaitUntil([&] { return PidFromFile() > 0; }, 5000));
    pid_t gen = PidFromFile();
    started.push_back(gen);
    EXPECT_EQ(File("/opt/wlan/var/run/qelfgen.pid"), std::to_string(gen) + "\n");
    RunResult status = Run({Bin("qelfgen"), "-d", "x"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out,
              "\nStation Event Generator Status ENABLE\n"
              "\nStation Event Type     | ID# | Rate (packet/sec)\n\n"
              "SIP                       11      3 \n\n");

    // The generator stops itself: pid file removed, process gone.
    ASSERT_TRUE(Reaped(gen, 15000));
    EXPECT_EQ(access(host.Path("/opt/wlan/var/run/qelfgen.pid").c_str(), F_OK), -1);
    std::string err = ReadFile(r.err_path);
    EXPECT_NE(err.find("\nQELFGEN CONF:: Duration 5 seconds\n"), std::string::npos) << err;
    EXPECT_NE(err.find("QELFGEN CONF:: [SIP: 3 events/sec]\n"), std::string::npos);
    EXPECT_NE(err.find("QELFGEN:: station events [IP Address Discovered:0][DHCP:0]"
                       "[Station Assign:0][802.11 State:0][CP User Authentication:0]"
                       "[1X Authentication:0][Encryption:0][Mac Filtering:0][Diagnostics:0]"
                       "[Band Steering:0][SIP:15] for 5 sec\n"),
              std::string::npos)
        << err;

    int32_t end;
    std::vector<QelfMessage> recs;
    EXPECT_EQ(Query(-1, &end, &recs), Range(0, 14));
    for (auto& m : recs) {
        EXPECT_EQ(m.record.event_type, 11u);
        EXPECT_EQ(m.record.log_class, 2u);
        EXPECT_EQ(m.record.text_len, 128u);
        EXPECT_EQ(std::string(m.record.text), std::string(128, '\x01'));
        EXPECT_EQ(memcmp(m.record.mac, "\x01\x01\x01\x01\x01\x01", 6), 0);
    }
    EXPECT_EQ(File("/opt/quor/var/log/qelfevent.log"), "");
    status = Run({Bin("qelfgen"), "-d", "x"});
    EXPECT_EQ(status.out.substr(0, 40), "\nStation Event Generator Status DISABLE\n");
}

// The second's burst waits for room in the daemon's queue: held for a moment while the
// burst goes, the daemon still stores every event.
TEST_F(QelfGen, ABurstIntoADaemonHeldForAMomentLosesNothing) {
    constexpr int kEvents = 3000;
    ASSERT_TRUE(StartDaemon({"-b", "8192"}));
    // Three types at the highest rate, 1,000 a second each.
    WriteFile("/opt/wlan/etc/qelfgen.conf",
              "MONITOR_INTERVAL=1\nSIP_DETAIL_RULE_MON=1000\nDHCP_DETAIL_RULE_MON=1000\n"
              "ENCRYPTION_DETAIL_RULE_MON=1000\n");
    // The generator waits a second before its burst: the daemon is held across it.
    ASSERT_EQ(kill(qelfd.pid(), SIGSTOP), 0);
    RunResult r = Run({Bin("qelfgen"), "-t", "x"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(WaitUntil([&] { return PidFromFile() > 0; }, 5000));
    started.push_back(PidFromFile());
    usleep(1800 * 1000);
    ASSERT_EQ(kill(qelfd.pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitForLast(kEvents - 1)) << ReadFile(r.err_path);
    ASSERT_TRUE(Reaped(started.back(), 15000));
    int32_t end;
    Query(INT32_MAX, &end);
    EXPECT_EQ(end, kEvents - 1);
}

TEST_F(QelfGen, StopSignalsOnlyTheGeneratorOfThePidFile) {
    ASSERT_TRUE(StartDaemon());
    // A foreground generator (no pid file yet) ...
    Proc foreground;
    ASSERT_TRUE(foreground.Start({Bin("qelfgen"), "-s", "x"}));
    // ... and a background one that the pid file names.
    ASSERT_TRUE(WaitUntil([&] { return foreground.Running(); }, 2000));
    usleep(300000);
    ASSERT_EQ(Run({Bin("qelfgen"), "-t", "x"}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return PidFromFile() > 0; }, 5000));
    pid_t gen = PidFromFile();
    started.push_back(gen);

    EXPECT_EQ(Run({Bin("qelfgen"), "-s", "x"}).status, 0);
    EXPECT_TRUE(Reaped(gen, 5000));
    EXPECT_EQ(access(host.Path("/opt/wlan/var/run/qelfgen.pid").c_str(), F_OK), -1);
    usleep(200000);
    EXPECT_TRUE(foreground.Running());  // no other process of that name was touched

    // A pid file naming some other program: removed, and that program left alone.
    Proc other;
    ASSERT_TRUE(other.Start({"/bin/sleep", "30"}));
    WriteFile("/opt/wlan/var/run/qelfgen.pid", std::to_string(other.pid()) + "\n");
    EXPECT_EQ(Run({Bin("qelfgen"), "-s", "x"}).status, 0);
    EXPECT_EQ(access(host.Path("/opt/wlan/var/run/qelfgen.pid").c_str(), F_OK), -1);
    usleep(200000);
    EXPECT_TRUE(other.Running());
}

TEST_F(QelfGen, OptionsAndStatusWithoutARun) {
    WriteFile("/opt/wlan/etc/qelfgen.conf",
              "IP_ADDRESS_DISCOVERY_DETAIL_RULE_MON=5\nDHCP_DETAIL_RULE_MON=2500\n#SIP_DETAIL_RULE_"
              "MON=1\n"
              "\nCP_USER_AUTHENTICATION_DETAIL_RULE_MON=12\n");
    EXPECT_EQ(Run({Bin("qelfgen"), "-r"}).status, 1);
    EXPECT_EQ(Run({Bin("qelfgen")}).status, 1);
    EXPECT_EQ(Run({Bin("qelfgen"), "-t"}).status, 1);  // missing argument
    RunResult r = Run({Bin("qelfgen"), "-d", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\nStation Event Generator Status DISABLE\n"
              "\nStation Event Type     | ID# | Rate (packet/sec)\n\n"
              "IP Address Discovered      1      5 \n"
              "DHCP                       2   2500 \n"
              "CP User Authentication     5     12 \n\n");
}

class QelfShellModes : public QelfNode {};

TEST_F(QelfShellModes, OneShotModesPrintNewEventsAndTheLastSequence) {
    ASSERT_TRUE(StartDaemon());
    SendEvent(1, QELF_LOG_RING_ONLY, "ip found", kStationA);    // 0
    SendEvent(2, QELF_LOG_RING_ONLY, "dhcp ack", kStationA);    // 1
    SendEvent(4, QELF_LOG_RING_ONLY, "associated", kStationB);  // 2
    SendEvent(3, QELF_LOG_RING_ONLY, "assigned", kStationB);    // 3
    SendEvent(12, QELF_LOG_RING_ONLY, "finding", kStationA);    // 4
    ASSERT_TRUE(WaitForLast(4));

    RunResult r = Run({Bin("qelfsh"), "-batch"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "last 4\n");

    r = Run({Bin("qelfsh"), "-cli"});
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].substr(23), " | 00:11:22:33:44:55 | DHCP                   | dhcp ack");
    EXPECT_EQ(lines[1].substr(23), " | 02:00:00:00:00:07 | 802.11 State           | associated");
    EXPECT_EQ(lines[2].substr(23), " | 02:00:00:00:00:07 | Station Assign         | assigned");
    EXPECT_EQ(lines[3], "last 4");

    r = Run({Bin("qelfsh"), "-web", "-since=-1", "-ev!=2,4"});
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_NE(lines[0].find("| DHCP "), std::string::npos);
    EXPECT_NE(lines[1].find("| 802.11 State "), std::string::npos);
    EXPECT_EQ(lines[2], "last 4");

    r = Run({Bin("qelfsh"), "-batch", "-since=-1", "-mac=00:11:22:33:44:55"});
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 2), "0 ");
    EXPECT_EQ(lines[0].substr(lines[0].find(" 00:11")),
              " 00:11:22:33:44:55 1 \"IP Address Discovered\" \"ip found\"");
    EXPECT_EQ(lines[1].substr(lines[1].find(" 00:11")),
              " 00:11:22:33:44:55 2 \"DHCP\" \"dhcp ack\"");
    EXPECT_EQ(lines[2], "last 4");

    // More than one reply's worth: the shell asks again until it has them all.
    for (int i = 0; i < 70; ++i)
        SendEvent(7, QELF_LOG_RING_ONLY, "key " + std::to_string(i), kStationB);
    ASSERT_TRUE(WaitForLast(74));
    r = Run({Bin("qelfsh"), "-batch", "-since=4", "-ev!=all"});
    lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 71u);
    EXPECT_EQ(lines[69].substr(0, 3), "74 ");
    EXPECT_EQ(lines[70], "last 74");

    // Without a daemon the poll times out.
    Send(QELF_CMD_SHUTDOWN, 0);
    EXPECT_EQ(qelfd.WaitExit(5000), 0);
    r = Run({Bin("qelfsh"), "-batch"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "error 1 connection timeout.\nlast 2147483647\n");
}

// The shell on a pseudo-terminal.
class QelfTerminal : public QelfNode {
  protected:
    int master = -1;
    pid_t child = -1;
    std::string screen;

    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (master >= 0)
            close(master);
        QelfNode::TearDown();
    }
    bool Open() {
        std::string bin = Bin("qelfsh");
        child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            execl(bin.c_str(), bin.c_str(), (char*)nullptr);
            _exit(127);
        }
        return child > 0;
    }
    // Reads the terminal until text shows after position from (at most ms).
    bool Expect(const std::string& text, size_t from = 0, int ms = 6000) {
        for (int waited = 0; waited <= ms; waited += 20) {
            if (screen.find(text, from) != std::string::npos)
                return true;
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 20) == 1) {
                char buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    screen.append(buf, (size_t)n);
            }
        }
        return screen.find(text, from) != std::string::npos;
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), (ssize_t)keys.size());
    }
};

TEST_F(QelfTerminal, WatchedStationLiveAndReplayed) {
    ASSERT_TRUE(StartDaemon());
    SendEvent(3, QELF_LOG_RING_ONLY, "before the shell", kStationB);
    ASSERT_TRUE(WaitForLast(0));
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Expect("Interactive Per-Station Event Logging Shell (enter \"help\" for help)"));
    ASSERT_TRUE(Expect("station-log> "));
    // The first poll (within a second) learns the daemon's newest sequence: only what
    // comes after it is shown live.
    usleep(1500000);
    Type("station add 2:0:0:0:0:7\n");
    ASSERT_TRUE(Expect("Added station 02:00:00:00:00:07 at position 0")) << screen;

    // Live: the watched station's events show, another station's do not.
    size_t mark = screen.size();
    SendEvent(3, QELF_LOG_RING_ONLY, "other station", kStationA);
    SendEvent(3, QELF_LOG_RING_ONLY, "roamed in", kStationB);
    ASSERT_TRUE(
        Expect("| 02:00:00:00:00:07 | Station Assign         | roamed in\r\nstation-log> ", mark))
        << screen;
    EXPECT_EQ(screen.find("before the shell"), std::string::npos);
    EXPECT_EQ(screen.find("other station"), std::string::npos);

    // "-" replays what the daemon holds; the watched station's old event shows now.
    Type("-\n");
    ASSERT_TRUE(Expect("| Station Assign         | before the shell", mark)) << screen;
    EXPECT_EQ(screen.find("other station"), std::string::npos);

    // The event list, then quit with status 4.
    mark = screen.size();
    Type("ev show\n");
    ASSERT_TRUE(Expect("  ?  |   3 | Station Assign", mark));
    Type("quit\n");
    int st = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(child, &st, WNOHANG) == child; }, 5000));
    child = -1;
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 4);
}

TEST_F(QelfTerminal, LostDaemonEndsTheShell) {
    ASSERT_TRUE(StartDaemon());
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Expect("station-log> "));
    Send(QELF_CMD_SHUTDOWN, 0);
    EXPECT_EQ(qelfd.WaitExit(5000), 0);
    ASSERT_TRUE(Expect("Connection to the event logging server has been lost.", 0, 8000));
    int st = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(child, &st, WNOHANG) == child; }, 5000));
    child = -1;
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// Without a kernel host no mailbox can be activated.
class QelfNoHost : public QelfNode {};

TEST_F(QelfNoHost, ProgramsReportTheMissingMailbox) {
    close(box);
    box = -1;
    host.Stop();
    RunResult r = Run({Bin("qelfsh"), "-batch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "error 3 mailbox activation failed.\n");
    EXPECT_NE(r.err.find("Could not activate mailbox.\n"), std::string::npos);
    r = Run({Bin("qelfd")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "qelfd: cannot open mailbox 0:0:104: Address family not supported by protocol\n");
    std::string log = File("/opt/quor/var/log/qelfd.log");
    EXPECT_NE(log.find("] Could not activate QELF server mailbox.\n["), std::string::npos);
    EXPECT_NE(log.find("] Completed graceful shutdown.\n"), std::string::npos);
    // A generator without its mailbox ends at once.
    EXPECT_EQ(Run({Bin("qelfgen"), "-s", "x"}, 5000).status, 0);
}
