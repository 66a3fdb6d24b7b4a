// The topology maps: controller-to-AP relationships and the stations the coordinator
// reports.
#include "WncCmTopo.h"
#include "WncConfigMgr.h"

#include <string.h>
#include <new>

#include "WncStateMgr.h"
#include "agent_common.h"
#include "monitor/WncAlarmHandler.h"
#include "nodes/WncIfBaseMgr.h"
#include "state_reports.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

WncCmTopo* WncCmTopo::Instance() {
    static WncCmTopo instance;
    return &instance;
}

WncCmTopo::WncCmTopo() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncCmTopo::~WncCmTopo() {
    pthread_mutex_destroy(&m_Lock);
}

int WncCmTopo::Init(UcommMailBox* localMailbox) {
    CleanAll();
    return WncCmBase::Init(localMailbox);
}

int WncCmTopo::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (!StateReports::IsReport(hdr.m_OperationType))
        return WncCmBase::ProcessMsg(msg, hdr, buf);
    // Only the coordinator of this controller reports the topology. A local sender's
    // messages carry the controller's own transport address once that is set (1:1), or 0:0.
    bool local =
        msg.GetRemoteNodeType() == 0 || WncConfigMgr::Instance()->IsLocalSender(
                                            msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
    if (msg.GetRemoteMbxId() != MBX_COORD || !local)
        return QRET_INVALID_PARAM;
    uint32_t n = hdr.m_NumOfRecords;
    bool remove = hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_NOTIF;
    for (uint32_t i = 0; i < n; ++i) {
        if (buf.m_OutPos >= buf.m_Size)
            break;
        if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_TOPO_ASCATS) {
            _mib_topo_ascats_t rec;
            memset(&rec, 0, sizeof rec);
            nms_msg_topo_ascats_read(&buf, &rec);
            if (NmsBufOverrun(buf))
                return QRET_CORRUPTED;
            if (remove)
                rec.m_Relationship = NodeRelationshipNone;
            NoteAscAts(rec);
        } else if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_TOPO_STA) {
            _mib_topo_sta_t rec;
            memset(&rec, 0, sizeof rec);
            nms_msg_topo_sta_read(&buf, &rec);
            if (NmsBufOverrun(buf))
                return QRET_CORRUPTED;
            rec.m_AssignedAtsName = nullptr;
            MacBssKey key(rec.m_MacAddress.data, rec.m_BssId.data);
            NmsMutexGuard guard(&m_Lock);
            if (remove)
                m_Stations.erase(key);
            else
                m_Stations.insert_or_assign(key, rec);
        } else {
            break;  // the other topology classes are not kept
        }
        StateReports::RecordRead(n);
    }
    return 0;
}

// The controller-to-AP relationship of the record: kept, or gone when it is none.  The
// alarm type of the change: an AP added, removed or changed under a controller, 0 when
// nothing changed.
uint32_t WncCmTopo::NoteAscAts(const _mib_topo_ascats_t& record) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_AscAts.find(record.m_AtsId);
    if (record.m_Relationship == NodeRelationshipNone) {
        if (it == m_AscAts.end())
            return 0;
        m_AscAts.erase(it);
        return ALARM_ASC_ATS_REMOVE;
    }
    auto now = std::make_pair(uint32_t{record.m_AscId}, static_cast<int>(record.m_Relationship));
    if (it == m_AscAts.end()) {
        m_AscAts.emplace(record.m_AtsId, now);
        return ALARM_ASC_ATS_ADD;
    }
    if (it->second == now)
        return 0;
    it->second = now;
    return ALARM_ASC_ATS_MODIFY;
}

// The change goes to the SNMP and RF-management agents as an informational alarm that
// carries the record.
int WncCmTopo::InformAscAtsTopoChange(const _mib_topo_ascats_t& record) {
    uint32_t type = NoteAscAts(record);
    if (type == 0)
        return 0;
    _mib_topo_ascats_t copy = record;
    return WncAlarmHandler::Instance()->GenerateInfoAlarm(static_cast<QuorAlarmType_t>(type),
                                                          NMS_CLASS_TYPE_TOPO_ASCATS, &copy);
}

void WncCmTopo::RemoveTopoAts(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    m_AscAts.erase(nodeId);
    for (auto it = m_Stations.begin(); it != m_Stations.end();)
        it = it->second.m_AssignedAts == nodeId ? m_Stations.erase(it) : std::next(it);
}

int WncCmTopo::GetAscAtsRelationship(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_AscAts.find(nodeId);
    return it == m_AscAts.end() ? 0 : it->second.second;
}

int WncCmTopo::CollectHandoffStats(std::map<MacBssKey, _mib_topo_sta_t*>& out) {
    static const char* kFn = "CollectHandoffStats";
    NmsMutexGuard guard(&m_Lock);
    for (auto& [key, rec] : m_Stations) {
        auto* copy = new (std::nothrow) _mib_topo_sta_t(rec);
        if (copy == nullptr) {
            CleanupTopoStaMap(out);
            CFG_ERROR("WncCmTopo::%s -> Can't allocate memory", kFn);
            return QRET_NO_MEMORY;
        }
        copy->m_FieldMask = ~uint64_t{0};
        if (!out.emplace(key, copy).second) {
            CFG_ERROR("WncCmTopo::%s -> fail to insert", kFn);
            delete copy;
        }
    }
    return 0;
}

void WncCmTopo::CleanupTopoStaMap(std::map<MacBssKey, _mib_topo_sta_t*>& m) {
    for (auto& [key, rec] : m)
        delete rec;
    m.clear();
}

void WncCmTopo::SendRegister() {
    if (m_pLocalMailBox == nullptr)
        return;
    bool on = true;
    Nos::instance().Attach();
    {
        NosWncVarsAction vars;
        if (vars.FetchAll() > 0)
            on = vars.GetFirst()->m_TopoUpdate != 0;
        Nos::instance().EndRead();
    }
    if (!on)
        return;
    _nms_message_header_t h;
    _nms_buffer_t buf;
    UcommMailBoxMsg* copy = WriteHeaderRequest(
        h, buf, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 1, 1, NMS_CLASS_TYPE_TOPO_ASCATS,
        static_cast<uint16_t>(WncStateMgr::Instance()->GetNextAvailSeqNumber()));
    delete copy;
    if (SendNmsBuffer(m_pLocalMailBox, 0, 0, MBX_COORD, buf, false) != 0)
        CFG_ERROR("WncCmTopo::%s -> Unable to register to %s", "SendRegister", MbxName(MBX_COORD));
}

void WncCmTopo::CleanAll() {
    NmsMutexGuard guard(&m_Lock);
    m_AscAts.clear();
    m_Stations.clear();
}

}  // namespace Quor
