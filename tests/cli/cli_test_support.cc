#include "cli_test_support.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "../harness/sanitizer_reports.h"

#include "cli_argv.h"

namespace CliTest {

using namespace Quor;

namespace {

std::string Env(const char* name, const char* fallback) {
    const char* v = getenv(name);
    return v && *v ? v : fallback;
}

/* Waits up to timeout_ms for the child; returns its exit status or -1 (then kills it). */
int WaitChild(pid_t pid, int timeout_ms) {
    for (int waited = 0;; waited += 10) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (r < 0)
            return -1;
        if (waited >= timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        usleep(10000);
    }
}

void RemoveTree(const std::string& path) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", "--", path.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (pid > 0)
        WaitChild(pid, 10000);
}

}  // namespace

std::string BuildDir() {
    return Env("QUOR_BUILD_DIR", "build");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Daemon::Daemon(std::vector<std::string> env) {
    char tmpl[] = "/tmp/clitest.XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp");
    m_Root = tmpl;
    std::string bin = BuildDir() + "/bin/cli_test_daemon";
    m_Pid = fork();
    if (m_Pid == 0) {
        setenv("QUOR_ROOT", m_Root.c_str(), 1);
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        if (m_Err.fd() >= 0)
            dup2(m_Err.fd(), 2);
        execl(bin.c_str(), bin.c_str(), (char*)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 500; i++) {
        struct stat st;
        if (stat(SocketPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            /* The socket exists before it listens: wait until a connect succeeds. */
            Client probe(SocketPath());
            if (probe.Fd() >= 0)
                return;
        }
        usleep(10000);
    }
    kill(m_Pid, SIGKILL);
    WaitChild(m_Pid, 5000);
    m_Pid = -1;
    m_Err.Finish("cli_test_daemon");
    RemoveTree(m_Root);
    throw std::runtime_error("test daemon did not open its CLI socket");
}

Daemon::~Daemon() {
    if (m_Pid > 0) {
        kill(m_Pid, SIGTERM);
        int status = WaitChild(m_Pid, 5000);
        EXPECT_EQ(status, 0) << "the test daemon did not end cleanly";
        m_Err.Finish("cli_test_daemon");
    }
    RemoveTree(m_Root);
}

std::string Daemon::SocketPath() const {
    return m_Root + "/tmp/cli/" + std::to_string(m_Pid);
}

bool Daemon::Alive() const {
    return m_Pid > 0 && kill(m_Pid, 0) == 0 && waitpid(m_Pid, nullptr, WNOHANG) == 0;
}

Result Kivcli(const Daemon& d, const std::vector<std::string>& args, const RunOptions& o) {
    std::string bin = BuildDir() + "/bin/kivcli";
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QUOR_ROOT", d.Root().c_str(), 1);
        unsetenv("PRV_LVL");
        for (const std::string& e : o.env)
            putenv(strdup(e.c_str()));
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        if (o.uid != 0 && (setgid(o.uid) != 0 || setuid(o.uid) != 0))
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(bin.c_str()));
        std::string pid_arg = std::to_string(d.Pid());
        argv.push_back(const_cast<char*>("--pid"));
        argv.push_back(const_cast<char*>(pid_arg.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!o.input.empty()) {
        ssize_t w = write(in[1], o.input.data(), o.input.size());
        (void)w;
    }
    close(in[1]);
    Result r;
    char buf[4096];
    for (;;) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        r.out.append(buf, size_t(n));
    }
    close(out[0]);
    r.status = WaitChild(pid, 5000);
    QuorTest::CheckSanitizerOutput("kivcli", r.out);
    return r;
}

Client::Client(const std::string& path) {
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    m_Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(m_Fd);
        m_Fd = -1;
    }
}

Client::~Client() {
    if (m_Fd >= 0)
        close(m_Fd);
}

void Client::SetContext(uint32_t auth, int columns, int style) {
    CliSetContext msg;
    msg.m_Auth = auth;
    msg.m_Columns = columns;
    msg.m_Style = style;
    CliMessage::SendMessage(m_Fd, &msg);
}

void Client::Command(const std::vector<std::string>& words) {
    Argv argv(words);
    CliCommand cmd;
    cmd.Set(argv.argc(), argv.argv());
    CliMessage::SendMessage(m_Fd, &cmd);
}

void Client::Break() {
    CliBreakRequest msg;
    CliMessage::SendMessage(m_Fd, &msg);
}

std::vector<std::string> Client::Categories() {
    CliGetCategoryInfo req;
    CliMessage::SendMessage(m_Fd, &req);
    std::vector<std::string> names;
    for (;;) {
        std::unique_ptr<CliMessage> msg(CliMessage::RecvMessage(m_Fd));
        if (msg->MsgType() == CliMsgCategoryInfoEnd)
            return names;
        if (msg->MsgType() != CliMsgCategoryInfo)
            continue;
        auto* info = static_cast<CliCategoryInfo*>(msg.get());
        std::string n = info->Name() ? info->Name() : "";
        if (info->IsAlias())
            n = "(" + n + ")";
        if (info->HasMany())
            n += " [many]";
        names.push_back(n);
    }
}

bool Client::WaitEnd(std::string* out, int32_t* status, int timeout_ms) {
    for (;;) {
        struct pollfd p = {m_Fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0)
            return false;
        try {
            std::unique_ptr<CliMessage> msg(CliMessage::RecvMessage(m_Fd));
            if (msg->MsgType() == CliMsgOutput) {
                auto* o = static_cast<CliOutput*>(msg.get());
                out->append(o->Text(), o->Len());
            } else if (msg->MsgType() == CliMsgCommandEnd) {
                *status = static_cast<CliCommandEnd*>(msg.get())->Status();
                return true;
            }
        } catch (int) {
            return false;
        }
    }
}

bool Client::WaitClosed(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        struct pollfd p = {m_Fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char b[256];
        ssize_t n = read(m_Fd, b, sizeof b);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

bool Client::Quiet(int timeout_ms) {
    struct pollfd p = {m_Fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) == 0;
}

}  // namespace CliTest
