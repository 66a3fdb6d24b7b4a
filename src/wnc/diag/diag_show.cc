// The show options.
#include "diag_show.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace Quor {

namespace {

struct Words {
    char word[8][64] = {};
    int count = 0;
};

Words Split(const char* value) {
    Words w;
    const char* p = value;
    while (w.count < 8) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        size_t len = strcspn(p, " \t");
        size_t keep = len < 63 ? len : 63;
        memcpy(w.word[w.count], p, keep);
        w.word[w.count][keep] = '\0';
        ++w.count;
        p += len;
    }
    return w;
}

bool On(const char* flags, int i) {
    return strlen(flags) > (size_t)i && flags[i] == '1';
}

int Num(const Words& w, int i) {
    return i < w.count ? atoi(w.word[i]) : 0;
}

// Five-level columns from a flag word and the values after it.
void LevelColumns(const Words& w, int first) {
    static const char* const numberFormats[5] = {"%5d ", "%7d ", "%7d ", "%7d ", "%8d "};
    static const char* const dashFormats[5] = {"%5s ", "%7s ", "%7s ", "%7s ", "%8s "};
    const char* flags = first - 1 < w.count ? w.word[first - 1] : "";
    for (int i = 0; i < 5; ++i) {
        if (On(flags, i))
            printf(numberFormats[i], Num(w, first + i));
        else
            printf(dashFormats[i], "-");
    }
    printf("\n");
}

void FlagColumns(const char* flags) {
    const char* v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = On(flags, i) ? "ON" : "-";
    printf("%12s %7s %7s %7s %8s\n", v[0], v[1], v[2], v[3], v[4]);
}

// The enabled word of a category: a line of the admin file begins with its on-line.
const char* EnabledWord(const char* category) {
    std::string onLine = std::string(category) + " on";
    return DiagFileHasLineStarting(DiagWorkingPath(kDiagAdminFileName), onLine.c_str())
               ? "Enabled"
               : "Disabled";
}

// Steps common to the shows: the admin file, then the rule file; false (with the error
// text printed) when one of them is missing.
bool Prepare(DiagRuleFile file, const char* missingText) {
    if (!DiagEnsureWorkingCopy(kDiagAdminFileName)) {
        printf("\nError. diagnostics admin file is not found.\n");
        return false;
    }
    if (!DiagEnsureWorkingCopy(DiagRuleFileName(file))) {
        if (missingText)
            printf("%s", missingText);
        return missingText == nullptr;
    }
    return true;
}

// Reads an interval value shown in 1 to 3600, else 0.
int ShownInterval(const char* value) {
    int v = atoi(value);
    return v >= 1 && v <= 3600 ? v : 0;
}

// Prints the rows of a file's rule keys.
template <typename Row>
void Rows(DiagRuleFile file, Row&& row) {
    DiagForEachLine(DiagWorkingPath(DiagRuleFileName(file)),
                    [&](const char* key, const char* value) {
                        if (const DiagRuleKey* k = DiagFindRuleKey(file, key))
                            row(*k, value);
                    });
}

const char kApHeader[] =
    "\n        Diagnostics Type       |  SubType  | Debug | Infor | Minor | Major | Critical |\n";

// Rows labelled by the key table: the row format with the two labels, then the values.
void LabelledRows(DiagRuleFile file) {
    Rows(file, [](const DiagRuleKey& k, const char* value) {
        printf(k.rowFormat, k.label, k.label2);
        Diag_showRuleValues(k, value);
    });
}

// An RN family's table: its heading with the enabled word, the header, the rows.
void ApTable(DiagRuleFile file, const char* heading, const char* category) {
    printf(heading, EnabledWord(category));
    printf("%s", kApHeader);
    printf("\n");
    LabelledRows(file);
    printf("\n");
}

}  // namespace

void Diag_showRuleValues(const DiagRuleKey& key, const char* value) {
    Words w = Split(value);
    switch (key.grammar) {
        case DiagGrammar::Flags:
            FlagColumns(w.count > 0 ? w.word[0] : "");
            break;
        case DiagGrammar::MailboxFlags:
            printf("%3d", Num(w, 1));
            FlagColumns(w.count > 0 ? w.word[0] : "");
            break;
        case DiagGrammar::PartitionLevels: {
            printf("%3d       ", Num(w, 1));
            // The flag word followed by the values after the partition.
            Words rest;
            rest.count = w.count > 1 ? w.count - 1 : (w.count > 0 ? 1 : 0);
            if (w.count > 0)
                memcpy(rest.word[0], w.word[0], sizeof rest.word[0]);
            for (int i = 2; i < w.count; ++i)
                memcpy(rest.word[i - 1], w.word[i], sizeof rest.word[0]);
            LevelColumns(rest, 1);
            break;
        }
        case DiagGrammar::Levels:
        case DiagGrammar::LevelsMegabytes:
            LevelColumns(w, 1);
            break;
        case DiagGrammar::Counter: {
            const char* flags = w.count > 0 ? w.word[0] : "";
            if (On(flags, 0))
                printf("%4d ", Num(w, 1));
            else
                printf("%4s ", "-");
            if (On(flags, 1))
                printf("%6d ", Num(w, 2));
            else
                printf("%6s ", "-");
            printf("\n");
            break;
        }
    }
}

void Diag_showController() {
    if (!Prepare(DiagRuleFile::Controller,
                 "\nError. diag-controller configuration file is not found.\n"))
        return;
    std::string path = DiagWorkingPath(DiagRuleFileName(DiagRuleFile::Controller));
    int interval = 0;
    bool seen = false;
    DiagForEachLine(path, [&](const char* key, const char* value) {
        if (!seen && strcmp(key, "MONITOR_INTERVAL") == 0) {
            interval = ShownInterval(value);
            seen = true;
        }
    });
    printf("\nController Diagnostics      %s", EnabledWord("controller"));
    printf("\nMonitoring Interval         %d second(s)\n", interval);
    printf(
        "\nDiagnostics Type  | SubType      | Object-ID | Debug | Infor | Minor | Major | "
        "Critical |\n");
    printf("\n");
    LabelledRows(DiagRuleFile::Controller);
    printf("\n");
}

void Diag_showStation() {
    if (!Prepare(DiagRuleFile::Station, "\nError. diag-station configuration file is not found.\n"))
        return;
    std::string path = DiagWorkingPath(DiagRuleFileName(DiagRuleFile::Station));
    int ct = 0, it = 0;
    DiagForEachLine(path, [&](const char* key, const char* value) {
        if (strcmp(key, "STATION_CT_INTERVAL") == 0)
            ct = ShownInterval(value);
        else if (strcmp(key, "STATION_IT_INTERVAL") == 0)
            it = ShownInterval(value);
    });
    printf("\nStation Diagnostics                           %s", EnabledWord("station"));
    printf("\nStation Diagnostics Data Collection Interval  %d second(s)", ct);
    printf("\nState Diagnostics Inference Interval          %d second(s)\n", it);
    printf("\nInference Threshold Table\n");
    printf("\nStation Counter           | ID# | Low | High |\n\n");
    Rows(DiagRuleFile::Station, [](const DiagRuleKey& k, const char* value) {
        printf(k.rowFormat, k.label, (int)k.type - 91);
        Diag_showRuleValues(k, value);
    });
    printf("\nInference Rule Table\n");
    printf("\nId# | Inference Description         | Severity | Operational Counter ID#\n\n");
    FILE* f = fopen(path.c_str(), "r");
    if (f) {
        char line[1400];
        while (fgets(line, sizeof line, f)) {
            line[strcspn(line, "\n")] = '\0';
            DiagInferenceRule rule;
            if (!DiagParseInferenceLine(line, &rule) || rule.enabled == 0)
                continue;
            std::string list = "|";
            for (int k = 1; k <= 14; ++k) {
                if (rule.counterMask & (1u << (k - 1))) {
                    if (list.size() > 1)
                        list += " & ";
                    list += std::to_string(k);
                }
            }
            list += "|";
            printf("%3d   %30s  %8s   %s\n", rule.number, rule.name, rule.severity, list.c_str());
        }
        fclose(f);
    }
    printf("\n");
}

void Diag_showApIf() {
    if (!Prepare(DiagRuleFile::ApIf, "\nError. diag-ap configuration file is not found.\n"))
        return;
    int diag = 0, intf = 0;
    bool done = false;
    DiagForEachLine(DiagWorkingPath(DiagRuleFileName(DiagRuleFile::ApIf)),
                    [&](const char* key, const char* value) {
                        if (done)
                            return;
                        if (strcmp(key, "AP_DIAG_MONITOR_INTERVAL") == 0) {
                            diag = ShownInterval(value);
                        } else if (strcmp(key, "AP_INTERFACE_MONITOR_INTERVAL") == 0) {
                            intf = ShownInterval(value);
                            done = true;
                        }
                    });
    printf("\nAP Diagnostics                          %s\n", EnabledWord("apintf"));
    printf("AP Diag Stats Monitoring Interval       %d seconds\n", diag);
    printf("AP interface Stats Monitoring Interval  %d seconds\n", intf);
    printf("%s", kApHeader);
    printf("\n");
    LabelledRows(DiagRuleFile::ApIf);
    printf("\n");
}

void Diag_showRn20() {
    if (!Prepare(DiagRuleFile::Rn20, "\nError. diag-ap configuration file is not found.\n"))
        return;
    ApTable(DiagRuleFile::Rn20, "\nRN 20 Diagnostics                       %s\n", "rn20");
}

void Diag_showRn30() {
    if (!Prepare(DiagRuleFile::Rn30, nullptr))
        return;
    ApTable(DiagRuleFile::Rn30, "RN 30 Diagnostics                     %s\n", "rn30");
}

void Diag_showAllAp() {
    Diag_showApIf();
    Diag_showRn20();
    Diag_showRn30();
}

void Diag_showAutoReport() {
    if (!DiagEnsureWorkingCopy(kDiagAutoReportFileName)) {
        printf("\nError. auto-reporting configuration file is not found.\n");
        return;
    }
    long admin = 0;
    int hours = 0;
    std::string url;
    DiagForEachLine(DiagWorkingPath(kDiagAutoReportFileName),
                    [&](const char* key, const char* value) {
                        if (strcmp(key, "ADMIN") == 0) {
                            admin = strtol(value, nullptr, 10);
                        } else if (strcmp(key, "URL") == 0 && value[0] != '\0') {
                            size_t len = strcspn(value, " ");
                            url.assign(value, len);
                            hours = value[len] ? atoi(value + len + 1) : 0;
                        }
                    });
    printf("\nAdministration Status      %s\n", admin ? "on" : "off");
    if (hours == 0)
        printf("Auto-Reporting Interval    every 24 hours\n");
    else if (hours == 1)
        printf("Auto-Reporting Interval    every %d hour\n", hours);
    else
        printf("Auto-Reporting Interval    every %d hours\n", hours);
    if (url.empty())
        printf("Auto-Reporting Url         no specified\n");
    else
        printf("Auto-Reporting Url         %s\n", url.c_str());
    printf("\n");
}

}  // namespace Quor
