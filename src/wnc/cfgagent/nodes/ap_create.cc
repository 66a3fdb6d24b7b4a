// AP rows made by an operator before the AP is ever seen ("pre-configured" APs) and the
// row defaults every new AP row gets, discovery's included.
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <string>

#include "WncCmApConnectivity.h"
#include "WncConfigMgr.h"
#include "WncIf802Cap.h"
#include "WncIf802Mgr.h"
#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "ap_hw_types.h"
#include "ap_manager.h"
#include "audit/audit_line.h"
#include "modules/system/WncCmWncVars.h"
#include "nms/nms_texts.h"
#include "util/MacAddr.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr uint32_t kDefaultLinkProbing = 120;
constexpr int32_t kNodeInService = static_cast<int32_t>(0xFFF50016);
constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
constexpr int32_t QRET_REMOVE_FAILED = static_cast<int32_t>(0xFFF5000E);

bool SerialKnown(const char* serial) {
    NosAtsAction action;
    bool found = action.FetchByKey("serialNumber", serial) > 0;
    Nos::instance().EndRead();
    return found;
}

const char* OrEmpty(uint64_t mask, uint64_t bit, const char* v) {
    return (mask & bit) && v != nullptr ? v : "";
}

}  // namespace

int WncAtsMgr::CreateAtsEntry(_mib_ats_entry_t& r) {
    static const char* kFn = "CreateAtsEntry";
    const uint64_t given = r.m_FieldMask;
    if (!(given & M_ATS_ENTRY_SERIAL_NUMBER) || r.m_SerialNumber == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> No serial number specified in Pre-configured ATS", kFn);
        return QRET_INVALID_PARAM;
    }
    if (SerialKnown(r.m_SerialNumber)) {
        CFG_ERROR("WncAtsMgr::%s -> Pre-configured ATS %s already exists", kFn, r.m_SerialNumber);
        return kEntryExists;
    }
    uint16_t id;
    if (given & M_ATS_ENTRY_NODE_ID) {
        id = static_cast<uint16_t>(r.m_NodeId);
        if (id == 0 || IfAtsEntryExists(id)) {
            CFG_ERROR("WncAtsMgr::%s -> Pre-configured ATS %d already exists", kFn, id);
            return kEntryExists;
        }
        // The id counter moves past an id the operator chose.
        WncCmWncVars::Instance()->ReserveNodeId(NMS_CLASS_TYPE_ATS_ENTRY, id);
    } else {
        id = WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_ATS_ENTRY);
        if (id == 0)
            return QRET_INSERT_FAILED;
    }
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    r.m_NodeId = id;
    if (!(given & M_ATS_ENTRY_DESCR) || r.m_Descr == nullptr) {
        m_CreatedName = "AP-" + std::to_string(id);
        r.m_Descr = m_CreatedName.c_str();
    }
    if (!(given & M_ATS_ENTRY_AVAILABILITY_STATUS))
        r.m_AvailabilityStatus = AVAIL_STATUS_NOT_INSTALLED;
    r.m_UpTime = r.m_AvailabilityStatus == AVAIL_STATUS_ONLINE ? now : 0;
    r.m_Location = OrEmpty(given, M_ATS_ENTRY_LOCATION, r.m_Location);
    r.m_Contact = OrEmpty(given, M_ATS_ENTRY_CONTACT, r.m_Contact);
    r.m_AtsGroupId = 0;
    r.m_AdministrativeState = ADMIN_STATE_UNLOCKED;
    r.m_OperationalState = OPERATIONAL_STATE_DISABLED;
    r.m_AlarmState = ALARM_STATE_NO_ALARM;
    if (!(given & M_ATS_ENTRY_HIGH_DENSITY))
        r.m_HighDensity = NMS_OFF;
    if (!(given & M_ATS_ENTRY_LED_MODE))
        r.m_LedMode = LED_MODE_NORMAL;
    r.m_InitScript = OrEmpty(given, M_ATS_ENTRY_INIT_SCRIPT, r.m_InitScript);
    if (!(given & M_ATS_ENTRY_ONE_QUOR_MAC) &&
        WncCmWncVars::Instance()->GetOneQuorMac(r.m_OneQuorMac.data) == nullptr)
        memset(r.m_OneQuorMac.data, 0, sizeof r.m_OneQuorMac.data);  // no identity MAC
    r.m_BootVersion = OrEmpty(given, M_ATS_ENTRY_BOOT_VERSION, r.m_BootVersion);
    r.m_FPGAVersion = OrEmpty(given, M_ATS_ENTRY_F_P_G_A_VERSION, r.m_FPGAVersion);
    r.m_RuntimeVersion = OrEmpty(given, M_ATS_ENTRY_RUNTIME_VERSION, r.m_RuntimeVersion);
    if (!(given & M_ATS_ENTRY_ENCRYPTION))
        r.m_Encryption = NMS_OFF;
    if (!(given & M_ATS_ENTRY_AP_ROLE))
        r.m_ApRole = AP_ROLE_ACCESS;
    if (!(given & M_ATS_ENTRY_PARENT_ID))
        r.m_ParentId = 0;
    if (!(given & M_ATS_ENTRY_LINK_PROBING_DURATION) || r.m_LinkProbingDuration == 0 ||
        r.m_LinkProbingDuration > 32000)
        r.m_LinkProbingDuration = kDefaultLinkProbing;
    r.m_Fpga1VersionString =
        OrEmpty(given, M_ATS_ENTRY_FPGA1_VERSION_STRING, r.m_Fpga1VersionString);
    r.m_Fpga2VersionString =
        OrEmpty(given, M_ATS_ENTRY_FPGA2_VERSION_STRING, r.m_Fpga2VersionString);
    r.m_Fpga3VersionString =
        OrEmpty(given, M_ATS_ENTRY_FPGA3_VERSION_STRING, r.m_Fpga3VersionString);
    r.m_ApHwRev = OrEmpty(given, M_ATS_ENTRY_AP_HW_REV, r.m_ApHwRev);
    if (!(given & M_ATS_ENTRY_POWER_SUPPLY_TYPE))
        r.m_PowerSupplyType = POWER_SUPPLY_802_3_AF;
    r.m_IndoorOutdoor = r.m_ApHwType == ATS_RN06 ? AP_OUTDOOR : AP_INDOOR;
    r.m_FieldMask |= 0x783FFD33ULL | (0x00005801ULL << 32);
    NosAtsAction action;
    action.SetSearchKey(id);
    if (action.InsertUnique(&r) != 1) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncAtsMgr::%s -> Can't insert ATS %d", kFn, id);
        return QRET_INSERT_FAILED;
    }
    Nos::instance().CommitOrReport();
    NoteService(id, r.m_OperationalState, r.m_AvailabilityStatus);
    BuildAtsTree(id, static_cast<uint16_t>(r.m_ParentId));
    DumpTree();
    r.m_FieldMask &= ~static_cast<uint64_t>(M_ATS_ENTRY_DESCR);
    AddIdNameToMap(id, r.m_Descr);
    return 0;
}

int WncAtsMgr::DeleteAtsEntry(uint16_t id) {
    NosAtsAction action;
    action.SetSearchKey(id);
    if (action.FetchForUpdate() == 0) {
        Nos::instance().CommitOrReport();
        return QRET_NO_ENTRY;
    }
    NosAts* row = action.GetFirst();
    if (row->operState == OPERATIONAL_STATE_ENABLED || row->availStatus == AVAIL_STATUS_ONLINE) {
        Nos::instance().EndRead();
        return kNodeInService;
    }
    int n = action.DeleteSelected();
    Nos::instance().CommitOrReport();
    if (n == 0)
        return QRET_REMOVE_FAILED;
    ForgetAts(id);
    return 0;
}

void WncAtsMgr::ForgetAts(uint16_t id) {
    RemoveIdNameFromMap(id);
    {
        NmsMutexGuard guard(&m_Lock);
        m_InService.erase(id);
    }
    DeleteAtsFromTree(id);
}

void SerialNumberMac(const char* serial, uint8_t mac[6], const char* fn) {
    memset(mac, 0, 6);
    struct sockaddr sa {};
    if (serial != nullptr && convertEthernetAddrToBinary(serial, &sa) == 0) {
        memcpy(mac, sa.sa_data, 6);
        return;
    }
    QError(&gNmsWarning, 0,
           "%s -> Serial number %s is not a MAC address: the wired interface's MAC is "
           "00:00:00:00:00:00 until discovery",
           fn, serial ? serial : "");
}

int WncAtsMgr::CreatePreconfiguredAp(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _mib_ats_entry_t& req, _NmsOperationType_t answerOp,
                                     bool createRequest) {
    static const char* kFn = "CreateEntry";
    _NmsOperationType_t auditOp = hdr.m_OperationType;
    // The AP's row and the rows made with it are stored by one commit: a failed commit or a
    // power loss leaves all of them or none, never an AP row without its interfaces (nor
    // one whose creation was answered as failed). A failed step's undoing is part of the
    // same transaction.
    Nos::instance().HoldCommits(true);
    int r = MakePreconfiguredAp(req, createRequest);
    Nos::instance().HoldCommits(false);
    bool stored = Nos::instance().Commit();
    if (r != 0)
        return SendGetResponse(msg, hdr, nullptr, MapqretToOpStatus(r), 0, answerOp);
    if (!stored) {
        // Nothing of it was stored: the manager forgets the AP it had noted.
        CFG_ERROR("WncAtsMgr::%s -> Can't store the pre-configured ATS %s: %s", kFn,
                  req.m_SerialNumber ? req.m_SerialNumber : "", Nos::CommitError());
        ForgetAts(static_cast<uint16_t>(req.m_NodeId));
        DumpTree();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_RESOURCE_ERROR, 0, answerOp);
    }
    if (ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(),
                        static_cast<uint16_t>(msg.GetRemoteNodeInstance()), hdr.m_SessionId,
                        hdr.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_CREATE_NOTIF,
                        req) != 0)
        CFG_ERROR("%s - can't forward AVC Notification to SNMP", kFn);
    if (WncConfigMgr* cm = WncConfigMgr::Instance())
        nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_ATS_ENTRY, auditOp, &req, nullptr);
    return SendGetResponse(msg, hdr, &req, NMS_OPERATION_STATUS_SUCCESS, 0, answerOp);
}

int WncAtsMgr::MakePreconfiguredAp(_mib_ats_entry_t& req, bool createRequest) {
    static const char* kFn = "CreateEntry";
    int r = CreateAtsEntry(req);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Can't create a pre-configured ATS %s", kFn,
                  req.m_SerialNumber ? req.m_SerialNumber : "");
        return r;
    }
    uint16_t id = static_cast<uint16_t>(req.m_NodeId);
    uint16_t comm = req.m_CommNodeId;
    NmsAtsHwType_t hw = req.m_ApHwType;
    WncIf802Mgr* radios = WncIf802Mgr::Instance();
    enum Made { kNothing, kRadios, kWired, kCaps };
    auto undo = [&](Made made, int code, const char* what) {
        CFG_ERROR("WncAtsMgr::%s -> Can't create the %s of ATS %s. RetCode = %x", kFn, what,
                  req.m_SerialNumber, static_cast<unsigned>(code));
        if (made >= kCaps)
            WncIf802Cap::Instance()->RemoveIfCapFromDb(id);
        if (made >= kRadios)
            radios->RemoveInterfaceFromDb(id);
        if (made >= kWired)
            WncInterfaceMgr::Instance()->RemoveInterfaceFromDb(NMS_NODE_TYPE_AP, id);
        DeleteAtsEntry(id);
        return code;
    };
    for (uint16_t i = 1; i <= AtsHwToNumIfs(hw); ++i) {
        r = radios->CreateDefaultIfEntry(id, nullptr, nullptr, comm,
                                         static_cast<NmsAtsRfType_t>(AtsHwToRfType(hw, i)), i, 1,
                                         nullptr, hw);
        if (r != 0)
            return undo(kNothing, r, "radios");
    }
    uint8_t mac[6];
    SerialNumberMac(req.m_SerialNumber, mac, "WncAtsMgr::CreateEntry");
    r = WncInterfaceMgr::Instance()->CreateDefaultIfEntry(NMS_NODE_TYPE_AP, id, mac, comm);
    if (r != 0)
        return undo(kRadios, r, "interface");
    WncCmApConnectivity* conn = WncCmApConnectivity::Instance();
    if (!createRequest && (req.m_FieldMask & M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER))
        r = conn->SetDiscoveryOrder(id, req.m_ConfiguredDiscoveryOrder, false);
    else
        r = conn->CreateDefaultConnectivity(id, comm);
    if (r != 0)
        return undo(createRequest ? kCaps : kWired, r, "connectivity");
    uint16_t n = radios->GetNumOfIfEntries(id);
    for (uint16_t i = 1; i <= n; ++i) {
        r = WncIf802Cap::Instance()->CreateDefaultIfCap(id, i);
        if (r != 0)
            return undo(kWired, r, "antenna capabilities");
        NmsAtsIfConfigModeType_t mode = radios->GetIfMode(id, i);
        if (req.m_ApRole == AP_ROLE_ACCESS || mode != ATS_CONFIG_A_MODE)
            JoinAllEssIds(id, radios->GetChannelNumber(i, id), i, mode, false);
    }
    return 0;
}

int WncAtsMgr::CreateEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "CreateEntry";
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0,
                               NMS_OPERATION_TYPE_CREATE_RESPONSE);
    }
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    if (!(req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)) {
        CFG_ERROR("Field Mask %llx in WncAtsMgr::%s is not set",
                  static_cast<unsigned long long>(req.m_FieldMask), kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0,
                               NMS_OPERATION_TYPE_CREATE_RESPONSE);
    }
    return CreatePreconfiguredAp(msg, hdr, req, NMS_OPERATION_TYPE_CREATE_RESPONSE, true);
}

}  // namespace Quor
