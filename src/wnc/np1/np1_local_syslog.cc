#include "np1_local_syslog.h"

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "util/quor_root.h"

void np1_local_syslog(int priority, const char* ident, const char* text) {
    const std::string path = Quor::QuorPath("/dev/log");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    char stamp[32];
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &tm);

    std::string line = "<" + std::to_string(priority) + ">" + stamp + " " + (ident ? ident : "") +
                       "[" + std::to_string(getpid()) + "]: " + text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();

    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sendto(fd, line.data(), line.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr),
           sizeof addr);
    close(fd);
}
