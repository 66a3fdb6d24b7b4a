#include "ap_hw_types.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent_common.h"
#include "ap_manager.h"
#include "nms/nms_enums.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

struct RadioRow {
    uint32_t hwType;
    uint16_t radios;
    uint32_t rf[kMaxApRadios];
};

// Scanned from the top; the first matching row counts.  Ended by type 0.
const RadioRow kRadioTable[] = {
    {ATS_RN02, 1, {ATS_RF_1, 0, 0, 0}},
    {ATS_RN09, 1, {ATS_RF_2, 0, 0, 0}},
    {ATS_RN10, 2, {ATS_RF_2, ATS_RF_2, 0, 0}},
    {ATS_RN01, 0, {0, 0, 0, 0}},
    {ATS_RN08, 2, {0, 0, 0, 0}},
    {ATS_RN03, 2, {ATS_RF_3, ATS_RF_3, 0, 0}},
    {SK02_AP1, 2, {ATS_RF_3, ATS_RF_3, 0, 0}},
    {SK02_AP2, 2, {ATS_RF_3, ATS_RF_3, 0, 0}},
    {ATS_RN06, 2, {ATS_RF_3, ATS_RF_3, 0, 0}},
    {ATS_RN04, 2, {ATS_RF_3, ATS_RF_3, 0, 0}},
    {RN_20, 2, {0, 0, 0, 0}},
    {RN_21, 1, {ATS_RF_6, 0, 0, 0}},
    {RN_22, 2, {ATS_RF_6, ATS_RF_6, 0, 0}},
    {RN_23, 1, {ATS_RF_6, 0, 0, 0}},
    {RN_24, 2, {ATS_RF_6, ATS_RF_6, 0, 0}},
    {RN_25, 2, {ATS_RF_6, ATS_RF_6, 0, 0}},
    {RN_21i, 1, {ATS_RF_6, 0, 0, 0}},
    {RN_23i, 1, {ATS_RF_6, 0, 0, 0}},
    {RN_22i, 2, {ATS_RF_6, ATS_RF_6, 0, 0}},
    {RN_25i, 2, {ATS_RF_6, ATS_RF_6, 0, 0}},
    {SK01x, 2, {ATS_RF_6, ATS_RF_10, 0, 0}},
    {RN_31, 1, {ATS_RF_9, 0, 0, 0}},
    {RN_32, 2, {ATS_RF_9, ATS_RF_8, 0, 0}},
    {0, 0, {0, 0, 0, 0}},
};

}  // namespace

uint16_t AtsHwToNumIfs(uint32_t hwType) {
    for (const RadioRow* r = kRadioTable; r->hwType != 0; ++r)
        if (r->hwType == hwType)
            return r->radios;
    return 0;
}

uint32_t AtsHwToRfType(uint32_t hwType, uint16_t radio) {
    if (radio == 0 || radio > kMaxApRadios)
        return 0;
    for (const RadioRow* r = kRadioTable; r->hwType != 0; ++r)
        if (r->hwType == hwType && r->radios >= radio)
            return r->rf[radio - 1];
    return 0;
}

uint16_t BoundedNumIf(const char* numif) {
    if (numif == nullptr)
        return 0;
    long n = strtol(numif, nullptr, 10);
    if (n < 0)
        return 0;
    return n > kMaxApRadios ? kMaxApRadios : static_cast<uint16_t>(n);
}

const char* AtsLabelForAphw(const char* aphw) {
    static const char* const kLabels[] = {"ATS2", "ATS3", "ATS4", "ATS5", "ATS6", "RN20", "RN30"};
    if (aphw == nullptr)
        return nullptr;
    for (const char* label : kLabels)
        if (strcmp(aphw, label) == 0)
            return label;
    return nullptr;
}

}  // namespace Quor

// ---------------------------------------------------------------------------------------
// The AP manager's hardware-type operations.

namespace Quor {

namespace {

const char* KvValue(kvm* list, const char* key) {
    kvm_entry_t* e = list ? kvm_find(list, key) : nullptr;
    return e ? e->value : nullptr;
}

bool Is(const char* a, const char* b) {
    return a != nullptr && strcmp(a, b) == 0;
}

// RN20 with two radios: the radio types decide.
uint32_t Rn20TwoRadios(kvm* list) {
    const char* t1 = KvValue(list, "IF1TYPE");
    const char* t2 = KvValue(list, "IF2TYPE");
    if (t1 == nullptr || t2 == nullptr)
        return RN_20;
    if (strcmp(t1, t2) == 0 && (Is(t1, "RF6") || Is(t1, "RF7") || Is(t1, "RF8")))
        return RN_25;
    if ((Is(t1, "RF6") && Is(t2, "RF5")) || (Is(t1, "RF5") && Is(t2, "RF6")) ||
        (Is(t1, "RF7") && Is(t2, "RF5")) || (Is(t1, "RF5") && Is(t2, "RF7")))
        return RN_24;
    return RN_20;
}

}  // namespace

uint32_t WncAtsMgr::FindApHwType(kvm* list) {
    static const char* kFn = "FindApHwType";
    static const struct {
        const char* model;
        uint32_t type;
    } kModels[] = {{"RN20", RN_20},   {"RN23", RN_23},   {"RN24", RN_24},   {"RN25", RN_25},
                   {"RN21", RN_21},   {"RN22", RN_22},   {"RN21i", RN_21i}, {"RN23i", RN_23i},
                   {"RN22i", RN_22i}, {"RN25i", RN_25i}, {"SK01x", SK01x},  {"RN31", RN_31},
                   {"RN32", RN_32}};
    if (const char* model = KvValue(list, "APMODEL")) {
        uint32_t type = RN_20;
        for (const auto& m : kModels)
            if (strcmp(model, m.model) == 0)
                type = m.type;
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> APMODEL %s: type %u", kFn, model, type);
        return type;
    }
    const char* numText = KvValue(list, "NUMIF");
    long n = numText ? strtol(numText, nullptr, 10) : 0;
    const char* aphw = KvValue(list, "APHW");
    if (aphw == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> No APHW type in kv-list", kFn);
        return ATS_UNKNOWN_MODEL;
    }
    uint32_t type = ATS_UNKNOWN_MODEL;
    if (Is(aphw, "ATS1"))
        type = ATS_RN02;
    else if (Is(aphw, "ATS2") || Is(aphw, "ATS3"))
        type = n == 2 ? ATS_RN10 : n == 1 ? ATS_RN09 : ATS_UNKNOWN_MODEL;
    else if (Is(aphw, "ATS4"))
        type = ATS_RN03;
    else if (Is(aphw, "SK02-AP1"))
        type = SK02_AP1;
    else if (Is(aphw, "SK02-AP2"))
        type = SK02_AP2;
    else if (Is(aphw, "ATS5"))
        type = ATS_RN06;
    else if (Is(aphw, "RN20")) {
        if (n == 1)
            type = RN_23;
        else if (n == 2)
            type = Rn20TwoRadios(list);
        else {
            CFG_ERROR("WncAtsMgr::%s -> Unrecognized RN20 type: %d radios ?!?", kFn,
                      static_cast<int>(n));
            type = RN_20;
        }
    } else
        CFG_ERROR("WncAtsMgr::%s -> Unrecognized APHW type %s", kFn, aphw);
    if (n < 1 && !Is(aphw, "RN20")) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> Invalid number of interfaces %d", kFn,
                  static_cast<int>(n));
        type = ATS_UNKNOWN_MODEL;
    }
    return type;
}

uint32_t WncAtsMgr::FindApRfType(kvm* list, uint16_t radio) {
    char key[16];
    snprintf(key, sizeof key, "IF%uTYPE", static_cast<unsigned>(radio));
    const char* v = KvValue(list, key);
    if (v == nullptr || strncmp(v, "RF", 2) != 0)
        return ATS_RF_UNKNOWN_MODEL;
    for (uint32_t t = 1; t <= 10; ++t) {
        char want[8];
        snprintf(want, sizeof want, "RF%u", t);
        if (strcmp(v, want) == 0)
            return t;
    }
    return ATS_RF_UNKNOWN_MODEL;
}

namespace {

// Stores the record's type and label (and, for the RN20 family, its group marker).
int StoreHwType(const _mib_ats_entry_t& record, bool withGroup) {
    _mib_ats_entry_t r = record;
    r.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_AP_HW_TYPE | M_ATS_ENTRY_AP_INTERNAL_LABEL;
    if (withGroup)
        r.m_FieldMask |= M_ATS_ENTRY_ATS_GROUP_ID;
    NosAtsAction action;
    action.SetSearchKey(static_cast<uint16_t>(record.m_NodeId));
    if (action.FetchForUpdate() == 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncAtsMgr::%s -> Cannot locate the ats %d", "UpdateVersionHwType",
                  record.m_NodeId);
        return QRET_NO_ENTRY;
    }
    action.GetFirst()->SetSomeFieldsUsing(r);
    action.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return 0;
}

}  // namespace

int WncAtsMgr::UpdateVersion2HwType(_mib_ats_entry_t& record, uint16_t numIf, const char* aphw) {
    record.m_ApHwType = numIf == 1 ? ATS_RN09 : numIf == 2 ? ATS_RN10 : ATS_RN08;
    record.m_ApInternalLabel = Is(aphw, "ATS3") ? "ATS3" : "ATS2";
    return StoreHwType(record, false);
}

int WncAtsMgr::UpdateVersion4HwType(_mib_ats_entry_t& record) {
    record.m_ApHwType = ATS_RN03;
    record.m_ApInternalLabel = "ATS4";
    return StoreHwType(record, false);
}

int WncAtsMgr::UpdateVersion5HwType(_mib_ats_entry_t& record) {
    record.m_ApHwType = ATS_RN06;
    record.m_ApInternalLabel = "ATS5";
    return StoreHwType(record, false);
}

int WncAtsMgr::UpdateVersion6HwType(_mib_ats_entry_t& record) {
    record.m_ApHwType = ATS_RN04;
    record.m_ApInternalLabel = "ATS6";
    return StoreHwType(record, false);
}

int WncAtsMgr::UpdateVersionSK2HwType(_mib_ats_entry_t& record) {
    record.m_ApInternalLabel = "ATS4";
    return StoreHwType(record, false);
}

int WncAtsMgr::UpdateVersionRN20HwType(_mib_ats_entry_t& record, kvm* list, bool existing,
                                       bool& renew) {
    renew = false;
    uint32_t stored = GetAtsHwType(static_cast<uint16_t>(record.m_NodeId));
    uint32_t marker = 0;
    {
        NosAtsAction action;
        action.SetSearchKey(static_cast<uint16_t>(record.m_NodeId));
        if (action.Fetch() > 0)
            marker = static_cast<uint32_t>(action.GetFirst()->atsGroupId);
        Nos::instance().EndRead();
    }
    uint32_t type = FindApHwType(list);
    // The marker tells an AP first seen with software other than the controller's; when
    // such an AP comes back as another type, its radios' mode is renewed.
    if (!existing && marker == 0 && CheckForSoftwareVersionMismatch(list))
        marker = 1;
    else if (marker == 1 && stored != type && (stored == RN_25 || stored == RN_23)) {
        marker = 0;
        renew = true;
    }
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> marker %u, stored type %u, new type %u, renew %d",
              "UpdateVersionRN20HwType", marker, stored, type, renew);
    record.m_ApHwType = static_cast<NmsAtsHwType_t>(type);
    record.m_ApInternalLabel = "RN20";
    record.m_AtsGroupId = marker;
    return StoreHwType(record, true);
}

int WncAtsMgr::UpdateVersionRN30HwType(_mib_ats_entry_t& record, kvm* list) {
    record.m_ApHwType = static_cast<NmsAtsHwType_t>(FindApHwType(list));
    record.m_ApInternalLabel = "RN30";
    return StoreHwType(record, false);
}

void WncAtsMgr::UpdateHwTypeFromDiscovery(_mib_ats_entry_t& record, kvm* list, bool existing,
                                          bool& renew) {
    renew = false;
    const char* aphw = KvValue(list, "APHW");
    if (aphw == nullptr) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> No HW Type specified in kvlist", "StateChange");
        return;
    }
    if (Is(aphw, "ATS2") || Is(aphw, "ATS3"))
        UpdateVersion2HwType(record, BoundedNumIf(KvValue(list, "NUMIF")), aphw);
    else if (Is(aphw, "ATS4"))
        UpdateVersion4HwType(record);
    else if (Is(aphw, "ATS5"))
        UpdateVersion5HwType(record);
    else if (Is(aphw, "ATS6"))
        UpdateVersion6HwType(record);
    else if (Is(aphw, "SK02-AP1") || Is(aphw, "SK02-AP2")) {
        record.m_ApHwType = Is(aphw, "SK02-AP1") ? SK02_AP1 : SK02_AP2;
        UpdateVersionSK2HwType(record);
    } else if (Is(aphw, "RN20"))
        UpdateVersionRN20HwType(record, list, existing, renew);
    else if (Is(aphw, "RN30"))
        UpdateVersionRN30HwType(record, list);
}

namespace {

const char* OrUnknown(const char* v) {
    return v != nullptr ? v : "UNKNOWN";
}

bool FpgaDiffers(const char* fpga, const char* target) {
    return strncmp(fpga, target, 8) != 0;
}

}  // namespace

bool WncAtsMgr::IsUpgradeNeeded(const char* target, const _mib_ats_entry_t& record) {
    if (target == nullptr)
        target = "";
    if (strcmp(OrUnknown(record.m_RuntimeVersion), target) != 0)
        return true;
    uint32_t hw = record.m_ApHwType;
    if (hw == ATS_RN02 || hw == ATS_RN09 || hw == ATS_RN10) {
        if (FpgaDiffers(OrUnknown(record.m_Fpga1VersionString), target))
            return true;
        if (hw != ATS_RN02 && FpgaDiffers(OrUnknown(record.m_Fpga2VersionString), target))
            return true;
    }
    return false;
}

bool WncAtsMgr::IsUpgradeNeeded(const char* target, const _mib_ats_entry_t& record, kvm* list) {
    if (target == nullptr)
        target = "";
    if (strcmp(OrUnknown(KvValue(list, "SWVERSION")), target) != 0)
        return true;
    uint32_t hw = record.m_ApHwType;
    if (hw == ATS_RN02 || hw == ATS_RN09 || hw == ATS_RN10) {
        const char* f1 = KvValue(list, "FPGA1_VERSTRING");
        if (f1 == nullptr || FpgaDiffers(f1, target))
            return true;
        if (hw != ATS_RN02) {
            const char* f2 = KvValue(list, "FPGA2_VERSTRING");
            if (f2 == nullptr || FpgaDiffers(f2, target))
                return true;
        }
    }
    return false;
}

bool WncAtsMgr::IsOUIValid(const uint8_t* mac) {
    return mac != nullptr && mac[0] == 0x02 && mac[1] == 0x4B && mac[2] == 0x9D;
}

uint32_t WncAtsMgr::GetAtsHwType(uint16_t nodeId) {
    NosAtsAction action;
    action.SetSearchKey(nodeId);
    uint32_t type = ATS_UNKNOWN_MODEL;
    if (action.Fetch() > 0)
        type = static_cast<uint32_t>(action.GetFirst()->apHwType);
    Nos::instance().EndRead();
    return type;
}

bool WncAtsMgr::IfAtsEntryExists(uint16_t nodeId) {
    NosAtsAction action;
    action.SetSearchKey(nodeId);
    bool found = action.Fetch() > 0;
    Nos::instance().EndRead();
    return found;
}

}  // namespace Quor
