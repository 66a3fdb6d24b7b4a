// Two controllers of an HA pair, A (10.0.0.1, "ctl-a") and B (10.0.0.2, "ctl-b"), each
// with its PeerUpgrade daemon on port 8300: a cluster upgrade started on A upgrades B
// first and A once B's restarted daemon tells it to; messages that are not the peer's
// own are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "peerupgrade_fixture.h"
#include "rkiv_message.h"

namespace QuorTest {
namespace {

using Quor::PeerUpgrade::BuildRemoteKivMessage;
using Quor::PeerUpgrade::RemoteKivCmd;

constexpr const char* kHosts = "127.0.0.1 localhost\n10.0.0.1 ctl-a\n10.0.0.2 ctl-b\n";
constexpr const char* kA = "0100000A";
constexpr const char* kB = "0200000A";
constexpr const char* kLocation = "tftp://10.0.0.9/quor-4.2-7";

class PeerPair : public ::testing::Test {
  protected:
    void SetUp() override {
        NodeOptions oa, ob;
        oa.hostname = "ctl-a";
        ob.node = 2;
        ob.hostname = "ctl-b";
        ASSERT_TRUE(a.Start(oa));
        ASSERT_TRUE(b.Start(ob));
        ASSERT_TRUE(Node::Connect(a, "10.0.0.1/24", b, "10.0.0.2/24"));
        ASSERT_TRUE(a.BindHosts(kHosts));
        ASSERT_TRUE(b.BindHosts(kHosts));
        PrepareController(a, "10.0.0.2", haExtraA);
        PrepareController(b, "10.0.0.1");
    }

    bool StartServer(Node& n, const char* addr) {
        return n.StartDaemon("PeerUpgrade", {BinPath("PeerUpgrade")}, ListensOn(n, addr));
    }
    void StartBoth() {
        ASSERT_TRUE(StartServer(a, kA)) << a.Output("PeerUpgrade");
        ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    }
    int RunOnA(const std::vector<std::string>& words, std::string* out) {
        return a.Run(PeerUpgradeCommand(words), out, 30000);
    }
    bool WaitCall(const Node& n, const std::string& path, size_t count = 1, int ms = 20000) {
        return WaitUntil([&] { return CallsOf(n, path).size() >= count; }, ms);
    }
    bool WaitOutput(Node& n, const std::string& text, int ms = 20000) {
        return WaitUntil([&] { return n.Output("PeerUpgrade").find(text) != std::string::npos; },
                         ms);
    }

    // Sends bytes to B's server over TCP from address from (set up on A's link), keeping
    // the connection open until close is called on the descriptor returned.
    int Connect(const std::string& from) {
        int fd = a.NetSocket(AF_INET, SOCK_STREAM);
        sockaddr_in self{}, to{};
        self.sin_family = to.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &self.sin_addr);
        inet_pton(AF_INET, "10.0.0.2", &to.sin_addr);
        to.sin_port = htons(8300);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0)
                close(fd);
            return -1;
        }
        return fd;
    }
    void SendToB(const std::string& bytes, const std::string& from = "10.0.0.1") {
        int fd = Connect(from);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    // A signed copy message whose image location has no "quor-" part: B runs kivcli,
    // answers A and upgrades nothing.
    static std::string CopyOf(const std::string& location, const std::string& key = kPairKey) {
        RemoteKivCmd c;
        c.mode = "controller";
        c.location = location;
        return BuildRemoteKivMessage(c, key);
    }
    size_t CopiesOf(const Node& n, const std::string& location) {
        size_t count = 0;
        for (const std::string& l : CallsOf(n, kKivcli))
            count += l.find("copy " + location + " .") != std::string::npos ? 1 : 0;
        return count;
    }

    std::string haExtraA;
    Node a, b;
};

// The whole road of a controller upgrade of the pair.
TEST_F(PeerPair, ClusterUpgradeUpgradesThePeerFirstAndThisControllerWhenThePeerIsBack) {
    StartBoth();
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "controller", kLocation, "/opt/quor/images"}, &out), 0) << out;
    ASSERT_TRUE(WaitCall(b, std::string(kNewImage) + "/setup.sh")) << b.Output("PeerUpgrade");

    // Both fetched the image in the images folder with the same kivcli command.
    for (Node* n : {&a, &b}) {
        std::vector<std::string> copies = CallsOf(*n, kKivcli);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(copies[0].find("\"-c\", \"copy tftp://10.0.0.9/quor-4.2-7 .\""),
                  std::string::npos)
            << copies[0];
        EXPECT_NE(copies[0].find("/opt/quor/images\""), std::string::npos) << copies[0];
    }
    // B: the heartbeat stopped, then the upgrade of its controller from the new image.
    EXPECT_EQ(CallOrder(b), (std::vector<std::string>{"kivcli", "heartbeat", "restoredb.sh",
                                                      "is_downgrade.pl", "setup.sh"}));
    EXPECT_NE(CallsOf(b, kHeartbeat)[0].find("\"stop\""), std::string::npos);
    EXPECT_NE(CallsOf(b, kRestoreDb)[0].find("\"autobackup-v4.2-7\", \"upgrade\""),
              std::string::npos)
        << CallsOf(b, kRestoreDb)[0];
    std::string judge = CallsOf(b, std::string(kNewImage) + "/is_downgrade.pl")[0];
    EXPECT_NE(judge.find("\"./is_downgrade.pl\", \"4.2-7\""), std::string::npos) << judge;
    EXPECT_NE(judge.find("quor-4.2-7\""), std::string::npos) << judge;  // its folder
    std::string setup = CallsOf(b, std::string(kNewImage) + "/setup.sh")[0];
    EXPECT_NE(setup.find("setup.sh\", \"1\"]"), std::string::npos) << setup;
    EXPECT_TRUE(Exists(b, "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS"));
    EXPECT_EQ(FileText(b, "/etc/ha.d/rkiv.cf"), "notify_master y");
    EXPECT_TRUE(Exists(b, "/tmp/COMMITDB_NOT_REQUIRED"));
    EXPECT_FALSE(Exists(b, "/opt/quor/etc/quordb.dbs"));
    EXPECT_EQ(FileText(b, "/opt/quor/etc/quordb.dbs.bak"), "the database\n");
    EXPECT_NE(b.WaitSyslog("Upgrade Controller from:4.1-61 to:4.2-7"), "");
    // A is not upgraded yet.
    EXPECT_EQ(CallOrder(a), (std::vector<std::string>{"kivcli"}));
    EXPECT_FALSE(Exists(a, "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS"));

    // B's daemon starts again after its upgrade: it tells A, which upgrades from B's
    // answer without fetching again.
    b.Stop("PeerUpgrade");
    ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    ASSERT_TRUE(WaitCall(a, std::string(kNewImage) + "/setup.sh")) << a.Output("PeerUpgrade");
    EXPECT_EQ(CallOrder(a), (std::vector<std::string>{"kivcli", "heartbeat", "restoredb.sh",
                                                      "is_downgrade.pl", "setup.sh"}));
    EXPECT_TRUE(Exists(a, "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS"));
    EXPECT_EQ(FileText(a, "/opt/quor/etc/quordb.dbs.bak"), "the database\n");
    EXPECT_TRUE(
        WaitUntil([&] { return FileText(b, "/etc/ha.d/rkiv.cf") == "notify_master n"; }, 5000));
    EXPECT_NE(a.Output("PeerUpgrade").find("Upgrading Controller"), std::string::npos);
    // A was not the upgraded peer: it writes no flag of its own.
    EXPECT_FALSE(Exists(a, "/etc/ha.d/rkiv.cf"));
}

// In mode "system" A upgrades its APs first, then its controller as a feature.
TEST_F(PeerPair, SystemUpgradeAsksTheAgentForTheApsBeforeTheController) {
    ASSERT_TRUE(a.StartPeerd("agent",
                             "mailbox 29 agent\n"
                             "on 29 upgrade_req *\nreply\n"
                             "on 29 upgrade_status get_all_request\n"
                             "reply record m_NodeId=4 m_StateDesc=Success "
                             "m_ActivityCount=9\n"));
    StartBoth();
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "system", kLocation, "/opt/quor/images"}, &out), 0) << out;
    ASSERT_TRUE(WaitCall(b, std::string(kNewImage) + "/setup.sh")) << b.Output("PeerUpgrade");
    // B upgrades only its controller, as a feature.
    EXPECT_NE(b.Output("PeerUpgrade").find("Upgrading Feature"), std::string::npos);
    EXPECT_EQ(CallsOf(b, std::string(kRunningImage) + "/is_downgrade.pl").size(), 0u);
    b.Stop("PeerUpgrade");
    ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    ASSERT_TRUE(WaitCall(a, std::string(kNewImage) + "/setup.sh")) << a.Output("PeerUpgrade");
    std::vector<std::string> log = a.PeerLog("agent");
    std::string request;
    for (const std::string& l : log)
        if (l.find("\"ClassType\": 13,") != std::string::npos)
            request = l;
    ASSERT_NE(request, "") << ::testing::PrintToString(log);
    for (const char* field :
         {"\"NodeId\": \"-1\"", "\"NodeType\": 3", "\"Force\": 1", "\"UpgradeBootImage\": 0",
          "\"Reboot\": 1", "\"Version\": \"4.2-7\"", "\"SystemUpgrade\": 1"})
        EXPECT_NE(request.find(field), std::string::npos) << field << " in " << request;
    // The running image judged the APs' upgrade, then the new one the controller's.
    EXPECT_EQ(CallOrder(a),
              (std::vector<std::string>{"kivcli", "heartbeat", "is_downgrade.pl", "restoredb.sh",
                                        "is_downgrade.pl", "setup.sh"}));
    std::string outA = a.Output("PeerUpgrade");
    EXPECT_NE(outA.find("Upgrading Feature"), std::string::npos) << outA;
    EXPECT_NE(a.WaitSyslog("Upgrade AP 4 Success"), "");
    EXPECT_NE(a.WaitSyslog("Upgrade feature to:4.2-7"), "");
}

// A location whose last part is not an image name: B fetches and answers, but stops
// nothing; a mode "ap" never leaves A.
TEST_F(PeerPair, ImagesThatCannotBeInstalledStopNoHeartbeat) {
    StartBoth();
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "controller", "tftp://10.0.0.9/build-4.2-7", "d"}, &out), 0)
        << out;
    ASSERT_TRUE(WaitOutput(b, "Remote KivCli: Image format invalid"));
    EXPECT_EQ(CallOrder(b), (std::vector<std::string>{"kivcli"}));
    EXPECT_FALSE(Exists(b, "/etc/ha.d/rkiv.cf"));
    // Again at once, while the first copy's connection from the fixed source port still
    // waits in TIME_WAIT towards B.
    ASSERT_EQ(RunOnA({"cluster", "controller", "tftp://10.0.0.9/build-4.2-7", "d"}, &out), 0)
        << out;
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://10.0.0.9/build-4.2-7") == 2; }, 20000));

    // A location the messages cannot carry whole is refused before anything is copied.
    std::string longLocation = "tftp://10.0.0.9/" + std::string(70, 'd') + "/quor-4.2-7";
    EXPECT_EQ(RunOnA({"cluster", "controller", longLocation, "d"}, &out), 1);
    EXPECT_NE(out.find("too long"), std::string::npos) << out;
    EXPECT_EQ(CopiesOf(a, longLocation), 0u);

    EXPECT_NE(RunOnA({"cluster", "ap", kLocation, "d"}, &out), 0);
    EXPECT_EQ(CopiesOf(a, kLocation), 1u);  // A copies
    EXPECT_EQ(CopiesOf(b, kLocation), 0u);  // nothing reaches B
}

// The peer's copy failing is reported on A, and A then refuses the upgrade message.
TEST_F(PeerPair, AFailedCopyAtThePeerIsReportedAndUpgradesNothing) {
    StartBoth();
    b.SetScriptAnswer(kKivcli, 1);
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "controller", kLocation, "d"}, &out), 0) << out;
    ASSERT_TRUE(WaitOutput(a, "PeerUpgrade failed at peer controller"));
    RemoteKivCmd upgrade;
    upgrade.type = Quor::PeerUpgrade::RMT_KIVCLI_CMD_UPGRADE;
    // Sent to A from B's address.
    int fd = b.NetSocket(AF_INET, SOCK_STREAM);
    sockaddr_in self{}, to{};
    self.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.2", &self.sin_addr);
    inet_pton(AF_INET, "10.0.0.1", &to.sin_addr);
    to.sin_port = htons(8300);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::string bytes = BuildRemoteKivMessage(upgrade, kPairKey);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ASSERT_TRUE(WaitOutput(a, "the peer's copy failed; no upgrade"));
    EXPECT_EQ(CallOrder(a), (std::vector<std::string>{"kivcli"}));
    EXPECT_EQ(CallOrder(b), (std::vector<std::string>{"kivcli"}));
}

class PeerPairNoSlave : public PeerPair {
  protected:
    void SetUp() override {
        haExtraA = "upgrade_slave false\n";
        PeerPair::SetUp();
    }
};

TEST_F(PeerPairNoSlave, WithoutPeerUpgradeAUpgradesItselfAndSendsNothing) {
    StartBoth();
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "controller", kLocation, "d"}, &out), 0) << out;
    EXPECT_NE(out.find("Upgrading Controller"), std::string::npos) << out;
    EXPECT_EQ(CallOrder(a),
              (std::vector<std::string>{"kivcli", "restoredb.sh", "is_downgrade.pl", "setup.sh"}));
    std::string judge = CallsOf(a, std::string(kNewImage) + "/is_downgrade.pl")[0];
    EXPECT_NE(judge.find("\"4.2-7\""), std::string::npos) << judge;
    EXPECT_EQ(CallOrder(b), std::vector<std::string>{});
    EXPECT_EQ(b.Output("PeerUpgrade").find("nFields"), std::string::npos);
}

// Only the peer's own signed, fresh messages are acted on.  Each refused message is
// followed by a good one: B serves one connection at a time, so once the good one's
// copy ran the refused one was handled.
TEST_F(PeerPair, MessagesNotSignedByThePeerOrSentAgainRunNothing) {
    StartBoth();
    ASSERT_EQ(a.Run({"/usr/sbin/ip", "addr", "add", "10.0.0.3/24", "dev", "veth0"}), 0);
    std::string replayed = CopyOf("tftp://h/build-1");
    SendToB(replayed);
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://h/build-1") == 1; }, 20000));

    std::string unsigned_ = CopyOf("tftp://h/build-2");
    for (size_t i = unsigned_.size() - 32; i < unsigned_.size(); ++i)
        unsigned_[i] = 0;
    SendToB(unsigned_);
    SendToB(CopyOf("tftp://h/build-3", "some other key of 32 bytes......"));
    SendToB(CopyOf("tftp://h/build-4"), "10.0.0.3");
    SendToB(replayed);
    SendToB(CopyOf("tftp://h/build-5"));
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://h/build-5") == 1; }, 20000));
    for (const char* refused : {"tftp://h/build-2", "tftp://h/build-3", "tftp://h/build-4"})
        EXPECT_EQ(CopiesOf(b, refused), 0u) << refused;
    EXPECT_EQ(CopiesOf(b, "tftp://h/build-1"), 1u);
    std::string outB = b.Output("PeerUpgrade");
    EXPECT_NE(outB.find("connection from 10.0.0.3 refused"), std::string::npos) << outB;
    EXPECT_NE(outB.find("message dropped: replayed message"), std::string::npos) << outB;
    EXPECT_NE(outB.find("message dropped: bad MAC"), std::string::npos) << outB;
}

TEST_F(PeerPair, AConnectionThatSendsNothingHoldsTheServerFiveSecondsAtMost) {
    StartBoth();
    int silent = Connect("10.0.0.1");
    ASSERT_GE(silent, 0);
    auto start = std::chrono::steady_clock::now();
    SendToB(CopyOf("tftp://h/build-6"));
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://h/build-6") == 1; }, 30000));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(silent);
    EXPECT_GE(waited, 4.5);
}

TEST_F(PeerPair, VersionsFromThePeerThatAreNotImageNamesRunNothing) {
    StartBoth();
    for (const std::string& location :
         {std::string("tftp://h/quor-4.2-7;x"), std::string("tftp://h/quor-../x"),
          "tftp://h/quor-" + std::string(49, '1') + "-1"}) {
        SendToB(CopyOf(location));
        ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, location) == 1; }, 20000)) << location;
    }
    SendToB(CopyOf("tftp://h/a b"));  // refused before kivcli
    SendToB(CopyOf("tftp://h/build-7"));
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://h/build-7") == 1; }, 20000));
    EXPECT_EQ(CallsOf(b, kKivcli).size(), 4u);
    EXPECT_EQ(CallsOf(b, kHeartbeat).size(), 0u);
    EXPECT_FALSE(Exists(b, "/etc/ha.d/rkiv.cf"));
}

TEST_F(PeerPair, AKeyThatIsMissingOrReadableByOthersStopsTheUpgrade) {
    StartBoth();
    std::string out;
    chmod(a.Path("/etc/ha.d/rkiv.key").c_str(), 0644);
    EXPECT_NE(RunOnA({"cluster", "controller", kLocation, "d"}, &out), 0);
    EXPECT_NE(out.find("owner only"), std::string::npos) << out;
    unlink(a.Path("/etc/ha.d/rkiv.key").c_str());
    EXPECT_NE(RunOnA({"cluster", "controller", kLocation, "d"}, &out), 0);
    EXPECT_NE(out.find("rkiv.key"), std::string::npos) << out;
    EXPECT_EQ(CallsOf(a, kKivcli).size(), 0u);

    // B's server drops even a correctly signed message while its key is readable by all.
    chmod(b.Path("/etc/ha.d/rkiv.key").c_str(), 0644);
    SendToB(CopyOf("tftp://h/build-8"));
    ASSERT_TRUE(WaitOutput(b, "message dropped"));
    chmod(b.Path("/etc/ha.d/rkiv.key").c_str(), 0600);
    SendToB(CopyOf("tftp://h/build-9"));
    ASSERT_TRUE(WaitUntil([&] { return CopiesOf(b, "tftp://h/build-9") == 1; }, 20000));
    EXPECT_EQ(CopiesOf(b, "tftp://h/build-8"), 0u);
}

// B upgrades only once its heartbeat process has ended.
TEST_F(PeerPair, ThePeerWaitsForItsHeartbeatToEndBeforeItUpgrades) {
    StartBoth();
    // A process named heartbeat under B's root (Spawn gives it the root prefix).
    std::string program = b.Path("/var/heartbeat/heartbeat");
    PutFile(b, "/var/heartbeat/.keep", "");
    ASSERT_EQ(system(("cp /bin/sleep '" + program + "'").c_str()), 0);
    pid_t heartbeat = b.Spawn("heartbeat", {program, "120"});
    ASSERT_GT(heartbeat, 0);
    std::string out;
    ASSERT_EQ(RunOnA({"cluster", "controller", kLocation, "d"}, &out), 0) << out;
    ASSERT_TRUE(WaitOutput(b, "Waiting for the heartbeat to end..."));
    EXPECT_EQ(CallOrder(b), (std::vector<std::string>{"kivcli", "heartbeat"}));
    EXPECT_FALSE(Exists(b, "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS"));
    EXPECT_FALSE(Exists(b, "/etc/ha.d/rkiv.cf"));
    kill(heartbeat, SIGKILL);
    waitpid(heartbeat, nullptr, 0);
    ASSERT_TRUE(WaitCall(b, std::string(kNewImage) + "/setup.sh")) << b.Output("PeerUpgrade");
    EXPECT_TRUE(Exists(b, "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS"));
    EXPECT_EQ(FileText(b, "/etc/ha.d/rkiv.cf"), "notify_master y");
}

// A peer that cannot be told keeps its flag for the next start.
TEST_F(PeerPair, ANotificationThatFailsIsTriedAgainAtTheNextStart) {
    PutFile(b, "/etc/ha.d/rkiv.cf", "notify_master y");
    ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    EXPECT_EQ(FileText(b, "/etc/ha.d/rkiv.cf"), "notify_master y");
    EXPECT_NE(b.Output("PeerUpgrade").find("cannot notify the peer (connect)"), std::string::npos)
        << b.Output("PeerUpgrade");
    b.Stop("PeerUpgrade");
    ASSERT_TRUE(StartServer(a, kA)) << a.Output("PeerUpgrade");
    ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    EXPECT_EQ(FileText(b, "/etc/ha.d/rkiv.cf"), "notify_master n");
    // A kept no answer of B: the upgrade message upgrades nothing.
    ASSERT_TRUE(WaitOutput(a, "RemoteKiv::Invalid parameters to upgrade command"));
    EXPECT_EQ(CallOrder(a), std::vector<std::string>{});
}

TEST_F(PeerPair, TheDaemonEndsWithItsServerAndSaysWhyItCannotStart) {
    StartBoth();
    EXPECT_EQ(FileText(b, "/opt/wlan/var/run/PeerUpgrade.pid"),
              std::to_string(b.Pid("PeerUpgrade")));
    EXPECT_EQ(b.Stop("PeerUpgrade", 3000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !ListensOn(b, kB)(); }, 2000));
    // A restart binds the port again at once.
    ASSERT_TRUE(StartServer(b, kB)) << b.Output("PeerUpgrade");
    b.Stop("PeerUpgrade");
    EXPECT_NE(b.Output("PeerUpgrade").find("PeerUpgrade process exiting..."), std::string::npos);
    PutFile(b, "/etc/ha.d/ha.cf", "ucast eth0 10.0.0.1\nremote_kiv_local_port 70000\n");
    std::string out;
    EXPECT_EQ(b.Run({BinPath("PeerUpgrade")}, &out), 1);
    EXPECT_NE(out.find("remote_kiv_local_port"), std::string::npos) << out;
    // A controller whose name does not resolve cannot serve.
    PutFile(b, "/etc/ha.d/ha.cf", "ucast eth0 10.0.0.1\n");
    ASSERT_TRUE(b.BindHosts("127.0.0.1 localhost\n"));
    EXPECT_EQ(b.Run({BinPath("PeerUpgrade")}, &out), 1);
    EXPECT_NE(out.find("gethostbyname"), std::string::npos) << out;
}

}  // namespace
}  // namespace QuorTest
