// The alarm store: storing, clearing and logging one alarm, the correlation of leaf
// alarms with their roots, the view sorted newest first, the per-node counts with the
// node alarm states they give, and the removal of alarms by DELETE, FLUSH, rogue flush,
// node removal or the store's bound.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "WncAlarmHandler.h"
#include "agent_common.h"
#include "agent_periods.h"

namespace Quor {

namespace {
// Which alarm goes first when the store is full: minor, then major, then critical.
int EvictionRank(uint32_t severity) {
    switch (severity) {
        case ALARM_SEV_MINOR:
            return 0;
        case ALARM_SEV_MAJOR:
            return 1;
        default:
            return 2;
    }
}

NmsAlarmState_t StateOf(const AlarmCount& count) {
    if (count.GetCriticalAlarmCount() != 0)
        return ALARM_STATE_CRITICAL;
    if (count.GetMajorAlarmCount() != 0)
        return ALARM_STATE_MAJOR;
    if (count.GetMinorAlarmCount() != 0)
        return ALARM_STATE_MINOR;
    return ALARM_STATE_NO_ALARM;
}

char* CopyText(const char* text) {
    if (text == nullptr || *text == '\0')
        return nullptr;
    return strdup(text);
}
}  // namespace

_mib_alarm_entry_t* WncAlarmHandler::CopyAlarm(const _mib_alarm_entry_t& alarm) {
    auto* copy = new (std::nothrow) _mib_alarm_entry_t;
    if (copy == nullptr)
        return nullptr;
    memset(copy, 0, sizeof *copy);
    copy->m_AlarmType = alarm.m_AlarmType;
    copy->m_Severity = alarm.m_Severity;
    copy->m_TimeStamp = alarm.m_TimeStamp;
    copy->m_CorrelationId = alarm.m_CorrelationId;
    copy->m_AlarmMasked = alarm.m_AlarmMasked;
    copy->m_Description = CopyText(alarm.m_Description);
    copy->m_Content = CopyText(alarm.m_Content);
    return copy;
}

void WncAlarmHandler::FreeAlarm(_mib_alarm_entry_t* alarm) {
    if (alarm == nullptr)
        return;
    free(const_cast<char*>(alarm->m_Description));
    free(const_cast<char*>(alarm->m_Content));
    delete alarm;
}

int32_t WncAlarmHandler::UpdateAlarmContainer(const _nms_message_header_t* header,
                                              _mib_alarm_entry_t* alarm) {
    if (header == nullptr)
        return QRET_FAILED;
    return UpdateAlarmContainer(header->m_Id.m_PlatformNumber,
                                static_cast<uint16_t>(header->m_Id.m_PlatformType),
                                header->m_Id.m_ClassType, header->m_Id.m_InstanceId, alarm);
}

int32_t WncAlarmHandler::UpdateAlarmContainer(uint16_t nodeId, uint16_t nodeType,
                                              NmsClassType_t classType, uint16_t instanceId,
                                              _mib_alarm_entry_t* alarm) {
    static const char* kFn = "UpdateAlarmContainer";
    if (alarm == nullptr) {
        CFG_ERROR("WncAlarmHandler::%s -> Invalid input. pAlarm is NULL", kFn);
        return QRET_FAILED;
    }
    uint32_t type = static_cast<uint32_t>(alarm->m_AlarmType) & 0xFFFF;
    AlarmKey key(nodeId, nodeType, classType, instanceId, static_cast<uint16_t>(type));
    NmsMutexGuard guard(&m_Lock);
    auto found = m_AlarmContainer.find(key);
    if (alarm->m_Severity == ALARM_SEV_CLEAR) {
        if (found == m_AlarmContainer.end()) {
            CFG_TRACE(NMS_ALARMHANDLER_TRFLG,
                      "WncAlarmHandler::%s - cannot find alarm corresponding to this clear "
                      "alarm, Node Type = %d, NodeId = %d, Class Type = %d",
                      kFn, nodeType, nodeId, static_cast<int>(classType));
            return QRET_FAILED;
        }
        _mib_alarm_entry_t* stored = found->second;
        Syslog(alarm);
        ReportClearAlarmState(nodeType, nodeId, stored->m_Severity);
        PopLeafAlarm(nodeType, nodeId, instanceId, stored->m_AlarmType);
        EraseAlarm(found);
        FreeAlarm(stored);
        return 0;
    }
    if (alarm->m_Severity == ALARM_SEV_INFO) {
        Syslog(alarm);
        return 0;
    }
    if (found != m_AlarmContainer.end()) {
        CFG_TRACE(NMS_ALARMHANDLER_TRFLG, "WncAlarmHandler::%s - Duplicate alarm", kFn);
        return QRET_FAILED;
    }
    // An alarm under a standing root is neither stored nor counted: counting it would
    // leave a count that no clear can take back.
    if (IsRootAlarmGenerated(nodeType, nodeId, instanceId, type))
        return 0;
    _mib_alarm_entry_t* copy = CopyAlarm(*alarm);
    if (copy == nullptr) {
        CFG_ERROR("WncAlarmHandler::%s -> Can't allocate memory", kFn);
        return QRET_FAILED;
    }
    size_t index = 0;
    while (index < m_Correlation.count) {
        uint32_t leaf = GetLeafAlarm(nodeType, index, type);
        if (leaf == 0)
            break;
        FilterLeafAlarms(nodeType, nodeId, instanceId, type, leaf);
    }
    MakeRoomFor(AlarmNodeKey(nodeId, nodeType));
    InsertAlarm(key, copy);
    Syslog(copy);
    ReportAlarmState(nodeType, nodeId, copy->m_Severity);
    return 0;
}

void WncAlarmHandler::InsertAlarm(const AlarmKey& key, _mib_alarm_entry_t* alarm) {
    alarm->m_nodeId = key.GetNodeId();
    alarm->m_nodeType = key.GetNodeType();
    alarm->m_classType = static_cast<uint16_t>(key.GetClassType());
    alarm->m_instanceId = key.GetInstanceId();
    alarm->m_AlarmType = static_cast<QuorAlarmType_t>(key.GetAlarmType());
    auto placed = m_AlarmContainer.emplace(key, alarm).first;
    ++m_NodeStored[AlarmNodeKey(key.GetNodeId(), key.GetNodeType())];
    // The view stays sorted newest first: the new alarm goes before every alarm that is
    // not newer than it.
    NmsAbsTime_t stamp = alarm->m_TimeStamp;
    auto at = std::lower_bound(
        m_Top10Alarms.begin(), m_Top10Alarms.end(), stamp,
        [](const _nms_Top10Alarms_t& e, NmsAbsTime_t t) { return e.m_pAlarm->m_TimeStamp > t; });
    m_Top10Alarms.insert(at, _nms_Top10Alarms_t{alarm, &placed->first});
}

// The caller frees the alarm after this (the view is searched by its time stamp).
void WncAlarmHandler::EraseAlarm(AlarmMap::iterator at) {
    const AlarmKey* key = &at->first;
    NmsAbsTime_t stamp = at->second->m_TimeStamp;
    auto first = std::lower_bound(
        m_Top10Alarms.begin(), m_Top10Alarms.end(), stamp,
        [](const _nms_Top10Alarms_t& e, NmsAbsTime_t t) { return e.m_pAlarm->m_TimeStamp > t; });
    auto hit = std::find_if(first, m_Top10Alarms.end(),
                            [&](const _nms_Top10Alarms_t& e) { return e.m_pKey == key; });
    if (hit != m_Top10Alarms.end())
        m_Top10Alarms.erase(hit);
    Uncount(at->first);
    m_AlarmContainer.erase(at);
}

void WncAlarmHandler::Uncount(const AlarmKey& key) {
    auto it = m_NodeStored.find(AlarmNodeKey(key.GetNodeId(), key.GetNodeType()));
    if (it != m_NodeStored.end() && --it->second == 0)
        m_NodeStored.erase(it);
}

void WncAlarmHandler::SortAlarms() {
    m_Top10Alarms.clear();
    for (auto& [key, alarm] : m_AlarmContainer)
        m_Top10Alarms.push_back(_nms_Top10Alarms_t{alarm, &key});
    std::stable_sort(m_Top10Alarms.begin(), m_Top10Alarms.end(),
                     [](const _nms_Top10Alarms_t& a, const _nms_Top10Alarms_t& b) {
                         return a.m_pAlarm->m_TimeStamp > b.m_pAlarm->m_TimeStamp;
                     });
}

void WncAlarmHandler::MakeRoomFor(const AlarmNodeKey& node) {
    auto own = m_NodeStored.find(node);
    const bool share = own != m_NodeStored.end() && own->second >= kNodeShare;
    if (!share && m_AlarmContainer.size() < kStoreLimit)
        return;
    // The node that gives way: the new alarm's own at its share, else the one that holds
    // the most (a node with a single alarm keeps it while the store has room for one of
    // every node).
    uint32_t most = 0;
    if (!share)
        for (const auto& [key, count] : m_NodeStored)
            most = std::max(most, count);
    // Among its alarms, the oldest of the lowest severity leaves.
    const _nms_Top10Alarms_t* victim = nullptr;
    for (auto it = m_Top10Alarms.rbegin(); it != m_Top10Alarms.rend(); ++it) {
        AlarmNodeKey of(it->m_pKey->GetNodeId(), it->m_pKey->GetNodeType());
        bool candidate;
        if (share) {
            candidate = !(of < node) && !(node < of);
        } else {
            auto held = m_NodeStored.find(of);
            candidate = held != m_NodeStored.end() && held->second == most;
        }
        if (!candidate)
            continue;
        if (victim == nullptr ||
            EvictionRank(it->m_pAlarm->m_Severity) < EvictionRank(victim->m_pAlarm->m_Severity))
            victim = &*it;
        if (EvictionRank(victim->m_pAlarm->m_Severity) == 0)
            break;
    }
    if (victim != nullptr)
        Evict(*victim, share);
}

void WncAlarmHandler::Evict(const _nms_Top10Alarms_t& victim, bool share) {
    AlarmKey key = *victim.m_pKey;
    auto at = m_AlarmContainer.find(key);
    if (at == m_AlarmContainer.end())
        return;
    ReportClearAlarmState(key.GetNodeType(), key.GetNodeId(), at->second->m_Severity);
    _mib_alarm_entry_t* alarm = at->second;
    EraseAlarm(at);
    FreeAlarm(alarm);
    ++m_Evicted;
    ++m_EvictedInAll;
    uint64_t now = MonotonicMs();
    if (m_LastEvictLineMs == 0 || now - m_LastEvictLineMs >= 60000) {
        if (share)
            CFG_ERROR(
                "WncAlarmHandler::%s -> node %d:%d holds its share of the alarm store (%d "
                "alarms): its oldest alarm of the lowest severity dropped; %d dropped since "
                "the last line, %llu in all",
                "UpdateAlarmContainer", key.GetNodeType(), key.GetNodeId(),
                static_cast<int>(kNodeShare), static_cast<int>(m_Evicted),
                static_cast<unsigned long long>(m_EvictedInAll));
        else
            CFG_ERROR(
                "WncAlarmHandler::%s -> alarm store full (%d alarms): the oldest alarm of the "
                "lowest severity of node %d:%d, which holds the most, dropped; %d dropped "
                "since the last line, %llu in all",
                "UpdateAlarmContainer", static_cast<int>(kStoreLimit), key.GetNodeType(),
                key.GetNodeId(), static_cast<int>(m_Evicted),
                static_cast<unsigned long long>(m_EvictedInAll));
        m_Evicted = 0;
        m_LastEvictLineMs = now;
    }
}

uint32_t WncAlarmHandler::GetAlarmRoot(uint16_t nodeType, uint32_t alarmType) const {
    for (size_t i = 0; i < m_Correlation.count; ++i) {
        const AlarmCorrelationRow& r = m_Correlation.rows[i];
        if (r.leafType == alarmType && r.nodeType == nodeType)
            return r.rootType;
    }
    return ALARM_UNKNOWN;
}

uint32_t WncAlarmHandler::GetLeafAlarm(uint16_t nodeType, size_t& index, uint32_t rootType) const {
    for (; index < m_Correlation.count; ++index) {
        const AlarmCorrelationRow& r = m_Correlation.rows[index];
        if (r.rootType == rootType && r.nodeType == nodeType) {
            ++index;
            return r.leafType;
        }
    }
    return 0;
}

uint32_t WncAlarmHandler::GetLeafAlarm(uint16_t nodeType, uint32_t rootType) const {
    size_t index = 0;
    return GetLeafAlarm(nodeType, index, rootType);
}

bool WncAlarmHandler::IsAlarmMaskAllowed(uint16_t nodeType, uint32_t alarmType) const {
    for (size_t i = 0; i < m_Correlation.count; ++i) {
        const AlarmCorrelationRow& r = m_Correlation.rows[i];
        if (r.leafType == alarmType && r.nodeType == nodeType)
            return r.maskAllowed == 1;
    }
    return false;
}

WncAlarmHandler::AlarmMap::iterator WncAlarmHandler::FirstOfNode(uint16_t nodeId,
                                                                 uint16_t nodeType) {
    // The store is ordered by node id, node type, class type (signed), instance and type.
    return m_AlarmContainer.lower_bound(
        AlarmKey(nodeId, nodeType, static_cast<NmsClassType_t>(INT32_MIN), 0, 0));
}

bool WncAlarmHandler::InNode(AlarmMap::iterator it, uint16_t nodeId, uint16_t nodeType) const {
    return it != m_AlarmContainer.end() && it->first.GetNodeId() == nodeId &&
           it->first.GetNodeType() == nodeType;
}

bool WncAlarmHandler::IsRootAlarmGenerated(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId,
                                           uint32_t alarmType) {
    uint32_t root = GetAlarmRoot(nodeType, alarmType);
    if (root == ALARM_UNKNOWN)
        return false;
    for (auto it = FirstOfNode(nodeId, nodeType); InNode(it, nodeId, nodeType); ++it)
        if (it->first.GetAlarmType() == root && it->first.GetInstanceId() == instanceId)
            return true;
    return false;
}

void WncAlarmHandler::FilterLeafAlarms(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId,
                                       uint32_t rootType, uint32_t leafType) {
    uint32_t below = GetLeafAlarm(nodeType, leafType);
    if (below != 0)
        FilterLeafAlarms(nodeType, nodeId, instanceId, leafType, below);
    // Below a controller's root every node's alarms may be covered; below any other node's,
    // only that node's, which are neighbours in the store's order.
    bool controller = nodeType == 1;
    for (auto it = controller ? m_AlarmContainer.begin() : FirstOfNode(nodeId, nodeType);
         controller ? it != m_AlarmContainer.end() : InNode(it, nodeId, nodeType);) {
        auto at = it++;
        const AlarmKey& key = at->first;
        _mib_alarm_entry_t* s = at->second;
        if (static_cast<uint32_t>(s->m_CorrelationId) != rootType)
            continue;
        bool covered;
        if (nodeType == 1)
            covered =
                (key.GetNodeId() == nodeId && key.GetInstanceId() == instanceId) || instanceId == 0;
        else
            covered = key.GetNodeType() == nodeType && key.GetNodeId() == nodeId &&
                      (key.GetInstanceId() == instanceId || instanceId == 0);
        if (!covered)
            continue;
        if (IsAlarmMaskAllowed(key.GetNodeType(), key.GetAlarmType())) {
            s->m_AlarmMasked = static_cast<NmsOnOff_t>(1);
            continue;
        }
        // Every removed alarm leaves its node's count, whatever the node type.
        ReportClearAlarmState(key.GetNodeType(), key.GetNodeId(), s->m_Severity);
        EraseAlarm(at);
        FreeAlarm(s);
    }
}

void WncAlarmHandler::PopLeafAlarm(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId,
                                   uint32_t rootType) {
    for (auto& [key, s] : m_AlarmContainer) {
        if (static_cast<uint32_t>(s->m_CorrelationId) != rootType || s->m_AlarmMasked != 1)
            continue;
        if (key.GetNodeType() == nodeType && instanceId != 0 &&
            (key.GetNodeId() != nodeId || key.GetInstanceId() != instanceId))
            continue;
        s->m_AlarmMasked = static_cast<NmsOnOff_t>(0);
    }
}

uint32_t WncAlarmHandler::DisplayCountLocked() const {
    uint32_t n = 0;
    for (const auto& [key, alarm] : m_AlarmContainer)
        if (alarm->m_AlarmMasked == 0)
            ++n;
    return n;
}

uint32_t WncAlarmHandler::GetNumOfDisplayAlarmEntries() {
    NmsMutexGuard guard(&m_Lock);
    return DisplayCountLocked();
}

void WncAlarmHandler::EraseAlarms(NmsMailboxMsg& request, _nms_buffer_t& buf,
                                  _nms_message_header_t& header) {
    _mib_alarm_entry_t asked;
    memset(&asked, 0, sizeof asked);
    nms_msg_alarm_entry_read(&buf, &asked);
    AlarmKey key(asked.m_nodeId, asked.m_nodeType, static_cast<NmsClassType_t>(asked.m_classType),
                 asked.m_instanceId, static_cast<uint16_t>(asked.m_AlarmType));
    NmsMutexGuard guard(&m_Lock);
    auto at = m_AlarmContainer.find(key);
    if (at == m_AlarmContainer.end()) {
        SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        return;
    }
    _mib_alarm_entry_t* s = at->second;
    // The count follows the store for every node type.
    if (s->m_Severity != ALARM_SEV_CLEAR)
        ReportClearAlarmState(key.GetNodeType(), key.GetNodeId(), s->m_Severity);
    s->m_Severity = ALARM_SEV_CLEAR;
    ForwardAlarm(key.GetNodeType(), key.GetNodeId(), key.GetClassType(), header.m_SessionId,
                 header.m_TransactionId, key.GetInstanceId(), s);
    EraseAlarm(at);
    FreeAlarm(s);
    SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0);
}

void WncAlarmHandler::FlushRogueAlarms() {
    NmsMutexGuard guard(&m_Lock);
    for (auto it = m_AlarmContainer.begin(); it != m_AlarmContainer.end();) {
        auto at = it++;
        if (at->first.GetAlarmType() != ALARM_ROGUE_AP_DETECTED)
            continue;
        const AlarmKey& key = at->first;
        _mib_alarm_entry_t* s = at->second;
        ReportClearAlarmState(key.GetNodeType(), key.GetNodeId(), s->m_Severity);
        PopLeafAlarm(key.GetNodeType(), key.GetNodeId(), key.GetInstanceId(),
                     ALARM_ROGUE_AP_DETECTED);
        s->m_Severity = ALARM_SEV_CLEAR;
        ForwardAlarm(key.GetNodeType(), key.GetNodeId(), key.GetClassType(), 0, 0,
                     key.GetInstanceId(), s);
        FreeAlarm(s);
        Uncount(at->first);
        m_AlarmContainer.erase(at);
    }
    SortAlarms();
}

void WncAlarmHandler::RemoveAlarmsForNode(int16_t nodeType, int16_t nodeId) {
    uint16_t type = static_cast<uint16_t>(nodeType);
    uint16_t id = static_cast<uint16_t>(nodeId);
    NmsMutexGuard guard(&m_Lock);
    for (auto it = m_AlarmContainer.begin(); it != m_AlarmContainer.end();) {
        if (it->first.GetNodeType() == type && it->first.GetNodeId() == id) {
            FreeAlarm(it->second);
            Uncount(it->first);
            it = m_AlarmContainer.erase(it);
        } else {
            ++it;
        }
    }
    SortAlarms();
    // The node is gone: so are its counts, which a node added again under the same id
    // would otherwise inherit.
    auto count = m_AlarmCountMap.find(AlarmNodeKey(id, type));
    if (count != m_AlarmCountMap.end()) {
        delete count->second;
        m_AlarmCountMap.erase(count);
    }
}

void WncAlarmHandler::ForEachAlarm(
    const std::function<void(const AlarmKey&, const _mib_alarm_entry_t&)>& visit) {
    NmsMutexGuard guard(&m_Lock);
    for (const _nms_Top10Alarms_t& e : m_Top10Alarms)
        visit(*e.m_pKey, *e.m_pAlarm);
}

AlarmCount WncAlarmHandler::GetNodeAlarmCount(uint16_t nodeType, uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_AlarmCountMap.find(AlarmNodeKey(nodeId, nodeType));
    return it == m_AlarmCountMap.end() ? AlarmCount() : *it->second;
}

size_t WncAlarmHandler::GetNumOfStoredAlarms() {
    NmsMutexGuard guard(&m_Lock);
    return m_AlarmContainer.size();
}

uint64_t WncAlarmHandler::GetNumOfDroppedAlarms() {
    NmsMutexGuard guard(&m_Lock);
    return m_EvictedInAll;
}

void WncAlarmHandler::ReportAlarmState(uint16_t nodeType, uint16_t nodeId, uint32_t severity) {
    AlarmNodeKey nodeKey(nodeId, nodeType);
    auto it = m_AlarmCountMap.find(nodeKey);
    if (it == m_AlarmCountMap.end()) {
        auto* count = new (std::nothrow) AlarmCount();
        if (count == nullptr) {
            CFG_ERROR("WncAlarmHandler::%s -> Can't allocate memory", "ReportAlarmState");
            return;
        }
        it = m_AlarmCountMap.emplace(nodeKey, count).first;
    }
    AlarmCount& count = *it->second;
    if (severity == ALARM_SEV_CRITICAL)
        count.IncrCriticalAlarmCount();
    else if (severity == ALARM_SEV_MAJOR)
        count.IncrMajorAlarmCount();
    else if (severity == ALARM_SEV_MINOR)
        count.IncrMinorAlarmCount();
    InformNodeOfAlarmState(nodeType, nodeId, StateOf(count));
}

void WncAlarmHandler::ReportClearAlarmState(uint16_t nodeType, uint16_t nodeId, uint32_t severity) {
    auto it = m_AlarmCountMap.find(AlarmNodeKey(nodeId, nodeType));
    if (it == m_AlarmCountMap.end()) {
        InformNodeOfAlarmState(nodeType, nodeId, ALARM_STATE_NO_ALARM);
        return;
    }
    AlarmCount& count = *it->second;
    if (severity == ALARM_SEV_CRITICAL)
        count.DecrCriticalAlarmCount();
    else if (severity == ALARM_SEV_MAJOR)
        count.DecrMajorAlarmCount();
    else if (severity == ALARM_SEV_MINOR)
        count.DecrMinorAlarmCount();
    InformNodeOfAlarmState(nodeType, nodeId, StateOf(count));
}

}  // namespace Quor
