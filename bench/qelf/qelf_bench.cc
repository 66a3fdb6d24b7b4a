// The event-log daemon under the generator's highest load: qelfgen sends 1000 events
// per second of each of its nine event types (9,000 a second, each second's burst back
// to back) for a few seconds into qelfd.  Reported: events sent, events stored in the
// ring (every sequence present, none lost), and the daemon's CPU time per event.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../tests/harness/khost_fixture.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/kpost.h"
#include "qelf_message.h"
#include "util/quor_root.h"

namespace {

using QuorTest::BuildDir;
using QuorTest::KernelHost;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

constexpr int kSeconds = 5;
constexpr int kTypes = 9;
constexpr int kRate = 1000;

pid_t Spawn(const std::vector<std::string>& args, const std::string& err_file = "") {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err_file.empty() ? "/dev/null" : err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// User and system CPU time of a process, in microseconds.
double CpuMicros(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    if (at == std::string::npos)
        return 0;
    std::vector<std::string> f;
    size_t p = at + 2;
    while (p < stat.size()) {
        size_t sp = stat.find(' ', p);
        f.push_back(stat.substr(p, sp - p));
        if (sp == std::string::npos)
            break;
        p = sp + 1;
    }
    // Fields 14 and 15 of the file (utime, stime) are 11 and 12 after the name.
    if (f.size() < 13)
        return 0;
    double ticks = std::stod(f[11]) + std::stod(f[12]);
    return ticks * 1e6 / (double)sysconf(_SC_CLK_TCK);
}

class Mailbox {
  public:
    Mailbox() {
        fd_ = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = 600;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Mailbox() { close(fd_); }
    void Send(uint32_t command, int32_t sequence) {
        QelfMessage m{};
        m.magic = QELF_MAGIC;
        m.command = command;
        m.record.sequence = sequence;
        sockaddr_quor_kpost to{};
        to.smk_family = AF_QUOR_KPOST;
        to.smk_mailbox = 104;
        sendto(fd_, &m, sizeof m, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One history reply: its records appended to out; the end message's sequence.
    bool Query(int32_t since, std::vector<QelfEventRecord>* out, int32_t* end) {
        Send(QELF_CMD_HISTORY_QUERY, since);
        for (;;) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 3000) != 1)
                return false;
            QelfMessage m{};
            sockaddr_quor_kpost from{};
            socklen_t flen = sizeof from;
            if (recvfrom(fd_, &m, sizeof m, 0, reinterpret_cast<sockaddr*>(&from), &flen) !=
                (ssize_t)sizeof m)
                continue;
            if (m.command == QELF_CMD_HISTORY_RECORD && out)
                out->push_back(m.record);
            if (m.command == QELF_CMD_HISTORY_END) {
                *end = m.record.sequence;
                return true;
            }
        }
    }

  private:
    int fd_ = -1;
};

void BM_QelfGenHighestRate(benchmark::State& state) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // the background generator stays our child
    for (auto _ : state) {
        KernelHost host;
        if (!host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"})) {
            state.SkipWithError("kernel host did not start");
            return;
        }
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        std::string conf = "MONITOR_INTERVAL=" + std::to_string(kSeconds) + "\n";
        for (const char* key :
             {"IP_ADDRESS_DISCOVERY_DETAIL_RULE_MON", "DHCP_DETAIL_RULE_MON",
              "STATION_ASSIGN_DETAIL_RULE_MON", "802_11_STATE_DETAIL_RULE_MON",
              "CP_USER_AUTHENTICATION_DETAIL_RULE_MON", "1X_AUTHENTICATION_DETAIL_RULE_MON",
              "ENCRYPTION_DETAIL_RULE_MON", "MAC_FILTERING_DETAIL_RULE_MON", "SIP_DETAIL_RULE_MON"})
            conf += std::string(key) + "=" + std::to_string(kRate) + "\n";
        FILE* f = fopen(host.Path("/opt/wlan/etc/qelfgen.conf").c_str(), "w");
        fputs(conf.c_str(), f);
        fclose(f);

        pid_t qelfd = Spawn({BuildDir() + "/bin/qelfd", "-b", "65536"});
        std::optional<Mailbox> holder;
        Mailbox& box = holder.emplace();
        int32_t end = 0;
        bool up = WaitUntil([&] { return box.Query(INT32_MAX, nullptr, &end); }, 10000);
        double cpu0 = CpuMicros(qelfd);

        std::string err = host.Path("/qelfgen.err");
        pid_t starter = Spawn({BuildDir() + "/bin/qelfgen", "-t", "x"}, err);
        waitpid(starter, nullptr, 0);
        std::string pidfile = host.Path("/opt/wlan/var/run/qelfgen.pid");
        WaitUntil([&] { return access(pidfile.c_str(), F_OK) == 0; }, 5000);
        pid_t gen = atoi(ReadFile(pidfile).c_str());
        bool done = gen > 0 && WaitUntil([&] { return waitpid(gen, nullptr, WNOHANG) == gen; },
                                         (kSeconds + 10) * 1000);
        const int sent = kSeconds * kTypes * kRate;
        // The ring's newest sequence once the daemon has read everything that came.
        int32_t last = -2;
        WaitUntil(
            [&] {
                int32_t before = last;
                box.Query(INT32_MAX, nullptr, &last);
                return last == sent - 1 || (last == before && last >= 0);
            },
            5000);
        double cpu = CpuMicros(qelfd) - cpu0;

        // Every sequence present, each type with its count.
        std::vector<QelfEventRecord> recs;
        int32_t since = -1;
        while (box.Query(since, &recs, &end) && end != since)
            since = end;
        std::map<uint32_t, int> per_type;
        bool in_order = true;
        for (size_t i = 0; i < recs.size(); ++i) {
            in_order = in_order && recs[i].sequence == (int32_t)i;
            ++per_type[recs[i].event_type];
        }
        std::string summary = ReadFile(err);
        bool summary_ok = summary.find("[SIP:" + std::to_string(kSeconds * kRate) + "] for " +
                                       std::to_string(kSeconds) + " sec") != std::string::npos;

        box.Send(QELF_CMD_SHUTDOWN, 0);
        int st = 0;
        if (!WaitUntil([&] { return waitpid(qelfd, &st, WNOHANG) == qelfd; }, 5000)) {
            kill(qelfd, SIGKILL);
            waitpid(qelfd, nullptr, 0);
        }
        holder.reset();  // the host unloads once every socket is closed
        for (int i = 0; i < 25 && !host.Exited(); ++i) {
            kill(host.pid(), SIGTERM);
            host.WaitExit(200);
        }
        if (!up || !done || !summary_ok || !in_order)
            state.SkipWithError("daemon or generator run failed");

        state.counters["events_sent"] = sent;
        state.counters["events_stored"] = (double)recs.size();
        state.counters["events_lost"] = (double)sent - (double)recs.size();
        state.counters["types_with_full_count"] = 0;
        for (auto& [type, n] : per_type) {
            if (n == kSeconds * kRate)
                state.counters["types_with_full_count"] += 1;
        }
        state.counters["daemon_cpu_us_per_event"] = recs.empty() ? 0 : cpu / (double)recs.size();
        state.counters["daemon_cpu_ms_total"] = cpu / 1000.0;
    }
}
BENCHMARK(BM_QelfGenHighestRate)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 0);
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    const std::string run = "BM_QelfGenHighestRate";
    QuorBench::Targets t("qelf_bench");
    t.Check("qelfgen at its highest rate into qelfd, events lost", runs.Counter(run, "events_lost"),
            QuorBench::Goal::kAtMost, 0);
    t.Report("qelfd CPU per event", runs.Counter(run, "daemon_cpu_us_per_event"), "us");
    return t.ExitCode();
}
