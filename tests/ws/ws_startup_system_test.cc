// webmgr's start-up: options, the handshake with the agent, the listeners and their
// worker pools, the server key and its certificate request.
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>

#include "ws_fixture.h"

namespace WsTest {
namespace {

class WsStartup : public WsNode {};

TEST_F(WsStartup, WithoutConfigurationItPrintsUsageAndWritesNoPidFile) {
    ASSERT_TRUE(node.Start());
    MakeDirs(node, {"/opt/wlan/var/run"});
    for (const auto& argv :
         std::vector<std::vector<std::string>>{{BuildDir() + "/bin/webmgr"},
                                               {BuildDir() + "/bin/webmgr", "-c"},
                                               {BuildDir() + "/bin/webmgr", "-l", "5", "-c"},
                                               {BuildDir() + "/bin/webmgr", "-x", "y"}}) {
        EXPECT_EQ(node.Run(argv), 0) << argv.size();
        EXPECT_NE(access(node.Path("/opt/wlan/var/run/webmgr.pid").c_str(), F_OK), 0);
    }
}

TEST_F(WsStartup, AMissingConfigurationFileIsNamed) {
    ASSERT_TRUE(node.Start());
    MakeDirs(node, {"/opt/wlan/var/run"});
    std::string out;
    node.Run({BuildDir() + "/bin/webmgr", "-c", node.Path("/nowhere.conf")}, &out);
    EXPECT_NE(out.find("/nowhere.conf"), std::string::npos) << out;
    EXPECT_NE(out.find("main: error=1."), std::string::npos) << out;
}

TEST_F(WsStartup, HandshakeAsksBothClassesAndThenServesSixSockets) {
    Prepare();
    StartWebmgr();
    std::string pid = ReadFile(node.Path("/opt/wlan/var/run/webmgr.pid"));
    EXPECT_EQ(pid, std::to_string(node.Pid("webmgr")));
    // The two GETs from mailbox 123 (the library's form read comes from a dynamic mailbox).
    int wnc = 0, ssl = 0;
    for (const std::string& l : node.PeerLog("peerd")) {
        if (l.find("\"from\": \"0:0:123\"") == std::string::npos &&
            l.find(":123\"") == std::string::npos)
            continue;
        EXPECT_NE(l.find("\"Version\": 4101"), std::string::npos) << l;
        if (l.find("\"len\": 249") != std::string::npos && l.find("WNC_VARS") != std::string::npos)
            ++wnc;
        if (l.find("\"len\": 520") != std::string::npos && l.find("SSL_VARS") != std::string::npos)
            ++ssl;
    }
    EXPECT_EQ(wnc, 1) << ReadFile(node.Path("/var/log/peerd.jsonl"));
    EXPECT_EQ(ssl, 1);
    // A missing server key was made, with a request for its certificate.
    std::string out;
    EXPECT_EQ(
        node.Run({"/usr/bin/openssl", "req", "-in", node.Path("/opt/wlan/etc/ws/certs/ws.p10"),
                  "-noout", "-verify", "-subject", "-text", "-nameopt", "RFC2253"},
                 &out),
        0)
        << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("C=US,ST=State,L=Springfield,postalCode=12345,OU=Wireless,O=Example,"
                       "emailAddress=ops@example.com,CN=ctl1.example"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Version: 1 (0x0)"), std::string::npos) << out;
    EXPECT_NE(out.find("sha256WithRSAEncryption"), std::string::npos) << out;
    EXPECT_NE(out.find("(2048 bit)"), std::string::npos) << out;
    struct stat sb {};
    ASSERT_EQ(stat(node.Path("/opt/wlan/etc/ws/certs/ws.key").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 077, 0u);
}

TEST_F(WsStartup, ASecondServerIsRefusedAndLeavesThePidFileToTheFirst) {
    Prepare();
    StartWebmgr();
    std::string pidFile = node.Path("/opt/wlan/var/run/webmgr.pid");
    std::string first = std::to_string(node.Pid("webmgr"));
    ASSERT_EQ(ReadFile(pidFile), first);
    std::string out;
    int rc = node.Run(Args(), &out, 20000);
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(out.find("another instance (pid " + first + ") is running"), std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(pidFile), first);
    // The first still serves.
    EXPECT_NE(Curl(kSsl, "/probe/avail").find("WS Available"), std::string::npos);
}

TEST_F(WsStartup, SilentSslVarsGiveOneRetryThenError13) {
    Prepare(false);
    pid_t pid = node.Spawn("webmgr", Args());
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, 20000));
    std::string log = Log();
    const std::string retry = "Failed to Get CP Url Response from NMS - Retrying.";
    size_t first = log.find(retry);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Retrying.", first + retry.size()), std::string::npos) << log;
    EXPECT_NE(log.find("main: error=13."), std::string::npos) << log;
    EXPECT_FALSE(Serving());
}

TEST_F(WsStartup, AKeyBelow2048BitsIsRefused) {
    Prepare(true, "");
    // The configured size is replaced by a smaller one.
    std::string conf = ReadFile(node.Path("/opt/wlan/etc/ws/webmgr.conf"));
    conf.replace(conf.find("WS_KEY_BITS=2048"), 16, "WS_KEY_BITS=1024");
    Put("/opt/wlan/etc/ws/webmgr.conf", conf);
    StartWebmgr();
    EXPECT_NE(access(node.Path("/opt/wlan/etc/ws/certs/ws.key").c_str(), F_OK), 0);
    EXPECT_NE(Log().find("GenKey: error=2."), std::string::npos) << Log();
}

// Threads of a process.
size_t Threads(pid_t pid) {
    size_t n = 0;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (d == nullptr)
        return 0;
    while (dirent* e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

int ConnectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(WsStartup, SlowRequestsGrowTheSslPoolByThreeAndItFallsBack) {
    Prepare();
    StartWebmgr();
    pid_t pid = node.Pid("webmgr");
    size_t idle = Threads(pid);
    ASSERT_GT(idle, 0u);
    // Three requests that never finish their header block hold all three SSL workers.
    std::vector<int> slow;
    for (int i = 0; i < 3; ++i) {
        int fd = ConnectTo(Socket(kSsl));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "GET /probe/avail HTTP/1.1\r\n", 27), 27);
        slow.push_back(fd);
    }
    EXPECT_TRUE(WaitUntil([&] { return Threads(pid) == idle + 3; }, 10000))
        << Threads(pid) << " of " << idle;
    // Meanwhile other connections are served.
    EXPECT_EQ(Status(Curl(kSsl, "/probe/avail")), "HTTP/1.1 200 OK ");
    for (int fd : slow) {
        ASSERT_EQ(write(fd, "\r\n", 2), 2);
        close(fd);
    }
    EXPECT_TRUE(WaitUntil([&] { return Threads(pid) == idle; }, 10000))
        << Threads(pid) << " of " << idle;
}

TEST_F(WsStartup, SilentClientsAreDroppedAfterTheirTimeOutsWhileOthersAreServed) {
    Prepare();
    StartWebmgr();
    auto t0 = std::chrono::steady_clock::now();
    int http = ConnectTo(Socket(kHttp)), ssl = ConnectTo(Socket(kSsl));
    ASSERT_GE(http, 0);
    ASSERT_GE(ssl, 0);
    EXPECT_EQ(Body(Curl(kHttp, "/probe/avail")), "<html><head></head>WS Available</html>");
    EXPECT_EQ(Body(Curl(kSsl, "/probe/avail")), "<html><head></head>WS Available</html>");
    auto closedAfter = [&](int fd) {
        char c;
        pollfd p = {fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 30000), 1);
        EXPECT_EQ(read(fd, &c, 1), 0);  // closed without an answer
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                t0)
            .count();
    };
    long h = closedAfter(http);
    EXPECT_GE(h, 9);
    EXPECT_LE(h, 14);
    long s = closedAfter(ssl);
    EXPECT_GE(s, 19);
    EXPECT_LE(s, 25);
    close(http);
    close(ssl);
}

}  // namespace
}  // namespace WsTest
