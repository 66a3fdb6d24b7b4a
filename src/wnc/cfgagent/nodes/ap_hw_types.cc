#include "ap_hw_types.h"

#include <stdlib.h>
#include <string.h>

#include "nms/nms_enums.h"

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
