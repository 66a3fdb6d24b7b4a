// qelfgen's status display: whether a background generator runs, and the rates of
// the configuration file as written there.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "QelfFiles.h"
#include "qelfgen.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

bool PidFileHoldsSomething() {
    FILE* f = fopen(QuorPath(kQelfGenPidFile).c_str(), "r");
    if (!f)
        return false;
    char line[256];
    bool found = false;
    while (!found && fgets(line, sizeof line, f))
        found = strcmp(line, "\n") != 0 && line[0] != '\0';
    fclose(f);
    return found;
}

}  // namespace

void QelfGenStatus() {
    printf("\nStation Event Generator Status %s\n", PidFileHoldsSomething() ? "ENABLE" : "DISABLE");
    printf("\nStation Event Type     | ID# | Rate (packet/sec)\n");
    printf("\n");
    if (FILE* f = fopen(QuorPath(kQelfGenConfigFile).c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            line[strcspn(line, "\n")] = '\0';
            if (line[0] == '\0' || line[0] == '#')
                continue;
            char* eq = strchr(line, '=');
            if (!eq || eq[1] == '\0')
                continue;
            *eq = '\0';
            for (int i = 0; i < kQelfGenRateKeyCount; ++i) {
                const QelfGenRateKey& k = kQelfGenRateKeys[i];
                if (strcmp(line, k.key) != 0)
                    continue;
                printf(k.status_format, qelf_event_name(k.type), (int)k.type);
                printf("%6d ", atoi(eq + 1));
                printf("\n");
                break;
            }
        }
        fclose(f);
    }
    printf("\n");
}

}  // namespace Quor
