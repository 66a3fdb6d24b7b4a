#include "kivcli_session.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>

#include "util/CliIpc.h"

namespace Kivcli {

using namespace Quor;

volatile sig_atomic_t g_interrupted = 0;

namespace {

void WriteOut(const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= size_t(w);
    }
}

}  // namespace

Session::~Session() {
    if (m_Fd >= 0)
        close(m_Fd);
}

bool Session::Connect(const std::string& path, std::string* error) {
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        *error = "socket path too long: " + path;
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    m_Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_Fd < 0 || connect(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "cannot connect to " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

void Session::SendContext(const Settings& s) {
    CliSetContext msg;
    msg.m_Rows = s.rows;
    msg.m_Columns = s.columns;
    msg.m_Radix = s.radix;
    msg.m_Style = s.style;
    msg.m_Auth = s.auth;
    msg.Set(s.directory.empty() ? nullptr : s.directory.c_str());
    CliMessage::SendMessage(m_Fd, &msg);
}

int32_t Session::Run(const std::vector<std::string>& words, bool* lost) {
    *lost = false;
    std::string block;
    for (const std::string& w : words)
        block.append(w.c_str(), w.size() + 1);
    std::vector<char*> argv;
    for (size_t off = 0; off < block.size(); off += strlen(&block[off]) + 1)
        argv.push_back(&block[off]);
    try {
        CliCommand cmd;
        cmd.Set(int(argv.size()), argv.data());
        CliMessage::SendMessage(m_Fd, &cmd);
        bool break_sent = false;
        for (;;) {
            struct pollfd p = {m_Fd, POLLIN, 0};
            if (poll(&p, 1, -1) < 0) {
                if (errno != EINTR)
                    throw int(errno);
                if (g_interrupted && !break_sent) {
                    g_interrupted = 0;
                    break_sent = true;
                    CliBreakRequest brk;
                    CliMessage::SendMessage(m_Fd, &brk);
                }
                continue;
            }
            std::unique_ptr<CliMessage> msg(CliMessage::RecvMessage(m_Fd));
            if (msg->MsgType() == CliMsgOutput) {
                auto* out = static_cast<CliOutput*>(msg.get());
                WriteOut(out->Text(), out->Len());
            } else if (msg->MsgType() == CliMsgCommandEnd) {
                g_interrupted = 0;
                return static_cast<CliCommandEnd*>(msg.get())->Status();
            }
        }
    } catch (int) {
        *lost = true;
        return -1;
    }
}

std::vector<std::string> Session::Categories(bool with_aliases) {
    std::vector<std::string> names;
    try {
        CliGetCategoryInfo req;
        CliMessage::SendMessage(m_Fd, &req);
        for (;;) {
            std::unique_ptr<CliMessage> msg(CliMessage::RecvMessage(m_Fd));
            if (msg->MsgType() == CliMsgCategoryInfoEnd)
                break;
            if (msg->MsgType() == CliMsgCategoryInfo) {
                auto* info = static_cast<CliCategoryInfo*>(msg.get());
                if (info->Name() && info->NameLen() > 0 && (with_aliases || !info->IsAlias()))
                    names.emplace_back(info->Name());
            } else if (msg->MsgType() == CliMsgOutput) {
                auto* out = static_cast<CliOutput*>(msg.get());
                WriteOut(out->Text(), out->Len());
            }
        }
    } catch (int) {
    }
    return names;
}

}  // namespace Kivcli
