// qelfgen's configuration: KEY=value lines of qelfgen.conf.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QelfFiles.h"
#include "qelfgen.h"
#include "util/quor_root.h"

namespace Quor {

const QelfGenRateKey kQelfGenRateKeys[] = {
#define QELFGEN_KEY_ROW(type, key, format) {type, key, format},
    QELFGEN_RATE_KEYS(QELFGEN_KEY_ROW)
#undef QELFGEN_KEY_ROW
};
const int kQelfGenRateKeyCount = sizeof kQelfGenRateKeys / sizeof kQelfGenRateKeys[0];

namespace {

void Report(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Report(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fputs(buf, stderr);
}

}  // namespace

void QelfGenReadConfig(QelfGenState* state, char* line) {
    char* eq = strchr(line, '=');
    if (!eq || eq[1] == '\0')
        return;  // no value
    *eq = '\0';
    const char* key = line;
    long value = strtol(eq + 1, nullptr, 10);
    if (strcmp(key, "MONITOR_INTERVAL") == 0) {
        if (value >= 1 && value <= (long)kQelfGenMaxDuration)
            state->duration = (uint32_t)value;
        Report("\nQELFGEN CONF:: Duration %d seconds\n", (int)state->duration);
        return;
    }
    for (int i = 0; i < kQelfGenRateKeyCount; ++i) {
        const QelfGenRateKey& k = kQelfGenRateKeys[i];
        if (strcmp(key, k.key) != 0)
            continue;
        if (value < 0 || value > (long)kQelfGenMaxRate)
            value = kQelfGenMaxRate;
        state->rate[k.type] = (uint32_t)value;
        Report("QELFGEN CONF:: [%s: %d events/sec]\n", qelf_event_name(k.type), (int)value);
        return;
    }
}

void QelfGenLoadConfigFile(QelfGenState* state) {
    FILE* f = fopen(QuorPath(kQelfGenConfigFile).c_str(), "r");
    if (!f)
        return;
    char line[512];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '\0' || line[0] == '#')
            continue;
        QelfGenReadConfig(state, line);
    }
    fclose(f);
}

}  // namespace Quor
