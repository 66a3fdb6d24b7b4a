// diagd as real processes on a kernel host: the daemon's start, rule loading and stop,
// the command tool's switches with their admin file, audit line and message, and the
// dispatch of registrar events into findings at the event-log daemon.
#include <string.h>

#include "diag_node.h"

using namespace QuorTest;

namespace {

const char kAdmin[] = "/opt/wlan/etc/diagnostics/diagadmin.conf";
const char kControllerRules[] = "/opt/wlan/etc/diagnostics/diag-controller.conf";
const char kMonit[] = "/opt/wlan/etc/monit.conf";

// A 44-byte registrar event.
std::vector<uint8_t> Event(uint32_t type, uint8_t clientLast, uint32_t onAp, uint32_t wordA = 7,
                           uint32_t wordB = 0) {
    std::vector<uint8_t> e(44, 0);
    memcpy(&e[0], &type, 4);
    const uint8_t client[6] = {0x00, 0x1b, 0x2c, 0x3d, 0x4e, clientLast};
    const uint8_t ap[6] = {0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    const uint8_t other[6] = {0x02, 0, 0, 0, 0, 0x09};
    memcpy(&e[4], client, 6);
    memcpy(&e[10], ap, 6);
    memcpy(&e[16], other, 6);
    memcpy(&e[22], ap, 6);
    const uint8_t ip[4] = {10, 77, 0, 9};
    memcpy(&e[28], ip, 4);
    memcpy(&e[32], &wordA, 4);
    memcpy(&e[36], &wordB, 4);
    memcpy(&e[40], &onAp, 4);
    return e;
}

std::vector<uint8_t> Command(uint32_t action, uint32_t category, uint32_t magic = 0xabcd1235u) {
    std::vector<uint8_t> c(550, 0);
    memcpy(&c[0], &magic, 4);
    memcpy(&c[4], &action, 4);
    memcpy(&c[8], &category, 4);
    return c;
}

}  // namespace

class Diagd : public DiagNode {};

TEST_F(Diagd, StartsWaitsForMonitConfAndStops) {
    // The working admin file lacks the "apintf" line that the default has: replaced.
    WriteFile(kAdmin, "controller off\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf",
              "controller on\nstation off\napintf on\nrn20 on\nrn30 off\n");
    WriteFile(kControllerRules, "MONITOR_INTERVAL=30\nIP_CONFLICT_ALL_DETIAL_RULE_MON=10010\n");
    WriteFile("/opt/wlan/etc/diagnostics/diag-ap.conf", "AP_INTERFACE_MONITOR_INTERVAL=20\n");
    WriteFile("/etc/platform_params", "\nVERSION\n3\nMAX_CLIENTS\n\n2048\nOTHER\n");
    // The auto-report script outlives the runner's wait (one poll here).
    WriteFile("/opt/wlan/etc/diagnostics/autoreport.conf", "URL=ftp://x 2\nADMIN=1\n");
    WriteFile("/opt/wlan/etc/diagnostics/diag_util.sh",
              "#!/bin/sh\necho \"$@\" >\"$QUOR_ROOT/tmp/auto_report.args\"\nexec sleep 3\n");
    chmod(host.Path("/opt/wlan/etc/diagnostics/diag_util.sh").c_str(), 0755);
    setenv("DIAGD_DEFUNCT_POLLS", "1", 1);
    ASSERT_TRUE(StartDiagd());
    unsetenv("DIAGD_DEFUNCT_POLLS");
    EXPECT_EQ(File("/opt/wlan/var/run/diagd.pid"), std::to_string(diagd));
    std::string log = Log();
    EXPECT_EQ(log.find("DEBUG : Diag_init : Activate Mailbox Created with ID 111\n"
                       "DEBUG : Diag_init : Activate Mailbox Created with ID 113\n"
                       "DEBUG : Diag_init : Activate Mailbox Created with ID 114\n"),
              0u)
        << log;
    // Each pass without monit.conf says so, and loads nothing.
    ASSERT_TRUE(LogCount("ERROR ***** No monit.conf existed.\n", 2));
    EXPECT_EQ(Log().find("DIAG | CONF"), std::string::npos);
    EXPECT_EQ(File(kAdmin), "controller off\n");

    WriteFile(kMonit, "check process cfgagent\n");
    ASSERT_TRUE(LogHas("DEFUNCT:: 'pid "));
    log = Log();
    EXPECT_NE(log.find("] controller supports 2048 clients.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO ***** Monitoring Interval 30 seconds\n"
                       "DIAG | CONF | Controller | Type(19:1:0) Rule(1:0:0:1:0:0)\n"),
              std::string::npos);
    // Categories 1, 4 and then 3: the AP interface rules load once RN20 is on.
    size_t rn20 = log.find("DIAGLOG: RN20 Admin Status is On\n");
    size_t apif = log.find("DIAGLOG: AP Interface Admin Status is On\n");
    EXPECT_NE(rn20, std::string::npos);
    EXPECT_NE(apif, std::string::npos);
    EXPECT_LT(rn20, apif);
    EXPECT_NE(log.find("INFO ***** Monitoring Interval for AP interface stats is 20 seconds\n"),
              std::string::npos);
    EXPECT_EQ(File(kAdmin), "controller on\nstation off\napintf on\nrn20 on\nrn30 off\n");
    EXPECT_EQ(File("/tmp/auto_report.args"), "auto_report on\n");
    EXPECT_EQ(Count(log, "DEFUNCT:: "), 1);
    // The configuration is loaded once: no more monit.conf lines.
    int missing = Count(log, "No monit.conf existed");
    // The script outlived the wait; once it ends it is reaped, not left a zombie.
    std::string defunct = log.substr(log.find("DEFUNCT:: 'pid ") + 15);
    pid_t script = atoi(defunct.c_str());
    ASSERT_GT(script, 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return access(("/proc/" + std::to_string(script)).c_str(), F_OK) != 0; }, 10000));

    RunResult stop = Run({Bin("diagd"), "-s", "1"});
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(WaitDiagdExit(), 0);
    log = Log();
    EXPECT_EQ(Count(log, "No monit.conf existed"), missing);
    EXPECT_NE(log.find("interrupt recevied diag_init\n"), std::string::npos) << log;
    for (const char* line : {"Inside ProcessDiagnostics\n", "Inside Process_StaDiagnostics\n",
                             "Inside ProcessAtsMain\n", "Begin Inside ProcessAtsStats\n",
                             "Begin Inside ProcessAtsIfStats\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("ERROR ***** mailbox service"), std::string::npos);
}

// A mailbox whose kernel host is gone stays readable and fails every read: the daemon says
// so and stops rather than read it again and again.
TEST_F(Diagd, KilledHostStopsTheDaemon) {
    ASSERT_TRUE(StartDiagd());
    host.Kill();
    EXPECT_TRUE(
        LogHas("ERROR ***** diag_init: the mailbox is no longer served: the kernel "
               "host is gone (Host is down), stopping.\n"))
        << Log().substr(0, 4000);
    EXPECT_GE(WaitDiagdExit(), 0);
    EXPECT_EQ(Log().find("while receiving"), std::string::npos) << Log().substr(0, 4000);
}

TEST_F(Diagd, StopChecksThePidFile) {
    RunResult r = Run({Bin("diagd"), "-s", "1"});
    EXPECT_EQ(r.status, 0);
    std::string pidPath = host.Path("/opt/wlan/var/run/diagd.pid");
    EXPECT_NE(Log().find("ERROR ***** Error opening the pidfile '" + pidPath +
                         "' -- No such file or directory\n"),
              std::string::npos)
        << Log();
    WriteFile("/opt/wlan/var/run/diagd.pid", "none");
    EXPECT_EQ(Run({Bin("diagd"), "-s", "1"}).status, 0);
    EXPECT_NE(
        Log().find("ERROR ***** pidfile `" + pidPath + "' does not contain a valid pidnumber\n"),
        std::string::npos);
    // A pid that is not a diagd's gets no signal.
    ASSERT_TRUE(StartDaemon());
    WriteFile("/opt/wlan/var/run/diagd.pid", std::to_string(qelfd.pid()));
    EXPECT_EQ(Run({Bin("diagd"), "-s", "1"}).status, 0);
    EXPECT_NE(Log().find("is not a diagd, no signal sent\n"), std::string::npos);
    EXPECT_TRUE(qelfd.Running());
}

TEST_F(Diagd, SecondDaemonLeavesThePidFile) {
    ASSERT_TRUE(StartDiagd());
    // The second fails on mailbox 111, held by the first, without naming itself; its
    // starter ends with that failure, the reason already written.
    RunResult second = Run({Bin("diagd"), "-t", "1"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("diagd: cannot open mailbox 0:0:111: "), std::string::npos);
    EXPECT_EQ(File("/opt/wlan/var/run/diagd.pid"), std::to_string(diagd));
    EXPECT_EQ(Run({Bin("diagd"), "-s", "1"}).status, 0);
    EXPECT_EQ(WaitDiagdExit(), 0);
}

TEST_F(Diagd, OptionErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"-t"}, 1, "option requires an argument -- 't'"},
        {{"-d"}, 1, "option requires an argument -- 'd'"},
        {{}, 1, ""},
        {{"-q", "1"}, 1, "invalid option -- 'q'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {Bin("diagd")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(access(host.Path("/opt/wlan/var/run/diagd.pid").c_str(), F_OK), -1);
}

TEST_F(Diagd, PassiveStandbyRefusesEveryOption) {
    WriteFile("/opt/wlan/np1/config/np1.role", "NP1ROLE=passive\n");
    WriteFile(kAdmin, "controller off\n");
    ListenSyslog();
    for (std::vector<std::string> args : {std::vector<std::string>{"-m", "on"},
                                          {"-t", "1"},
                                          {"-s", "1"},
                                          {"-w", "off"},
                                          {"-d", "1"}}) {
        args.insert(args.begin(), Bin("diagd"));
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Commands are not allowed on passive slave controller\n");
    }
    EXPECT_EQ(File(kAdmin), "controller off\n");
    EXPECT_EQ(access(host.Path("/opt/wlan/var/log/diagd.log").c_str(), F_OK), -1);
    EXPECT_EQ(access(host.Path("/opt/wlan/var/run/diagd.pid").c_str(), F_OK), -1);
    EXPECT_EQ(NextSyslog(200), "");
    // Another role lets the commands through.
    WriteFile("/opt/wlan/np1/config/np1.role", "NP1ROLE=" + std::string(300, 'p') + "\n");
    RunResult r = Run({Bin("diagd"), "-a", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\nError. auto-reporting configuration file is not found.\n");
}

TEST_F(Diagd, CommandModeSwitchesCategories) {
    WriteFile(kMonit, "check process cfgagent\n");
    WriteFile(kAdmin, "# admin\ncontroller off\nrn20 off\napintf off\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf", "controller off\napintf off\n");
    WriteFile(kControllerRules, "MONITOR_INTERVAL=45\n");
    ASSERT_TRUE(StartDiagd());
    ASSERT_TRUE(LogHas("DEBUG : Diag_init : Activate Mailbox Created with ID 114\n"));
    ListenSyslog();

    RunResult r = Run({Bin("diagd"), "-m", "on"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(File(kAdmin), "# admin\ncontroller on\nrn20 off\napintf off\n");
    std::string audit = NextSyslog();
    EXPECT_EQ(audit.rfind("<150>", 0), 0u) << audit;
    EXPECT_NE(audit.find(" | nms | info | CONFIG | [MODIFY:Diagnostics] Set admin status to on for "
                         "controller diagnostics"),
              std::string::npos)
        << audit;
    ASSERT_TRUE(LogHas("] received message controller start from cli\n"));
    EXPECT_TRUE(LogHas("INFO ***** Monitoring Interval 45 seconds\n"));
    std::string log = Log();
    EXPECT_NE(log.find("DIAGCONF::DEBUG: Category = controller Status = on\n"), std::string::npos);
    EXPECT_NE(log.find("INFO ***** ["), std::string::npos);

    // A missing line is appended; the others keep their order.
    EXPECT_EQ(Run({Bin("diagd"), "-x", "on"}).status, 0);
    EXPECT_EQ(File(kAdmin), "# admin\ncontroller on\nrn20 off\napintf off\nstation on\n");
    EXPECT_TRUE(LogHas("] received message station start from cli\n"));
    NextSyslog();

    // A word that is neither on nor off: nothing written, nothing sent.
    r = Run({Bin("diagd"), "-m", "maybe"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(Run({Bin("diagd"), "-r"}).status, 1);
    EXPECT_EQ(File(kAdmin), "# admin\ncontroller on\nrn20 off\napintf off\nstation on\n");
    EXPECT_EQ(NextSyslog(200), "");

    // -v takes its word although its option has no argument.
    EXPECT_EQ(Run({Bin("diagd"), "-v", "off"}).status, 0);
    EXPECT_EQ(File(kAdmin), "# admin\ncontroller on\nrn20 off\napintf off\nstation on\n");
    EXPECT_TRUE(LogHas("] received message ap Interface stop from cli\n"));
    EXPECT_NE(NextSyslog().find("Set admin status to off for apintf diagnostics"),
              std::string::npos);

    // -w: RN20, RN30, then the AP interface, each file rewrite before its message.
    EXPECT_EQ(Run({Bin("diagd"), "-w", "on"}, 15000).status, 0);
    EXPECT_EQ(File(kAdmin), "# admin\ncontroller on\nrn20 on\napintf on\nstation on\nrn30 on\n");
    for (const char* word : {"rn20", "rn30", "apintf"})
        EXPECT_NE(NextSyslog().find(std::string("Set admin status to on for ") + word),
                  std::string::npos)
            << word;
    ASSERT_TRUE(LogHas("] received message ap interface start from cli\n"));
    log = Log();
    size_t a = log.find("] received message rn20 start from cli\n");
    size_t b = log.find("] received message rn30 start from cli\n");
    size_t c = log.find("] received message ap interface start from cli\n");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(log.find("DIAGLOG: AP Interface Admin Status is On\n"), std::string::npos);
}

TEST_F(Diagd, RegistrarEventsBecomeFindings) {
    ASSERT_TRUE(StartDaemon());
    WriteFile(kMonit, "check process cfgagent\n");
    WriteFile(kAdmin, "controller on\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf", "controller on\n");
    WriteFile(kControllerRules,
              "IP_CONFLICT_ALL_DETIAL_RULE_MON=10010\nIP_CONFLICT_ALL_DETIAL_EXTERNAL=1\n"
              "IP_UNASSIGNED_ALL_DETIAL_RULE_MON=01000\n");
    ASSERT_TRUE(StartDiagd());
    ASSERT_TRUE(LogHas("DIAG | CONF | Controller | Type(20:1:0)"));
    const std::string events = "/opt/quor/var/log/qelfevent.log";
    const std::string debugA =
        "| Diagnostics            | Controller | ip-conflict | controller Debug \n"
        "\t| ip-conflict Debug | controller <10.77.0.9> is conflicted with client "
        "<10.77.0.9 00:1b:2c:3d:4e:01> on AP <00:0a:0b:0c:0d:0e>.\r";
    auto findings = [&] { return Count(File(events), "| Diagnostics            | Controller |"); };

    ASSERT_EQ(SendToDiagd(6, Event(23, 1, 1)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 2; }));
    std::string got = File(events);
    EXPECT_NE(got.find(debugA), std::string::npos) << got;
    EXPECT_LT(got.find("controller Debug"), got.find("controller Major"));
    EXPECT_NE(got.find("| ip-conflict Major | controller <10.77.0.9>"), std::string::npos);
    int32_t end;
    std::vector<QelfMessage> recs;
    Query(-1, &end, &recs);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].record.event_type, 9u);
    EXPECT_EQ(recs[0].record.log_class, 16u);

    // The same event again: nothing; a different one, then the first again: each reported.
    // (The 44-byte events that follow mark where the dispatcher has got to.)
    ASSERT_EQ(SendToDiagd(6, Event(23, 1, 1)), 0);
    ASSERT_EQ(SendToDiagd(6, Event(23, 2, 0)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 4; }));
    EXPECT_NE(File(events).find("|  controller <10.77.0.9> is conflicted with client <10.77.0.9 "
                                "00:1b:2c:3d:4e:02> on quor interface.\r"),
              std::string::npos);
    ASSERT_EQ(SendToDiagd(6, Event(23, 1, 1)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 6; }));

    // 43 bytes, an unknown type, another sender: nothing.
    std::vector<uint8_t> shortEvent = Event(23, 3, 1);
    shortEvent.pop_back();
    ASSERT_EQ(SendToDiagd(6, shortEvent), 0);
    ASSERT_EQ(SendToDiagd(6, Event(26, 4, 1)), 0);
    ASSERT_EQ(SendToDiagd(44, Event(23, 5, 1)), 0);
    // Unassigned addresses: Info only, event type 12 without the external key.
    ASSERT_EQ(SendToDiagd(6, Event(25, 6, 1)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 7; }));
    got = File(events);
    EXPECT_NE(
        got.find("| Controller | ip-unassigned | client Info \n\t| ip-unassigned Info | client "
                 "<10.77.0.9 00:1b:2c:3d:4e:06> is seen on AP <00:0a:0b:0c:0d:0e>.\r"),
        std::string::npos)
        << got;
    EXPECT_EQ(got.find("4e:03"), std::string::npos);
    EXPECT_EQ(got.find("4e:04"), std::string::npos);
    EXPECT_EQ(got.find("4e:05"), std::string::npos);
    recs.clear();
    Query(-1, &end, &recs);
    ASSERT_EQ(recs.size(), 7u);
    EXPECT_EQ(recs[6].record.event_type, 12u);
    EXPECT_TRUE(LogHas("ERROR ***** diagnostics received message from unexpected Node("));
    EXPECT_NE(Log().find(") Mbx(44)\n"), std::string::npos);

    // Controller category off: events ignored and the repeat copies kept.
    ASSERT_EQ(SendToDiagd(112, Command(0, 1)), 0);
    ASSERT_TRUE(LogHas("] received message controller stop from cli\n"));
    ASSERT_EQ(SendToDiagd(6, Event(23, 7, 1)), 0);
    ASSERT_EQ(SendToDiagd(112, Command(5, 1)), 0);
    ASSERT_TRUE(LogHas("] received message controller start from cli\n"));
    ASSERT_EQ(SendToDiagd(6, Event(23, 1, 1)), 0);  // still the last reported one
    ASSERT_EQ(SendToDiagd(6, Event(25, 8, 0)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 8; }));
    got = File(events);
    EXPECT_EQ(got.find("4e:07"), std::string::npos);
    EXPECT_NE(got.find("<10.77.0.9 00:1b:2c:3d:4e:08> is seen on quor interface.\r"),
              std::string::npos);
    EXPECT_EQ(Count(got, "00:1b:2c:3d:4e:01> on AP"), 4);  // Debug and Major, twice

    // Commands with an unknown category and with a bad magic.
    ASSERT_EQ(SendToDiagd(112, Command(5, 7)), 0);
    ASSERT_EQ(SendToDiagd(112, Command(5, 1, 0x12345678)), 0);
    ASSERT_TRUE(LogHas("] received Bad Magic from QELF\n"));
    EXPECT_NE(Log().find("WARNING:##### ["), std::string::npos);
    EXPECT_NE(Log().find("] received message Unknown (7) start from cli\n"), std::string::npos);
}

TEST_F(Diagd, ClientConflictsComparedWhole) {
    ASSERT_TRUE(StartDaemon());
    WriteFile(kMonit, "check process cfgagent\n");
    WriteFile(kAdmin, "controller on\n");
    WriteFile("/opt/wlan/etc/diagadmin.conf", "controller on\n");
    WriteFile(kControllerRules, "IP_CONFLICT_ALL_DETIAL_RULE_MON=00001\n");
    ASSERT_TRUE(StartDiagd());
    ASSERT_TRUE(LogHas("DIAG | CONF | Controller | Type(19:1:0)"));
    auto findings = [&] {
        return Count(File("/opt/quor/var/log/qelfevent.log"), "| ip-conflict Critical | client <");
    };
    ASSERT_EQ(SendToDiagd(6, Event(24, 1, 1, 7, 1)), 0);
    ASSERT_TRUE(WaitUntil([&] { return findings() == 1; }));
    ASSERT_EQ(SendToDiagd(6, Event(24, 1, 1, 7, 1)), 0);  // a repeat
    ASSERT_EQ(SendToDiagd(6, Event(24, 1, 0, 7, 2)), 0);  // only word B (and the flag) differ
    ASSERT_TRUE(WaitUntil([&] { return findings() == 2; }));
    std::string got = File("/opt/quor/var/log/qelfevent.log");
    EXPECT_NE(got.find("| Controller | ip-conflict | client Critical \n\t| ip-conflict Critical | "
                       "client <10.77.0.9 00:1b:2c:3d:4e:01> on AP <00:0a:0b:0c:0d:0e> is "
                       "conflicted with other client <10.77.0.9 02:00:00:00:00:09> on AP "
                       "<00:0a:0b:0c:0d:0e>.\r"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("other client <10.77.0.9 02:00:00:00:00:09> on wired side.\r"),
              std::string::npos);
}

TEST_F(Diagd, CrashLogsBacktrace) {
    ASSERT_TRUE(StartDiagd());
    kill(diagd, SIGSEGV);
    EXPECT_EQ(WaitDiagdExit(), 1);
    std::string log = Log();
    size_t at = log.find("Fault addr: ");
    ASSERT_NE(at, std::string::npos) << log;
    std::string trace = log.substr(at);
    EXPECT_NE(trace.find(" Backtrace: \n"), std::string::npos);
    int frames = Count(trace, " \n") - 1;
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 20);
}
