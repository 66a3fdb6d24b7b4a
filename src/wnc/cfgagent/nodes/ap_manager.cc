// The AP manager object, its request dispatch and the reads and writes of AP rows.
#include "ap_manager.h"

#include <stddef.h>
#include <string.h>
#include <time.h>

#include <memory>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_radio_calls.h"
#include "ap_row_facts.h"
#include "modules/security/WncCmSslVars.h"
#include "modules/system/WncCmWncVars.h"
#include "radio/WncCmApConnectivity.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

WncAtsMgr* WncAtsMgr::Instance() {
    static WncAtsMgr instance;
    return &instance;
}

WncAtsMgr::WncAtsMgr() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncAtsMgr::~WncAtsMgr() {
    for (auto& p : m_Pending)
        delete p.second.msg;
    m_Pending.clear();
    for (auto& a : m_AnsweredPaced)
        delete a.saved;
    m_AnsweredPaced.clear();
    for (auto* o : m_ServiceObservers)
        delete o;
    m_ServiceObservers.clear();
    m_Names.clear();
    pthread_mutex_destroy(&m_Lock);
}

int WncAtsMgr::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncAtsMgr::%s", kFn);
        return QRET_INVALID_PARAM;
    }
    m_pLocalMbx = localMailbox;
    // The dispatch tells an initialised module by the base's mailbox.
    m_pLocalMailBox = localMailbox;
    Nos::instance().Attach();
    {
        NosAtsAction action;
        action.FetchAll();
        NmsMutexGuard guard(&m_Lock);
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
            m_Names[static_cast<uint16_t>(row->id)] = row->descr ? row->descr : "";
        }
    }
    Nos::instance().EndRead();
    MarkAllAtsToDisable();
    InitAtsTree();
    RegisterServiceObservers();
    return 0;
}

void WncAtsMgr::NoteService(uint16_t nodeId, int operState, int availStatus) {
    NmsMutexGuard guard(&m_Lock);
    m_InService[nodeId] =
        operState == OPERATIONAL_STATE_ENABLED || availStatus == AVAIL_STATUS_ONLINE;
}

void WncAtsMgr::MarkAllAtsToDisable() {
    NosAtsAction action;
    action.FetchAllForUpdate();
    for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
        row->operState = OPERATIONAL_STATE_DISABLED;
        if (row->availStatus != AVAIL_STATUS_NOT_INSTALLED)
            row->availStatus = AVAIL_STATUS_OFFLINE;
        row->commNodeId = 0;
        row->upTime = 0;
        action.UpdateCurrentRow();
        NoteService(static_cast<uint16_t>(row->id), row->operState, row->availStatus);
    }
    Nos::instance().CommitOrReport();
}

int WncAtsMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessMsg";
    uint32_t cls = hdr.m_Id.m_ClassType;
    uint32_t op = hdr.m_OperationType;
    if (cls == NMS_CLASS_TYPE_ATS_ENTRY) {
        switch (op) {
            case NMS_OPERATION_TYPE_GET_REQUEST:
                return GetEntryRequest(msg, hdr, buf);
            case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
                return GetAllEntry(msg, hdr);
            case NMS_OPERATION_TYPE_GET_RESPONSE:
                return ProcessResponseFromRemoteNode(hdr, msg, buf);
            case NMS_OPERATION_TYPE_SET_RESPONSE: {
                int r = ProcessResponseFromRemoteNode(hdr, msg, buf);
                CommitHeldAnswers(false);
                return r;
            }
            case NMS_OPERATION_TYPE_SET_REQUEST:
            case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
                return CreateUpdateEntry(msg, hdr, buf);
            case NMS_OPERATION_TYPE_CREATE:
                return CreateEntry(msg, hdr, buf);
            case NMS_OPERATION_TYPE_DELETE:
                return DeleteEntry(msg, hdr, buf);
            case NMS_OPERATION_TYPE_ACTION: {
                // The record goes to the registrar as a notification; the sender is
                // answered too, with whether the AP was found.
                int r = ResyncEntryWithWncreg(buf);
                SendHeaderAnswer(m_pLocalMailBox, msg, hdr, MapqretToOpStatus(r), "WncAtsMgr");
                return 0;
            }
            case NMS_OPERATION_TYPE_AVC_NOTIF:
                return ProcessAvcNotif(hdr, msg, buf);
            default:
                CFG_ERROR("WncAtsMgr::%s -> Unsupported class type %d", kFn, cls);
                return ReplyUnsupported(msg, hdr);
        }
    }
    // The ESS bindings, the services and the edited BSSIDs: one handler a class and
    // operation.
    using Handler = int (WncAtsMgr::*)(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&);
    static const struct {
        uint32_t cls, op;
        Handler handler;
    } kHandlers[] = {
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_GET_REQUEST, &WncAtsMgr::ProcessEssAtsGet},
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_GET_ALL_REQUEST, &WncAtsMgr::ProcessEssAtsAll},
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_SET_REQUEST, &WncAtsMgr::ProcessEssAtsSet},
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_CREATE, &WncAtsMgr::ProcessJoinEss},
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_DELETE, &WncAtsMgr::ProcessLeaveEss},
        {NMS_CLASS_TYPE_ESS_ATS, NMS_OPERATION_TYPE_CREATE_UPDATE_REQ,
         &WncAtsMgr::ProcessEssAtsCreateUpdate},
        {NMS_CLASS_TYPE_SERVICE, NMS_OPERATION_TYPE_GET_ALL_REQUEST, &WncAtsMgr::ProcessServiceAll},
        {NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_GET_REQUEST,
         &WncAtsMgr::ProcessEditedBssIdGetReq},
        {NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
         &WncAtsMgr::ProcessEditedBssIdGetAll},
        {NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_SET_REQUEST,
         &WncAtsMgr::ProcessEditedBssIdSet},
        {NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_CREATE,
         &WncAtsMgr::ProcessEditedBssIdCreate},
        {NMS_CLASS_TYPE_EDITED_BSSID, NMS_OPERATION_TYPE_DELETE,
         &WncAtsMgr::ProcessEditedBssIdDelete},
    };
    for (const auto& h : kHandlers)
        if (h.cls == cls && h.op == op)
            return (this->*h.handler)(msg, hdr, buf);
    if (cls == NMS_CLASS_TYPE_ESS_ATS || cls == NMS_CLASS_TYPE_SERVICE ||
        cls == NMS_CLASS_TYPE_EDITED_BSSID) {
        CFG_ERROR("WncAtsMgr::%s -> Unsupported class type %d OpType = %d", kFn, cls, op);
        return ReplyUnsupported(msg, hdr);
    }
    CFG_ERROR("WncAtsMgr::%s -> Unsupported operation type %d", kFn, op);
    return ReplyUnsupported(msg, hdr);
}

// The fields an answer carries that the table does not keep.
bool WncAtsMgr::SslServerAddress(uint32_t& address) {
    if (WncCmSslVars::Instance()->GetSslServIpInfo(address) == 0)
        return true;
    CFG_ERROR("WncAtsMgr::%s -> Can't get ssl server ip info", "GetEntry");
    return false;
}

void WncAtsMgr::FillAnswerFields(_mib_ats_entry_t& r, const uint32_t* sslAddress) {
    if (sslAddress != nullptr) {
        r.m_WncIpAddr = *sslAddress;
        r.m_FieldMask |= M_ATS_ENTRY_WNC_IP_ADDR;
    }
    if (r.m_UpTime != 0 && (r.m_AvailabilityStatus == AVAIL_STATUS_ONLINE ||
                            r.m_AvailabilityStatus == AVAIL_STATUS_IN_TEST))
        r.m_UpTime = static_cast<NmsTime_t>(time(nullptr)) - r.m_UpTime;
    else
        r.m_UpTime = 0;
    // The discovery orders live in the AP's connectivity record: zero when it has none.
    NmsDiscoveryOrder_t order{};
    NmsApDiscoveryState_t state{};
    if (WncCmApConnectivity::Instance()->GetDiscoveryOrder(static_cast<uint16_t>(r.m_NodeId), order,
                                                           state) != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Can't get discovery protocol from Connectivity", "GetEntry");
        order = NmsDiscoveryOrder_t{};
        state = NmsApDiscoveryState_t{};
    }
    r.m_ConfiguredDiscoveryOrder = order;
    r.m_RuntimeDiscoveryOrder = state;
    r.m_FieldMask |= M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER | M_ATS_ENTRY_RUNTIME_DISCOVERY_ORDER;
    // The controller-wide radio values every answer carries; the AP type is never filled.
    r.m_BgRadioMode = m_BgRadioMode;
    r.m_AthSifs = m_AthSifs;
    r.m_DFS = m_DFS;
    r.m_FieldMask |=
        M_ATS_ENTRY_AP_TYPE | M_ATS_ENTRY_BG_RADIO_MODE | M_ATS_ENTRY_ATH_SIFS | M_ATS_ENTRY_D_F_S;
}

int WncAtsMgr::GetEntryRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "GetEntry";
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    uint16_t id = 0;
    if (req.m_FieldMask & M_ATS_ENTRY_NODE_ID)
        id = static_cast<uint16_t>(req.m_NodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID)
        id = FindNmsNodeId(req.m_CommNodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(req.m_SerialNumber);
    else {
        CFG_ERROR("Field Mask %llx in WncAtsMgr::%s does not set",
                  static_cast<unsigned long long>(req.m_FieldMask), kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    // An AP reads its own row only.
    if (msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP &&
        (id == 0 || FindNmsNodeId(static_cast<uint16_t>(msg.GetRemoteNodeInstance())) != id)) {
        CFG_ERROR("WncAtsMgr::%s -> AP %d asked for by node %d:%d, which is not that AP", kFn, id,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_ACCESS_DENIED, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    NosAtsAction action;
    action.SetSearchKey(id);
    if (action.Fetch() == 0) {
        CFG_ERROR("WncAtsMgr::%s -> No such Ats node %d exist in database. CommNodeId = %d", kFn,
                  id, req.m_CommNodeId);
        Nos::instance().EndRead();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    _mib_ats_entry_t rec{};
    action.GetFirst()->CopyTo(rec);
    uint32_t ssl = 0;
    bool haveSsl = SslServerAddress(ssl);
    FillAnswerFields(rec, haveSsl ? &ssl : nullptr);
    // An AP's own agent gets the path of its start-up script on the controller: its own
    // script's, else the default one's.
    char script[255];
    std::unique_ptr<char, decltype(&free)> defaultScript(
        WncCmWncVars::Instance()->GetAtsDefaultInitScriptPath(), &free);
    if (msg.GetRemoteMbxId() == MBX_AP_AGENT) {
        const char* name = rec.m_InitScript != nullptr && rec.m_InitScript[0] != '\0'
                               ? rec.m_InitScript
                               : defaultScript.get();
        if (name != nullptr) {
            snprintf(script, sizeof script, "/opt/quor/ATS/scripts/%s", name);
            rec.m_InitScript = script;
        }
    }
    char country[10];
    rec.m_CountryCode = WncCmWncVars::Instance()->GetCountryCodeFromDb(country, sizeof country);
    rec.m_FieldMask |= M_ATS_ENTRY_COUNTRY_CODE;
    int r = SendGetResponse(msg, hdr, &rec, NMS_OPERATION_STATUS_SUCCESS, 0,
                            NMS_OPERATION_TYPE_GET_RESPONSE);
    Nos::instance().EndRead();
    return r;
}

int WncAtsMgr::GetAllEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    static const char* kFn = "GetAllEntry";
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    NosAtsAction action;
    int count = action.CountAllUsingNodeIdQuery();
    _nms_message_header_t h = hdr;
    if (count == 0) {
        h.m_StartRecord = h.m_EndRecord = h.m_TotalRecords = 0;
        Nos::instance().EndRead();
        return SendGetResponse(msg, h, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    uint32_t total = static_cast<uint32_t>(count);
    if ((h.m_StartRecord != 0 && h.m_StartRecord > total) || (h.m_StartRecord > h.m_EndRecord)) {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_MoreFlag = 0;
        h.m_StartRecord = h.m_EndRecord = 0;
        Nos::instance().EndRead();
        return SendGetResponse(msg, h, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0,
                               NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    h.m_TotalRecords = total;
    if (h.m_EndRecord == 0 || h.m_EndRecord > total)
        h.m_EndRecord = total;
    if (h.m_StartRecord == 0)
        h.m_StartRecord = 1;
    bool coordinator = msg.GetRemoteMbxId() == MBX_COORD;
    uint32_t ssl = 0;
    bool haveSsl = SslServerAddress(ssl);
    int r = 0;
    // Only the window's rows are selected and read: a table walked in windows is read once
    // in all, not once per window.
    action.FetchAllUsingNodeIdQuery(h.m_StartRecord - 1, h.m_EndRecord - h.m_StartRecord + 1);
    uint32_t i = h.m_StartRecord;
    for (NosAts* row = action.GetFirst(); row != nullptr && i <= h.m_EndRecord;
         row = action.GetNext(), ++i) {
        if (coordinator && row->operState != OPERATIONAL_STATE_ENABLED && i != h.m_EndRecord)
            continue;
        _mib_ats_entry_t rec{};
        row->CopyTo(rec);
        FillAnswerFields(rec, haveSsl ? &ssl : nullptr);
        bool last = i == h.m_EndRecord;
        bool skipRecord = coordinator && row->operState != OPERATIONAL_STATE_ENABLED;
        _nms_message_header_t a = h;
        a.m_MoreFlag = last ? 0 : 1;
        // The coordinator always gets a last answer: a skipped last row closes the walk
        // with a header alone.
        r = SendGetResponse(
            msg, a, skipRecord ? nullptr : &rec,
            skipRecord ? NMS_OPERATION_STATUS_NO_SUCH_INSTANCE : NMS_OPERATION_STATUS_SUCCESS,
            a.m_MoreFlag, NMS_OPERATION_TYPE_GET_RESPONSE);
        if (r != 0) {
            CFG_ERROR("WncAtsMgr::%s -> can't send AP %d: %x", kFn, row->id, r);
            break;
        }
    }
    Nos::instance().EndRead();
    return r;
}

int WncAtsMgr::GetEntry(_mib_ats_entry_t& record) {
    static const char* kFn = "GetEntry";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    uint16_t id = 0;
    if (record.m_FieldMask & M_ATS_ENTRY_NODE_ID)
        id = static_cast<uint16_t>(record.m_NodeId);
    else if (record.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID)
        id = FindNmsNodeId(record.m_CommNodeId);
    else if (record.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(record.m_SerialNumber);
    else {
        CFG_ERROR("Field Mask %llx in WncAtsMgr::%s does not set",
                  static_cast<unsigned long long>(record.m_FieldMask), kFn);
        return QRET_NOT_INIT;
    }
    NosAtsAction action;
    action.SetSearchKey(id);
    if (action.Fetch() == 0) {
        CFG_ERROR("WncAtsMgr::%s -> No such ATS node %d exist in database. CommNodeId = %d", kFn,
                  id, record.m_CommNodeId);
        Nos::instance().EndRead();
        return QRET_NO_ENTRY;
    }
    // The record owns copies of the row's texts: they outlive the cursor.
    _mib_ats_entry_t rec{};
    action.GetFirst()->CopyTo(rec);
    rec.m_ApType = rec.m_CountryCode = nullptr;
    int copied = MakeCopy(rec);
    Nos::instance().EndRead();
    if (copied != 0) {
        DeallocateEntry(rec);
        CFG_ERROR("WncAtsMgr::%s -> MakeCopy failed", kFn);
        return copied;
    }
    if (rec.m_UpTime != 0)
        rec.m_UpTime = static_cast<NmsTime_t>(time(nullptr)) - rec.m_UpTime;
    rec.m_FieldMask &=
        ~static_cast<uint64_t>(M_ATS_ENTRY_WNC_IP_ADDR | M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER |
                               M_ATS_ENTRY_RUNTIME_DISCOVERY_ORDER);
    uint32_t ssl = 0;
    if (WncCmSslVars::Instance()->GetSslServIpInfo(ssl) == 0) {
        rec.m_WncIpAddr = ssl;
        rec.m_FieldMask |= M_ATS_ENTRY_WNC_IP_ADDR;
    }
    NmsDiscoveryOrder_t order{};
    NmsApDiscoveryState_t state{};
    if (WncCmApConnectivity::Instance()->GetDiscoveryOrder(id, order, state) == 0) {
        rec.m_ConfiguredDiscoveryOrder = order;
        rec.m_RuntimeDiscoveryOrder = state;
        rec.m_FieldMask |=
            M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER | M_ATS_ENTRY_RUNTIME_DISCOVERY_ORDER;
    }
    record = rec;
    return 0;
}

// The fifteen texts a record of the manager's own holds as copies.
#define QUOR_ATS_ENTRY_TEXTS                                                                     \
    {                                                                                            \
        offsetof(_mib_ats_entry_t, m_Descr), offsetof(_mib_ats_entry_t, m_SerialNumber),         \
            offsetof(_mib_ats_entry_t, m_Location), offsetof(_mib_ats_entry_t, m_Building),      \
            offsetof(_mib_ats_entry_t, m_Contact), offsetof(_mib_ats_entry_t, m_Floor),          \
            offsetof(_mib_ats_entry_t, m_InitScript), offsetof(_mib_ats_entry_t, m_BootVersion), \
            offsetof(_mib_ats_entry_t, m_FPGAVersion),                                           \
            offsetof(_mib_ats_entry_t, m_Fpga1VersionString),                                    \
            offsetof(_mib_ats_entry_t, m_Fpga2VersionString),                                    \
            offsetof(_mib_ats_entry_t, m_Fpga3VersionString),                                    \
            offsetof(_mib_ats_entry_t, m_RuntimeVersion),                                        \
            offsetof(_mib_ats_entry_t, m_ApInternalLabel), offsetof(_mib_ats_entry_t, m_ApHwRev) \
    }

AtsEntryTexts::AtsEntryTexts(const _mib_ats_entry_t& record) {
    static const size_t kOffsets[] = QUOR_ATS_ENTRY_TEXTS;
    static_assert(sizeof kOffsets / sizeof kOffsets[0] == kCount, "one slot per text");
    for (size_t i = 0; i < kCount; ++i)
        memcpy(&m_Texts[i], reinterpret_cast<const char*>(&record) + kOffsets[i], sizeof(char*));
}

AtsEntryTexts::~AtsEntryTexts() {
    for (char* text : m_Texts)
        delete[] text;
}

int WncAtsMgr::MakeCopy(_mib_ats_entry_t& record) {
    return MakeStringAttrCopies(&record, QUOR_ATS_ENTRY_TEXTS);
}

void WncAtsMgr::DeallocateEntry(_mib_ats_entry_t& record) {
    FreeStringAttrs(&record, QUOR_ATS_ENTRY_TEXTS);
    record.m_ApType = nullptr;
}

int WncAtsMgr::SetEntry(_mib_ats_entry_t& record) {
    static const char* kFn = "SetEntry";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    if (record.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(record.m_SerialNumber);
    if (record.m_FieldMask & M_ATS_ENTRY_UP_TIME)
        record.m_UpTime = static_cast<NmsTime_t>(time(nullptr)) - record.m_UpTime;
    NosAtsAction action;
    action.SetSearchKey(id);
    if (action.FetchForUpdate() == 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to lcoate ATS Node %d in database", kFn, id);
        Nos::instance().CommitOrReport();
        return QRET_NO_ENTRY;
    }
    record.m_FieldMask &= ~static_cast<uint64_t>(M_ATS_ENTRY_SERIAL_NUMBER);
    record.m_NodeId = id;
    NosAts* row = action.GetFirst();
    bool turnsEnabled = (record.m_FieldMask & M_ATS_ENTRY_OPERATIONAL_STATE) &&
                        row->operState != OPERATIONAL_STATE_ENABLED &&
                        record.m_OperationalState == OPERATIONAL_STATE_ENABLED;
    uint16_t comm = static_cast<uint16_t>(row->commNodeId);
    row->SetSomeFieldsUsing(record);
    action.UpdateCurrentRow();
    int state = row->operState, avail = row->availStatus;
    if (int r = CommitCode())
        return r;
    NoteService(id, state, avail);
    // An AP that turns ENABLED is asked for its addresses. A question that cannot go (every
    // transaction id held by requests of APs that have not answered yet, as with thousands
    // of APs coming up at once) is logged; the AP is ENABLED all the same and the daemons
    // are told so.
    if (turnsEnabled) {
        int r = ApRadio::PopulateRemoteNodeIp(id, comm);
        if (r != 0)
            CFG_ERROR("WncAtsMgr::%s -> Unable to populate ATS %d of IP. CommNodeId = %d", kFn, id,
                      comm);
    }
    return 0;
}

uint16_t WncAtsMgr::FindNmsNodeId(uint16_t commNodeId) {
    if (commNodeId == 0)
        return 0;
    NosAtsAction action;
    int16_t key = static_cast<int16_t>(commNodeId);
    uint16_t id = 0;
    if (action.FetchByKey("commNodeId", &key) > 0)
        id = static_cast<uint16_t>(action.GetFirst()->id);
    Nos::instance().EndRead();
    return id;
}

uint16_t WncAtsMgr::FindNodeIdFromSerialNumber(const char* serial, uint16_t* commNodeId) {
    if (serial == nullptr)
        return 0;
    NosAtsAction action;
    uint16_t id = 0;
    if (action.FetchByKey("serialNumber", serial) > 0) {
        id = static_cast<uint16_t>(action.GetFirst()->id);
        if (commNodeId)
            *commNodeId = static_cast<uint16_t>(action.GetFirst()->commNodeId);
    }
    Nos::instance().EndRead();
    return id;
}

uint16_t WncAtsMgr::FindCommNodeId(uint16_t nodeId) {
    return ReadApRowFacts(nodeId).commNodeId;
}
bool WncAtsMgr::IsNodeInService(uint16_t nodeId) {
    ApRowFacts f = ReadApRowFacts(nodeId);
    return f.found &&
           (f.operState == OPERATIONAL_STATE_ENABLED || f.availStatus == AVAIL_STATUS_ONLINE);
}
bool WncAtsMgr::IsNodeOperated(uint16_t nodeId) {
    ApRowFacts f = ReadApRowFacts(nodeId);
    return f.found && f.operState == OPERATIONAL_STATE_ENABLED;
}
bool WncAtsMgr::IsNodeOnlined(uint16_t nodeId) {
    ApRowFacts f = ReadApRowFacts(nodeId);
    return f.found && f.availStatus == AVAIL_STATUS_ONLINE;
}
uint16_t WncAtsMgr::GetParentApId(uint16_t nodeId) {
    ApRowFacts f = ReadApRowFacts(nodeId);
    if (!f.found)
        CFG_ERROR("WncAtsMgr::%s -> No such ATS node %d exist in database. ", "GetParentApId",
                  nodeId);
    return static_cast<uint16_t>(f.parentId);
}
int WncAtsMgr::GetApRole(uint16_t nodeId) {
    return ReadApRowFacts(nodeId).role;
}

uint16_t WncAtsMgr::SiblingOf(uint16_t nodeId) {
    // The two halves of a unit get neighbouring ids when their rows are made, the first
    // half's the lower: the table itself tells the pair, also after a restart.
    uint32_t type = GetAtsHwType(nodeId);
    if (type == SK02_AP1 && nodeId < 0xFFFF && GetAtsHwType(nodeId + 1) == SK02_AP2)
        return static_cast<uint16_t>(nodeId + 1);
    if (type == SK02_AP2 && nodeId > 1 && GetAtsHwType(nodeId - 1) == SK02_AP1)
        return static_cast<uint16_t>(nodeId - 1);
    return 0;
}

void WncAtsMgr::AddIdNameToMap(uint16_t nodeId, const char* name) {
    NmsMutexGuard guard(&m_Lock);
    m_Names[nodeId] = name ? name : "";
}

}  // namespace Quor
