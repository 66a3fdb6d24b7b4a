// The node-id counters of the controller settings module: one database row of counters from
// which new APs, controller nodes and four kinds of VPN rows take their ids, so that ids
// survive restarts and are not reused while their owners exist.  Every operation reads,
// changes and writes the row inside one transaction of the calling thread.
#include <stdint.h>

#include "WncCmWncVars.h"
#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr uint16_t kMaxApId = 9999;

// An AP id is free when the AP table has no row with it.  Read inside the caller's
// transaction (no commit), so that no other thread can take the id in between.
bool ApIdTaken(uint16_t id) {
    NosAtsAction action;
    action.SetSearchKey(id);
    return action.Fetch() > 0;
}

// The next free AP id after the counter, wrapping after 9999 to 1; at most one pass over
// the range, 0 when every id is taken.
uint16_t NextFreeApId(uint16_t last) {
    uint32_t candidate = last > kMaxApId - 1 || last == 1 ? 0 : last;
    for (uint32_t tries = 0; tries < kMaxApId; ++tries) {
        ++candidate;
        if (!ApIdTaken(static_cast<uint16_t>(candidate)))
            return static_cast<uint16_t>(candidate);
        if (candidate > kMaxApId - 1)
            candidate = 0;
    }
    return 0;
}

// The 32-bit counter of a VPN class, null for any other class.
int32_t* VpnCounter(NosQuorVars* row, NmsClassType_t classType) {
    switch (classType) {
        case NMS_CLASS_TYPE_IKE_POLICY:
            return &row->m_LastIkePolicyId;
        case NMS_CLASS_TYPE_IPSEC_PROFILE:
            return &row->m_LastIpSecProfileId;
        case NMS_CLASS_TYPE_CONNECTION_TEMPLATE:
            return &row->m_LastConnTemplateId;
        case NMS_CLASS_TYPE_VPN_CLIENT_WEBURL:
            return &row->m_LastWebPageId;
        default:
            return nullptr;
    }
}

}  // namespace

int32_t WncCmWncVars::CreateNodeIdCounters() {
    NosAction<NosQuorVars> action;
    if (action.FetchAllForUpdate() > 0) {
        Nos::instance().CommitOrReport();
        return 0;
    }
    _mib_quor_vars_t rec{};
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_LastAtsId = 1;
    rec.m_LastAscId = 1;
    rec.m_LastIkePolicyId = 1;
    rec.m_LastIpSecProfileId = 1;
    rec.m_LastConnTemplateId = 1;
    rec.m_LastVpnClientWebPageStoreId = 1;
    bool inserted = action.Insert(&rec);
    if (!Nos::instance().Commit() || !inserted) {
        CFG_ERROR("Can't create QuorVars row in WncCmWncVars::%s", "Init");
        return QRET_INSERT_FAILED;
    }
    return 0;
}

uint16_t WncCmWncVars::RequestNewId(NmsClassType_t classType) {
    static const char* kFn = "RequestNewId";
    NosAction<NosQuorVars> action;
    if (action.FetchAllForUpdate() == 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncCmWncVars::%s -> Last Node id has not been initialized in database", kFn);
        return 0;
    }
    NosQuorVars* row = action.GetFirst();
    uint16_t id = 0;
    if (classType == NMS_CLASS_TYPE_ATS_ENTRY) {
        id = NextFreeApId(static_cast<uint16_t>(row->m_LastAtsId));
        if (id != 0)
            row->m_LastAtsId = static_cast<int16_t>(id);
    } else if (classType == NMS_CLASS_TYPE_ASC_ENTRY) {
        id = static_cast<uint16_t>(row->m_LastAscId);
        row->m_LastAscId = static_cast<int16_t>(id + 1);
    } else if (int32_t* counter = VpnCounter(row, classType)) {
        id = static_cast<uint16_t>(*counter);
        *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + 1u);
    } else {
        CFG_ERROR("WncCmWncVars::%s -> Class type %d not supported", kFn, classType);
    }
    if (id != 0)
        action.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return id;
}

int32_t WncCmWncVars::ReserveNodeId(NmsClassType_t classType, unsigned short id) {
    static const char* kFn = "ReserveNodeId";
    NosAction<NosQuorVars> action;
    if (action.FetchAllForUpdate() == 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncCmWncVars::%s -> Last Node id has not been initialized in database", kFn);
        return QRET_NOT_INIT;
    }
    NosQuorVars* row = action.GetFirst();
    if (classType == NMS_CLASS_TYPE_ATS_ENTRY) {
        if (static_cast<uint16_t>(row->m_LastAtsId) <= id)
            row->m_LastAtsId = static_cast<int16_t>(id + 1);
    } else if (classType == NMS_CLASS_TYPE_ASC_ENTRY) {
        if (id < static_cast<uint16_t>(row->m_LastAscId)) {
            Nos::instance().EndRead();
            return QRET_INVALID_PARAM;
        }
        row->m_LastAscId = static_cast<int16_t>(id + 1);
    } else if (int32_t* counter = VpnCounter(row, classType)) {
        if (static_cast<uint32_t>(*counter) <= id)
            *counter = id + 1;
    } else {
        Nos::instance().EndRead();
        CFG_ERROR("WncCmWncVars::%s -> Class type %d not supported", kFn, classType);
        return QRET_NOT_INIT;
    }
    action.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return 0;
}

}  // namespace Quor
