// The syslog writer and SendSysLog with the system's facility names.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "quor_debug.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"

extern "C" const char* __progname;

// The size column is the line count the agent's syslog transfer keeps per file.
syslog_facility_t syslogfacilitynames[] = {
    {"auth", nullptr, 0x20, nullptr, 0},
    {"security", "Security", 0x20, "/opt/quor/var/log/security.log", 0},
    {"authpriv", nullptr, 0x50, nullptr, 0},
    {"cron", nullptr, 0x48, nullptr, 0},
    {"daemon", nullptr, 0x18, nullptr, 0},
    {"ftp", nullptr, 0x58, nullptr, 0},
    {"kern", "System Kernel", 0x00, "/opt/quor/var/log/kern.log", 0},
    {"lpr", nullptr, 0x30, nullptr, 0},
    {"mail", nullptr, 0x10, nullptr, 0},
    {"news", nullptr, 0x38, nullptr, 0},
    {"syslog", nullptr, 0x28, nullptr, 0},
    {"user", nullptr, 0x08, nullptr, 0},
    {"uucp", nullptr, 0x40, nullptr, 0},
    {"local0", nullptr, 0x80, nullptr, 0},
    {"qos", "QoS", 0x80, "/opt/quor/var/log/qos.log", 0},
    {"local1", nullptr, 0x88, nullptr, 0},
    {"system", "System WNC", 0x88, "/opt/quor/var/log/system.log", 0},
    {"local2", nullptr, 0x90, nullptr, 0},
    {"nms", "NMS", 0x90, "/opt/quor/var/log/nms.log", 0},
    {"local3", nullptr, 0x98, nullptr, 0},
    {"802.mobility", "Mobility", 0x98, "/opt/quor/var/log/802.mobility.log", 0},
    {"local4", nullptr, 0xA0, nullptr, 0},
    {"bulkupdate", "Bulk Update", 0xA0, "/opt/quor/var/log/bulkupdate.log", 0},
    {"local5", nullptr, 0xA8, nullptr, 0},
    {"local6", nullptr, 0xB0, nullptr, 0},
    {"upgrade", "Upgrade", 0xB0, "/opt/quor/images/upgrade.log", 0},
    {"local7", nullptr, 0xB8, nullptr, 0},
    {"firewall", "Per User Firewall", 0x00, "/opt/quor/var/log/firewall.log", 0},
    {nullptr, nullptr, 0, nullptr, 0},
};

const syslog_priority_t prioritynames[] = {
    {"debug", 7}, {"info", 6},  {"notice", 5}, {"warning", 4}, {"error", 3}, {"err", 3},
    {"crit", 2},  {"alert", 1}, {"emerg", 0},  {"panic", 0},   {nullptr, 0},
};

namespace {

// The openlog settings; lines are sent without this lock.
std::mutex gLogMutex;
std::string gIdent;
bool gIdentSet = false;
int gOption = 0;
int gFacility = LOG_USER;
// Raised by closelog: every thread's socket is closed and opened again at its next line.
std::atomic<unsigned> gEpoch{0};

// Each thread sends on a socket of its own, so that a thread waiting for room in the
// listener's queue holds up no other: with one shared socket under a lock, every thread
// that logs queued behind the one blocked in send, and woke one by one as the listener read.
struct ThreadSocket {
    int fd = -1;
    unsigned epoch = 0;
    std::string path;
    ~ThreadSocket() { Close(); }
    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
        path.clear();
    }
    bool Connect(const std::string& to) {
        Close();
        struct sockaddr_un sa;
        memset(&sa, 0, sizeof sa);
        sa.sun_family = AF_UNIX;
        if (to.size() >= sizeof sa.sun_path)
            return false;
        memcpy(sa.sun_path, to.c_str(), to.size() + 1);
        int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        if (connect(s, (struct sockaddr*)&sa, sizeof sa) != 0) {
            close(s);
            return false;
        }
        fd = s;
        path = to;
        return true;
    }
};
thread_local ThreadSocket tSocket;

void Send(const char* data, size_t len) {
    const std::string path = Quor::QuorPath("/dev/log");
    unsigned epoch = gEpoch.load(std::memory_order_acquire);
    if (tSocket.epoch != epoch) {
        tSocket.Close();
        tSocket.epoch = epoch;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (tSocket.fd < 0 || tSocket.path != path) {
            if (!tSocket.Connect(path))
                return;
        }
        if (send(tSocket.fd, data, len, MSG_NOSIGNAL) >= 0)
            return;
        tSocket.Close();  // the listener went away or was replaced: connect again once
    }
}

}  // namespace

void quor_openlog(const char* ident, int option, int facility) {
    std::lock_guard<std::mutex> g(gLogMutex);
    gIdentSet = ident != nullptr;
    gIdent = ident ? ident : "";
    gOption = option;
    if (facility != 0 && (facility & ~LOG_FACMASK) == 0)
        gFacility = facility;
}

void quor_closelog(void) {
    std::lock_guard<std::mutex> g(gLogMutex);
    gEpoch.fetch_add(1, std::memory_order_release);
    gIdentSet = false;
    gIdent.clear();
    gOption = 0;
    gFacility = LOG_USER;
}

namespace {

void WriteLine(const char* ident, int priority, const char* fmt, va_list ap) {
    // Like the C library's syslog, the message is not cut.
    va_list copy;
    va_copy(copy, ap);
    int mlen = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (mlen < 0)
        return;
    std::string msg(mlen + 1, '\0');
    vsnprintf(msg.data(), mlen + 1, fmt, ap);

    std::string tag;
    int option;
    {
        std::lock_guard<std::mutex> g(gLogMutex);
        if ((priority & LOG_FACMASK) == 0)
            priority |= gFacility;
        tag = ident != nullptr ? ident : gIdentSet ? gIdent : __progname;
        option = gOption;
    }
    // The local time is worked out once a second per thread: localtime_r takes the C
    // library's time-zone lock, which every thread that logs would queue on.
    thread_local time_t stampSecond = -1;
    thread_local char stamp[32];
    time_t now = time(nullptr);
    if (now != stampSecond) {
        struct tm tm;
        localtime_r(&now, &tm);
        strftime(stamp, sizeof stamp, "%h %e %T ", &tm);
        stampSecond = now;
    }
    std::string line = "<" + std::to_string(priority) + ">" + stamp + tag;
    if (option & LOG_PID)
        line += "[" + std::to_string((int)getpid()) + "]";
    line += ": ";
    line.append(msg.data(), mlen);
    Send(line.data(), line.size());
}

// Writes one line through WriteLine with the arguments given here.
void WriteLineOf(const char* ident, int priority, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void WriteLineOf(const char* ident, int priority, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    WriteLine(ident, priority, fmt, ap);
    va_end(ap);
}

// The system's line "<seconds>l | facility | level | tag | message" at the priority of the
// facility and level named.
void SendSystemLine(const char* ident, const char* facility, const char* level, const char* tag,
                    const char* fmt, va_list ap) {
    if (!facility || !*facility || !level || !*level || !tag || !*tag || !fmt || !*fmt)
        return;
    char message[2023];
    vsnprintf(message, sizeof message, fmt, ap);
    int pri = 0;
    for (const syslog_facility_t* f = syslogfacilitynames; f->name; ++f) {
        if (strcmp(f->name, facility) == 0)
            pri |= f->val;
    }
    for (const syslog_priority_t* p = prioritynames; p->name; ++p) {
        if (strcmp(p->name, level) == 0)
            pri |= p->val;
    }
    WriteLineOf(ident, pri, "%ul%s%s%s%s%s%s%s%s", (unsigned)time(nullptr), " | ", facility, " | ",
                level, " | ", tag, " | ", message);
}

}  // namespace

void quor_vsyslog(int priority, const char* fmt, va_list ap) {
    WriteLine(nullptr, priority, fmt, ap);
}

void quor_vsyslog_as(const char* ident, int priority, const char* fmt, va_list ap) {
    WriteLine(ident, priority, fmt, ap);
}

void quor_syslog(int priority, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    quor_vsyslog(priority, fmt, ap);
    va_end(ap);
}

void SendSysLog(const char* facility, const char* level, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SendSystemLine(nullptr, facility, level, tag, fmt, ap);
    va_end(ap);
}

void SendSysLogAs(const char* ident, const char* facility, const char* level, const char* tag,
                  const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SendSystemLine(ident, facility, level, tag, fmt, ap);
    va_end(ap);
}
