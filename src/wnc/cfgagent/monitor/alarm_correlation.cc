// The system's correlation rows.
#include "alarm_correlation.h"

#include "nms/nms_enums.h"

namespace Quor {

namespace {
const AlarmCorrelationRow gAlarmCorrelationTable[] = {
    {ALARM_AUTH_FAIL, ALARM_COLD_START, 1, 0},
    {ALARM_ASC_DOWN, ALARM_COLD_START, 1, 0},
    {ALARM_ATS_DOWN, ALARM_ASC_DOWN, 3, 0},
    {ALARM_ATS_NEIGHBOR_LOSS, ALARM_ATS_DOWN, 3, 0},
    {ALARM_HAND_OFF_FAIL, ALARM_COLD_START, 1, 0},
    {ALARM_HAND_OFF_FAIL, ALARM_ATS_DOWN, 3, 0},
    {ALARM_RESOURCE_THRESHOLD_EXCEED, ALARM_COLD_START, 1, 0},
    {ALARM_RESOURCE_THRESHOLD_EXCEED, ALARM_ATS_DOWN, 3, 0},
    {ALARM_RESOURCE_THRESHOLD_EXCEED, ALARM_ASC_DOWN, 2, 0},
    {ALARM_WATCHDOG_FAILURE, ALARM_COLD_START, 1, 0},
    {ALARM_ROGUE_AP_DETECTED, ALARM_COLD_START, 1, 0},
    {ALARM_WNC_CERT_ERROR, ALARM_COLD_START, 1, 0},
    {ALARM_AP_SOFTWARE_VERSION_MISMATCH, ALARM_ATS_DOWN, 3, 0},
    {ALARM_AP_BOOTIMAGE_VERSION_MISMATCH, ALARM_ATS_DOWN, 3, 0},
    {ALARM_AP_TEMPERATURE, ALARM_ATS_DOWN, 3, 0},
    {ALARM_HARDWARE_DIAGNOSTIC, ALARM_ATS_DOWN, 3, 0},
    {ALARM_AP_INIT_FAILURE, ALARM_ATS_DOWN, 3, 0},
    {ALARM_RADIO_CARD_FAILURE, ALARM_ATS_DOWN, 3, 0},
};
}  // namespace

AlarmCorrelationTable SystemCorrelationTable() {
    return {gAlarmCorrelationTable,
            sizeof gAlarmCorrelationTable / sizeof gAlarmCorrelationTable[0]};
}

}  // namespace Quor
