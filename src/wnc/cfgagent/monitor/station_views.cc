// The family of station views: the common GET and GET-ALL, the replies and the dumps, and
// what each sub-view copies and adds at read time.
#include "station_views.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "WncStationMain.h"
#include "agent_common.h"
#include "modules/wlan/WncCmVlan.h"
#include "nodes/ap_manager.h"
#include "radio/WncApReportMgr.h"
#include "station_dumps.h"

namespace Quor {

namespace {

const char* MailboxText(int16_t mailbox) {
    const char* n = MbxToString(mailbox);
    return n ? n : "unknown";
}

const Nms::ClassInfo* StationAllInfo() {
    static const Nms::ClassInfo* info = Nms::FindClass(109u);
    return info;
}

constexpr uint64_t kLowMask = 0x00000000FFFFFFFFULL;

}  // namespace

template <class Rec>
WncStationView<Rec>::WncStationView(const char* name, uint32_t classType, const char* title,
                                    bool notFoundRecord, bool dumpInGetAll)
    : m_Name(name),
      m_ClassType(classType),
      m_Title(title),
      m_NotFoundRecord(notFoundRecord),
      m_DumpInGetAll(dumpInGetAll),
      m_Info(Nms::FindClass(classType)) {}

template <class Rec>
int WncStationView<Rec>::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("WncStationMgr::%s -> Invalid Parameter localMailBox = NULL, END", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    return 0;
}

template <class Rec>
void WncStationView<Rec>::CopyFromStationDb(const _mib_station_all_t* stored, Rec* out) const {
    const Nms::ClassInfo* all = StationAllInfo();
    for (const Nms::FieldInfo& f : m_Info->Fields()) {
        std::string_view name = f.name;
        // Looked up at read time, never taken from the stored record.
        if (m_ClassType != 109 && (name == "m_AtsName" || name == "m_VlanName"))
            continue;
        const Nms::FieldInfo* from = Nms::FindField(*all, f.name);
        if (from == nullptr || from->size != f.size)
            continue;
        memcpy(reinterpret_cast<uint8_t*>(out) + f.offset,
               reinterpret_cast<const uint8_t*>(stored) + from->offset, f.size);
    }
    out->m_FieldMask = kLowMask;
}

namespace {

// The value of a dump line in the form its conversion asks for.
std::string DumpValue(const Nms::FieldInfo& f, const void* rec, const char* conversion) {
    char text[64];
    if (strncmp(conversion, "%02x:", 5) == 0) {
        const uint8_t* m = Nms::FieldBytes(f, rec);
        snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                 m[5]);
        return text;
    }
    if (f.kind == Nms::FieldKind::Text) {
        const char* t = Nms::GetText(f, rec);
        return t ? t : "";
    }
    int64_t v = Nms::GetInteger(f, rec);
    if (strcmp(conversion, "%d.%d.%d.%d") == 0) {
        snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>((v >> 24) & 0xff),
                 static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                 static_cast<int>(v & 0xff));
    } else if (strcmp(conversion, "%x") == 0) {
        snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    } else if (strcmp(conversion, "%s") == 0 && f.kind == Nms::FieldKind::Enum) {
        const Nms::EnumInfo* e = Nms::FindEnum(f.typeName);
        const char* shown = e && e->toString ? e->toString(static_cast<int32_t>(v)) : nullptr;
        if (shown != nullptr)
            return shown;
        snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    } else {
        snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    }
    return text;
}

}  // namespace

template <class Rec>
void WncStationView<Rec>::DumpStaDB(const Rec* rec) {
    if (rec == nullptr || !mtrflag(&NMS_STAMGR_TRFLG, 0))
        return;
    qtrace_uncond(&NMS_STAMGR_TRFLG, 0, m_Title, static_cast<unsigned long long>(rec->m_FieldMask));
    StationDumpTable table = StationDumpLines(m_ClassType);
    for (size_t i = 0; i < table.count; ++i) {
        const StationDumpLine& line = table.lines[i];
        const Nms::FieldInfo* f = Nms::FindField(*m_Info, line.field);
        if (f == nullptr || (!line.always && (rec->m_FieldMask & f->mask) == 0))
            continue;
        if (line.present && Nms::GetText(*f, rec) == nullptr)
            continue;
        const char* conversion = strchr(line.format, '%');
        std::string label(line.format, conversion ? conversion - line.format : strlen(line.format));
        std::string value = DumpValue(*f, rec, conversion ? conversion : "");
        qtrace_uncond(&NMS_STAMGR_TRFLG, 0, "%s%s", label.c_str(), value.c_str());
    }
}

template <class Rec>
void WncStationView<Rec>::Write(_nms_buffer_t& buf, _nms_message_header_t& hdr,
                                const void* record) {
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &hdr);
    if (record != nullptr)
        m_Info->write(&buf, record);
}

template <class Rec>
int WncStationView<Rec>::SendBuffer(NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    int r = SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("%s::%s - SendMsg to [%s] ", m_Name, "SendReply",
                  MailboxText(msg.GetRemoteMbxId()));
    return r;
}

template <class Rec>
int WncStationView<Rec>::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   const void* record) {
    _nms_buffer_t buf;
    Write(buf, hdr, record);
    return SendBuffer(msg, buf);
}

template <class Rec>
int WncStationView<Rec>::NoSuchInstance(_nms_message_header_t& hdr, NmsMailboxMsg& msg) {
    hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    hdr.m_NumOfRecords = 0;
    hdr.m_MoreFlag = 0;
    int r = SendReply(msg, hdr, nullptr);
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetAll");
    return r;
}

template <class Rec>
int WncStationView<Rec>::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                    _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "%s::%s BEGIN", m_Name, "ProcessGet");
    Rec request{}, reply{};
    m_Info->read(&buf, &request);
    WncStationMain* db = WncStationMain::Instance();
    StationViewNames names{};
    int r;
    db->MutexLock();
    StationDBMap& map = db->GetStationContainer();
    auto it = map.find(MacKey(request.m_MacAddress.data));
    if (it != map.end()) {
        const void* record = Fill(it->second, &reply, names);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
        DumpStaDB(static_cast<const Rec*>(record));
        r = SendReply(msg, hdr, record);
        Written(it->second);
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        const uint8_t* m = request.m_MacAddress.data;
        CFG_TRACE(NMS_STAMGR_TRFLG, "%s::ProcessGet - NO STATION= [%02x:%02x:%02x:%02x:%02x:%02x\n",
                  m_Name, m[0], m[1], m[2], m[3], m[4], m[5]);
        r = SendReply(msg, hdr, m_NotFoundRecord ? &reply : nullptr);
    }
    db->MutexUnlock();
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "%s::%s END", m_Name, "ProcessGet");
    return r;
}

template <class Rec>
int WncStationView<Rec>::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                       _nms_buffer_t& buf) {
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "%s::%s BEGIN", m_Name, "ProcessGetAll");
    Rec request{};
    m_Info->read(&buf, &request);
    WncStationMain* db = WncStationMain::Instance();
    db->MutexLock();
    StationDBMap& map = db->GetStationContainer();
    // 32 bits: maps of 65,536 stations and more page correctly.
    uint32_t size = static_cast<uint32_t>(map.size());
    CFG_TRACE(NMS_STAMGR_TRFLG, "%s::%s BEGIN[Size= %u]", m_Name, "ProcessGetAll", size);
    if (size == 0) {
        db->MutexUnlock();
        CFG_TRACE(NMS_STAMGR_TRFLG, "%s::ProcessGetAll - NO SUCH INSTANCE\n", m_Name);
        return NoSuchInstance(hdr, msg);
    }
    uint32_t end = hdr.m_EndRecord == 0 || hdr.m_EndRecord > size ? size : hdr.m_EndRecord;
    uint32_t start = hdr.m_StartRecord == 0 ? 1 : hdr.m_StartRecord;
    hdr.m_TotalRecords = size;
    hdr.m_EndRecord = end;
    hdr.m_StartRecord = start;
    hdr.m_Id.m_ClassType = static_cast<NmsClassType_t>(m_ClassType);
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    const _NmsOperationType_t requestOp = hdr.m_OperationType;

    // Each reply is written while the lock is held (records point into stored texts) and
    // sent when the next one is ready, so the last one sent carries more 0 even when the
    // end position itself is not sent.
    _nms_buffer_t held;
    bool holding = false;
    uint32_t n = 0, candidates = 0;
    int16_t to = msg.GetRemoteMbxId();
    bool filters = Filters(request);
    for (auto& [mac, stored] : map) {
        if (filters && !Passes(stored, request))
            continue;
        ++candidates;
        ++n;
        if (n < start || n > end)
            continue;
        if (IsZeroMac(stored->m_MacAddress))
            continue;
        if (holding && SendBuffer(msg, held) == 0)
            CFG_TRACE(NMS_STAMGR_TRFLG, "%s::%s - SendMsg to [%s] OK", m_Name, "ProcessGetAll",
                      MailboxText(to));
        Rec reply{};
        StationViewNames names{};
        const void* record = Fill(stored, &reply, names);
        if (m_DumpInGetAll)
            DumpStaDB(static_cast<const Rec*>(record));
        hdr.m_OperationType = requestOp;
        hdr.m_MoreFlag = 1;
        Write(held, hdr, record);
        Written(stored);
        holding = true;
    }
    db->MutexUnlock();
    if (!holding) {
        // No station passed the time filter, or none in the window was sent: one empty
        // answer ends the requester's wait.
        CFG_TRACE(NMS_STAMGR_TRFLG, "%s::ProcessGetAll - NO SUCH INSTANCE (%u candidates)\n",
                  m_Name, candidates);
        hdr.m_OperationType = requestOp;
        return NoSuchInstance(hdr, msg);
    }
    hdr.m_MoreFlag = 0;
    nms_msg_hdr_rewrite(&held, &hdr);
    SendBuffer(msg, held);
    CFG_TRACE(NMS_STAMGR_INOUT_TRFLG, "%s::%s END", m_Name, "ProcessGetAll");
    return 0;
}

template class WncStationView<_mib_station_all_t>;
template class WncStationView<_mib_station_gen_t>;
template class WncStationView<_mib_station_80211_t>;
template class WncStationView<_mib_station_network_t>;
template class WncStationView<_mib_station_security_t>;
template class WncStationView<_mib_station_counter_t>;

#define QUOR_STATION_VIEW_DEFINE(M, CLS, REC, TITLE, NOTFOUND, DUMPALL) \
    M::M() : WncStationView<REC>(#M, CLS, TITLE, NOTFOUND, DUMPALL) {}  \
    M* M::Instance() {                                                  \
        static M instance;                                              \
        return &instance;                                               \
    }
QUOR_STATION_VIEWS(QUOR_STATION_VIEW_DEFINE)
#undef QUOR_STATION_VIEW_DEFINE

// What each sub-view adds to the copy.

bool WncStationGen::IsStationStateValid(NmsStationState_t state) {
    return state < NMS_STATION_STATE_INIT || state > NMS_STATION_STATE_DISASSOCIATED;
}

const void* WncStationGen::Fill(_mib_station_all_t* stored, _mib_station_gen_t* out,
                                StationViewNames&) {
    CopyFromStationDb(stored, out);
    if (IsStationStateValid(out->m_CurrentState))
        out->m_CurrentState = NMS_STATION_STATE_UNKNOWN;
    return out;
}

const void* WncStation80211::Fill(_mib_station_all_t* stored, _mib_station_80211_t* out,
                                  StationViewNames& names) {
    CopyFromStationDb(stored, out);
    out->m_AtsName = WncAtsMgr::Instance()->GetNameDescr(out->m_AtsId, names.ap, sizeof names.ap);
    WncApReportMgr* reports = WncApReportMgr::Instance();
    const uint8_t* mac = stored->m_MacAddress.data;
    const uint8_t* bssid = stored->m_BssId.data;
    NmsAtsIfModeType_t radio = reports->GetAssignedStationRadioType(mac, out->m_AtsId, bssid);
    if (radio != 0)
        out->m_RadioType = radio;
    out->m_CurrentRssi = reports->GetAssignedStationCurrentRssi(mac, out->m_AtsId, bssid);
    uint8_t lane[6] = {};
    const uint8_t* got = reports->GetAssignedStationSoleLane(mac, out->m_AtsId, bssid, lane);
    memcpy(out->m_SoleLane.data, got ? got : lane, sizeof out->m_SoleLane.data);
    out->m_Capabilities = reports->GetAssignedStationCapability(mac, out->m_AtsId, bssid);
    return out;
}

const void* WncStationNetwork::Fill(_mib_station_all_t* stored, _mib_station_network_t* out,
                                    StationViewNames& names) {
    CopyFromStationDb(stored, out);
    out->m_VlanName =
        WncCmVlan::Instance()->GetNameByTag(out->m_VlanTag, names.vlan, sizeof names.vlan);
    return out;
}

const void* WncStationCounter::Fill(_mib_station_all_t* stored, _mib_station_counter_t* out,
                                    StationViewNames&) {
    CopyFromStationDb(stored, out);
    return out;
}

}  // namespace Quor
