// The demo (scripts/run-demo, what `make run` starts): two demos side by side come up, every
// example one prints works as printed and answers what it says (the web server's through
// nginx with the printed operator password; a change through each operator interface read
// back through the other two; the one version alarm; an AP's polled counters), a normal
// start logs no error line but those the agent always writes, and SIGINT stops each within
// seconds, leaving no process and no mount. The pages open in a browser of this host, through
// the port of its loopback that each demo prints.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

// The text after "what" on the line of the output that holds it.
std::string After(const std::string& output, const std::string& what) {
    size_t at = output.find(what);
    if (at == std::string::npos)
        return "";
    at += what.size();
    return output.substr(at, output.find_first_of(" ;)\n", at) - at);
}

// The processes that listen on a TCP port of this host and name path in their command
// lines or run in a folder below it: another test's demo may take the port once this one let it go.
int ListenersNaming(int port, const std::string& path) {
    int status = 0;
    std::string sockets =
        Shell("ss -ltnpH 'sport = :" + std::to_string(port) + "' 2>/dev/null", &status);
    int n = 0;
    for (size_t at = sockets.find("pid="); at != std::string::npos;
         at = sockets.find("pid=", at + 4)) {
        // A worker's command line names no path ("nginx: worker process"); its folder
        // does, as its master's command line does.
        const std::string proc = "/proc/" + std::to_string(atoi(sockets.c_str() + at + 4));
        std::string cmd = ReadFile(proc + "/cmdline");
        for (char& c : cmd)
            c = c == '\0' ? ' ' : c;
        char cwd[4096];
        ssize_t len = readlink((proc + "/cwd").c_str(), cwd, sizeof cwd - 1);
        std::string dir(cwd, len > 0 ? static_cast<size_t>(len) : 0);
        if (cmd.find(path) != std::string::npos || dir.find(path) != std::string::npos)
            ++n;
    }
    return n;
}

std::string Quoted(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& a : argv) {
        std::string q = "'";
        for (char c : a)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += q + "' ";
    }
    return line;
}

// A headless Chromium in this host's own namespaces, as an operator's browser: DevTools on
// a port it picks itself, its profile in a folder of its own; stopped with its helpers.
class HostChromium {
  public:
    HostChromium() {
        char tmpl[] = "/tmp/quor-demo-chromium.XXXXXX";
        if (mkdtemp(tmpl) != nullptr)
            dir_ = tmpl;
    }
    ~HostChromium() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty() && system(("rm -rf '" + dir_ + "'").c_str()) != 0) {
        }
    }
    bool Start() {
        if (dir_.empty())
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::string profile = "--user-data-dir=" + dir_;
            setenv("HOME", dir_.c_str(), 1);
            setenv("TMPDIR", dir_.c_str(), 1);
            execl("/usr/bin/chromium", "chromium", "--headless=new", "--no-sandbox",
                  "--disable-gpu", "--disable-dev-shm-usage", "--ignore-certificate-errors",
                  "--no-first-run", "--remote-debugging-port=0", profile.c_str(), "about:blank",
                  nullptr);
            _exit(127);
        }
        // Chromium names the port it took in the profile's DevToolsActivePort.
        return WaitUntil(
            [&] {
                port_ = atoi(ReadFile(dir_ + "/DevToolsActivePort").c_str());
                return port_ > 0;
            },
            20000);
    }
    bool Open(const std::string& url, const std::string& until, std::string* value,
              const std::string& user, const std::string& password) {
        int status = -1;
        *value =
            Shell(Quoted(DevtoolsClientArgv(port_, url, until, user, password, "", 40)), &status);
        return status == 0;
    }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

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
    {"/ems/Top.html", "demo (level 15) on 10.77.0.1, Standalone", 1},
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
        // curl prints the answer alone (no progress meter before it).
        if (examples[i].find(" curl -k ") != std::string::npos) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << examples[i] << "\n" << answer;
        }
    }
    // The second demo answers on its own, and its web examples need none before them: the
    // AP table's page, run first, signs on by itself.
    int status = -1;
    std::string aps = Shell(second.Examples().at(0), &status);
    EXPECT_EQ(Occurrences(aps, "\"OperationalState\": 1,"), 20u) << aps;
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        if (std::string(kExpected[i].command) != "xml_mod=ats_entry")
            continue;
        std::string page = Shell(second.Examples().at(i), &status);
        EXPECT_EQ(Occurrences(page, kExpected[i].answer), kExpected[i].count) << page;
    }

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
                std::string::npos)
            continue;
        ++errors;
        ADD_FAILURE() << l;
        if (errors > 10)
            break;
    }

    // The programs find their default trace files in the folder they run in.
    EXPECT_EQ(Occurrences(lines, "Can't open trace file"), 0u) << lines;

    // Each demo opens its pages on a port of this host's loopback, the first 8443 unless
    // something else had it, the second another; a browser here (after the
    // check of the start's error lines: it asks for pages the demo does not have) signs on through
    // it with the printed password and shows the AP table, a row for each AP of the fleet.
    const std::string kUrlLine = "The web interface in this host's browser: ";
    std::string url = After(first.Output(), kUrlLine);
    std::string password = After(first.Output(), "operator demo, password ");
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << first.Output();
    ASSERT_NE(After(second.Output(), kUrlLine), url) << second.Output();
    int port = atoi(url.c_str() + strlen("https://127.0.0.1:"));
    HostChromium browser;
    ASSERT_TRUE(browser.Start());
    std::string site = url.substr(0, url.find("/ems/"));
    std::string shown;
    // The start page's first frame signs the session on.
    EXPECT_TRUE(browser.Open(url,
                             "(function(){var f=window.frames[0];if(!f||!f.document||"
                             "!f.document.body)return '';var t=f.document.body.innerText;"
                             "return t.indexOf('demo (level 15)')>=0?t:'';})()",
                             &shown, "demo", password))
        << shown;
    EXPECT_TRUE(
        browser.Open(site + "/ems/cgi?xmlt_ype=tablero&xml_mod=ats_entry&multiplepages=true&"
                            "startrecord=1&endrecord=20&totalrecords=20",
                     "document.querySelectorAll('tr').length>=21", &shown, "demo", password))
        << shown;

    for (Demo* d : {&first, &second}) {
        ASSERT_TRUE(d->Stop(10000)) << d->Output();
        EXPECT_NE(d->Output().find("demo stopped"), std::string::npos) << d->Output();
        EXPECT_EQ(Shell("grep -c ' " + d->root() + "' /proc/mounts", &status), "0\n");
        EXPECT_EQ(ProcessesNaming(d->root()), 0);
    }
    for (Demo* d : {&first, &second})
        EXPECT_EQ(ListenersNaming(port, d->root()), 0) << "the demo's web port outlived it";
}

// A fleet size past the controller's AP ids (1 to 9999), or none at all, is refused at once
// with the range, before anything starts.
TEST(DemoSystem, AFleetSizePastTheApIdsIsRefusedNamingTheRange) {
    for (const char* aps : {"10000", "0", "twenty", "020"}) {
        Demo demo({std::string("QUOR_DEMO_APS=") + aps});
        ASSERT_TRUE(WaitUntil([&] { return demo.Ended(); }, 20000)) << aps << demo.Output();
        EXPECT_EQ(demo.ExitStatus(), 1) << aps;
        EXPECT_NE(demo.Output().find("QUOR_DEMO_APS must be a number of APs from 1 to 9999 "
                                     "(the controller's AP ids run 1 to 9999), not '" +
                                     std::string(aps) + "'"),
                  std::string::npos)
            << demo.Output();
        EXPECT_EQ(demo.Output().find("demo root"), std::string::npos) << demo.Output();
    }
}

// The demo's fleet follows its agent and its peers as the appliance's discovery keeps it:
// an agent killed is started again by the demo, its start-up handshake makes the discovery
// stand-in report the controller and every AP again, and they come back on line; when the
// fleet's peerd dies, its APs stop answering the stand-in's probes and are reported lost,
// and the agent takes them off line. The XML CLI's client gives up on a request that
// xshell never answers (one left unfinished) and says why.
TEST(DemoSystem, TheFleetFollowsAnAgentStartedAgainAndGoesOffLineWhenItDies) {
    Demo demo({"QUOR_DEMO_APS=4"});
    ASSERT_TRUE(demo.Started(90000)) << demo.Output();
    const std::string root = demo.root(), ctl = root + "/ctl";
    auto states = [&](const char* state) {
        int status = -1;
        std::string aps = Shell(ctl +
                                    " nmsmsg request --from 44 --to 0:0:29 ats_entry --op "
                                    "get_all_request --timeout 10000",
                                &status);
        return Occurrences(aps, std::string("\"OperationalState\": ") + state + ",");
    };
    ASSERT_EQ(states("1"), 4u);

    int status = -1;
    std::string unfinished =
        Shell("timeout 60 " + root + "/xmlcli '<Session><Transaction id=\"1\">'", &status);
    EXPECT_EQ(status, 1) << unfinished;
    EXPECT_NE(unfinished.find("xmlcli: no answer from xshell for 30 s"), std::string::npos)
        << unfinished;

    pid_t agent = atoi(After(demo.Output(), "cfgagent running (pid ").c_str());
    ASSERT_GT(agent, 0) << demo.Output();
    ASSERT_EQ(kill(agent, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil(
        [&] { return demo.Output().find("cfgagent started again (pid ") != std::string::npos; },
        20000))
        << demo.Output();
    // The new agent takes every AP off line as it starts, and discovery's reports bring
    // them back.
    EXPECT_TRUE(WaitUntil([&] { return states("1") == 4; }, 90000)) << demo.Output();

    pid_t fleet = atoi(ReadFile(root + "/node2/var/run/aps.pid").c_str());
    ASSERT_GT(fleet, 0);
    ASSERT_EQ(kill(fleet, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil([&] { return states("2") == 4; }, 90000));
    std::string alarms = Shell("PRV_LVL=2 " + ctl + " kivcli -c 'alarms'", &status);
    EXPECT_EQ(Occurrences(alarms, "AP DOWN"), 4u) << alarms;

    // The fleet started again answers the probes: its APs are reported again and come back
    // on line. (Its peerd is not the demo's: it is ended here.)
    const std::string pidFile = root + "/node2/var/run/aps.pid";
    unlink(pidFile.c_str());
    struct Ender {
        std::string pidFile;
        ~Ender() {
            pid_t p = atoi(ReadFile(pidFile).c_str());
            if (p > 0)
                kill(p, SIGKILL);
        }
    } ender{pidFile};
    Shell(root + "/apnode sh -c 'peerd --name aps --script " + root +
              "/node2/var/run/aps.script >/dev/null 2>&1 &'",
          &status);
    EXPECT_TRUE(WaitUntil([&] { return states("1") == 4; }, 90000)) << demo.Output();
    ASSERT_TRUE(demo.Stop(15000)) << demo.Output();
}

// The leader of a process group of the demo (its environment or, for nginx, which writes
// its title over both, its command line names the demo's root) whose command line holds
// part; 0 when none.
pid_t GroupLeader(const std::string& root, const std::string& part) {
    const std::string env = "QUOR_ROOT=" + root + std::string(1, '\0');
    pid_t found = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        std::string dir = "/proc/" + std::string(e->d_name);
        if (pid <= 0 || getpgid(pid) != pid)
            continue;
        std::string cmd = ReadFile(dir + "/cmdline");
        for (char& c : cmd)
            c = c == '\0' ? ' ' : c;
        if (ReadFile(dir + "/environ").find(env) == std::string::npos &&
            cmd.find(root + "/") == std::string::npos)
            continue;
        if (cmd.find(part) != std::string::npos)
            found = pid;
    }
    if (d)
        closedir(d);
    return found;
}

// Live processes of a process group (a zombie whose parent is gone waits for the reaper).
int GroupMembers(pid_t group) {
    int n = 0;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0 || getpgid(pid) != group)
            continue;
        std::string stat = ReadFile("/proc/" + std::string(e->d_name) + "/stat");
        size_t end = stat.rfind(')');
        if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z')
            ++n;
    }
    if (d)
        closedir(d);
    return n;
}

struct Kept {
    const char* name;     // as the demo names it
    const char* command;  // a part of its command line
    const char* check;    // a command line (ROOT: the demo's root, MARK: a word of the
    const char* answer;   // moment) that it answers with this
};

// Every daemon the demo keeps, and a request it answers.
const Kept kKept[] = {
    {"rsyslogd", "rsyslogd -n",
     "logger --socket ROOT/dev/log -p local2.info MARK && cat ROOT/opt/quor/var/log/nms.log",
     "MARK"},
    {"qdebugd", "bin/qdebugd", "printf 'trmask nms =4\\nq\\n' | ROOT/ctl debugctl", "OK!"},
    {"qelfd", "bin/qelfd",
     "ROOT/ctl sh -c 'kill -0 $(cat ROOT/opt/wlan/var/run/qelfd.pid) && echo up'", "up"},
    {"diagd", "bin/diagd",
     "ROOT/ctl sh -c 'kill -0 $(cat ROOT/opt/wlan/var/run/diagd.pid) && echo up'", "up"},
    {"rogued", "bin/rogued",
     "ROOT/ctl sh -c 'kill -0 $(cat ROOT/opt/wlan/var/run/rogued.pid) && echo up'", "up"},
    // The security module's stand-in signs the operator on.
    {"peerd", "--name peerd", "ROOT/web -i https://127.0.0.1/ems/Top.html",
     "demo (level 15) on 10.77.0.1"},
    {"discovery", "--name discovery",
     "ROOT/ctl sh -c 'kill -0 $(cat ROOT/var/run/discovery.pid) && echo up'", "up"},
    {"cfgagent", "bin/cfgagent",
     "ROOT/ctl nmsmsg request --from 44 --to 0:0:29 wnc_vars --op get_request",
     "\"SoftwareVersion\""},
    // kivcli finds the cmdd started again, not the one its pid file named.
    {"cmdd", "bin/cmdd", "PRV_LVL=2 ROOT/ctl kivcli -c 'qosvars get'", "Admission Control"},
    {"xshell", "bin/xshell",
     "ROOT/xmlcli '<Session><Transaction id=\"1\"><Table name=\"if_entry\" "
     "action=\"read\"/></Transaction>'",
     "<Field name=\"IfDescr\">eth0</Field>"},
    {"webmgr", "bin/webmgr", "ROOT/ctl curl -k -s https://127.0.0.1/probe/avail", "WS Available"},
    {"filter", "quor-frontend filter", "ROOT/ctl curl -k -s https://127.0.0.1/probe/avail",
     "WS Available"},
    // The master alone is killed: its workers go with it, and the next master gets the ports.
    {"nginx", "nginx: master process", "ROOT/ctl curl -k -s https://127.0.0.1/probe/avail",
     "WS Available"},
    {"web-inside", "UNIX-LISTEN:",
     "curl -k -s --unix-socket ROOT/var/run/web-host.sock https://127.0.0.1/probe/avail",
     "WS Available"},
};

std::string Filled(std::string line, const std::string& root, const std::string& mark) {
    for (const auto& [word, value] :
         {std::pair<std::string, std::string>{"ROOT", root}, {"MARK", mark}})
        for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at))
            line.replace(at, word.size(), value);
    return line;
}

// Each daemon the demo started, killed, is started again as the appliance's init does, with
// a line that says so, and serves again: its process group is ended whole and the pid file
// it named is gone before the next start. An agent that refuses its database is started
// again later each time rather than once a second.
TEST(DemoSystem, EachDaemonKilledIsStartedAgainAndServesAgain) {
    Demo demo({"QUOR_DEMO_APS=2"});
    ASSERT_TRUE(demo.Started(90000)) << demo.Output();
    const std::string root = demo.root();
    int status = -1;
    for (const Kept& k : kKept) {
        SCOPED_TRACE(k.name);
        std::string check = Filled(k.check, root, "before-kill"), answer;
        std::string expected = Filled(k.answer, root, "before-kill");
        ASSERT_TRUE(WaitUntil(
            [&] { return (answer = Shell(check, &status)).find(expected) != std::string::npos; },
            30000))
            << check << "\n"
            << answer;
        pid_t pid = GroupLeader(root, k.command);
        ASSERT_GT(pid, 0) << k.command;
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const std::string again = std::string(k.name) + " started again (pid ";
        size_t before = Occurrences(demo.Output(), again);
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(demo.Output(), again) > before; }, 20000))
            << demo.Output();
        EXPECT_NE(demo.Output().find(std::string(k.name) + " (pid " + std::to_string(pid) +
                                     ") exited; starting it again in 1 s"),
                  std::string::npos)
            << demo.Output();
        EXPECT_EQ(GroupMembers(pid), 0) << "what " << k.name << " started outlived it";
        check = Filled(k.check, root, "after-kill");
        expected = Filled(k.answer, root, "after-kill");
        EXPECT_TRUE(WaitUntil(
            [&] { return (answer = Shell(check, &status)).find(expected) != std::string::npos; },
            60000))
            << check << "\n"
            << answer << "\n"
            << demo.Output();
        EXPECT_NE(GroupLeader(root, k.command), pid);
    }

    // A database the agent refuses: each start comes later than the one before.
    pid_t agent = GroupLeader(root, "bin/cfgagent");
    ASSERT_GT(agent, 0);
    Shell("head -c 65536 /dev/urandom >" + root + "/opt/quor/db/quordb.dbs", &status);
    ASSERT_EQ(kill(agent, SIGKILL), 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& l : Lines(demo.Output()))
                if (l.rfind("cfgagent (pid ", 0) == 0 &&
                    l.find(") exited; starting it again in 4 s") != std::string::npos)
                    return true;
            return false;
        },
        60000))
        << demo.Output();
    std::string out = demo.Output();
    EXPECT_LE(Occurrences(out, "cfgagent started again"), 4u) << out;
    ASSERT_TRUE(demo.Stop(15000)) << demo.Output();
}

}  // namespace
