/* The standby's guards against other hosts and other users, the client's checks, and
 * the end of an active period by ARP and by request. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "np1_node.h"
#include "np1_types.h"

using namespace np1test;

namespace {

const std::string kBin = BuildDir() + "/bin/";

std::string Cli(const NetPair& net, const Root& root, std::vector<std::string> args,
                int* code = nullptr) {
    std::vector<std::string> argv = {kBin + "sparecli", "-i", "eth0", "-a", "10.77.0.2"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int rc = np1test::Run(net.standby(), root, argv, &out);
    if (code)
        *code = rc;
    return out;
}

void SendAdvert(const std::string& ns, const char* from_ip, const char* field_ip) {
    int fd = SocketIn(ns, AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from_ip, &src.sin_addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src), 0) << strerror(errno);
    NP1MSG_t m{};
    m.magic = NP1_MAGIC;
    m.op = NP1OP_ADV;
    strcpy(m.swver, "4.1-61");
    inet_pton(AF_INET, field_ip, &m.msg.adv.ip4);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(9980);
    inet_pton(AF_INET, "10.77.0.255", &dst.sin_addr);
    for (int i = 0; i < 3; ++i)
        sendto(fd, &m, sizeof m, 0, reinterpret_cast<sockaddr*>(&dst), sizeof dst);
    close(fd);
}

/* Connects as the given user inside ns and sends len request bytes; returns the number
 * of reply bytes, or -errno when the connection failed. */
int Ask(const std::string& ns, uid_t uid, bool unix_socket, const std::string& unix_path,
        size_t len) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1000;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        int nsfd = open(("/run/netns/" + ns).c_str(), O_RDONLY);
        setns(nsfd, CLONE_NEWNET);
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))
            _exit(1);
        int fd, rc;
        if (unix_socket) {
            fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            snprintf(a.sun_path, sizeof a.sun_path, "%s", unix_path.c_str());
            rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(9981);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        int result;
        if (rc < 0) {
            result = -errno;
        } else {
            SPARECLI_t req{};
            req.cmd = SPARECLICMD_SHOW_LOG_LVL;
            // A refused client may find the connection already closed when it sends:
            // the send fails (EPIPE) instead of killing the client with SIGPIPE.
            if (len) {
                ssize_t w = send(fd, &req, len, MSG_NOSIGNAL);
                (void)w;
            }
            char buf[800];
            result = 0;
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0)
                result += (int)n;
        }
        ssize_t w = write(pipefd[1], &result, sizeof result);
        (void)w;
        _exit(0);
    }
    close(pipefd[1]);
    int result = -2000;
    ssize_t r = read(pipefd[0], &result, sizeof result);
    (void)r;
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

class Np1Guard : public ::testing::Test {
  protected:
    void StartStandby(const std::vector<std::string>& args = {}) {
        MakeStandbyFiles(standby_, "spare1", "10.77.0.2");
        std::vector<std::string> argv = {kBin + "sparesrv"};
        argv.insert(argv.end(), args.begin(), args.end());
        Spawn(net_.standby(), standby_, argv);
        ASSERT_TRUE(WaitFor(
            [&] {
                return std::filesystem::exists(standby_ / "/opt/wlan/var/run/sparesrv.cli") &&
                       Cli(net_, standby_, {"-c", "showloglvl"}).find("Level: 0") !=
                           std::string::npos;
            },
            10));
    }
    NetPair net_;
    Root standby_;
};

}  // namespace

TEST_F(Np1Guard, AdvertisementFromAnotherAddressIsIgnored) {
    WriteFile(standby_ / "/root/.ssh/known_hosts", "10.77.0.50 /nonexistent\n");
    StartStandby();
    Cli(net_, standby_, {"-c", "add", "-m", "10.77.0.50", "-n", "mc50"});
    SendAdvert(net_.master(), "10.77.0.1", "10.77.0.50");
    sleep(1);
    EXPECT_EQ(standby_.ScriptsLog().find("np1sshcmd.sh root 10.77.0.50"), std::string::npos);
    Sh("ip -n " + net_.master() + " addr add 10.77.0.50/24 dev quor");
    SendAdvert(net_.master(), "10.77.0.50", "10.77.0.50");
    EXPECT_TRUE(WaitFor(
        [&] {
            return standby_.ScriptsLog().find("np1sshcmd.sh root 10.77.0.50 /bin/true") !=
                   std::string::npos;
        },
        3));
}

TEST_F(Np1Guard, CommandPortsServeRootOnlyAndDropSlowClients) {
    StartStandby();
    const std::string unix_path = standby_ / "/opt/wlan/var/run/sparesrv.cli";
    struct stat st;
    ASSERT_EQ(stat(unix_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Ask(net_.standby(), 0, true, unix_path, 72), 700);
    // The TCP port is bound just after the Unix socket.
    EXPECT_TRUE(WaitFor([&] { return Ask(net_.standby(), 0, false, "", 72) == 700; }, 10));
    EXPECT_EQ(Ask(net_.standby(), 65534, false, "", 72), 0);  // closed without a reply
    EXPECT_LT(Ask(net_.standby(), 65534, true, unix_path, 72), 0);
    // Even when the socket file is opened up, the server itself refuses other users.
    chmod(standby_.path().c_str(), 0711);
    chmod(unix_path.c_str(), 0666);
    EXPECT_EQ(Ask(net_.standby(), 65534, true, unix_path, 72), 0);
    chmod(standby_.path().c_str(), 0700);
    EXPECT_EQ(Ask(net_.standby(), 0, false, "", 71), 0);
    // A client that sends nothing is dropped after the read time-out, and the server
    // goes on serving.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Ask(net_.standby(), 0, false, "", 0), 0);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(waited, 15.0);  // 5 s time-out, with room for a loaded machine
    EXPECT_EQ(Ask(net_.standby(), 0, true, unix_path, 72), 700);
}

TEST_F(Np1Guard, ActiveStartEndsOnAnArpProbeAndHandsBack) {
    // Started for a master whose identity it already carries, on the interface the
    // takeover would have created.
    Sh("ip -n " + net_.standby() + " link add link eth0 name quor type macvlan mode bridge");
    Sh("ip -n " + net_.standby() + " link set quor up");
    std::filesystem::copy_file("/bin/sleep", standby_ / "/opt/wlan/bin/cfgagent");
    Spawn(net_.standby(), standby_, {standby_ / "/opt/wlan/bin/cfgagent", "60"});
    StartStandby({"10.77.0.1"});
    ASSERT_TRUE(WaitFor([&] { return standby_.Role() == "NP1ROLE=active\n"; }, 5));
    EXPECT_TRUE(WaitFor(
        [&] {
            return standby_.Alarms().find("\"content\":\"HostName= , IP Address=10.77.0.1\"") !=
                   std::string::npos;
        },
        5))
        << standby_.Alarms();

    // Another host probes for the address: the standby stops answering for it and goes back.
    int fd = SocketIn(net_.master(), AF_PACKET, SOCK_DGRAM, htons(ETH_P_ARP));
    ASSERT_GE(fd, 0);
    ifreq ifr{};
    strcpy(ifr.ifr_name, "quor");
    ASSERT_EQ(ioctl(fd, SIOCGIFINDEX, &ifr), 0);
    int ifindex = ifr.ifr_ifindex;
    ASSERT_EQ(ioctl(fd, SIOCGIFHWADDR, &ifr), 0);
    uint8_t probe[28] = {0, 1, 8, 0, 6, 4, 0, 1};
    memcpy(probe + 8, ifr.ifr_hwaddr.sa_data, 6);
    memset(probe + 18, 0xff, 6);
    inet_pton(AF_INET, "10.77.0.1", probe + 24);
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = ifindex;
    to.sll_halen = 6;
    memset(to.sll_addr, 0xff, 6);
    ASSERT_EQ(sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 28);
    close(fd);
    ASSERT_TRUE(WaitFor([&] { return standby_.Role() == "NP1ROLE=passive\n"; }, 5))
        << standby_.Role();
    std::string log = standby_.ScriptsLog();
    EXPECT_NE(log.find("np1noarp.sh 10.77.0.1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("np1m2s.sh eth0 10.77.0.2\n"), std::string::npos) << log;
    EXPECT_TRUE(WaitFor(
        [&] { return standby_.Alarms().find("Master Controller Up") != std::string::npos; }, 5));
}

TEST_F(Np1Guard, RevertOnRequestEndsTheActivePeriod) {
    StartStandby({"10.77.0.1"});
    ASSERT_TRUE(WaitFor([&] { return standby_.Role() == "NP1ROLE=active\n"; }, 5));
    std::string status = Cli(net_, standby_, {"-c", "status"});
    EXPECT_NE(status.find("            Current State : Active Slave\n"), std::string::npos)
        << status;
    int code = -1;
    Cli(net_, standby_, {"-c", "revert"}, &code);
    EXPECT_EQ(code, 0);
    // The request is seen at the next wake-up (the next ARP probe at the latest).
    ASSERT_TRUE(WaitFor([&] { return standby_.Role() == "NP1ROLE=passive\n"; }, 8))
        << standby_.Role();
}

TEST(Np1Client, ChecksItsArgumentsBeforeConnecting) {
    Root root;
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;
    } cases[] = {
        {{"-i", "ethx", "-a", "10.0.0.2", "-c", "status"},
         1,
         "Unknown type for ethernet interface \"ethx\"; "},
        {{"-i", "eth0", "-a", "10.0.0.2", "-t", "4"},
         1,
         "ERROR: Timeout range is 5..60 keepalives\n"},
        {{"-i", "eth0", "-a", "10.0.0.2", "-t", "61"},
         1,
         "ERROR: Timeout range is 5..60 keepalives\n"},
        {{"-i", "eth0", "-a", "10.0.0.2", "-l", "4"}, 1, "ERROR: Log level range is 0..3\n"},
        {{"-i", "eth0", "-a", "10.0.0.2", "-w", "21"},
         1,
         "ERROR: Global WTR Timer range is 1..20. Input: 21\n"},
        {{"-i", "eth0", "-a", "10.0.0.2", "-x"}, 2, "Unknown option: -x\n"},
        {{"-i", "eth0", "-a", "10.0.0.2", "-c", "add", "-m", "10.0.0.1"},
         1,
         "ERROR: Hostname of Master Controller not specified"},
        {{"-i", "lo", "-c", "status"}, 1, "ERROR: Slave IP not specified\n"},
        {{"-i", "eth10", "-a", "10.0.0.2", "-c", "status"},
         1,
         "ERROR: nplus1 not ready.  Please wait and try again ...\n"},
    };
    // The fatal reports pause for 5 s; run all cases at once.
    std::vector<std::thread> threads;
    std::vector<std::pair<int, std::string>> results(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        threads.emplace_back([&, i] {
            std::vector<std::string> argv = {kBin + "sparecli"};
            argv.insert(argv.end(), cases[i].args.begin(), cases[i].args.end());
            results[i].first = np1test::Run("", root, argv, &results[i].second);
        });
    }
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].first, cases[i].code) << i;
        EXPECT_NE(results[i].second.find(cases[i].out), std::string::npos)
            << i << ": " << results[i].second;
    }
}

/* A stand-in standby on the command socket of root: it takes one connection and either
 * holds it without answering or reads the request and closes unanswered. */
class MuteStandby {
  public:
    MuteStandby(const Root& root, bool hold) {
        const std::string path = root / "/opt/wlan/var/run/sparesrv.cli";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0)
            << strerror(errno);
        EXPECT_EQ(listen(listen_fd_, 5), 0);
        thread_ = std::thread([this, hold] {
            pollfd p{listen_fd_, POLLIN, 0};
            if (poll(&p, 1, 90000) != 1)
                return;
            conn_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn_fd_ < 0 || hold)
                return;
            char req[sizeof(SPARECLI_t)];
            (void)!read(conn_fd_, req, sizeof req);
            close(conn_fd_);
            conn_fd_ = -1;
        });
    }
    ~MuteStandby() {
        thread_.join();
        if (conn_fd_ >= 0)
            close(conn_fd_);
        close(listen_fd_);
    }

  private:
    int listen_fd_ = -1;
    int conn_fd_ = -1;
    std::thread thread_;
};

TEST(Np1Client, ReportsAStandbyThatCannotAnswerOnceAndEnds) {
    enum Server { kNone, kHolds, kCloses };
    struct Case {
        Server server;
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {kNone, {"show"}, "ERROR: Slave IP not specified\n"},
        {kNone, {"-a", "10.0.0.2", "-c", "status"}, "ERROR: Ethernet interface not specified\n"},
        {kNone,
         {"-i", "lo", "-a", "127.0.0.1", "-c", "status"},
         "ERROR: nplus1 not ready.  Please wait and try again ...\n"},
        {kHolds, {"-i", "lo", "-a", "127.0.0.1", "-c", "status"}, "No response from server: -1\n"},
        {kCloses,
         {"-i", "lo", "-a", "127.0.0.1", "-c", "status"},
         "Bad response. Packet size: 0\n"},
    };
    // The client waits 35 s at most for a reply; run all cases at once. Everything is
    // set up before the first fork, so no thread holds a lock a child could need.
    const size_t count = std::size(cases);
    std::vector<std::unique_ptr<Root>> roots;
    std::vector<std::unique_ptr<MuteStandby>> servers;
    for (const Case& c : cases) {
        roots.push_back(std::make_unique<Root>());
        if (c.server != kNone)
            servers.push_back(std::make_unique<MuteStandby>(*roots.back(), c.server == kHolds));
    }
    std::vector<pid_t> pids;
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::string> argv = {kBin + "sparecli"};
        argv.insert(argv.end(), cases[i].args.begin(), cases[i].args.end());
        pids.push_back(Spawn("", *roots[i], argv, {}, *roots[i] / "/tmp/sparecli.out"));
    }
    std::vector<std::pair<int, std::string>> results(count, {-2, "did not end"});
    size_t ended = 0;
    WaitFor(
        [&] {
            for (size_t i = 0; i < count; ++i) {
                int st = 0;
                if (pids[i] > 0 && waitpid(pids[i], &st, WNOHANG) == pids[i]) {
                    results[i] = {WIFEXITED(st) ? WEXITSTATUS(st) : -1,
                                  ReadFile(*roots[i] / "/tmp/sparecli.out")};
                    pids[i] = -1;
                    ++ended;
                }
            }
            return ended == count;
        },
        90);
    for (pid_t pid : pids) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].first, 1) << i << ": " << results[i].second;
        EXPECT_EQ(results[i].second, cases[i].out) << i;
    }
}
