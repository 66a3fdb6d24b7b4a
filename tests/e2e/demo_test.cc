// The demo (scripts/run-demo, what `make run` starts): two demos side by side come up, every
// example one prints works as printed and answers what it says (the web server's through
// nginx with the printed operator password; a change through each operator interface read
// back through the other two; the one version alarm; an AP's polled counters), a normal
// start logs no error line but those the agent always writes, and SIGINT stops each within
// seconds, leaving no process and no mount.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo_runner.h"

using namespace QuorTest;

namespace {

// Processes (other than this one) whose command line names the path.
int ProcessesNaming(const std::string& path) {
    int n = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        int pid = atoi(e->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        std::string cmd = ReadFile("/proc/" + std::string(e->d_name) + "/cmdline");
        for (char& c : cmd)
            c = c == '\0' ? ' ' : c;
        if (cmd.find(path) != std::string::npos)
            ++n;
    }
    if (d)
        closedir(d);
    return n;
}

// What each printed example must answer, by a word of its command line.
struct Expectation {
    const char* command;  // a part of the command line that picks the example
    const char* answer;   // text the answer holds (nullptr: the answer is empty)
    size_t count;         // how many times
};

const Expectation kExpected[] = {
    {"ats_entry --op get_all_request", "\"OperationalState\": 1,", 20},
    {"<Field name=\"Location\">Lab</Field>", "<Body status=\"0\"", 1},
    {"ats_entry --op get_request --field NodeId=1", "\"Location\": \"Lab\"", 1},
    {"if_entry --op get_all_request", "\"IfDescr\": \"eth0\"", 1},
    {"kivcli -c 'qosvars get'", "Admission Control           *: ", 1},
    {"name=\"if_entry\" action=\"read\"", "<Field name=\"IfDescr\">eth0</Field>\n", 1},
    {"kpost/mailboxes", "    1     1  29 ", 1},
    {"ls ", "kpost", 1},
    {"debugctl", "OK!", 1},
    {"kivcli", " *  00000004  NMS Common\n", 1},  // the flag debugctl turned on
    {"nms.log", "CONFIG | [MODIFY:AP Table]<1>, Loc:NONE->Lab", 1},
    {"/probe/avail", "<html><head></head>WS Available</html>", 1},
    {"https://127.0.0.1/ems/EMS.html", "HTTP/1.1 401 Unauthorized", 1},
    {"-u demo:", "demo (level 15) on 10.77.0.1, Standalone", 1},
    // The web's AP table lists the APs the first example lists.
    {"xml_mod=ats_entry", "<td>00:0b:86:00:", 20},
    // One change through each interface, read back through the other two.
    {"ap set 3 location = Lobby-2", nullptr, 0},
    {"action=\"readentry\"", "<Field name=\"Location\">Lobby-2</Field>", 1},
    {"%250D3", "name=\"Location\" value=\"Lobby-2\"", 1},
    {"<Field name=\"Contact\">noc</Field>", "<Body status=\"0\"", 1},
    {"kivcli -c 'ap get 5'", "Contact               *: noc\n", 1},
    {"%250D5", "name=\"Contact\" value=\"noc\"", 1},
    {"postAction", "added", 1},
    {"qoscodec get 21", "Rule ID                                     : 21\n", 1},
    {"name=\"qos_codec_transl_rule\"", "<Field name=\"Id\">21</Field>", 1},
    // One AP runs an older version than the controller: one alarm, for it.
    {"kivcli -c 'alarms'", "AP   20 AP SOFTWARE VERSION MISMATCH CRITICAL", 1},
    {"ifstats get ap 1 100", "Description              : eth0\n", 1},
};

TEST(DemoSystem, TwoDemosRunSideBySideTheirExamplesWorkAndCtrlCStopsThem) {
    Demo first, second;
    ASSERT_TRUE(first.Started(90000)) << first.Output();
    ASSERT_TRUE(second.Started(90000)) << second.Output();
    ASSERT_NE(first.root(), second.root());

    std::vector<std::string> examples = first.Examples();
    ASSERT_EQ(examples.size(), std::size(kExpected)) << first.Output();
    for (size_t i = 0; i < examples.size(); ++i) {
        const Expectation& e = kExpected[i];
        ASSERT_NE(examples[i].find(e.command), std::string::npos) << examples[i];
        int status = -1;
        std::string answer = Shell(examples[i], &status);
        if (std::string(e.command) == "nms.log") {
            // The audit line reaches the file through rsyslogd a moment after the answer.
            WaitUntil(
                [&] { return Occurrences(answer = Shell(examples[i], &status), e.answer) > 0; },
                10000);
        }
        EXPECT_EQ(status, 0) << examples[i] << "\n" << answer;
        if (e.answer == nullptr)
            EXPECT_EQ(answer, "") << examples[i];
        else
            EXPECT_EQ(Occurrences(answer, e.answer), e.count) << examples[i] << "\n" << answer;
    }
    // The second demo answers on its own.
    int status = -1;
    std::string aps = Shell(second.Examples().at(0), &status);
    EXPECT_EQ(Occurrences(aps, "\"OperationalState\": 1,"), 20u) << aps;

    // A normal start writes no error line but the two the agent always writes: the
    // discovery handshake and the clean-up of the own addresses a fresh database lacks, the
    // rogue-AP manager's start-up requests to the agent, which starts after it, and the
    // push of the default VPN template, made before the combined view has its mailbox.
    int errors = 0;
    std::string lines = Shell("cat '" + first.root() + "'/var/log/demo/*.out", &status);
    for (const std::string& l : Lines(lines)) {
        if (l.find("ERROR") == std::string::npos ||
            l.find("WncConfigMgr - SendHandshakeToDiscovery") != std::string::npos ||
            l.find("RemoveIpAddrFromDb -> Ip address for node 1:1 not found in db") !=
                std::string::npos ||
            l.find("ROGUEAP: SendMsg - can't send the message to mbx=NmsConfigurationManager") !=
                std::string::npos ||
            l.find("ROGUEAP: SendMsg - can't send the message to mbx=NmsAlarmHandler") !=
                std::string::npos ||
            l.find("WncCmVpnIpSecComb not initialized, no mailbox assigned") != std::string::npos ||
            l.find("WncCmVpnIpSecComb::NotifyToSmm -> Failed to send reply. RetCode = fff50009") !=
                std::string::npos ||
            l.find("WncCmConnTemplate::InformVpnChangesToAppln -> Can't send notification avc "
                   "to SMM") != std::string::npos ||
            // The agent tells the web server of its settings as it starts; the web server,
            // which asks the agent for them at its own start, comes up after it.
            l.find("can't notify mbx[WEBMGR-NmsSslConfig]") != std::string::npos ||
            l.find("SendMsg - can't send the message to mbx[WEBMGR-NmsSslConfig]") !=
                std::string::npos ||
            l.find("InformExternalURLChangesToAppln -> Can't send notification avc to WEBMGR") !=
                std::string::npos ||
            // The demo's programs run without a comm_default.trc in their folder; each that
            // opens mailboxes says so on standard error.
            l.find("ERROR: trace_init() returned 2 while initializing a Comm process.") !=
                std::string::npos)
            continue;
        ++errors;
        ADD_FAILURE() << l;
        if (errors > 10)
            break;
    }

    for (Demo* d : {&first, &second}) {
        ASSERT_TRUE(d->Stop(10000)) << d->Output();
        EXPECT_NE(d->Output().find("demo stopped"), std::string::npos) << d->Output();
        EXPECT_EQ(Shell("grep -c ' " + d->root() + "' /proc/mounts", &status), "0\n");
        EXPECT_EQ(ProcessesNaming(d->root()), 0);
    }
}

}  // namespace
