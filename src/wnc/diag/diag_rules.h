// Rule files and the rule table: the key table, the value grammar, the loaders of the
// five rule files, category switching, the admin-status file and the auto-report start.
#ifndef QUOR_WNC_DIAG_DIAG_RULES_H
#define QUOR_WNC_DIAG_DIAG_RULES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

namespace Quor {

// The rule files; their working copies are in kDiagConfDir, their defaults in kDiagDefaultDir.
enum class DiagRuleFile { Controller, Station, ApIf, Rn20, Rn30 };

constexpr const char* kDiagConfDir = "/opt/wlan/etc/diagnostics/";
constexpr const char* kDiagDefaultDir = "/opt/wlan/etc/";
constexpr const char* kDiagAdminFileName = "diagadmin.conf";
constexpr const char* kDiagAutoReportFileName = "autoreport.conf";

// How a rule key's value is read.
enum class DiagGrammar {
    Flags,            // the level-flag word alone: 1 or 0 per level
    Levels,           // flag word and five values
    LevelsMegabytes,  // as Levels, the values in megabytes (stored in bytes)
    PartitionLevels,  // flag word, the partition (param), five values
    MailboxFlags,     // flag word, the mailbox id (param)
    Counter,          // two flags, a low and a high value
};

struct DiagRuleKey {
    DiagRuleFile file;
    const char* key;          // the rule key
    const char* externalKey;  // the external key, or null
    uint16_t type;
    uint16_t slot;
    DiagGrammar grammar;
    const char* label;      // show label (controller: the type label)
    const char* label2;     // controller: the subtype label; AP keys: the show kind
    const char* rowFormat;  // the row's label format
};

extern const DiagRuleKey kDiagRuleKeys[];
extern const size_t kDiagRuleKeyCount;

// The key row of a rule key of the file, or null.
const DiagRuleKey* DiagFindRuleKey(DiagRuleFile file, const char* key);
// The key row whose external key this is, or null.
const DiagRuleKey* DiagFindExternalKey(DiagRuleFile file, const char* key);

// The file's name ("diag-controller.conf", ...) and the label of its log lines.
const char* DiagRuleFileName(DiagRuleFile file);
const char* DiagRuleFileLabel(DiagRuleFile file);

// Working and default paths of a file of the diagnostics folder (system paths).
std::string DiagWorkingPath(const char* name);
std::string DiagDefaultPath(const char* name);
// Copies the default over the working copy when the working copy cannot be opened;
// true when the working copy can be opened afterwards.
bool DiagEnsureWorkingCopy(const char* name);

// True when a line of the file begins with prefix (false for a file that cannot be read).
bool DiagFileHasLineStarting(const std::string& path, const char* prefix);

// A station inference rule line: "STA_INFERENCE_RULE_ID", one separator, the number,
// "=", the on/off number, a blank, the counter mask, ":", the description (cut to 30),
// ":" and the severity word (cut to 8).
struct DiagInferenceRule {
    int number;
    uint16_t enabled;
    uint32_t counterMask;  // bit i: character i of the mask is "1"
    char name[31];
    char severity[9];
};
// False for a line that is not an inference rule.
bool DiagParseInferenceLine(const char* line, DiagInferenceRule* rule);

// One line of a rule file by the line grammar: false for a line to skip.  The line is
// cut at its newline; *key and *value point into it (value "" without "=").
bool DiagSplitLine(char* line, char** key, char** value);

// Reads a rule file line by line (at most 1,399 characters a line); the callback gets
// each line that is not empty and not a comment, split at "=".
template <typename F>
bool DiagForEachLine(const std::string& path, F&& onLine) {
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[1400];
    while (fgets(line, sizeof line, f)) {
        char* key;
        char* value;
        if (DiagSplitLine(line, &key, &value))
            onLine(key, value);
    }
    fclose(f);
    return true;
}

// Fills a slot's six level values from a value text by the key's grammar (the
// partition and mailbox forms have had their object number taken off already).
void Diag_parseRuleValue(const DiagRuleKey& key, const char* value);
// Sets a rule from its key line: marks the slot, parses, marks the type active, logs.
void Diag_setRule(const DiagRuleKey& key, const char* value);

void Diag_loadControllerRules();
void Diag_loadStationRules();
void Diag_loadApIfRules();
void Diag_loadRn20Rules();
void Diag_loadRn30Rules();

void Diag_setCategoryAdmin(uint32_t category, int on);
void Diag_clearState();
void Diag_loadAdminFile();
void Diag_loadAutoReport();

// The category words of the admin file and the log and audit lines ("" for others).
const char* DiagCategoryWord(uint32_t category);

}  // namespace Quor

#endif
