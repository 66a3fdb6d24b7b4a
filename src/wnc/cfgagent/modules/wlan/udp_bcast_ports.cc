// The allowed UDP broadcast ports of both directions: the port and all-ports requests and
// the kernel's /proc files, written once for both directions.
#include "udp_bcast_ports.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "keyed_lists.h"
#include "modules/system/record_reply.h"
#include "profile_messages.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

constexpr uint64_t kPortBit = 0x1;
const char kPortsFile[] = "/proc/quor/udp_bcast_allow_ports";

}  // namespace

template <class Kind>
int UdpBcastPorts<Kind>::Init(UcommMailBox* localMailbox) {
    DoPushUdpPortsToKernel();
    DoPushUdpAllPortsToKernel();
    return WncCmBase::Init(localMailbox);
}

// ---- the kernel files ----

template <class Kind>
const char* UdpBcastPorts<Kind>::GetPorts() {
    typename Kind::PortAction act;
    size_t used = 0;
    m_List[0] = '\0';
    if (act.FetchAll() > 0)
        for (auto* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
            int n = snprintf(m_List + used, sizeof m_List - used, used == 0 ? "%d" : " %d",
                             static_cast<int>(row->GetPort()));
            if (n < 0 || static_cast<size_t>(n) >= sizeof m_List - used) {
                m_List[used] = '\0';
                break;
            }
            used += static_cast<size_t>(n);
        }
    Nos::instance().EndRead();
    return m_List;
}

template <class Kind>
uint32_t UdpBcastPorts<Kind>::GetAllPorts() {
    typename Kind::AllAction act;
    uint32_t all = NMS_SELECTED;
    if (act.FetchAll() > 0 && act.GetFirst() != nullptr)
        all = static_cast<uint32_t>(act.GetFirst()->GetAllPorts());
    Nos::instance().EndRead();
    return all;
}

template <class Kind>
void UdpBcastPorts<Kind>::WriteKernelFile(const char* path, const char* line, const char* fn,
                                          const char* tail) {
    std::string real = QuorPath(path);
    int fd = open(real.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        CFG_ERROR("%s::%s Can't open file: %s%s", Kind::kWho, fn, path, tail);
        return;
    }
    size_t n = strlen(line);
    ssize_t w = write(fd, line, n);
    if (w != static_cast<ssize_t>(n))
        CFG_ERROR("%s::%s Can't write file: %s (%s)", Kind::kWho, fn, path,
                  w < 0 ? strerror(errno) : "short write");
    close(fd);
}

template <class Kind>
void UdpBcastPorts<Kind>::DoPushUdpPortsToKernel() {
    std::string line = std::string(Kind::kWord) + " " + GetPorts() + "\n";
    WriteKernelFile(kPortsFile, line.c_str(), "DoPushUdpPortsToKernel", "");
}

template <class Kind>
void UdpBcastPorts<Kind>::DoPushUdpAllPortsToKernel() {
    WriteKernelFile(Kind::kSwitchFile, GetAllPorts() != 0 ? "1\n" : "0\n",
                    "DoPushUdpAllPortsToKernel", ". Create new file");
}

// ---- messages ----

template <class Kind>
template <class Rec>
int UdpBcastPorts<Kind>::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec,
                                   int (*write)(_nms_buffer_t*, const Rec*)) {
    SwapToResponse(hdr);
    return SendRecordAnswer<Rec>(*this, msg, hdr, write, &rec, "SendReply",
                                 "can't send set response");
}

// ---- the port table ----

template <class Kind>
_NmsOperationStatus_t UdpBcastPorts<Kind>::CreateInDb(const PortRec& rec) {
    return InsertListRow<typename Kind::PortAction>(
        rec, static_cast<int>(rec.m_Port), kMaxPorts, Kind::kLimit,
        [](const char*&) { return NMS_OPERATION_STATUS_SUCCESS; }, m_Text, Kind::kWho);
}

// ---- requests ----

template <class Kind>
int UdpBcastPorts<Kind>::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    PortRec rec{};
    Kind::ReadPort(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    _NmsOperationStatus_t status = CreateInDb(rec);
    SetRefusal(hdr, status, m_Text);
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        DoPushUdpPortsToKernel();
        if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
            nms_build_syslog(line, Kind::kPortClass, hdr.m_OperationType, &rec, nullptr);
    }
    hdr.m_MoreFlag = 0;
    return SendReply(msg, hdr, rec, &Kind::WritePort);
}

template <class Kind>
int UdpBcastPorts<Kind>::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    PortRec rec{};
    Kind::ReadPort(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    _NmsOperationStatus_t status = DeleteListRows<typename Kind::PortAction>(
        rec.m_FieldMask & kPortBit, static_cast<int>(rec.m_Port));
    SetRefusal(hdr, status, nullptr);
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        DoPushUdpPortsToKernel();
        if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
            nms_build_syslog(line, Kind::kPortClass, hdr.m_OperationType, &rec, nullptr);
    }
    return SendReply(msg, hdr, rec, &Kind::WritePort);
}

template <class Kind>
int UdpBcastPorts<Kind>::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf) {
    static const char* kFn = "ProcessSet";
    if (hdr.m_Id.m_ClassType != Kind::kAllClass) {
        ReplyUnsupported(msg, hdr);
        CFG_ERROR("%s::%s -> Unsupported operation type %d.", Kind::kWho, kFn,
                  static_cast<int>(hdr.m_OperationType));
        return static_cast<int>(0xFFF5000D);
    }
    AllRec rec{};
    Kind::ReadAll(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    SetRefusal(hdr, NMS_OPERATION_STATUS_SUCCESS, nullptr);
    typename Kind::AllAction act;
    auto* row = act.FetchAllForUpdate() > 0 ? act.GetFirst() : nullptr;
    AllRec old{};
    if (row == nullptr) {
        act.Reset();
        AllRec stored = rec;
        if (!act.Insert(&stored)) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("%s::%s -> Can't allocate db to store %s to database", Kind::kWho, kFn,
                      Kind::kAllName);
            // The requester is told rather than left waiting.
            SetRefusal(hdr, NMS_OPERATION_STATUS_DB_FAILED, nullptr);
            SendReply(msg, hdr, rec, &Kind::WriteAll);
            return QRET_INSERT_FAILED;
        }
    } else {
        row->CopyTo(old);
        old.m_FieldMask = ~uint64_t{0};
        row->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
    int s = SendReply(msg, hdr, rec, &Kind::WriteAll);
    DoPushUdpAllPortsToKernel();
    if (char* line = WncConfigMgr::Instance()->GetSyslogPtr())
        nms_build_syslog(line, Kind::kAllClass, NMS_OPERATION_TYPE_SET_REQUEST, &rec,
                         row != nullptr ? &old : nullptr);
    return s;
}

template <class Kind>
int UdpBcastPorts<Kind>::ReplyAllPorts(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                       _nms_buffer_t& buf) {
    // A GET-ALL may come without a record.
    AllRec rec{};
    if (!ReadRequestRecord(buf, hdr, &Kind::ReadAll, rec))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    rec = AllRec{};
    rec.m_AllPorts = static_cast<NmsAllOnSelected_t>(GetAllPorts());
    rec.m_FieldMask = ~uint64_t{0};
    hdr.m_NumOfRecords = 1;
    hdr.m_MoreFlag = 0;
    hdr.pm_ErrorDescr = nullptr;
    return SendReply(msg, hdr, rec, &Kind::WriteAll);
}

template <class Kind>
int UdpBcastPorts<Kind>::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    if (hdr.m_Id.m_ClassType == Kind::kAllClass)
        return ReplyAllPorts(msg, hdr, buf);
    PortRec rec{};
    Kind::ReadPort(&buf, &rec);
    if (NmsBufOverrun(buf))
        return AnswerCorrupted(*this, msg, hdr, Kind::kWho);
    typename Kind::PortAction act;
    act.SetSearchKey(static_cast<int>(rec.m_Port));
    bool found = act.Fetch() > 0 && act.GetFirst() != nullptr;
    hdr.pm_ErrorDescr = nullptr;
    if (found) {
        rec = PortRec{};
        act.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = ~uint64_t{0};
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_NumOfRecords = 0;
    }
    int r = SendReply(msg, hdr, rec, &Kind::WritePort);
    Nos::instance().EndRead();
    return r;
}

template <class Kind>
int UdpBcastPorts<Kind>::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    if (hdr.m_Id.m_ClassType == Kind::kAllClass)
        return ReplyAllPorts(msg, hdr, buf);
    return SendListRows<typename Kind::PortAction, PortRec>(
        hdr, [&](_nms_message_header_t& h, const PortRec& rec) {
            return SendReply(msg, h, rec, &Kind::WritePort);
        });
}

#define QUOR_UDP_BCAST_DEFINE(DIR, dir, CLS, WORD)          \
    template class UdpBcastPorts<WncCmUdpBcast##DIR##Kind>; \
    WncCmUdpBcast##DIR* WncCmUdpBcast##DIR::Instance() {    \
        static WncCmUdpBcast##DIR instance;                 \
        return &instance;                                   \
    }
QUOR_UDP_BCAST_DIRECTIONS(QUOR_UDP_BCAST_DEFINE)

}  // namespace Quor
