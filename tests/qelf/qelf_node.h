// A node for the event-log tests: a kernel host under a temporary root with the
// directories of the event-log programs, the programs started from the build, a
// mailbox of the test's own for talking to the daemon, and a syslog listener.
#ifndef QUOR_TESTS_QELF_QELF_NODE_H
#define QUOR_TESTS_QELF_QELF_NODE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/khost_fixture.h"
#include "../harness/sanitizer_reports.h"
#include "comm/kpost.h"
#include "qelf_message.h"
#include "util/quor_root.h"

namespace QuorTest {

// What a program printed and how it ended.
struct RunResult {
    int status = -1;  // exit status, -1 when killed or timed out
    std::string out, err;
    std::string err_path;  // where a program left in the background goes on writing
};

// A program of the test, stopped by its pid in bounded time.  Its standard error reaches
// the test's once it has ended, checked for a sanitizer's report.
class Proc {
  public:
    Proc() = default;
    Proc(const Proc&) = delete;
    Proc& operator=(const Proc&) = delete;
    ~Proc() { Stop(); }
    bool Start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        name_ = ProgramName(args);
        return (pid_ = SpawnTied(argv.data(), environ, err_.fd())) > 0;
    }
    pid_t pid() const { return pid_; }
    // The exit status once the program ended within ms; -1 otherwise (or when killed).
    int WaitExit(int ms) {
        int st = 0;
        if (pid_ <= 0 || !WaitUntil([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, ms))
            return -1;
        pid_ = -1;
        err_.Finish(name_);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    bool Running() {
        int st;
        pid_t r = pid_ > 0 ? waitpid(pid_, &st, WNOHANG) : -1;
        if (r == pid_) {
            pid_ = -1;  // ended: no later Stop may signal a pid the system reuses
            err_.Finish(name_);
        }
        return r == 0;
    }
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        if (WaitExit(5000) == -1 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            err_.Finish(name_);
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    std::string name_;
    ErrorCapture err_;
};

class QelfNode : public ::testing::Test {
  protected:
    KernelHost host;
    Proc qelfd;
    int box = -1;  // the test's mailbox socket
    int16_t box_id = 600;
    int syslog_fd = -1;
    int runs = 0;

    void SetUp() override {
        ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        box = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        ASSERT_GE(box, 0);
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = box_id;
        ASSERT_EQ(bind(box, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    void TearDown() override {
        qelfd.Stop();
        if (box >= 0)
            close(box);
        if (syslog_fd >= 0)
            close(syslog_fd);
        // The host unloads its modules once every socket is gone; the sockets of the
        // programs just stopped may still be closing, so ask again until it is done.
        for (int i = 0; i < 25 && !host.Exited(); ++i) {
            kill(host.pid(), SIGTERM);
            host.WaitExit(200);
        }
    }

    std::string Bin(const std::string& name) { return BuildDir() + "/bin/" + name; }
    std::string File(const std::string& sys) { return ReadFile(host.Path(sys)); }
    void WriteFile(const std::string& sys, const std::string& text) {
        FILE* f = fopen(host.Path(sys).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }

    // Starts qelfd and waits until it answers on mailbox 104.
    bool StartDaemon(std::vector<std::string> args = {}) {
        args.insert(args.begin(), Bin("qelfd"));
        if (!qelfd.Start(args))
            return false;
        return WaitUntil(
            [&] {
                Send(QELF_CMD_HISTORY_QUERY, INT32_MAX);
                return !Collect(200).empty();
            },
            10000);
    }

    // Sends a message with the given command and record from the test's mailbox.
    void Send(uint32_t command, int32_t sequence, const QelfEventRecord* rec = nullptr,
              int16_t node = 0, int16_t instance = 0, size_t len = QELF_MSG_SIZE,
              uint32_t magic = QELF_MAGIC) {
        std::vector<char> buf(len > QELF_MSG_SIZE ? len : QELF_MSG_SIZE, 0);
        QelfMessage* m = reinterpret_cast<QelfMessage*>(buf.data());
        if (rec)
            m->record = *rec;
        m->magic = magic;
        m->command = command;
        if (!rec)
            m->record.sequence = sequence;
        sockaddr_quor_kpost to{};
        to.smk_family = AF_QUOR_KPOST;
        to.smk_node = node;
        to.smk_node_instance = instance;
        to.smk_mailbox = 104;
        sendto(box, buf.data(), len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    void SendEvent(uint32_t type, uint32_t log_class, const std::string& text,
                   const uint8_t* mac = nullptr, uint32_t magic = QELF_MAGIC) {
        QelfEventRecord r{};
        r.sequence = 4242;
        r.sec = 1;
        r.usec = 2;
        r.event_type = type;
        r.log_class = log_class;
        if (mac)
            memcpy(r.mac, mac, 6);
        snprintf(r.text, sizeof r.text, "%s", text.c_str());
        r.text_len = (uint32_t)text.size();
        Send(QELF_CMD_NEW_EVENT, 0, &r, 0, 0, QELF_MSG_SIZE, magic);
    }

    // Messages that arrive until an end message (included) or until ms pass quietly.
    std::vector<QelfMessage> Collect(int ms = 3000) {
        std::vector<QelfMessage> got;
        for (;;) {
            pollfd p = {box, POLLIN, 0};
            if (poll(&p, 1, ms) != 1)
                return got;
            QelfMessage m{};
            sockaddr_quor_kpost from{};
            socklen_t flen = sizeof from;
            ssize_t n = recvfrom(box, &m, sizeof m, 0, reinterpret_cast<sockaddr*>(&from), &flen);
            if (n != (ssize_t)sizeof m)
                continue;
            got.push_back(m);
            if (m.command == QELF_CMD_HISTORY_END)
                return got;
        }
    }
    // One history query: the sequences of the records, and the end message's sequence.
    std::vector<int32_t> Query(int32_t s, int32_t* end,
                               std::vector<QelfMessage>* records = nullptr) {
        Send(QELF_CMD_HISTORY_QUERY, s);
        std::vector<int32_t> seqs;
        *end = INT32_MIN;
        for (auto& m : Collect()) {
            EXPECT_EQ(m.magic, QELF_MAGIC);
            if (m.command == QELF_CMD_HISTORY_RECORD) {
                seqs.push_back(m.record.sequence);
                if (records)
                    records->push_back(m);
            } else if (m.command == QELF_CMD_HISTORY_END) {
                *end = m.record.sequence;
            }
        }
        return seqs;
    }
    // Waits until the ring's newest sequence is last.
    bool WaitForLast(int32_t last, int ms = 10000) {
        return WaitUntil(
            [&] {
                int32_t end;
                Query(INT32_MAX, &end);
                return end == last;
            },
            ms);
    }

    // Runs a program to its end (at most ms), with its output captured.
    RunResult Run(std::vector<std::string> args, int ms = 10000) {
        RunResult r;
        ++runs;
        std::string out = host.Path("/run" + std::to_string(runs) + ".out");
        std::string err = host.Path("/run" + std::to_string(runs) + ".err");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            return r;
        int st = 0;
        if (!WaitUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms)) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            st = -1;
        }
        r.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        r.err_path = err;
        CheckSanitizerOutput(ProgramName(args), r.err);
        return r;
    }

    // A listener on the node's /dev/log.
    void ListenSyslog() {
        syslog_fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(syslog_fd, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string path = host.Path("/dev/log");
        ASSERT_LT(path.size(), sizeof a.sun_path);
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(syslog_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    // The next syslog datagram ("" after ms without one).
    std::string NextSyslog(int ms = 3000) {
        pollfd p = {syslog_fd, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return "";
        char buf[2048];
        ssize_t n = recv(syslog_fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, (size_t)n) : "";
    }

    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

}  // namespace QuorTest

#endif
