// An AP's radios and antennas from its discovery list, and AP swaps.
#include "ap_radios.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "agent_common.h"
#include "ap_hw_types.h"
#include "ap_manager.h"
#include "modules/system/WncCmApSwap.h"
#include "radio/WncApReportMgr.h"
#include "radio/WncCmApConnectivity.h"
#include "radio/WncCmTopo.h"
#include "radio/WncIf802Cap.h"
#include "radio/WncIf802Mgr.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char* Value(kvm* list, const char* key) {
    kvm_entry_t* e = list ? kvm_find(list, key) : nullptr;
    return e ? e->value : nullptr;
}

const char* IfValue(kvm* list, const char* format, int i, int j = 0) {
    char key[48];
    snprintf(key, sizeof key, format, i, j);
    return Value(list, key);
}

struct Named {
    const char* text;
    int value;
};

int Lookup(const Named* table, const char* text, int fallback) {
    if (text == nullptr)
        return fallback;
    for (const Named* n = table; n->text != nullptr; ++n)
        if (strcmp(n->text, text) == 0)
            return n->value;
    return fallback;
}

struct Connector {
    const char* text;
    NmsAntennaType_t type;
    NmsAntennaSet_t set;
};
const Connector kConnectors[] = {
    {"NONE", ANTENNA_CONN_NONE, ANTENNA_SET_EXTERNAL},
    {"2.4G", ANTENNA_CONN_24G, ANTENNA_SET_INTERNAL},
    {"5G", ANTENNA_CONN_5G, ANTENNA_SET_INTERNAL},
    {"DUAL", ANTENNA_CONN_DUAL, ANTENNA_SET_INTERNAL},
    {"EXT_DUAL", ANTENNA_CONN_DUAL, ANTENNA_SET_EXTERNAL},
    {"EXT_2.4G", ANTENNA_CONN_24G, ANTENNA_SET_EXTERNAL},
    {"EXT_5G", ANTENNA_CONN_5G, ANTENNA_SET_EXTERNAL},
};

const Named kLocations[] = {{"LEFT", ANTENNA_SET_LOC_LEFT},
                            {"RIGHT", ANTENNA_SET_LOC_RIGHT},
                            {"1", ANTENNA_SET_LOC_1},
                            {"2", ANTENNA_SET_LOC_2},
                            {"3", ANTENNA_SET_LOC_3},
                            {"4", ANTENNA_SET_LOC_4},
                            {"5", ANTENNA_SET_LOC_5},
                            {"6", ANTENNA_SET_LOC_6},
                            {"Integrated", ANTENNA_SET_LOC_INTEGRATED},
                            {nullptr, 0}};

// Antenna gains fixed by hardware type, whatever the list says.
struct FixedGain {
    NmsAtsHwType_t type;
    uint32_t bg, a;
};
const FixedGain kFixedGains[] = {
    {ATS_RN03, 2, 3}, {RN_21, 2, 3},    {RN_22, 2, 3},   {RN_23, 2, 3},    {RN_24, 2, 3},
    {RN_25, 2, 3},    {RN_23i, 3, 4},   {RN_21i, 3, 4},  {RN_25i, 3, 4},   {RN_22i, 3, 4},
    {SK01x, 3, 4},    {RN_31, 4, 5},    {RN_32, 4, 5},   {ATS_RN06, 8, 8}, {SK02_AP1, 0, 0},
    {SK02_AP2, 0, 0}, {ATS_RN09, 2, 3}, {ATS_RN10, 2, 3}};

bool IntegratedAntennas(NmsAtsHwType_t t) {
    return t == RN_23i || t == RN_21i || t == RN_25i || t == RN_22i || t == RN_31 || t == RN_32;
}

// Whether text is a decimal number from 0 to most.
bool CountWithin(const char* text, long most) {
    if (*text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    return *end == '\0' && errno == 0 && n <= most;
}

}  // namespace

std::string AnnouncedCountFault(kvm* list) {
    const char* numIf = Value(list, "NUMIF");
    if (numIf != nullptr && !CountWithin(numIf, kMaxApRadios))
        return std::string("NUMIF=") + numIf + " is not a radio count from 0 to " +
               std::to_string(kMaxApRadios);
    for (int i = 1; i <= BoundedNumIf(numIf); ++i) {
        const char* n = IfValue(list, "IF%dNUMANT", i);
        if (n != nullptr && !CountWithin(n, kMaxRadioAntennas))
            return "IF" + std::to_string(i) + "NUMANT=" + n +
                   " is not an antenna count from 0 to " + std::to_string(kMaxRadioAntennas);
    }
    return "";
}

int WncAtsMgr::SetInterfaceCapability(uint16_t id, uint16_t i, NmsAtsRfType_t r, int a, kvm* list,
                                      int& count, NmsAtsHwType_t hwType) {
    static const char* kFn = "SetInterfaceCapability";
    WncIf802Cap* caps = WncIf802Cap::Instance();
    caps->RemoveIfCapability(id, i, a);
    int result = 0;
    if (list == nullptr) {
        for (int j = 1; j <= a; ++j) {
            result = caps->SetIfCapability(id, i, r, static_cast<uint16_t>(j), ANTENNA_CONN_24G,
                                           ANTENNA_SET_LOC_UNKNOWN, 0, 0, ANTENNA_SET_EXTERNAL);
            if (result != 0)
                CFG_ERROR(
                    "WncAtsMgr::%s -> Failed to set wif capability for Ats %d ifIndex %d "
                    "(antenna %d)",
                    kFn, id, i, j);
        }
    } else {
        int location = ANTENNA_SET_LOC_UNKNOWN;
        for (int j = 1; j <= a; ++j) {
            NmsAntennaType_t type = ANTENNA_CONN_EXT;
            NmsAntennaSet_t set = ANTENNA_SET_EXTERNAL;
            if (const char* v = IfValue(list, "IF%dANT%dTYPE", i, j)) {
                for (const Connector& c : kConnectors) {
                    if (strcmp(c.text, v) == 0) {
                        type = c.type;
                        set = c.set;
                        break;
                    }
                }
            }
            const char* g24 = IfValue(list, "IF%dANT%d_2.4G_GAIN", i, j);
            const char* g5 = IfValue(list, "IF%dANT%d_5G_GAIN", i, j);
            uint32_t bg = g24 ? static_cast<uint32_t>(strtol(g24, nullptr, 10)) : 0;
            uint32_t ag = g5 ? static_cast<uint32_t>(strtol(g5, nullptr, 10)) : 0;
            for (const FixedGain& f : kFixedGains) {
                if (f.type == hwType) {
                    bg = f.bg;
                    ag = f.a;
                    break;
                }
            }
            // A missing location keeps the previous antenna's.
            if (const char* loc = IfValue(list, "IF%dANT%dLOCATION", i, j))
                location = Lookup(kLocations, loc, ANTENNA_SET_LOC_UNKNOWN);
            int storedLocation = location;
            if (IntegratedAntennas(hwType)) {
                set = ANTENNA_SET_INTERNAL;
                storedLocation = ANTENNA_SET_LOC_INTERNAL;
            }
            if (caps->SetIfCapability(id, i, r, static_cast<uint16_t>(j), type,
                                      static_cast<NmsAntennaSetLocation_t>(storedLocation), bg, ag,
                                      set) != 0)
                CFG_ERROR(
                    "WncAtsMgr::%s -> Failed to set wif capability for Ats %d ifIndex %d "
                    "(antenna %d)",
                    kFn, id, i, j);
        }
    }
    if (hwType == RN_23i || hwType == RN_21i || hwType == RN_25i || hwType == RN_22i)
        count = 3;
    else if (hwType == RN_31 || hwType == RN_32)
        count = 2;
    else
        count = caps->GetNumExternalAntennas(id, i);
    return result;
}

int WncAtsMgr::PopulateInterfacePerRf(kvm* list, int n, uint16_t id, const uint8_t* mac,
                                      const char* ess, uint16_t commId, bool existing, bool renew,
                                      AtsSwap* swap) {
    static const char* kFn = "PopulateInterfacePerRf";
    WncIf802Mgr* radios = WncIf802Mgr::Instance();
    if (list == nullptr || n < 1) {
        int count = 2;
        SetInterfaceCapability(id, 1, ATS_RF_1, 2, list, count, ATS_UNKNOWN_MODEL);
        if (!existing)
            radios->CreateDefaultIfEntry(id, mac, ess, commId, ATS_RF_1, 1, count, nullptr,
                                         ATS_UNKNOWN_MODEL);
        else
            radios->UpdatePhysAddress(mac, ess, id, commId, ATS_RF_1, 1, count, n, nullptr,
                                      ATS_UNKNOWN_MODEL, renew);
        return 0;
    }
    radios->RemoveInterfaceFromDb(id, n);
    NmsAtsHwType_t hw = static_cast<NmsAtsHwType_t>(FindApHwType(list));
    if (hw == ATS_UNKNOWN_MODEL) {
        CFG_ERROR("WncAtsMgr::%s -> Unrecognized Ap hardware type", kFn);
        return 0;
    }
    int a = 2;
    for (int i = 1; i <= n; ++i) {
        NmsAtsRfType_t r =
            static_cast<NmsAtsRfType_t>(FindApRfType(list, static_cast<uint16_t>(i)));
        if (r == ATS_RF_UNKNOWN_MODEL) {
            CFG_ERROR("WncAtsMgr::%s -> Unrecognized RF type %d", kFn, i);
            return 0;
        }
        if (const char* v = IfValue(list, "IF%dNUMANT", i))
            a = static_cast<int>(strtol(v, nullptr, 10));
        int count = 0;
        uint16_t radio = static_cast<uint16_t>(i);
        SetInterfaceCapability(id, radio, r, a, list, count, hw);
        if (!existing) {
            radios->CreateDefaultIfEntry(id, mac, ess, commId, r, radio, count, nullptr, hw);
        } else {
            NosIf80211Action row;
            row.SetSearchKey(static_cast<short>(i), id);
            bool present = row.Fetch() > 0;
            Nos::instance().EndRead();
            if (!present)
                radios->CreateDefaultIfEntry(id, mac, ess, commId, r, radio, count, swap, hw);
            else
                radios->UpdatePhysAddress(mac, ess, id, commId, r, radio, count, n, swap, hw,
                                          renew);
        }
    }
    Nos::instance().EndRead();
    return 0;
}

void RemoveApRadioRows(uint16_t nodeId) {
    WncIf802Cap::Instance()->RemoveIfCapFromDb(nodeId);
    WncIf802Mgr::Instance()->RemoveInterfaceFromDb(nodeId);
    WncCmApConnectivity::Instance()->RemoveConnectivityFromDb(nodeId);
    WncCmTopo::Instance()->RemoveTopoAts(nodeId);
}

void NoteRadioState(uint16_t nodeId, uint16_t commNodeId, const _mib_ats_entry_t& notified) {
    if (notified.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID) {
        commNodeId = notified.m_CommNodeId;
        WncIf802Mgr::Instance()->SetCommNodeId(nodeId, commNodeId);
    }
    if (!(notified.m_FieldMask & M_ATS_ENTRY_OPERATIONAL_STATE))
        return;
    NoteApReportState(nodeId, commNodeId, notified.m_OperationalState == OPERATIONAL_STATE_ENABLED);
    if (notified.m_OperationalState == OPERATIONAL_STATE_ENABLED) {
        if (WncIf802Mgr::Instance()->PopulateRemoteNodeInterfaces(nodeId, commNodeId,
                                                                  MBX_AP_AGENT) != 0)
            CFG_ERROR("WncAtsMgr::%s -> Unable to populate ATS %d of 802.11. CommNodeId = %d",
                      "ProcessAvcNotif", nodeId, commNodeId);
    }
}

void NoteApReportState(uint16_t nodeId, uint16_t commNodeId, bool enabled) {
    if (enabled)
        WncApReportMgr::Instance()->InformNewAtsNode(nodeId, commNodeId);
    else
        WncApReportMgr::Instance()->InformAtsNodeRemove(nodeId);
}

int WncAtsMgr::CheckAndFindApSwap(const char* newSerial, std::string& oldSerial,
                                  uint16_t& oldNodeId) {
    WncCmApSwap* swaps = WncCmApSwap::Instance();
    int r = swaps->GetOldApSwap(newSerial, oldSerial);
    if (r != 0)
        return r;
    uint16_t id = FindNodeIdFromSerialNumber(oldSerial.c_str());
    if (id == 0)
        return QRET_NO_ENTRY;
    oldNodeId = id;
    swaps->DeleteSwapEntry(oldSerial.c_str());
    return 0;
}

AtsSwap::AtsSwap()
    : m_OldHwType(ATS_UNKNOWN_MODEL),
      m_NewHwType(ATS_UNKNOWN_MODEL),
      m_OldChannel(0),
      m_OldMode(ATS_CONFIG_MODE_UNKNOWN) {
    memset(&m_OldRadio, 0, sizeof m_OldRadio);
}

void AtsSwap::Init(WncAtsMgr* manager, uint16_t oldNodeId, kvm* list) {
    (void)manager;
    memset(&m_OldRadio, 0, sizeof m_OldRadio);
    m_OldHwType = m_NewHwType = ATS_UNKNOWN_MODEL;
    m_OldChannel = 0;
    m_OldMode = ATS_CONFIG_MODE_UNKNOWN;
    NosIf80211Action radio;
    radio.SetSearchKey(1, oldNodeId);
    if (radio.Fetch() > 0) {
        radio.GetFirst()->CopyTo(m_OldRadio);
        // The copy outlives the cursor: it keeps no texts.
        m_OldRadio.m_IfDescr = nullptr;
        m_OldRadio.m_IfNodeName = nullptr;
        NosAtsAction ap;
        ap.SetSearchKey(oldNodeId);
        if (ap.Fetch() > 0)
            m_OldHwType = static_cast<NmsAtsHwType_t>(ap.GetFirst()->GetAtsHwType());
        m_OldMode = m_OldRadio.m_IfMode;
        m_OldChannel = m_OldRadio.m_IfChannel;
        if (Value(list, "IF1TYPE") != nullptr && Value(list, "IF2TYPE") != nullptr)
            m_NewHwType = ATS_RN10;
    }
    Nos::instance().EndRead();
}

void AtsSwap::SwapAtCreate(_mib_if_802_11_entry_t& record, uint16_t ifIndex) const {
    if (Applies() && ifIndex == 2 && m_OldMode == ATS_CONFIG_A_MODE)
        record.m_IfChannel = m_OldChannel;
}

void AtsSwap::SwapAtUpdate(_mib_if_802_11_entry_t& record, uint16_t ifIndex) const {
    if (Applies() && ifIndex == 1 &&
        (m_OldMode == ATS_CONFIG_B_MODE || m_OldMode == ATS_CONFIG_G_MODE ||
         m_OldMode == ATS_CONFIG_BG_MODE)) {
        record.m_IfChannel = m_OldChannel;
        record.m_FieldMask |= M_IF_802_11_ENTRY_IF_CHANNEL;
    }
}

}  // namespace Quor
