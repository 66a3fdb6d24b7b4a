// Rule files and the rule table.
#include "diag_rules.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "diag_families.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_types.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"

namespace Quor {

const DiagRuleKey kDiagRuleKeys[] = {
#define DIAG_CTRL(stem, type, slot, grammar, typeLabel, subLabel, format)         \
    {DiagRuleFile::Controller, #stem "_RULE_MON", #stem "_EXTERNAL", type,  slot, \
     DiagGrammar::grammar,     typeLabel,         subLabel,          format},
#define DIAG_STA(key, type, name, format) \
    {DiagRuleFile::Station, #key, nullptr, type, 8, DiagGrammar::Counter, name, nullptr, format},
#define DIAG_APIF(stem, type, label) \
    {DiagRuleFile::ApIf,             \
     #stem "_DETAIL_RULE_MON",       \
     #stem "_DETAIL_EXTERNAL",       \
     type,                           \
     12,                             \
     DiagGrammar::Levels,            \
     label,                          \
     "if stats",                     \
     "%-32s %-10s"},
#define DIAG_RN20(stem, type, label) \
    {DiagRuleFile::Rn20,             \
     #stem "_DETAIL_RULE_MON",       \
     #stem "_DETAIL_EXTERNAL",       \
     type,                           \
     12,                             \
     DiagGrammar::Levels,            \
     label,                          \
     "diag stats",                   \
     "%-32s %-10s"},
#define DIAG_RN30(stem, type, external, label, kind) \
    {DiagRuleFile::Rn30,                             \
     "RN_30_" #stem "_DETAIL_RULE_MON",              \
     external,                                       \
     type,                                           \
     12,                                             \
     DiagGrammar::Levels,                            \
     label,                                          \
     kind,                                           \
     "%-32s %-10s"},
#include "diag_rule_keys.def"
#undef DIAG_CTRL
#undef DIAG_STA
#undef DIAG_APIF
#undef DIAG_RN20
#undef DIAG_RN30
};
const size_t kDiagRuleKeyCount = sizeof kDiagRuleKeys / sizeof kDiagRuleKeys[0];

const DiagRuleKey* DiagFindRuleKey(DiagRuleFile file, const char* key) {
    for (const DiagRuleKey& k : kDiagRuleKeys) {
        if (k.file == file && strcmp(k.key, key) == 0)
            return &k;
    }
    return nullptr;
}

const DiagRuleKey* DiagFindExternalKey(DiagRuleFile file, const char* key) {
    for (const DiagRuleKey& k : kDiagRuleKeys) {
        if (k.file == file && k.externalKey && strcmp(k.externalKey, key) == 0)
            return &k;
    }
    return nullptr;
}

namespace {

struct FileNames {
    const char* name;
    const char* label;
};
// By DiagRuleFile.
const FileNames kFileNames[] = {
    {"diag-controller.conf", "Controller"}, {"diag-station.conf", "Station"},
    {"diag-ap.conf", "AP Interface"},       {"diag-rn-20.conf", "RN 20"},
    {"diag-rn-30.conf", "RN 30"},
};

}  // namespace

const char* DiagRuleFileName(DiagRuleFile file) {
    return kFileNames[(int)file].name;
}

const char* DiagRuleFileLabel(DiagRuleFile file) {
    return kFileNames[(int)file].label;
}

const char* DiagCategoryWord(uint32_t category) {
    static const char* const words[] = {"", "controller", "station", "apintf", "rn20", "rn30"};
    return category >= 1 && category <= 5 ? words[category] : "";
}

std::string DiagWorkingPath(const char* name) {
    return QuorPath(std::string(kDiagConfDir) + name);
}

std::string DiagDefaultPath(const char* name) {
    return QuorPath(std::string(kDiagDefaultDir) + name);
}

namespace {

bool Readable(const std::string& path) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    fclose(f);
    return true;
}

// The default copied over the working copy as a whole (a reader sees one or the other).
void CopyDefault(const char* name) {
    FILE* f = fopen(DiagDefaultPath(name).c_str(), "r");
    if (!f)
        return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    if (ok && !WriteFileAtomic(DiagWorkingPath(name), text, 0644))
        Diag_log("ERROR ***** cannot copy %s to %s -- %s\n", DiagDefaultPath(name).c_str(),
                 DiagWorkingPath(name).c_str(), strerror(errno));
}

// A decimal interval value in [low, high] replaces the word; others leave it.
bool SetInterval(int word, const char* value, long low, long high) {
    char* end = nullptr;
    long v = strtol(value, &end, 10);
    if (end == value || v < low || v > high)
        return false;
    DiagWordSet(word, (uint32_t)v);
    return true;
}

// The words of a value separated by runs of blanks.
int SplitWords(const char* value, char words[][64], int max) {
    int n = 0;
    const char* p = value;
    while (n < max) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        size_t len = 0;
        while (p[len] && p[len] != ' ' && p[len] != '\t')
            ++len;
        size_t keep = len < 63 ? len : 63;
        memcpy(words[n], p, keep);
        words[n][keep] = '\0';
        ++n;
        p += len;
    }
    return n;
}

uint32_t Number(const char* word) {
    return (uint32_t)strtoul(word, nullptr, 10);
}

bool FlagOn(const char* flags, int i) {
    return strlen(flags) > (size_t)i && flags[i] == '1';
}

DiagRuleSlot& SlotOf(const DiagRuleKey& key) {
    return g_Diag.rules->rule[key.type][key.slot];
}

// The interval keys: their file (the AP diagnostics interval is read from diag-ap.conf
// in a pass of its own, by the RN loaders), header word, accepted range, the reply pause
// they set, and their log line with the value in force.
struct IntervalKey {
    DiagRuleFile file;
    bool apDiagPass;
    const char* key;
    int word;
    long low, high;
    int pauseWord;  // -1: none
    const char* logLine;
};
const IntervalKey kIntervalKeys[] = {
    {DiagRuleFile::Controller, false, "MONITOR_INTERVAL", DIAG_W_MONITOR_INTERVAL, 1, 3600, -1,
     "INFO ***** Monitoring Interval %d seconds\n"},
    {DiagRuleFile::Controller, false, "DEFUNCT_CHECK_INTERVAL", DIAG_W_DEFUNCT_INTERVAL, 1000,
     10000000, -1, "INFO ***** defunct check Interval %d useconds\n"},
    {DiagRuleFile::Station, false, "STATION_CT_INTERVAL", DIAG_W_STATION_CT, 1, 3600, -1,
     "INFO ***** Station Data Collector Interval %d seconds\n"},
    {DiagRuleFile::Station, false, "STATION_IT_INTERVAL", DIAG_W_STATION_IT, 1, 3600, -1,
     "INFO ***** Station Inference Interval %d seconds\n"},
    {DiagRuleFile::ApIf, false, "AP_INTERFACE_MONITOR_INTERVAL", DIAG_W_AP_IF_INTERVAL, 1, 3600,
     DIAG_W_AP_IF_PAUSE, "INFO ***** Monitoring Interval for AP interface stats is %d seconds\n"},
    {DiagRuleFile::ApIf, true, "AP_DIAG_MONITOR_INTERVAL", DIAG_W_AP_DIAG_INTERVAL, 1, 3600,
     DIAG_W_AP_STATS_PAUSE, "INFO ***** Monitoring Interval for AP Diag stats is %d seconds\n"},
};

void SetIntervalKey(const IntervalKey& k, const char* value) {
    // An accepted AP interval also sets its reply pause, in milliseconds, when that
    // stays below 50,000 microseconds.
    if (SetInterval(k.word, value, k.low, k.high) && k.pauseWord >= 0 &&
        DiagWordGet(k.word) * 1000 < 50000)
        DiagWordSet(k.pauseWord, DiagWordGet(k.word) * 1000);
    uint32_t v = DiagWordGet(k.word);
    if (k.word == DIAG_W_STATION_IT && v < DiagWordGet(DIAG_W_STATION_CT)) {
        uint32_t ct = DiagWordGet(DIAG_W_STATION_CT);
        Diag_log("ERROR ***** IT(%d sec) is less than CT(%d sec). update to IT(%d sec)\n", (int)v,
                 (int)ct, (int)ct);
        DiagWordSet(DIAG_W_STATION_IT, ct);
        return;
    }
    Diag_log(k.logLine, (int)v);
}

// One line of a loader's pass: an interval key of the pass, else (except in the AP
// diagnostics interval pass) a rule or external key of the file.
void ParseLine(DiagRuleFile file, bool apDiagPass, const char* key, const char* value) {
    for (const IntervalKey& k : kIntervalKeys) {
        if (k.file == file && k.apDiagPass == apDiagPass && strcmp(k.key, key) == 0)
            return SetIntervalKey(k, value);
    }
    if (apDiagPass)
        return;
    if (const DiagRuleKey* r = DiagFindRuleKey(file, key))
        Diag_setRule(*r, value);
    else if (const DiagRuleKey* e = DiagFindExternalKey(file, key))
        SlotOf(*e).external = value[0] == '1' ? 1 : 0;
}

void LoadFile(DiagRuleFile file, bool apDiagPass = false) {
    const char* name = DiagRuleFileName(file);
    DiagEnsureWorkingCopy(name);
    DiagForEachLine(DiagWorkingPath(name), [&](const char* key, const char* value) {
        ParseLine(file, apDiagPass, key, value);
    });
}

// An inference rule line into slot 8 of type 91 + its number.
void InferenceLine(const char* line) {
    DiagInferenceRule rule;
    if (!DiagParseInferenceLine(line, &rule) || rule.number < 1 || rule.number > 14)
        return;
    DiagRuleSlot& slot = g_Diag.rules->rule[91 + rule.number][8];
    slot.enabled = rule.enabled;
    slot.counterMask = rule.counterMask;
    memset(slot.name, 0, sizeof slot.name);
    memcpy(slot.name, rule.name, sizeof rule.name);
    memset(slot.severityText, 0, sizeof slot.severityText);
    memcpy(slot.severityText, rule.severity, sizeof rule.severity);
    Diag_log("DIAGCONF:: <%02d> \"%s\" <%08x> <%s> <%s>\n", rule.number,
             slot.enabled ? "on" : "off", slot.counterMask, slot.name, slot.severityText);
}

}  // namespace

bool DiagParseInferenceLine(const char* line, DiagInferenceRule* rule) {
    static const char prefix[] = "STA_INFERENCE_RULE_ID";
    size_t plen = sizeof prefix - 1;
    memset(rule, 0, sizeof *rule);
    if (strncmp(line, prefix, plen) != 0 || strlen(line) <= plen + 1)
        return false;
    const char* numberAt = line + plen + 1;
    char* end = nullptr;
    long n = strtol(numberAt, &end, 10);
    if (end == numberAt)
        return false;
    rule->number = (int)n;
    const char* eq = strchr(end, '=');
    const char* rest = eq ? eq + 1 : end + strlen(end);
    rule->enabled = (uint16_t)strtol(rest, nullptr, 10);
    const char* blank = strchr(rest, ' ');
    const char* maskAt = blank ? blank + 1 : rest + strlen(rest);
    const char* colon = strchr(maskAt, ':');
    size_t maskLen = colon ? (size_t)(colon - maskAt) : strlen(maskAt);
    for (size_t i = 0; i < 14 && i < maskLen; ++i) {
        if (maskAt[i] == '1')
            rule->counterMask |= 1u << i;
    }
    if (colon) {
        const char* nameAt = colon + 1;
        const char* colon2 = strchr(nameAt, ':');
        size_t nameLen = colon2 ? (size_t)(colon2 - nameAt) : strlen(nameAt);
        memcpy(rule->name, nameAt, nameLen < 30 ? nameLen : 30);
        if (colon2) {
            size_t sevLen = strlen(colon2 + 1);
            memcpy(rule->severity, colon2 + 1, sevLen < 8 ? sevLen : 8);
        }
    }
    return true;
}

bool DiagEnsureWorkingCopy(const char* name) {
    if (Readable(DiagWorkingPath(name)))
        return true;
    CopyDefault(name);
    return Readable(DiagWorkingPath(name));
}

bool DiagSplitLine(char* line, char** key, char** value) {
    line[strcspn(line, "\n")] = '\0';
    if (line[0] == '\0' || line[0] == '#')
        return false;
    *key = line;
    char* eq = strchr(line, '=');
    if (eq) {
        *eq = '\0';
        *value = eq + 1;
    } else {
        *value = line + strlen(line);
    }
    return true;
}

void Diag_parseRuleValue(const DiagRuleKey& key, const char* value) {
    DiagRuleSlot& slot = SlotOf(key);
    char words[6][64] = {};
    int n = SplitWords(value, words, 6);
    const char* flags = n > 0 ? words[0] : "";
    uint32_t level[kDiagLevelCount] = {};
    switch (key.grammar) {
        case DiagGrammar::Flags:
        case DiagGrammar::MailboxFlags:
            for (int i = 0; i < 5; ++i)
                level[i] = FlagOn(flags, i) ? 1 : 0;
            break;
        case DiagGrammar::Levels:
        case DiagGrammar::LevelsMegabytes:
        case DiagGrammar::PartitionLevels:
            for (int i = 0; i < 5; ++i) {
                uint64_t v = i + 1 < n ? Number(words[i + 1]) : 0;
                if (key.grammar == DiagGrammar::LevelsMegabytes) {
                    v *= 1000000u;
                    if (v > UINT32_MAX)
                        v = UINT32_MAX;
                }
                level[i] = FlagOn(flags, i) ? (uint32_t)v : 0;
            }
            break;
        case DiagGrammar::Counter:
            level[0] = FlagOn(flags, 0) && n > 1 ? Number(words[1]) : 0;
            level[1] = FlagOn(flags, 1) ? (n > 2 ? Number(words[2]) : 0) : 65535;
            break;
    }
    for (int i = 0; i < kDiagLevelCount; ++i)
        slot.threshold[i] = level[i];
}

void Diag_setRule(const DiagRuleKey& key, const char* value) {
    DiagRuleSlot& slot = SlotOf(key);
    slot.inUse = 1;
    slot.subType = key.slot;
    std::string levels = value;
    if (key.grammar == DiagGrammar::PartitionLevels || key.grammar == DiagGrammar::MailboxFlags) {
        // The object number is the second word; the rest is parsed as the rule's levels.
        char words[2][64] = {};
        int n = SplitWords(value, words, 2);
        slot.param = n > 1 ? Number(words[1]) : 0;
        const char* p = value;
        for (int w = 0; w < 2; ++w) {
            while (*p == ' ' || *p == '\t')
                ++p;
            while (*p && *p != ' ' && *p != '\t')
                ++p;
        }
        levels = std::string(n > 0 ? words[0] : "") + p;
    }
    Diag_parseRuleValue(key, levels.c_str());
    for (uint32_t t : slot.threshold) {
        if (t != 0) {
            DiagWordSet(DIAG_W_ACTIVE + key.type, 1);
            break;
        }
    }
    Diag_log("DIAG | CONF | %s | Type(%d:%d:%d) Rule(%d:%d:%d:%d:%d:%d)\n",
             DiagRuleFileLabel(key.file), (int)key.type, (int)slot.subType, (int)slot.param,
             (int)slot.threshold[0], (int)slot.threshold[1], (int)slot.threshold[2],
             (int)slot.threshold[3], (int)slot.threshold[4], (int)slot.threshold[5]);
}

void Diag_loadControllerRules() {
    LoadFile(DiagRuleFile::Controller);
}

void Diag_loadStationRules() {
    LoadFile(DiagRuleFile::Station);
    // Second pass: the inference rules, from the raw lines.
    FILE* f = fopen(DiagWorkingPath(DiagRuleFileName(DiagRuleFile::Station)).c_str(), "r");
    if (!f)
        return;
    char line[1400];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        InferenceLine(line);
    }
    fclose(f);
}

void Diag_loadApIfRules() {
    LoadFile(DiagRuleFile::ApIf);
}

void Diag_loadRn20Rules() {
    LoadFile(DiagRuleFile::ApIf, true);
    LoadFile(DiagRuleFile::Rn20);
}

void Diag_loadRn30Rules() {
    LoadFile(DiagRuleFile::ApIf, true);
    LoadFile(DiagRuleFile::Rn30);
}

void Diag_clearState() {
    DiagState* s = g_Diag.state;
    // The station table is read by the inference thread meanwhile.
    DiagLocked lock(g_Diag.stationLock);
#define DIAG_CLEAR_TABLE(member, type, capacity) memset(s->member, 0, sizeof(type) * (capacity));
    DIAG_STATE_TABLES(DIAG_CLEAR_TABLE)
#undef DIAG_CLEAR_TABLE
    memset(&s->gatewayState, 0, sizeof s->gatewayState);
    memset(&s->dhcpServerState, 0, sizeof s->dhcpServerState);
}

void Diag_setCategoryAdmin(uint32_t category, int on) {
    switch (category) {
        case DIAG_CAT_CONTROLLER:
            if (on) {
                Diag_loadControllerRules();
                DiagWordSet(DIAG_W_ADMIN + 1, 1);
            } else {
                DiagWordSet(DIAG_W_ADMIN + 1, 0);
                DiagWordSet(DIAG_W_MONITOR_INTERVAL, 60);
                Diag_clearState();
            }
            break;
        case DIAG_CAT_STATION:
            if (on) {
                Diag_loadStationRules();
                DiagWordSet(DIAG_W_ADMIN + 2, 1);
            } else {
                DiagWordSet(DIAG_W_ADMIN + 2, 0);
                diag_clear_station_db();
                g_Diag.state->lastEventQuery = 0;
                DiagWordSet(DIAG_W_STATION_CT, 60);
                DiagWordSet(DIAG_W_STATION_IT, 300);
            }
            break;
        case DIAG_CAT_APINTF:
            if (on) {
                if (DiagCategoryOn(DIAG_CAT_RN30) || DiagCategoryOn(DIAG_CAT_RN20)) {
                    Diag_log("DIAGLOG: AP Interface Admin Status is On\n");
                    DiagWordSet(DIAG_W_ADMIN + 3, 1);
                    Diag_loadApIfRules();
                } else {
                    DiagWordSet(DIAG_W_ADMIN + 3, 0);
                    Diag_log(
                        "INFO********* AP Interface Admin Up Declined (Rn 2x/3x Admin Status is "
                        "down)!! \n");
                    DiagWordSet(DIAG_W_AP_IF_INTERVAL, 300);
                }
            } else {
                Diag_log("DIAGLOG: AP Interface Admin Status is Down\n");
                DiagWordSet(DIAG_W_ADMIN + 3, 0);
                Diag_clearApIfTable();
                DiagWordSet(DIAG_W_AP_IF_INTERVAL, 300);
            }
            break;
        case DIAG_CAT_RN20:
        case DIAG_CAT_RN30: {
            bool rn20 = category == DIAG_CAT_RN20;
            uint32_t other = rn20 ? DIAG_CAT_RN30 : DIAG_CAT_RN20;
            const char* name = rn20 ? "RN20" : "RN30";
            if (on) {
                DiagWordSet(DIAG_W_ADMIN + (int)category, 1);
                Diag_log("DIAGLOG: %s Admin Status is On\n", name);
                if (rn20)
                    Diag_loadRn20Rules();
                else
                    Diag_loadRn30Rules();
            } else {
                Diag_log("DIAGLOG: %s Admin Status is Down\n", name);
                DiagWordSet(DIAG_W_ADMIN + (int)category, 0);
                Diag_clearApIfTable();
                if (!(DiagCategoryOn(other) && DiagCategoryOn(DIAG_CAT_APINTF)))
                    DiagWordSet(DIAG_W_AP_DIAG_INTERVAL, 240);
            }
            break;
        }
        default:
            break;
    }
}

bool DiagFileHasLineStarting(const std::string& path, const char* prefix) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[1024];
    bool found = false;
    while (!found && fgets(line, sizeof line, f))
        found = strncmp(line, prefix, strlen(prefix)) == 0;
    fclose(f);
    return found;
}

void Diag_loadAdminFile() {
    std::string working = DiagWorkingPath(kDiagAdminFileName);
    std::string def = DiagDefaultPath(kDiagAdminFileName);
    if (!Readable(working) ||
        DiagFileHasLineStarting(working, "apintf") != DiagFileHasLineStarting(def, "apintf"))
        CopyDefault(kDiagAdminFileName);
    // The categories switched on, in the order 1, 2, 4, 5, 3.
    static const uint32_t order[] = {1, 2, 4, 5, 3};
    bool on[6] = {};
    FILE* f = fopen(working.c_str(), "r");
    if (!f)
        return;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        for (uint32_t c = 1; c <= 5; ++c) {
            std::string onLine = std::string(DiagCategoryWord(c)) + " on";
            if (strncmp(line, onLine.c_str(), onLine.size()) == 0)
                on[c] = true;
        }
    }
    fclose(f);
    for (uint32_t c : order) {
        if (on[c])
            Diag_setCategoryAdmin(c, 1);
    }
}

void Diag_loadAutoReport() {
    if (!DiagEnsureWorkingCopy(kDiagAutoReportFileName)) {
        Diag_log("Error. auto-reporting configuration file is not found.\n");
        return;
    }
    long admin = 0;
    bool found = false;
    DiagForEachLine(DiagWorkingPath(kDiagAutoReportFileName),
                    [&](const char* key, const char* value) {
                        if (!found && strcmp(key, "ADMIN") == 0) {
                            admin = strtol(value, nullptr, 10);
                            found = true;
                        }
                    });
    if (admin != 0) {
        static const char* const argv[] = {"/opt/wlan/etc/diagnostics/diag_util.sh", "auto_report",
                                           "on", nullptr};
        Diag_checkDefunct(Diag_runHelper(argv, nullptr));
    }
}

}  // namespace Quor
