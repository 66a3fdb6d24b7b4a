#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "agent_common.h"
#include "nms/nms_msg_io.h"
#include "util/quor_root.h"

namespace Quor {

std::string AgentLogPath() {
    return QuorPath("/opt/quor/var/log/cfgagent.log");
}

namespace {

// The appends that failed since the last one that was written (a full disk, a log folder
// gone), and the error of the last: the next append that is written says so first.
std::mutex gLogLock;
uint64_t gFailedAppends = 0;
int gFailedError = 0;

// 0 when the whole text was appended, else the error number.
int Append(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0)
        return errno;
    int error = 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

}  // namespace

void AgentLogAppend(const std::string& text) {
    std::string path = AgentLogPath();
    std::lock_guard<std::mutex> guard(gLogLock);
    std::string out = text;
    if (gFailedAppends > 0)
        out = std::to_string(gFailedAppends) + " write" + (gFailedAppends == 1 ? "" : "s") +
              " to this log failed before this one (" + strerror(gFailedError) + ")\n" + text;
    if (int error = Append(path, out); error != 0) {
        ++gFailedAppends;
        gFailedError = error;
        return;
    }
    gFailedAppends = 0;
}

const char* MbxName(int16_t mailbox) {
    const char* name = MbxToString(mailbox);
    return name ? name : "UNKNOWN";
}

}  // namespace Quor
