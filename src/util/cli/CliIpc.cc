#include "util/CliIpc.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace Quor {

namespace {

void SendU32(int sock, uint32_t v) {
    CliSend(sock, &v, sizeof v);
}
void SendI32(int sock, int32_t v) {
    CliSend(sock, &v, sizeof v);
}
uint32_t RecvU32(int sock) {
    uint32_t v;
    CliRecv(sock, &v, sizeof v);
    return v;
}
int32_t RecvI32(int sock) {
    int32_t v;
    CliRecv(sock, &v, sizeof v);
    return v;
}

/* Where CliSend puts the bytes while a message is encoded, null otherwise. */
thread_local std::string* t_encoding = nullptr;

}  // namespace

void CliSend(int sock, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    if (t_encoding) {
        t_encoding->append(p, count);
        return;
    }
    while (count > 0) {
        ssize_t n = send(sock, p, count, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = write(sock, p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw int(errno);
        }
        p += n;
        count -= size_t(n);
    }
}

void CliRecv(int sock, void* buffer, size_t count) {
    char* p = static_cast<char*>(buffer);
    while (count > 0) {
        ssize_t n = read(sock, p, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw int(errno);
        }
        if (n == 0)
            throw int(EBADF);
        p += n;
        count -= size_t(n);
    }
}

namespace {

/* n bytes of the stream in a new block, with one NUL beyond them. */
char* RecvBlock(int sock, uint32_t n) {
    char* text = static_cast<char*>(malloc(size_t(n) + 1));
    if (!text)
        throw int(ENOMEM);
    try {
        CliRecv(sock, text, n);
    } catch (...) {
        free(text);
        throw;
    }
    text[n] = '\0';
    return text;
}

}  // namespace

char* CliRecvString(int sock, uint32_t* len, bool* owned, uint32_t max) {
    uint32_t n = RecvU32(sock);
    if (n > max)
        throw int(EMSGSIZE);
    char* text = RecvBlock(sock, n);
    *len = n;
    *owned = true;
    return text;
}

void ReleaseString(char*& text, bool& owned) {
    if (owned && text)
        free(text);
    if (owned)
        text = nullptr;
    owned = false;
}

void CliMessage::SendMessage(int sock, CliMessage* msg) {
    msg->m_Pid = int32_t(getpid());
    int32_t hdr[2] = {int32_t(msg->m_Type), msg->m_Pid};
    CliSend(sock, hdr, sizeof hdr);
    msg->Send(sock);
}

void CliMessage::Encode(CliMessage* msg, std::string* out) {
    std::string* outer = t_encoding;
    t_encoding = out;
    try {
        SendMessage(-1, msg);
    } catch (...) {
        t_encoding = outer;
        throw;
    }
    t_encoding = outer;
}

CliMessage* CliMessage::RecvMessage(int sock) {
    int32_t hdr[2];
    CliRecv(sock, hdr, sizeof hdr);
    CliMessage* msg = nullptr;
    switch (hdr[0]) {
        case CliMsgOutput:
            msg = new CliOutput;
            break;
        case CliMsgCommand:
            msg = new CliCommand;
            break;
        case CliMsgCommandEnd:
            msg = new CliCommandEnd;
            break;
        case CliMsgSetContext:
            msg = new CliSetContext;
            break;
        case CliMsgGetCategoryInfo:
            msg = new CliGetCategoryInfo;
            break;
        case CliMsgCategoryInfo:
            msg = new CliCategoryInfo;
            break;
        case CliMsgCategoryInfoEnd:
            msg = new CliCategoryInfoEnd;
            break;
        case CliMsgBreakRequest:
            msg = new CliBreakRequest;
            break;
        default:
            throw int(EINVAL);
    }
    msg->m_Pid = hdr[1];
    try {
        msg->Recv(sock);
    } catch (...) {
        delete msg;
        throw;
    }
    return msg;
}

/* CliOutput */

void CliOutput::Send(int sock) {
    SendU32(sock, m_Len);
    if (m_Len)
        CliSend(sock, m_Text, m_Len);
}

void CliOutput::Recv(int sock) {
    Cleanup();
    m_Text = CliRecvString(sock, &m_Len, &m_Owned, CLI_MAX_OUTPUT_LEN);
}

void CliOutput::Set(const char* text) {
    if (m_Owned)
        throw CliException("Overwrite of allocated output text.", 0);
    m_Text = const_cast<char*>(text);
    m_Len = text ? uint32_t(strlen(text) + 1) : 0;
}

void CliOutput::Copy(const char* bytes, size_t count) {
    Cleanup();
    m_Text = static_cast<char*>(malloc(count + 1));
    if (!m_Text)
        throw int(ENOMEM);
    if (count)
        memcpy(m_Text, bytes, count);
    m_Text[count] = '\0'; /* not sent: the length covers the bytes only */
    m_Len = uint32_t(count);
    m_Owned = true;
}

bool CliOutput::Append(const CliOutput& next, size_t max) {
    if (!m_Owned || !next.m_Owned || size_t(m_Len) + next.m_Len > max)
        return false;
    size_t need = size_t(m_Len) + next.m_Len + 1;
    size_t cap = m_Cap ? m_Cap : size_t(m_Len) + 1;
    if (need > cap) {
        /* Grows by doubling: a run of small pieces is copied a few times, not per piece. */
        size_t grown = cap * 2 > need ? cap * 2 : need;
        char* text = static_cast<char*>(realloc(m_Text, grown));
        if (!text)
            return false;
        m_Text = text;
        m_Cap = uint32_t(grown);
    }
    memcpy(m_Text + m_Len, next.m_Text, next.m_Len);
    m_Len += next.m_Len;
    m_Text[m_Len] = '\0';
    return true;
}

void CliOutput::Cleanup() {
    m_Cap = 0;
    ReleaseString(m_Text, m_Owned);
    m_Len = m_Text ? m_Len : 0;
}

/* CliCommand */

void CliCommand::Send(int sock) {
    if (m_Argc < 1 || !m_Argv)
        throw int(EINVAL);
    const char* first = m_Argv[0];
    const char* last = m_Argv[m_Argc - 1];
    uint32_t block = uint32_t(last + strlen(last) + 1 - first);
    SendI32(sock, m_Argc);
    SendU32(sock, block);
    CliSend(sock, first, block);
}

void CliCommand::Recv(int sock) {
    Cleanup();
    int32_t argc = RecvI32(sock);
    uint32_t len = RecvU32(sock);
    if (len > CLI_MAX_COMMAND_LEN && len <= CLI_MAX_SKIPPED_COMMAND_LEN) {
        /* A line too long to run is read and dropped, so that the connection stays in
         * step and its sender is told why. */
        char sink[4096];
        for (uint32_t left = len; left > 0;) {
            uint32_t n = left < sizeof sink ? left : uint32_t(sizeof sink);
            CliRecv(sock, sink, n);
            left -= n;
        }
        m_TooLong = len;
        return;
    }
    if (len > CLI_MAX_COMMAND_LEN)
        throw int(EMSGSIZE);
    char* block = RecvBlock(sock, len);
    /* Every word needs its terminator inside the block. */
    uint32_t nuls = 0;
    for (uint32_t i = 0; i < len; i++)
        nuls += block[i] == '\0';
    if (argc < 1 || uint32_t(argc) > nuls) {
        free(block);
        throw int(EINVAL);
    }
    char** argv = static_cast<char**>(calloc(size_t(argc) + 1, sizeof(char*)));
    if (!argv) {
        free(block);
        throw int(ENOMEM);
    }
    char* p = block;
    for (int32_t i = 0; i < argc; i++) {
        argv[i] = p;
        p += strlen(p) + 1;
    }
    m_Argc = argc;
    m_Argv = argv;
    m_ArgvOwned = true;
    m_StringsOwned = true;
}

void CliCommand::Set(int argc, char** argv) {
    if (m_ArgvOwned || m_StringsOwned)
        throw CliException("Overwrite of allocated argv.", 0);
    m_Argc = argc;
    m_Argv = argv;
}

void CliCommand::Cleanup() {
    m_TooLong = 0;
    if (m_StringsOwned && m_Argv && m_Argc > 0)
        free(m_Argv[0]);
    m_StringsOwned = false;
    if (m_ArgvOwned)
        free(m_Argv);
    if (m_ArgvOwned)
        m_Argv = nullptr;
    m_ArgvOwned = false;
}

/* CliCommandEnd */

void CliCommandEnd::Send(int sock) {
    SendI32(sock, m_Status);
}
void CliCommandEnd::Recv(int sock) {
    m_Status = RecvI32(sock);
}

/* CliSetContext */

void CliSetContext::Send(int sock) {
    int32_t v[5] = {m_Rows, m_Columns, m_Radix, m_Style, int32_t(m_Auth)};
    CliSend(sock, v, sizeof v);
    SendU32(sock, m_DirectoryLen);
    if (m_DirectoryLen)
        CliSend(sock, m_Directory, m_DirectoryLen);
}

void CliSetContext::Recv(int sock) {
    Cleanup();
    int32_t v[5];
    CliRecv(sock, v, sizeof v);
    m_Rows = v[0];
    m_Columns = v[1];
    m_Radix = v[2];
    m_Style = v[3];
    m_Auth = uint32_t(v[4]);
    m_Directory = CliRecvString(sock, &m_DirectoryLen, &m_Owned, CLI_MAX_DIRECTORY_LEN);
    if (m_DirectoryLen == 0)
        ReleaseString(m_Directory, m_Owned);
}

void CliSetContext::Set(const char* directory) {
    if (m_Owned)
        throw CliException("Overwrite of allocated category.", 0);
    m_Directory = const_cast<char*>(directory);
    m_DirectoryLen = directory ? uint32_t(strlen(directory) + 1) : 0;
}

void CliSetContext::Cleanup() {
    bool was = m_Owned;
    ReleaseString(m_Directory, m_Owned);
    if (was)
        m_DirectoryLen = 0;
}

/* CliCategoryInfo */

void CliCategoryInfo::Send(int sock) {
    m_SockFd = sock;
    uint8_t flags[2] = {uint8_t(m_HasMany ? 1 : 0), uint8_t(m_IsAlias ? 1 : 0)};
    CliSend(sock, flags, sizeof flags);
    SendU32(sock, m_NameLen);
    if (m_NameLen)
        CliSend(sock, m_Name, m_NameLen);
}

void CliCategoryInfo::Recv(int sock) {
    Cleanup();
    m_SockFd = sock;
    uint8_t flags[2];
    CliRecv(sock, flags, sizeof flags);
    m_HasMany = flags[0] != 0;
    m_IsAlias = flags[1] != 0;
    m_Name = CliRecvString(sock, &m_NameLen, &m_Owned, CLI_MAX_NAME_LEN);
}

void CliCategoryInfo::Set(bool has_many, bool is_alias, const char* name) {
    if (m_Owned)
        throw int(EEXIST);
    m_HasMany = has_many;
    m_IsAlias = is_alias;
    m_Name = const_cast<char*>(name);
    m_NameLen = name ? uint32_t(strlen(name) + 1) : 0;
}

void CliCategoryInfo::Cleanup() {
    bool was = m_Owned;
    ReleaseString(m_Name, m_Owned);
    if (was)
        m_NameLen = 0;
}

}  // namespace Quor
