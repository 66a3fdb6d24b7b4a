// The antenna connectors of the AP radios.
#include "WncIf802Cap.h"

#include <string.h>

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// The connectors of one radio, for update and removal.
class RadioCapAction : public NosIf80211CapAction {
  public:
    int FetchNodeAndIndexForUpdate() { return Run(nodeIndexQuery, dbCursorForUpdate); }
    int DeleteNodeAndIndexSelected() {
        Run(nodeIndexQuery, dbCursorForUpdate);
        return DeleteSelected();
    }
};

// Antennas a radio has before the AP reports its own.
constexpr uint16_t kDefaultAntennas = 2;

}  // namespace

WncIf802Cap* WncIf802Cap::Instance() {
    static WncIf802Cap instance;
    return &instance;
}

int WncIf802Cap::Init(UcommMailBox* localMailbox) {
    return WncCmBase::Init(localMailbox);
}

int WncIf802Cap::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

int WncIf802Cap::CreateDefaultIfCap(uint16_t nodeId, uint16_t ifIndex) {
    for (uint16_t j = 1; j <= kDefaultAntennas; ++j) {
        int r = SetIfCapability(nodeId, ifIndex, ATS_RF_UNKNOWN_MODEL, j, ANTENNA_CONN_24G,
                                ANTENNA_SET_LOC_UNKNOWN, 0, 0, ANTENNA_SET_EXTERNAL);
        if (r != 0)
            return QRET_INSERT_FAILED;
    }
    return 0;
}

int WncIf802Cap::SetIfCapability(uint16_t nodeId, uint16_t ifIndex, NmsAtsRfType_t rfType,
                                 uint16_t antenna, NmsAntennaType_t connector,
                                 NmsAntennaSetLocation_t location, uint32_t bgGain, uint32_t aGain,
                                 NmsAntennaSet_t set) {
    (void)rfType;  // the connector rows keep the AP's hardware type, not the radio's
    if (nodeId == 0 || ifIndex == 0 || antenna == 0)
        return QRET_INVALID_PARAM;
    int16_t hwType = 0;
    {
        NosAtsAction ap;
        ap.SetSearchKey(nodeId);
        if (ap.Fetch() > 0)
            hwType = ap.GetFirst()->apHwType;
        Nos::instance().EndRead();
    }
    NosIf80211CapAction act;
    act.SetSearchKey(static_cast<short>(nodeId), static_cast<short>(ifIndex),
                     static_cast<short>(antenna));
    if (act.FetchForUpdate() > 0) {
        NosIf80211Cap* row = act.GetFirst();
        row->m_AntennaType = static_cast<int16_t>(connector);
        row->m_AntennaSetLocation = static_cast<int16_t>(location);
        row->m_AntennaBgGain = static_cast<int32_t>(bgGain);
        row->m_AntennaAGain = static_cast<int32_t>(aGain);
        row->m_AntennaSet = static_cast<int16_t>(set);
        act.UpdateCurrentRow();
        Nos::instance().CommitOrReport();
        return 0;
    }
    act.Reset();
    _mib_if_802_11_capability_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_IfNmsNodeId = nodeId;
    rec.m_IfIndex = ifIndex;
    rec.m_ApHwType = static_cast<NmsAtsHwType_t>(hwType);
    rec.m_IfAntennaConnector = antenna;
    rec.m_IfOperStatus = OPERATIONAL_STATE_DISABLED;
    rec.m_IfConnectorType = connector;
    rec.m_IfAntennaSet = set;
    rec.m_IfAntennaLocation = location;
    rec.m_IfBgGain = bgGain;
    rec.m_IfAGain = aGain;
    int r = act.InsertUnique(&rec) == 1 ? 0 : QRET_INSERT_FAILED;
    Nos::instance().CommitOrReport();
    return r;
}

int WncIf802Cap::RemoveIfCapFromDb(uint16_t nodeId) {
    NosIf80211CapAction act;
    act.SetSearchKeyWithNode(static_cast<short>(nodeId));
    int n = act.DeleteNodeSelected();
    Nos::instance().CommitOrReport();
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

int WncIf802Cap::RemoveIfCapability(uint16_t nodeId, uint16_t ifIndex, int keep) {
    RadioCapAction act;
    act.SetSearchKeyWithNodeAndIndex(static_cast<short>(nodeId), static_cast<short>(ifIndex));
    int n = act.FetchUsingNodeAndIndex();
    act.Reset();
    if (n > keep)
        act.DeleteNodeAndIndexSelected();
    Nos::instance().CommitOrReport();
    return 0;
}

int WncIf802Cap::GetNumExternalAntennas(uint16_t nodeId, uint16_t ifIndex) {
    NosIf80211CapAction act;
    act.SetSearchKeyWithNodeAndIndex(static_cast<short>(nodeId), static_cast<short>(ifIndex));
    uint32_t bits = 0;
    if (act.FetchUsingNodeAndIndex() > 0)
        for (NosIf80211Cap* r = act.GetFirst(); r != nullptr; r = act.GetNext())
            bits |= static_cast<uint16_t>(r->m_AntennaSetLocation);
    Nos::instance().EndRead();
    return __builtin_popcount(bits);
}

int WncIf802Cap::GetNumOfCapEntries(uint16_t nodeId, uint16_t ifIndex) {
    NosIf80211CapAction act;
    act.SetSearchKeyWithNodeAndIndex(static_cast<short>(nodeId), static_cast<short>(ifIndex));
    int n = act.FetchUsingNodeAndIndex();
    Nos::instance().EndRead();
    return n < 0 ? 0 : n;
}

void WncIf802Cap::UpdateOperStatus(uint16_t nodeId, NmsOperationalState_t state) {
    NosIf80211CapAction act;
    act.SetSearchKeyWithNode(static_cast<short>(nodeId));
    if (act.FetchUsingNodeForUpdate() > 0) {
        for (NosIf80211Cap* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
            if (r->m_OpStatus != static_cast<int16_t>(state)) {
                r->m_OpStatus = static_cast<int16_t>(state);
                act.UpdateCurrentRow();
            }
        }
    }
    Nos::instance().CommitOrReport();
}

}  // namespace Quor
