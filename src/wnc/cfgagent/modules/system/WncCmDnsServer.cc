// The DNS name servers and domain in the running resolver file.
#include "WncCmDnsServer.h"

#include <errno.h>
#include <string.h>

#include <fstream>

#include "agent_common.h"
#include "record_reply.h"
#include "util/atomic_file.h"
#include "util/file_lock.h"
#include "util/host_names.h"
#include "util/inet_utils.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

const char kResolver[] = "/opt/quor/var/run/running-db/resolv.conf";
const char kNameserver[] = "nameserver";
const char kDomain[] = "domain";

bool Begins(const std::string& line, const char* word) {
    return line.compare(0, strlen(word), word) == 0;
}

// The text after the line's first word and its blanks.
std::string AfterWord(const std::string& line, const char* word) {
    size_t at = line.find_first_not_of(" \t", strlen(word));
    return at == std::string::npos ? std::string() : line.substr(at);
}

// The address of a "nameserver" line (host order), 0 when it has none.
uint32_t ServerOf(const std::string& line) {
    std::string text = AfterWord(line, kNameserver);
    unsigned char b[4];
    if (text.empty() ||
        inet_utils_parse_inet(text.c_str(), text.size() > 16 ? 16 : text.size(), b) != 0)
        return 0;
    return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

std::string ServerLine(uint32_t a) {
    char line[40];
    snprintf(line, sizeof line, "nameserver %u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF,
             (a >> 8) & 0xFF, a & 0xFF);
    return line;
}

}  // namespace

WncCmDnsServer* WncCmDnsServer::Instance() {
    static WncCmDnsServer instance;
    return &instance;
}

WncCmDnsServer::WncCmDnsServer() {
    memset(&m_Record, 0, sizeof m_Record);
    pthread_mutex_init(&m_FileLock, nullptr);
}

WncCmDnsServer::~WncCmDnsServer() {
    pthread_mutex_destroy(&m_FileLock);
}

std::string WncCmDnsServer::ResolverPath() {
    return QuorPath(kResolver);
}

bool WncCmDnsServer::ReadLines(std::vector<std::string>& lines, bool* missing) {
    lines.clear();
    std::ifstream in(ResolverPath());
    if (missing)
        *missing = !in && errno == ENOENT;
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return !in.bad();
}

bool WncCmDnsServer::WriteLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    if (WriteFileAtomic(ResolverPath(), text, 0644))
        return true;
    CFG_ERROR("WncCmDnsServer::%s -> Can't write %s: %s", "WriteLines", ResolverPath().c_str(),
              strerror(errno));
    return false;
}

bool WncCmDnsServer::Exists(uint32_t address) {
    NmsMutexGuard guard(&m_FileLock);
    std::vector<std::string> lines;
    if (!ReadLines(lines))
        return false;
    for (const std::string& l : lines)
        if (Begins(l, kNameserver) && ServerOf(l) == address)
            return true;
    return false;
}

int WncCmDnsServer::GetDnsserversCount() {
    NmsMutexGuard guard(&m_FileLock);
    std::vector<std::string> lines;
    if (!ReadLines(lines))
        return 0;
    int n = 0;
    for (const std::string& l : lines)
        n += Begins(l, kNameserver);
    return n;
}

char* WncCmDnsServer::GetDnsDomainName(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return nullptr;
    NmsMutexGuard guard(&m_FileLock);
    std::vector<std::string> lines;
    if (!ReadLines(lines))
        return nullptr;
    std::string domain;
    for (const std::string& l : lines)
        if (Begins(l, kDomain)) {
            domain = AfterWord(l, kDomain);
            break;
        }
    snprintf(buffer, size, "%s", domain.c_str());
    return buffer;
}

int WncCmDnsServer::SetDnsDomainName(const char* name) {
    bool removal = name == nullptr || name[0] == '\0';
    if (!removal && !IsValidDomainName(name)) {
        CFG_ERROR("WncCmDnsServer::%s -> Invalid domain name", "SetDnsDomainName");
        return QRET_INVALID_PARAM;
    }
    std::string newLine = removal ? std::string() : std::string(kDomain) + " " + name;
    NmsMutexGuard guard(&m_FileLock);
    // Other processes (the CLI daemon) change the file too: one change at a time.
    FileLock fileLock(ResolverPath());
    std::vector<std::string> lines;
    bool missing = false;
    if (!ReadLines(lines, &missing)) {
        if (!missing) {
            CFG_ERROR("WncCmDnsServer::%s -> Can't read %s", "SetDnsDomainName",
                      ResolverPath().c_str());
            return QRET_NOT_INIT;
        }
        if (removal)
            return 0;
        return WriteLines({newLine}) ? 0 : QRET_NOT_INIT;
    }
    int result = 0;
    bool met = false;
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (!Begins(l, kDomain)) {
            out.push_back(l);
            continue;
        }
        met = true;
        std::string present = AfterWord(l, kDomain);
        present = present.substr(0, present.find_first_of(" \t"));
        if (!removal) {
            if (present == name)
                result = QRET_NO_CHANGE;
            out.push_back(newLine);
        }
    }
    if (!met && !removal)
        out.push_back(newLine);
    if (out == lines)
        return result;
    return WriteLines(out) ? result : QRET_NOT_INIT;
}

int WncCmDnsServer::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              const _mib_dns_server_t& rec) {
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_dns_server_write, &rec, "SendReply");
}

int WncCmDnsServer::Answer(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _NmsOperationStatus_t status) {
    hdr.m_OpStatus = status;
    hdr.m_NumOfRecords = 1;
    return SendReply(msg, hdr, m_Record);
}

int WncCmDnsServer::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    if (!ReadRequestRecord(buf, hdr, nms_msg_dns_server_read, m_Record))
        return Answer(msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    uint32_t address = m_Record.m_DnsServer;
    if ((m_Record.m_FieldMask & M_DNS_SERVER_DNS_SERVER) == 0 || address == 0 ||
        address == 0xFFFFFFFFu) {
        CFG_ERROR("WncCmDnsServer::%s - Invalid name server address", "ProcessCreate");
        return Answer(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER);
    }
    if (Exists(address)) {
        CFG_ERROR("WncCmDnsServer::%s - Entry exists", "ProcessCreate");
        return Answer(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST);
    }
    {
        NmsMutexGuard guard(&m_FileLock);
        FileLock fileLock(ResolverPath());
        std::vector<std::string> lines;
        bool missing = false;
        bool ok = ReadLines(lines, &missing) || missing;
        for (const std::string& l : lines)
            if (ok && Begins(l, kNameserver) && ServerOf(l) == address)
                return Answer(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST);
        if (ok) {
            lines.push_back(ServerLine(address));
            ok = WriteLines(lines);
        }
        if (!ok)
            return Answer(msg, hdr, NMS_OPERATION_STATUS_RESOURCE_ERROR);
    }
    int r = Answer(msg, hdr, NMS_OPERATION_STATUS_SUCCESS);
    AuditChange(NMS_CLASS_TYPE_DNS_SERVER, NMS_OPERATION_TYPE_CREATE, &m_Record, nullptr);
    return r;
}

int WncCmDnsServer::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf) {
    if (!ReadRequestRecord(buf, hdr, nms_msg_dns_server_read, m_Record))
        return Answer(msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA);
    uint32_t address = m_Record.m_DnsServer;
    if (!Exists(address)) {
        CFG_ERROR("WncCmDnsServer::%s - Entry doesn't exist", "ProcessDelete");
        return Answer(msg, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    }
    {
        NmsMutexGuard guard(&m_FileLock);
        FileLock fileLock(ResolverPath());
        std::vector<std::string> lines, out;
        bool ok = ReadLines(lines);
        for (const std::string& l : lines)
            if (!Begins(l, kNameserver) || ServerOf(l) != address)
                out.push_back(l);
        if (!ok || !WriteLines(out))
            return Answer(msg, hdr, NMS_OPERATION_STATUS_RESOURCE_ERROR);
    }
    AuditChange(NMS_CLASS_TYPE_DNS_SERVER, NMS_OPERATION_TYPE_DELETE, &m_Record, nullptr);
    return Answer(msg, hdr, NMS_OPERATION_STATUS_SUCCESS);
}

int WncCmDnsServer::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    memset(&m_Record, 0, sizeof m_Record);
    std::vector<uint32_t> servers;
    {
        NmsMutexGuard guard(&m_FileLock);
        std::vector<std::string> lines;
        ReadLines(lines);
        for (const std::string& l : lines)
            if (Begins(l, kNameserver))
                servers.push_back(ServerOf(l));
    }
    hdr.m_TotalRecords = static_cast<uint32_t>(servers.size());
    if (servers.empty()) {
        hdr.m_MoreFlag = 0;
        return Answer(msg, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    }
    int r = 0;
    for (size_t i = 0; i < servers.size(); ++i) {
        _nms_message_header_t h = hdr;
        h.m_MoreFlag = i + 1 < servers.size() ? 1 : 0;
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        h.m_NumOfRecords = 1;
        _mib_dns_server_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_FieldMask = ~0ULL;
        rec.m_DnsServer = servers[i];
        SwapToResponse(h);
        r = SendRecordAnswer(*this, msg, h, nms_msg_dns_server_write, &rec, "SendReply");
    }
    return r;
}

}  // namespace Quor
