#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "agent_common.h"
#include "nms/nms_msg_io.h"
#include "util/quor_root.h"

namespace Quor {

std::string AgentLogPath() {
    return QuorPath("/opt/quor/var/log/cfgagent.log");
}

void AgentLogAppend(const std::string& text) {
    std::string path = AgentLogPath();
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

const char* MbxName(int16_t mailbox) {
    const char* name = MbxToString(mailbox);
    return name ? name : "UNKNOWN";
}

}  // namespace Quor
