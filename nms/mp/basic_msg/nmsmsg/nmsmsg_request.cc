// nmsmsg request --from MBX --to NODE:INST:MBX CLASS --op OP [--status S] [--instance I]
//                [--session N] [--transaction N] [--mask M] [--field NAME=VALUE]...
//                [--window START END] [--records N] [--timeout MS]
//
// Sends one management request from mailbox MBX of this node and prints every reply that
// comes back to MBX as one JSON line ({"from": "NODE:INST:MBX", "header": ..., "records":
// [...]}) until a reply's more flag is 0.  Notifications that reach MBX meanwhile (a
// mailbox such as 44 also receives the agent's change notices) are no replies: they are
// neither printed nor taken as the end.  The request carries one record when --field or
// --mask is given, none otherwise; --window sets the start and end record numbers of a
// GET-ALL.  Exit status 0 once the last reply arrived, 3 when MS milliseconds (5000 by
// default) pass without a reply, 1 on a send or socket error, 2 on bad usage.
#include "nmsmsg_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "comm/kpost.h"
#include "field_text.h"
#include "message_json.h"
#include "names.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "op_text.h"

namespace Quor::NmsMsg {

namespace {

constexpr int kExitTimeout = 3;

int Fail(const std::string& text, int status = 1) {
    std::fprintf(stderr, "nmsmsg request: %s\n", text.c_str());
    return status;
}

bool Number(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == 0 && out >= lo && out <= hi;
}

bool Address(const std::string& text, sockaddr_quor_kpost& a) {
    size_t c1 = text.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    long long node, inst, mbx;
    if (c2 == std::string::npos || !Number(text.substr(0, c1), -32768, 65535, node) ||
        !Number(text.substr(c1 + 1, c2 - c1 - 1), -32768, 65535, inst) ||
        !Number(text.substr(c2 + 1), -32768, 65535, mbx)) {
        return false;
    }
    std::memset(&a, 0, sizeof a);
    a.smk_family = AF_QUOR_KPOST;
    a.smk_node = static_cast<int16_t>(node);
    a.smk_node_instance = static_cast<int16_t>(inst);
    a.smk_mailbox = static_cast<int16_t>(mbx);
    return true;
}

// Operations that are never the answer to a request.
bool IsNotification(uint32_t op) {
    switch (op) {
        case NMS_OPERATION_TYPE_ALARM_INDICATION:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
        case NMS_OPERATION_TYPE_AVC_NOTIF:
        case NMS_OPERATION_TYPE_LOG:
            return true;
        default:
            return false;
    }
}

}  // namespace

int Request(int argc, char** argv) {
    const Nms::ClassInfo* cls = nullptr;
    long long from = -1, instance = 0, session = 1, transaction = 1, timeout = 5000;
    long long start = 0, end = 0;
    long long records = -1;  // -1: 1 with a record, else 0
    uint32_t op = 0, status = 0;
    uint64_t mask = 0;
    bool haveOp = false, haveTo = false, haveMask = false, haveRecord = false;
    sockaddr_quor_kpost to{};
    std::vector<uint8_t> rec;
    std::deque<std::string> texts;
    std::vector<std::pair<const Nms::FieldInfo*, std::string>> fields;
    for (int i = 0; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt.rfind("--", 0) != 0) {
            if (cls != nullptr) {
                return Fail("unexpected word " + opt, 2);
            }
            cls = FindClassByName(opt);
            if (cls == nullptr) {
                return Fail("unknown class " + opt);
            }
            continue;
        }
        if (i + 1 >= argc) {
            return Fail("option " + opt + " needs a value", 2);
        }
        std::string value = argv[++i];
        if (opt == "--from") {
            if (!Number(value, 1, 32767, from)) {
                return Fail("bad mailbox " + value, 2);
            }
        } else if (opt == "--to") {
            if (!Address(value, to)) {
                return Fail("bad address " + value + " (NODE:INST:MBX)", 2);
            }
            haveTo = true;
        } else if (opt == "--op") {
            if (!ParseOperation(value, op)) {
                return Fail("unknown operation " + value, 2);
            }
            haveOp = true;
        } else if (opt == "--status") {
            if (!ParseStatus(value, status)) {
                return Fail("unknown status " + value, 2);
            }
        } else if (opt == "--instance" || opt == "--session" || opt == "--transaction") {
            long long& v = opt == "--instance"  ? instance
                           : opt == "--session" ? session
                                                : transaction;
            if (!Number(value, 0, 65535, v)) {
                return Fail("bad value for " + opt + ": " + value, 2);
            }
        } else if (opt == "--timeout") {
            if (!Number(value, 0, 3600000, timeout)) {
                return Fail("bad time-out " + value, 2);
            }
        } else if (opt == "--mask") {
            long long m;
            if (!Number(value, 0, INT64_MAX, m)) {
                return Fail("bad mask " + value, 2);
            }
            mask = static_cast<uint64_t>(m);
            haveMask = haveRecord = true;
        } else if (opt == "--records") {
            // The header's count as given, whatever the message holds (a peer's mistake).
            if (!Number(value, 0, UINT32_MAX, records)) {
                return Fail("bad record count " + value, 2);
            }
        } else if (opt == "--window") {
            if (i + 1 >= argc || !Number(value, 0, UINT32_MAX, start) ||
                !Number(argv[++i], 0, UINT32_MAX, end)) {
                return Fail("--window needs START END", 2);
            }
        } else if (opt == "--field") {
            size_t eq = value.find('=');
            if (eq == std::string::npos) {
                return Fail("--field needs NAME=VALUE", 2);
            }
            fields.emplace_back(nullptr, value);
            haveRecord = true;
        } else {
            return Fail("unknown option " + opt, 2);
        }
    }
    if (cls == nullptr || from < 0 || !haveTo || !haveOp) {
        return Fail("needs --from MBX --to NODE:INST:MBX CLASS --op OP", 2);
    }
    rec.assign(cls->recordSize, 0);
    uint64_t fieldBits = 0;
    for (auto& [f, text] : fields) {
        size_t eq = text.find('=');
        std::string name = text.substr(0, eq);
        f = FindFieldByName(*cls, name);
        if (f == nullptr) {
            return Fail(std::string("class ") + cls->recordName + " has no field " + name, 2);
        }
        std::string err =
            ParseField(*f, rec.data(), text.substr(eq + 1), texts, Nms::EnumNumbers::Any);
        if (!err.empty()) {
            return Fail(name + ": " + err, 2);
        }
        fieldBits |= f->mask;
    }
    uint64_t m = haveMask ? mask : fieldBits;
    std::memcpy(rec.data(), &m, sizeof m);

    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, op, cls->classType, static_cast<uint16_t>(instance));
    hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(status);
    hdr.m_SessionId = static_cast<uint16_t>(session);
    hdr.m_TransactionId = static_cast<uint16_t>(transaction);
    hdr.m_NumOfRecords = records >= 0 ? static_cast<uint32_t>(records) : haveRecord ? 1 : 0;
    hdr.m_StartRecord = static_cast<uint32_t>(start);
    hdr.m_EndRecord = static_cast<uint32_t>(end);
    if (!nms_msg_hdr_write(&buf, &hdr) || (haveRecord && !cls->write(&buf, rec.data()))) {
        return Fail("the request does not fit in 1400 bytes");
    }

    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    if (fd < 0) {
        return Fail(std::string("socket: ") + std::strerror(errno));
    }
    sockaddr_quor_kpost self{};
    self.smk_family = AF_QUOR_KPOST;
    self.smk_mailbox = static_cast<int16_t>(from);
    if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        int err = errno;
        close(fd);
        return Fail("bind " + std::to_string(from) + ": " + std::strerror(err));
    }
    if (sendto(fd, NmsBufGetData(&buf), NmsBufSize(&buf), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
        int err = errno;
        close(fd);
        char addr[64];
        std::snprintf(addr, sizeof addr, "%d:%d:%d", to.smk_node, to.smk_node_instance,
                      to.smk_mailbox);
        // The transport refuses a datagram to a mailbox that no process holds with ENOENT.
        if (err == ENOENT) {
            return Fail(std::string("no mailbox ") + addr);
        }
        return Fail(std::string("send to ") + addr + ": " + std::strerror(err));
    }
    std::vector<uint8_t> in(65536);
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        int r;
        do {
            r = poll(&p, 1, static_cast<int>(timeout));
        } while (r < 0 && errno == EINTR);
        if (r <= 0) {
            close(fd);
            return Fail("no reply within " + std::to_string(timeout) + " ms", kExitTimeout);
        }
        sockaddr_quor_kpost src{};
        socklen_t slen = sizeof src;
        ssize_t n = recvfrom(fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&src), &slen);
        if (n < 0) {
            int err = errno;
            close(fd);
            return Fail(std::string("recvfrom: ") + std::strerror(err));
        }
        bool management = IsManagementMessage(in.data(), static_cast<size_t>(n));
        _nms_buffer_t rb;
        _nms_message_header_t rh{};
        if (management) {
            NmsBufInitCopyForReading(
                &rb, in.data(), static_cast<uint32_t>(n > NMS_BUFFER_SIZE ? NMS_BUFFER_SIZE : n));
            nms_msg_hdr_read(&rb, &rh);
            if (IsNotification(rh.m_OperationType)) {
                continue;
            }
        }
        char addr[64];
        std::snprintf(addr, sizeof addr, "%d:%d:%d", src.smk_node, src.smk_node_instance,
                      src.smk_mailbox);
        std::string line = std::string("{\"from\": \"") + addr + "\", ";
        if (management) {
            line += MessageJsonMembers(in.data(), static_cast<size_t>(n));
        } else {
            line += "\"raw\": \"" + HexText(in.data(), static_cast<size_t>(n)) + "\"";
        }
        std::printf("%s}\n", line.c_str());
        std::fflush(stdout);
        if (!management) {
            continue;
        }
        if (rh.m_MoreFlag == 0) {
            break;
        }
    }
    close(fd);
    return 0;
}

}  // namespace Quor::NmsMsg
