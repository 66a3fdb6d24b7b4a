// A fleet of simulated APs in one peerd: the time from starting the process until every
// AP has answered one statistics request over the transport's UDP form (loopback).
// Counters: aps (fleet size), answered (answers received), rss_kib (peerd's resident
// memory with the fleet up).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "nms/nms_mib.h"
#include "peer_ap_fleet.h"

extern char** environ;

namespace {

std::string BinDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return p.substr(0, p.rfind('/'));
}

std::string Control(const std::string& path, const std::string& cmd) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        std::string line = cmd + "\n";
        if (write(fd, line.data(), line.size()) > 0) {
            char c;
            while (read(fd, &c, 1) == 1 && c != '\n')
                answer += c;
        }
    }
    close(fd);
    return answer;
}

long RssKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

void BM_FleetStartsAndAnswers(benchmark::State& state) {
    const int aps = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/quor-fleet.XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::string peerd = BinDir() + "/peerd";
    std::string rootEnv = "QUOR_ROOT=" + root;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        envs.push_back(*e);
    envs.push_back(rootEnv);
    std::vector<char*> ev;
    for (auto& e : envs)
        ev.push_back(e.data());
    ev.push_back(nullptr);

    // One request per AP, built once.
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_REQUEST, 29, 100);
    nms_msg_hdr_write(&buf, &hdr);
    std::string payload(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));

    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&self), sizeof self);
    int size = 8 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);

    long rss = 0;
    int answered = 0;
    for (auto _ : state) {
        std::string addCmd = "ap add 1 " + std::to_string(aps);
        std::vector<std::string> args = {peerd,
                                         "-c",
                                         "ap listen 127.0.0.1:0",
                                         "-c",
                                         addCmd,
                                         "-c",
                                         "on ap if_stats get_request",
                                         "-c",
                                         "reply record IfIndex=1"};
        std::vector<char*> av;
        for (auto& a : args)
            av.push_back(a.data());
        av.push_back(nullptr);
        unlink((root + "/var/run/peerd.pid").c_str());
        pid_t pid;
        posix_spawn(&pid, av[0], nullptr, nullptr, av.data(), ev.data());
        while (access((root + "/var/run/peerd.pid").c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::string stats = Control(root + "/var/run/peerd.ctl", "stats");
        int port = std::atoi(stats.substr(stats.find(" port ") + 6).c_str());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        answered = 0;
        int next = 1;
        // Requests go out in windows so that neither side's socket buffer overflows.
        while (answered < aps) {
            while (next <= aps && next - answered <= 200) {
                Quor::Peers::TransportFrame f;
                f.srcNode = 1;
                f.srcInstance = 1;
                f.dstNode = 3;
                f.dstInstance = static_cast<int16_t>(next++);
                f.srcMailbox = 30;
                f.dstMailbox = 28;
                f.payload = payload;
                std::string frame = Quor::Peers::EncodeFrame(f);
                sendto(sock, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
            }
            pollfd p = {sock, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1)
                break;
            char in[2048];
            while (recv(sock, in, sizeof in, MSG_DONTWAIT) > 0)
                ++answered;
        }
        state.PauseTiming();
        rss = RssKib(pid);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        state.ResumeTiming();
        if (answered < aps) {
            state.SkipWithError("not every AP answered");
            break;
        }
    }
    close(sock);
    state.counters["aps"] = aps;
    state.counters["answered"] = answered;
    state.counters["rss_kib"] = static_cast<double>(rss);
    if (std::system(("rm -rf '" + root + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", root.c_str());
}

BENCHMARK(BM_FleetStartsAndAnswers)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    QuorBench::Targets t("ap_fleet_bench");
    // Median of the runs, in milliseconds; a size whose run failed has no figure.
    t.Check("peerd fleet of 1000 APs started, every AP answered",
            runs.Median("BM_FleetStartsAndAnswers/1000") / 1000, QuorBench::Goal::kAtMost, 10, "s");
    for (int aps : {1000, 10000})
        t.Report("peerd resident memory per AP at " + std::to_string(aps) + " APs",
                 runs.Counter("BM_FleetStartsAndAnswers/" + std::to_string(aps), "rss_kib") / aps,
                 "KiB");
    return t.ExitCode();
}
