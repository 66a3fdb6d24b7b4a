// Routing of one dequeued message, the gates of a configuration request, its dispatch to
// the module of its class, the refusal answers and the audit line.
#include <arpa/inet.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_id_keys.h"
#include "audit/audit_spool.h"
#include "cfg_module_headers.h"
#include "cfg_modules.h"
#include "text_limits.h"
#include "util/inet_utils.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

constexpr uint16_t kVersionStart = 6;
constexpr uint32_t kUpgradeClass = 48;  // NMS_CLASS_TYPE_UPGRADE
constexpr uint32_t kIpAddrClass = 32;   // NMS_CLASS_TYPE_IPADDR_ENTRY
constexpr uint32_t kStaticStationClass = 98;
const char kMasterOnly[] = "Error: All configurations can only be executed from Master.";

bool IsSlaveExempt(uint32_t cls) {
    return cls == 8 || cls == 13 || cls == 32 || cls == 47 || cls == 79;
}

bool IsAuditedOperation(uint32_t op) {
    switch (op) {
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            return true;
        default:
            return false;
    }
}

uint32_t HostWord(const char* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// The status word that the heartbeat and SNMP notices carry first, in host order. False,
// with the error logged, for no message or a payload shorter than the word.
bool ReadStatusWord(const NmsMailboxMsg* m, const char* fn, uint32_t& v) {
    if (m == nullptr) {
        CFG_ERROR("WncConfigMgr::%s -> Invalid input parameters pNmsMsg", fn);
        return false;
    }
    if (m->GetPayload() == nullptr || m->GetPayloadLen() < 4) {
        CFG_ERROR("WncConfigMgr::%s -> Mailbox message corrupted", fn);
        return false;
    }
    v = HostWord(m->GetPayload());
    return true;
}

}  // namespace

void WncConfigMgr::ProcessMbxMsg(NmsMailboxMsg* m) {
    if (m == nullptr)
        return;
    // Only a few handlers ask: the marker is looked up when one does, not for every message.
    m_UpgradeInProgress = -1;
    m_KivCliMode = KIVCLI_SINGLE_CMD_MODE;
    m_MessageCount++;
    // A broadcast's notifications due by their rate go between the messages.
    WncAtsMgr::Instance()->SendPacedNotices();

    int16_t from = m->GetRemoteMbxId();
    bool special = from == MBX_DISCOVERY || from == MBX_HEARTBEAT ||
                   (from == MBX_SNMP && m->GetPayloadLen() == 4 && m->GetPayload() != nullptr &&
                    (HostWord(m->GetPayload()) == 1 || HostWord(m->GetPayload()) == 2));
    if (special) {
        WncAtsMgr::Instance()->BeforeOtherMessage();
        // These senders are trusted by their mailbox: only from this node.
        if (!IsLocalSender(m->GetRemoteNodeType(), m->GetRemoteNodeInstance())) {
            CFG_ERROR(
                "WncConfigMgr::%s -> message from mbx %d of node %d:%d is not local, "
                "dropped",
                "ProcessMbxMsg", from, m->GetRemoteNodeType(), m->GetRemoteNodeInstance());
            return;
        }
        if (from == MBX_DISCOVERY)
            DecodeNodeDiscoveryMsg(m);
        else if (from == MBX_HEARTBEAT)
            DecodeHAMsg(m);
        else
            DecodeSnmpMsg(m);
        return;
    }

    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), buf, hdr)) {
        CFG_ERROR("WncConfigMgr::%s -> Mailbox message is corrupted", "ProcessMbxMsg");
        return;
    }
    // An AP's answer to a broadcast class update only frees its place in the window.
    if (WncAtsMgr::Instance()->TakeClassUpdateAnswer(*m, hdr))
        return;
    if (!(hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_ATS_ENTRY &&
          hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE))
        WncAtsMgr::Instance()->BeforeOtherMessage();
    m_LastClassType = hdr.m_Id.m_ClassType;
    m_CurrentClassType = hdr.m_Id.m_ClassType;
    m_LastOperationType = hdr.m_OperationType;
    m_LastMailboxId = static_cast<uint16_t>(from);
    if (hdr.m_GetNextHandle == 1)
        m_KivCliMode = KIVCLI_BATCH_CMD_MODE;
    if (from == MBX_SNMP)
        SetSnmpRegistered();
    if (IsStationClass(m_CurrentClassType))
        DecodeStationMsg(m);
    else
        DecodeNmsMsg(m);
}

bool WncConfigMgr::IsUpgradeInProgress() {
    int8_t known = m_UpgradeInProgress.load();
    if (known < 0) {
        static const std::string marker =
            QuorPath("/opt/quor/images/.upgrade/COPYRUNNING_IN_PROGRESS");
        known = access(marker.c_str(), F_OK) == 0 ? 1 : 0;
        m_UpgradeInProgress = known;
    }
    return known != 0;
}

void WncConfigMgr::DecodeNmsMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeNmsMsg";
    if (m != nullptr)
        memset(m_SyslogBuffer, 0, sizeof m_SyslogBuffer);
    NmsControllerState_t state = WncCmWncVars::Instance()->GetControllerState();
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadRequestHeader(m, "WncConfigMgr", kFn, buf, hdr))
        return;
    uint32_t requestedOp = hdr.m_OperationType;
    uint32_t cls = hdr.m_Id.m_ClassType;
    int16_t from = m->GetRemoteMbxId();

    if (state == WNC_SLAVE && !IsSlaveExempt(cls) && (from == MBX_CLID || from == MBX_XSHELL)) {
        hdr.pm_ErrorDescr = kMasterOnly;
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_ACCESS_DENIED);
        return;
    }
    if (state == WNC_SLAVE && cls == kIpAddrClass &&
        (requestedOp == NMS_OPERATION_TYPE_SET_REQUEST ||
         requestedOp == NMS_OPERATION_TYPE_CREATE ||
         requestedOp == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ)) {
        hdr.pm_ErrorDescr = kMasterOnly;
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_ACCESS_DENIED);
        return;
    }
    if (hdr.m_Version != NMS_MSG_HDR_VERSION) {
        if (cls != kUpgradeClass) {
            CFG_ERROR(
                "WncConfigMgr - Incoming message %d with version %d OperType %d from mbx %d "
                "has been dropped. Expected version = %d, Start Version = %d",
                static_cast<int>(cls), hdr.m_Version, static_cast<int>(requestedOp), from,
                NMS_MSG_HDR_VERSION, kVersionStart);
            return;
        }
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncConfigMgr - Version mismatch for incoming message %d with version %d "
                  "OperType %d from mbx %d . Expected version = %d, Start Version = %d, "
                  "continuing",
                  static_cast<int>(cls), hdr.m_Version, static_cast<int>(requestedOp), from,
                  NMS_MSG_HDR_VERSION, kVersionStart);
    }
    if (!RecordCountFits(hdr, "WncConfigMgr", kFn)) {
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA);
        return;
    }
    if (!ApIdsFit(hdr, buf)) {
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        return;
    }
    std::string refusal =
        FieldRefusal(hdr, buf, IsLocalSender(m->GetRemoteNodeType(), m->GetRemoteNodeInstance()));
    if (!refusal.empty()) {
        hdr.pm_ErrorDescr = refusal.c_str();
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER);
        return;
    }
    WncCmBase* module = ConfigModuleForClass(cls);
    if (module == nullptr) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncConfigMgr::ProcessMessageQueue - Unknown class type %d",
                  static_cast<int>(cls));
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_UNSUPPORTED);
        return;
    }
    if (module->GetLocalMailBox() == nullptr) {
        // Its start-up left it without a mailbox to answer from.
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_OTHER_ERROR);
        return;
    }
    // A change whose commit failed was answered so, and is not audited.
    RequestCommits commits(requestedOp);
    int r = module->ProcessMsg(*m, hdr, buf);
    commits.End();
    if (r != 0 && r != 4) {
        CFG_ERROR(
            "WncConfigMgr::ProcessMessageQueue - process class type %d (opType = %d) "
            "failed. RetCode = %x",
            static_cast<int>(cls), static_cast<int>(hdr.m_OperationType), static_cast<unsigned>(r));
        return;
    }
    if (IsAuditedOperation(requestedOp) && from == MBX_XSHELL &&
        hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS && !commits.Failed())
        CommitSyslogMsg();
}

uint32_t WncConfigMgr::SendResponse(NmsMailboxMsg& request, _nms_message_header_t& header,
                                    _NmsOperationStatus_t status) {
    int32_t r = SendHeaderAnswer(m_pConfigMailbox, request, header, status, "WncConfigMgr");
    return static_cast<uint32_t>(r);
}

void WncConfigMgr::CommitSyslogMsg() {
    CFG_TRACE(NMS_SYSLOG_TRFLG, "WncSyslogging::%s -> START", "CommitSyslogMsg");
    size_t len = strnlen(m_SyslogBuffer, sizeof m_SyslogBuffer);
    if (len > 20) {
        AuditSpool::Instance().Send(std::string(m_SyslogBuffer, len));
    }
    if (len <= 99)
        CFG_TRACE(NMS_SYSLOG_TRFLG, "WncSyslogging::%s -> End [Len= %d: Syslog= %.99s]",
                  "CommitSyslogMsg", static_cast<int>(len), m_SyslogBuffer);
    else
        CFG_TRACE(NMS_SYSLOG_TRFLG, "WncSyslogging::%s -> End [Len= %d]", "CommitSyslogMsg",
                  static_cast<int>(len));
}

void WncConfigMgr::DecodeNodeDiscoveryMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeNodeDiscoveryMsg";
    if (m == nullptr) {
        CFG_ERROR("WncConfigMgr::%s -> Invalid input parameters pNmsMsg", kFn);
        return;
    }
    const char* p = m->GetPayload();
    uint32_t len = m->GetPayloadLen();
    if (p == nullptr || len < 14) {
        CFG_ERROR("WncConfigMgr::%s -> Mailbox message corrupted", kFn);
        return;
    }
    if (m_RegisteredToDiscovery.load() == 0) {
        SendHandshakeNoOpMsgToAppln(m_pConfigMailbox);
        m_RegisteredToDiscovery = 1;
    }
    // The list ends at its NUL byte, and never beyond the payload.
    std::string text(p + 14, len - 14);
    kvm_t* list = ntohkv(text.data());
    if (list == nullptr) {
        CFG_ERROR("WncConfigMgr::%s -> pKvList given by discovery is NULL", kFn);
        return;
    }
    auto u16 = [&](uint32_t at) {
        uint16_t v;
        memcpy(&v, p + at, 2);
        return ntohs(v);
    };
    int kind = u16(0);
    int nodeType = u16(2);
    int16_t nodeId = static_cast<int16_t>(u16(4));
    int16_t bound = static_cast<int16_t>(u16(8));
    bool up = kind == 1 || kind == 3 || kind == 4;
    bool down = kind == 2;
    switch (nodeType) {
        case 1:
            if (up || down)
                WncCmWncVars::Instance()->StateChange(
                    nodeId, up ? OPERATIONAL_STATE_ENABLED : OPERATIONAL_STATE_DISABLED);
            if (kind == 4)
                WncAtsMgr::Instance()->NotifyApplnsOfAllAtsState();
            if (!m_StationModulesRegistered) {
                WncStationMain::Instance()->SendRegister(0);
                m_StationModulesRegistered = 1;
            }
            break;
        case 2:
            if (up || down)
                WncAscMgr::Instance()->StateChange(
                    nodeId, up ? OPERATIONAL_STATE_ENABLED : OPERATIONAL_STATE_DISABLED, list);
            break;
        case 3:
            if (up || down)
                WncAtsMgr::Instance()->StateChange(
                    nodeId, bound, up ? OPERATIONAL_STATE_ENABLED : OPERATIONAL_STATE_DISABLED,
                    kind, list);
            break;
        default:
            CFG_ERROR("WncConfigMgr::%s -> Invalid Node Type %d in discovery notification type %d",
                      kFn, nodeType, kind);
    }
    kvm_free(list);
}

void WncConfigMgr::DecodeHAMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeHAMsg";
    uint32_t v;
    if (!ReadStatusWord(m, kFn, v))
        return;
    WncCmWncVars* vars = WncCmWncVars::Instance();
    if (v == 0) {
        vars->HAStateChange(WNC_MASTER);
    } else if (v == 1) {
        vars->HAStateChange(WNC_SLAVE);
        vars->SetControllerState(WNC_STANDALONE);
    } else {
        CFG_ERROR("WncConfigMgr::%s -> Unknown HA Status = %d", kFn, static_cast<int>(v));
    }
}

void WncConfigMgr::DecodeSnmpMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeSnmpMsg";
    uint32_t v;
    if (!ReadStatusWord(m, kFn, v))
        return;
    if (v == 1)
        SetSnmpRegistered();
    else if (v == 2)
        ResetSnmpRegistered();
}

void WncConfigMgr::DecodeStationMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeStationMsg";
    // A static-station line must not carry what an earlier request left in the buffer.
    if (m != nullptr)
        memset(m_SyslogBuffer, 0, sizeof m_SyslogBuffer);
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadRequestHeader(m, "WncStationMgr", kFn, buf, hdr))
        return;
    uint32_t cls = hdr.m_Id.m_ClassType;
    if (!RecordCountFits(hdr, "WncStationMgr", kFn))
        return;
    WncCmBase* module = StationModuleForClass(cls);
    if (module == nullptr) {
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncStationMgr::%s - Unknown class type %d", kFn,
                  static_cast<int>(cls));
        return;
    }
    if (module->GetLocalMailBox() == nullptr) {
        SendHeaderAnswer(m_pStationMailbox, *m, hdr, NMS_OPERATION_STATUS_OTHER_ERROR,
                         "WncStationMgr");
        return;
    }
    RequestCommits commits(hdr.m_OperationType);
    int r = module->ProcessMsg(*m, hdr, buf);
    commits.End();
    if (r != 0) {
        CFG_ERROR("WncStationMgr::%s - process class type %d (opType = %d) failed. RetCode = %x",
                  kFn, static_cast<int>(cls), static_cast<int>(hdr.m_OperationType),
                  static_cast<unsigned>(r));
        return;
    }
    if (cls == kStaticStationClass && IsAuditedOperation(hdr.m_OperationType) &&
        m->GetRemoteMbxId() == MBX_XSHELL && hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS &&
        !commits.Failed())
        CommitSyslogMsg();
}

}  // namespace Quor
