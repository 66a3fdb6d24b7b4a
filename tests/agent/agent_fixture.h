// A controller node for the agent's system tests: a kernel host, the agent (cfgagent with
// the test modules) on a database directory under the node's root, client mailboxes that
// send management messages and read the answers, a syslog listener and peerd.
#ifndef QUOR_TESTS_AGENT_AGENT_FIXTURE_H
#define QUOR_TESTS_AGENT_AGENT_FIXTURE_H

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../harness/khost_fixture.h"
#include "../harness/sanitizer_reports.h"
#include "../harness/tied_spawn.h"
#include "comm/kpost.h"
#include "nms/nms_all_mibs.h"
#include "nms/nms_msg_io.h"
#include "util/quor_root.h"

namespace QuorTest {

// A process started with extra environment, its stderr in a file; stopped by pid, and by
// the kernel when the test process ends.  What it wrote there is checked for a
// sanitizer's report once it has ended.
class Process {
  public:
    ~Process() { Kill(); }
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& errFile) {
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e)
            envs.push_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (auto& e : envs)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        name_ = ProgramName(args);
        errFile_ = errFile;
        errAt_ = ReadFile(errFile).size();
        status_ = -1;
        // Tied to the test (tied_spawn.h): a test that crashed leaves no agent behind to
        // hold its mailboxes, or the mounts of its namespace.
        pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            TieToParent(parent);
            int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0)
                _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }
    bool Exited() {
        if (pid_ <= 0)
            return true;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = st;
            pid_ = -1;
            std::string err = ReadFile(errFile_);
            CheckSanitizerOutput(name_, err.size() > errAt_ ? err.substr(errAt_) : "");
            return true;
        }
        return false;
    }
    bool WaitExit(int ms) {
        return WaitUntil([&] { return Exited(); }, ms);
    }
    // Exit status, -1 for a signal or a process still running.
    int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    int Term(int ms = 5000) {
        if (pid_ > 0)
            kill(pid_, SIGTERM);
        if (!WaitExit(ms))
            Kill();
        return ExitStatus();
    }
    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        WaitExit(5000);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string name_;
    std::string errFile_;
    size_t errAt_ = 0;  // the file's size when this process started
};

struct Reply {
    int16_t fromNode = 0, fromInst = 0, fromMbx = 0;
    std::string bytes;
    _nms_message_header_t hdr{};
    _nms_buffer_t buf{};  // positioned behind the header
};

// A family-30 socket bound to a mailbox of this node.
class Client {
  public:
    explicit Client(int16_t mailbox) {
        fd_ = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = mailbox;
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int size = 8 << 20;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~Client() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool bound() const { return bound_; }
    bool SendBytes(const std::string& bytes, int16_t to = 29) {
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = to;
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a),
                      sizeof a) >= 0;  // 0 for a sent datagram
    }
    bool Recv(Reply& r, int ms = 3000) {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, ms) != 1)
            return false;
        char data[2048];
        sockaddr_quor_kpost src{};
        socklen_t len = sizeof src;
        ssize_t n = recvfrom(fd_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&src), &len);
        if (n < 0)
            return false;
        r.fromNode = src.smk_node;
        r.fromInst = src.smk_node_instance;
        r.fromMbx = src.smk_mailbox;
        r.bytes.assign(data, static_cast<size_t>(n));
        std::memset(&r.hdr, 0, sizeof r.hdr);
        NmsBufInitCopyForReading(&r.buf, data, static_cast<uint32_t>(n));
        if (n >= NMS_MSG_HDR_SIZE)
            nms_msg_hdr_read(&r.buf, &r.hdr);
        return true;
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

// A management message: header (current form, or the old one for version < 26) and an
// optional QoS settings record.
inline std::string Message(uint32_t op, uint32_t cls, uint16_t tx = 1,
                           const _mib_qos_vars_t* qos = nullptr, uint16_t version = 4101,
                           uint32_t records = 0) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    if (version < NMS_MSG_HDR_FIRST_NEW_VERSION) {
        _nms_old_message_header_t h{};
        nms_msg_old_hdr_set(&h, op, cls, 0);
        h.m_SessionId = 7;
        h.m_TransactionId = tx;
        h.m_NumOfRecords = records;
        nms_old_msg_hdr_write(&b, &h);
    } else {
        _nms_message_header_t h{};
        nms_msg_hdr_set(&h, op, cls, 0);
        h.m_SessionId = 7;
        h.m_TransactionId = tx;
        h.m_NumOfRecords = qos ? 1 : records;
        nms_msg_hdr_write(&b, &h);
        if (qos)
            nms_msg_qos_vars_write(&b, qos);
    }
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

// Datagrams sent to $QUOR_ROOT/dev/log.
class SyslogListener {
  public:
    explicit SyslogListener(const std::string& root) {
        mkdir((root + "/dev").c_str(), 0755);
        path_ = root + "/dev/log";
        unlink(path_.c_str());
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~SyslogListener() {
        close(fd_);
        unlink(path_.c_str());
    }
    // Every line that arrives within ms.
    std::vector<std::string> Lines(int ms) {
        std::vector<std::string> out;
        pollfd p = {fd_, POLLIN, 0};
        while (poll(&p, 1, ms) == 1) {
            char buf[2048];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n > 0)
                out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

class AgentNode {
  public:
    AgentNode() = default;
    ~AgentNode() {
        agent.Kill();
        peerd.Kill();
    }
    bool StartHost() {
        if (!host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}))
            return false;
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
        return mkdir(Path("/db").c_str(), 0755) == 0;
    }
    std::string Path(const std::string& rel) const { return host.root() + rel; }
    std::string Bin(const std::string& name) const { return BuildDir() + "/bin/" + name; }

    // Starts the agent (program, by default the one with the test modules) with ticks of
    // tickMs; true once it serves mailbox 29.  watchdogMs, when given, is the agent's
    // watchdog period (else its own ten seconds).
    bool StartAgent(int tickMs = 10, std::vector<std::string> args = {}, int watchdogMs = 0,
                    const std::string& program = "cfgagent_testmod") {
        std::vector<std::string> argv = {Bin(program), Path("/db")};
        argv.insert(argv.end(), args.begin(), args.end());
        size_t logAt = AgentLog().size(), errAt = Stderr().size();
        std::vector<std::string> env = {"CFGAGENT_TICK_MS=" + std::to_string(tickMs)};
        if (watchdogMs > 0)
            env.push_back("CFGAGENT_WATCHDOG_MS=" + std::to_string(watchdogMs));
        startReport_.clear();
        if (!agent.Start(argv, env, ErrFile()))
            return false;
        // Up once the audit thread runs and the modules are in service.
        bool up =
            WaitUntil([&] {
                return agent.Exited() ||
                       (AgentLog().find("CfgAgent Audit Thread PID", logAt) != std::string::npos &&
                        Stderr().find("SendHandshakeToDiscovery", errAt) != std::string::npos);
            }) &&
            !agent.Exited();
        if (!up) {
            // What this start wrote, and where a start that hangs is stuck.
            startReport_ = Stderr().substr(errAt);
            if (!agent.Exited())
                startReport_ += ThreadStacks(agent.pid());
        }
        return up;
    }
    // After a failed StartAgent: that start's standard error, and the threads' stacks of an
    // agent that neither came up nor ended.
    const std::string& StartReport() const { return startReport_; }
    // peerd with the script; true once it runs.
    bool StartPeerd(const std::string& script) {
        std::string file = Path("/peerd.script");
        FILE* f = fopen(file.c_str(), "w");
        if (!f)
            return false;
        fputs(script.c_str(), f);
        fclose(f);
        std::string pidFile = Path("/var/run/peerd.pid");
        unlink(pidFile.c_str());
        if (!peerd.Start({Bin("peerd"), "--script", file}, {}, Path("/peerd.err")))
            return false;
        return WaitUntil([&] { return peerd.Exited() || access(pidFile.c_str(), F_OK) == 0; }) &&
               !peerd.Exited();
    }
    std::string PeerLog() const { return ReadFile(Path("/var/log/peerd.jsonl")); }
    std::string ErrFile() const { return Path("/agent.err"); }
    std::string Stderr() const { return ReadFile(ErrFile()); }
    std::string AgentLog() const { return ReadFile(Path("/opt/quor/var/log/cfgagent.log")); }

    KernelHost host;
    Process agent;
    Process peerd;

  private:
    // Every thread's stack of a running process, by gdb where the machine has it.
    static std::string ThreadStacks(pid_t pid) {
        if (access("/usr/bin/gdb", X_OK) != 0)
            return "(no gdb for the threads' stacks)\n";
        std::string cmd = "/usr/bin/gdb -p " + std::to_string(pid) +
                          " -batch -ex 'thread apply all bt' </dev/null 2>&1";
        std::string out;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    std::string startReport_;
};

// One alarm of the alarm handler's list.
struct ListedAlarm {
    uint32_t type = 0, severity = 0;
    uint16_t nodeType = 0, nodeId = 0, classType = 0, instance = 0;
    std::string description, content;
};

// The alarm list (GET-ALL of class 15 to mailbox 31), newest first; empty when the
// handler has none or does not answer.
inline std::vector<ListedAlarm> AlarmList(Client& c, uint16_t tx = 1) {
    std::vector<ListedAlarm> out;
    if (!c.SendBytes(Message(NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ALARM_ENTRY, tx),
                     31))
        return out;
    Reply r;
    while (c.Recv(r)) {
        if (r.hdr.m_TransactionId != tx)
            continue;
        if (r.hdr.m_NumOfRecords == 1) {
            _mib_alarm_entry_t a{};
            nms_msg_alarm_entry_read(&r.buf, &a);
            ListedAlarm l;
            l.type = a.m_AlarmType;
            l.severity = a.m_Severity;
            l.nodeType = a.m_nodeType;
            l.nodeId = a.m_nodeId;
            l.classType = a.m_classType;
            l.instance = a.m_instanceId;
            l.description = a.m_Description ? a.m_Description : "";
            l.content = a.m_Content ? a.m_Content : "";
            out.push_back(l);
        }
        if (r.hdr.m_MoreFlag == 0)
            break;
    }
    return out;
}

// The listed alarms of one type at one node.
inline size_t CountAlarms(const std::vector<ListedAlarm>& list, uint32_t type, uint16_t nodeType,
                          uint16_t nodeId) {
    size_t n = 0;
    for (const ListedAlarm& a : list)
        n += a.type == type && a.nodeType == nodeType && a.nodeId == nodeId;
    return n;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace QuorTest

#endif
