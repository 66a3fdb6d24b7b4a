/* The alarms group: the alarms pending at the agent's alarm handler. */
#include <string.h>
#include <time.h>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enum_texts.h"

namespace {

const char kHeading[] =
    "  Time (UTC)   Device             Type       Severity   Content\n"
    "-------------- -------- -------------------- ---------- ------------------------------\n";

void PrintAlarm(_cli_context_t* ctx, const _mib_alarm_entry_t& alarm, const ClidReplyMsg& reply) {
    char when[30] = "";
    time_t t = time_t(alarm.m_TimeStamp);
    struct tm tm;
    if (gmtime_r(&t, &tm))
        strftime(when, sizeof when, "%m/%d %T", &tm);
    const _nms_naming_type_t& id = reply.GetId();
    cli_printf(ctx, "%s %3s %4d %-20s %-10s %-30s\n", when,
               NodeTypeToString(int16_t(id.m_PlatformType)), int(id.m_PlatformNumber),
               ToString(alarm.m_AlarmType), ToString(alarm.m_Severity),
               alarm.m_Content ? alarm.m_Content : "");
}

int AlarmsHandler(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    return ClidListAll(ctx, COMM_MBXID_NMS_ALARM_HANDLER, NMS_CLASS_TYPE_ALARM_ENTRY, &alarm,
                       kHeading, [&](ClidReplyMsg* reply) { PrintAlarm(ctx, alarm, *reply); });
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
