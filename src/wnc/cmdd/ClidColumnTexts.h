/* Name, title and description of the columns that several tables share. */
#ifndef QUOR_CMDD_CLIDCOLUMNTEXTS_H
#define QUOR_CMDD_CLIDCOLUMNTEXTS_H

#include "util/cli_core.h"

struct ClidColumnText {
    const char* name;
    const char* title;
    const char* descr;
};

inline constexpr ClidColumnText kClidTextDeviceType = {
    "device_type", "Device Type",
    "Identifies the type of device this interface belongs to ('CONTROLLER' or 'AP')."};
inline constexpr ClidColumnText kClidTextDeviceId = {
    "device_id", "Device ID", "The unique numeric ID of the device for this type of device."};
inline constexpr ClidColumnText kClidTextSerial = {"serialnumber", "Serial Number",
                                                   "Serial number of the device."};
inline constexpr ClidColumnText kClidTextDescr = {
    "desc", "Description",
    "A user provided description of this device. Must be less than 256 characters."};
inline constexpr ClidColumnText kClidTextUptime = {
    "uptime", "Uptime", "The uptime of the device, in days, hours, minutes, and seconds."};
inline constexpr ClidColumnText kClidTextLocation = {
    "location", "Location",
    "Description of the location of this device. Must be less than 256 characters."};
inline constexpr ClidColumnText kClidTextContact = {
    "contact", "Contact",
    "Person or organization responsible for this device. Must be less than 256 characters."};
inline constexpr ClidColumnText kClidTextOperState = {
    "operstate", "Operational State",
    "The operational state of the device: 'ENABLED' or 'DISABLED'."};
inline constexpr ClidColumnText kClidTextAvailStatus = {
    "availstatus", "Availability Status", "The availability of the device: 'OFFLINE' or'ONLINE'."};
inline constexpr ClidColumnText kClidTextAlarmState = {
    "alarmstate", "Alarm State",
    "The most current pending alarm with the highest severity: 'NO ALARM', 'MINOR', 'MAJOR', or "
    "'CRITICAL'."};
inline constexpr ClidColumnText kClidTextIfDescr = {
    "desc", "Description", "The descriptive name of the ethernet interface."};

/* A column with shared texts. */
constexpr cli_column_t ClidColumn(const ClidColumnText& t, const char* def, uint32_t set_auth,
                                  cli_col_parse_t create, cli_col_parse_t set, uint32_t view,
                                  cli_col_print_t print) {
    return {t.name, nullptr, t.title, t.descr, def, set_auth, create, set, view, print};
}

#endif
