// The daemon's log writers, time stamps, level names and finding messages.
#include "diag_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "comm/comm_mailbox_ids.h"
#include "diag_types.h"
#include "qelf_message.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

void AppendTo(const char* sysPath, const char* format, va_list ap) {
    char buffer[1400];
    vsnprintf(buffer, sizeof buffer, format, ap);
    FILE* f = fopen(QuorPath(sysPath).c_str(), "a");
    if (!f)
        return;
    fprintf(f, "%s", buffer);
    fclose(f);
}

}  // namespace

void Diag_log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    AppendTo(kDiagLogFile, format, ap);
    va_end(ap);
}

void Diag_logKeepalive(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    AppendTo(kDiagKeepaliveLogFile, format, ap);
    va_end(ap);
}

const char* Diag_timeStamp() {
    static thread_local char buffer[128];
    time_t now = time(nullptr);
    struct tm tm;
    if (!localtime_r(&now, &tm) || strftime(buffer, sizeof buffer, "%Z %b %e %T", &tm) == 0)
        buffer[0] = '\0';
    return buffer;
}

void Diag_levelName(uint32_t level, char* buffer, size_t size) {
    const char* name = "Syslog";
    if (level & DIAG_LEVEL_CRITICAL)
        name = "Critical";
    else if (level & DIAG_LEVEL_MAJOR)
        name = "Major";
    else if (level & DIAG_LEVEL_MINOR)
        name = "Minor";
    else if (level & DIAG_LEVEL_INFO)
        name = "Info";
    else if (level & DIAG_LEVEL_DEBUG)
        name = "Debug";
    snprintf(buffer, size, "%s", name);
}

void Diag_sendFinding(uint32_t eventType, const uint8_t mac[6], uint32_t /*ruleType*/,
                      const char* text, uint32_t level) {
    if (level == DIAG_LEVEL_SYSLOG)
        return;
    if (g_Diag.findingObserver)
        g_Diag.findingObserver(eventType, mac, text, level);
    if (g_Diag.mainBox == nullptr)
        return;
    UcommMailBoxMsg msg(QELF_MSG_SIZE);
    if (msg.GetMsgPtr() == nullptr)
        return;
    QelfMessage finding;
    memset(&finding, 0, sizeof finding);
    finding.magic = QELF_MAGIC;
    finding.command = QELF_CMD_NEW_EVENT;
    finding.record.event_type = eventType;
    size_t len = strnlen(text, QELF_TEXT_SIZE - 1);
    memcpy(finding.record.text, text, len);
    finding.record.text_len = (uint32_t)len;
    memcpy(finding.record.mac, mac, 6);
    finding.record.log_class = QELF_LOG_DIAGNOSTICS;
    msg.SetMsgData(reinterpret_cast<const char*>(&finding), sizeof finding);
    Options_t options = g_Diag.sendOptions;
    g_Diag.mainBox->SendMsg(0, 0, COMM_MBXID_QELF_SERVER, &msg, &options, false);
}

}  // namespace Quor
