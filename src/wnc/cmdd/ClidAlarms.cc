/* The alarms group: the alarms pending at the agent's alarm handler. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enum_texts.h"

namespace {

/* One row of the listing, its cells as printed. */
struct Row {
    std::string when, device, type, severity, content;
};

/* The device of an alarm: the node the record names, else the reply's platform (an answer
 * that packs several alarms has one header for all of them). */
std::string DeviceOf(const _mib_alarm_entry_t& alarm, const ClidReplyMsg& reply) {
    const _nms_naming_type_t& id = reply.GetId();
    int type = int16_t(id.m_PlatformType), number = int(id.m_PlatformNumber);
    if ((alarm.m_FieldMask & M_ALARM_ENTRY_nodeType) &&
        (alarm.m_FieldMask & M_ALARM_ENTRY_nodeId)) {
        type = int16_t(alarm.m_nodeType);
        number = int(alarm.m_nodeId);
    }
    char text[48];
    snprintf(text, sizeof text, "%3s %4d", NodeTypeToString(int16_t(type)), number);
    return text;
}

Row RowOf(const _mib_alarm_entry_t& alarm, const ClidReplyMsg& reply) {
    char when[30] = "";
    time_t t = time_t(alarm.m_TimeStamp);
    struct tm tm;
    if (gmtime_r(&t, &tm))
        strftime(when, sizeof when, "%m/%d %T", &tm);
    return {when, DeviceOf(alarm, reply), ToString(alarm.m_AlarmType), ToString(alarm.m_Severity),
            alarm.m_Content ? alarm.m_Content : ""};
}

std::string Pad(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

/* The rows below a heading whose device, type and severity columns are as wide as their
 * widest cell (at least the heading's own widths), so that every column stays in line. */
void PrintRows(_cli_context_t* ctx, const std::vector<Row>& rows) {
    size_t device = 8, type = 20, severity = 10;
    for (const Row& r : rows) {
        device = std::max(device, r.device.size());
        type = std::max(type, r.type.size());
        severity = std::max(severity, r.severity.size());
    }
    std::string heading = "  Time (UTC)   " + Pad("Device", device) + " " +
                          Pad(std::string(type / 2, ' ') + "Type", type) + " " +
                          Pad("Severity", severity) + " Content\n";
    heading += std::string(14, '-') + " " + std::string(device, '-') + " " +
               std::string(type, '-') + " " + std::string(severity, '-') + " " +
               std::string(30, '-') + "\n";
    cli_write_string(ctx, heading.c_str());
    for (const Row& r : rows)
        cli_printf(ctx, "%-14s %s %s %s %-30s\n", r.when.c_str(), Pad(r.device, device).c_str(),
                   Pad(r.type, type).c_str(), Pad(r.severity, severity).c_str(), r.content.c_str());
}

int AlarmsHandler(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    std::vector<Row> rows;
    int result =
        ClidListAll(ctx, COMM_MBXID_NMS_ALARM_HANDLER, NMS_CLASS_TYPE_ALARM_ENTRY, &alarm, nullptr,
                    [&](ClidReplyMsg* reply) { rows.push_back(RowOf(alarm, *reply)); });
    if (!rows.empty())
        PrintRows(ctx, rows);
    return result;
}

}  // namespace

cli_category_t gClidGroup_alarms = {
    .name = "alarms",
    .auth = 1,
    .handler = AlarmsHandler,
    .short_help = "Display pending alarms.",
    .long_help =
        "Displays the currently pending uncleared alarms, showing the date and time of "
        "each event along with the originating device and severity of the alarm.",
};
