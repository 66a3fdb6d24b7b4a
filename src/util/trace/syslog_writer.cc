// The syslog writer and SendSysLog with the system's facility names.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "quor_debug.h"
#include "util/quor_root.h"
#include "util/quor_syslog.h"
#include "util/syslog_datagram.h"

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

// The openlog settings, changed under this lock. Each thread keeps a copy that it takes
// again only when the generation has moved, so that writing a line takes no lock that
// every thread which logs would queue on.
std::mutex gLogMutex;
std::string gIdent;
bool gIdentSet = false;
int gOption = 0;
int gFacility = LOG_USER;
std::atomic<unsigned> gSettingsGeneration{1};

struct Settings {
    unsigned generation = 0;
    bool identSet = false;
    std::string ident;
    int option = 0;
    int facility = LOG_USER;
};

const Settings& CurrentSettings() {
    thread_local Settings mine;
    unsigned now = gSettingsGeneration.load(std::memory_order_acquire);
    if (mine.generation != now) {
        std::lock_guard<std::mutex> g(gLogMutex);
        mine.generation = gSettingsGeneration.load(std::memory_order_relaxed);
        mine.identSet = gIdentSet;
        mine.ident = gIdent;
        mine.option = gOption;
        mine.facility = gFacility;
    }
    return mine;
}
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
std::mutex gFullMutex;

// 0 when the listener took the datagram, else the error number of the last try.
int Send(const char* data, size_t len) {
    const std::string path = Quor::QuorPath("/dev/log");
    unsigned epoch = gEpoch.load(std::memory_order_acquire);
    if (tSocket.epoch != epoch) {
        tSocket.Close();
        tSocket.epoch = epoch;
    }
    int error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (tSocket.fd < 0 || tSocket.path != path) {
            if (!tSocket.Connect(path))
                return errno ? errno : EINVAL;
        }
        if (send(tSocket.fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
            return 0;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The listener's queue is full: one thread of the process at a time waits for
            // room in it. Every thread retrying on its own takes the listener's queue lock
            // over and over, slowing the reader that would make the room.
            std::lock_guard<std::mutex> g(gFullMutex);
            if (send(tSocket.fd, data, len, MSG_NOSIGNAL) >= 0)
                return 0;
        }
        error = errno;
        tSocket.Close();  // the listener went away or was replaced: connect again once
    }
    return error;
}

}  // namespace

void quor_openlog(const char* ident, int option, int facility) {
    std::lock_guard<std::mutex> g(gLogMutex);
    gIdentSet = ident != nullptr;
    gIdent = ident ? ident : "";
    gOption = option;
    if (facility != 0 && (facility & ~LOG_FACMASK) == 0)
        gFacility = facility;
    gSettingsGeneration.fetch_add(1, std::memory_order_release);
}

void quor_closelog(void) {
    std::lock_guard<std::mutex> g(gLogMutex);
    gEpoch.fetch_add(1, std::memory_order_release);
    gIdentSet = false;
    gIdent.clear();
    gOption = 0;
    gFacility = LOG_USER;
    gSettingsGeneration.fetch_add(1, std::memory_order_release);
}

namespace {

// Builds "<priority>stamp tag[pid]: message" for a message already formatted, in a buffer
// the thread keeps, so that a line costs no allocation.
const std::string& BuildMessage(const char* ident, int priority, const char* msg, size_t mlen) {
    const Settings& settings = CurrentSettings();
    if ((priority & LOG_FACMASK) == 0)
        priority |= settings.facility;
    const char* tag = ident != nullptr    ? ident
                      : settings.identSet ? settings.ident.c_str()
                                          : __progname;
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
    char head[48];
    int hlen = snprintf(head, sizeof head, "<%d>", priority);
    thread_local std::string line;
    line.assign(head, static_cast<size_t>(hlen)).append(stamp).append(tag);
    if (settings.option & LOG_PID) {
        hlen = snprintf(head, sizeof head, "[%d]", static_cast<int>(getpid()));
        line.append(head, static_cast<size_t>(hlen));
    }
    line.append(": ").append(msg, mlen);
    return line;
}

int SendMessage(const char* ident, int priority, const char* msg, size_t mlen) {
    const std::string& line = BuildMessage(ident, priority, msg, mlen);
    return Send(line.data(), line.size());
}

void WriteLine(const char* ident, int priority, const char* fmt, va_list ap) {
    // Like the C library's syslog, the message is not cut: a message longer than the
    // buffer is formatted again at its length.
    char small[1024];
    va_list copy;
    va_copy(copy, ap);
    int mlen = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (mlen < 0)
        return;
    if (static_cast<size_t>(mlen) < sizeof small) {
        SendMessage(ident, priority, small, static_cast<size_t>(mlen));
        return;
    }
    std::string msg(static_cast<size_t>(mlen) + 1, '\0');
    vsnprintf(msg.data(), msg.size(), fmt, ap);
    SendMessage(ident, priority, msg.data(), static_cast<size_t>(mlen));
}

// The system's line "<seconds>l | facility | level | tag | message" at the priority of the
// facility and level named, as a datagram (empty when a part is missing).
const std::string& BuildSystemLine(const char* ident, const char* facility, const char* level,
                                   const char* tag, const char* fmt, va_list ap) {
    thread_local std::string line;
    static const std::string none;
    if (!facility || !*facility || !level || !*level || !tag || !*tag || !fmt || !*fmt)
        return none;
    char message[2023];
    int len = snprintf(message, sizeof message, "%ul | %s | %s | %s | ",
                       static_cast<unsigned>(time(nullptr)), facility, level, tag);
    if (len < 0)
        return none;
    // The message itself is cut at 2,022 characters, as before its prefix was added.
    line.assign(message, std::min(static_cast<size_t>(len), sizeof message - 1));
    int mlen = vsnprintf(message, sizeof message, fmt, ap);
    if (mlen < 0)
        return none;
    line.append(message, std::min(static_cast<size_t>(mlen), sizeof message - 1));
    int pri = 0;
    for (const syslog_facility_t* f = syslogfacilitynames; f->name; ++f) {
        if (strcmp(f->name, facility) == 0)
            pri |= f->val;
    }
    for (const syslog_priority_t* p = prioritynames; p->name; ++p) {
        if (strcmp(p->name, level) == 0)
            pri |= p->val;
    }
    return BuildMessage(ident, pri, line.data(), line.size());
}

void SendSystemLine(const char* ident, const char* facility, const char* level, const char* tag,
                    const char* fmt, va_list ap) {
    const std::string& datagram = BuildSystemLine(ident, facility, level, tag, fmt, ap);
    if (!datagram.empty())
        Send(datagram.data(), datagram.size());
}

std::string SystemDatagram(const char* facility, const char* level, const char* tag,
                           const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string datagram = BuildSystemLine(nullptr, facility, level, tag, fmt, ap);
    va_end(ap);
    return datagram;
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

namespace Quor {

std::string SysLogDatagram(const char* facility, const char* level, const char* tag,
                           const std::string& message) {
    return SystemDatagram(facility, level, tag, "%s", message.c_str());
}

int SendSysLogDatagram(const std::string& datagram) {
    return datagram.empty() ? EINVAL : Send(datagram.data(), datagram.size());
}

}  // namespace Quor
