// The per-station event log shell's state and its line-level work: the display
// conditions and the station filter, the line editor with its history, the commands,
// and the printing of one event.  The mailbox side lives in QelfCliMain.
#ifndef QUOR_QELF_QELFSHELL_H
#define QUOR_QELF_QELFSHELL_H

#include <stdint.h>
#include <stdio.h>

#include "qelf_message.h"

namespace Quor {

enum QelfDisplayCondition { QELF_DISP_NONE = 0, QELF_DISP_ALL = 1, QELF_DISP_LIST = 2 };

constexpr int kQelfStationMax = 100;
constexpr int kQelfHistoryMax = 50;
constexpr int kQelfLineMax = 40;
constexpr int32_t kQelfSinceNewest = 0x7fffffff;
constexpr const char* kQelfPrompt = "station-log> ";

class QelfShell {
  public:
    explicit QelfShell(FILE* out = stdout);

    // Command-line arguments (argv[1] on).  Returns -1 to go on, or the exit status
    // after a configuration rewrite (-syslog, -filelog) was asked for: *config_key
    // and *config_value then name it.
    int ParseArgs(int argc, char** argv, const char** config_key, const char** config_value);

    // Filters and prints one record in the current format.
    void PrintEvent(const QelfEventRecord& rec);
    // Handles one key byte; next() yields the bytes after an ESC.
    template <typename Next>
    void ReadKey(int key, Next next);
    // Executes the completed line.  Returns true when the shell is to end (quit).
    bool CommandLoop();

    // Station filter and display conditions.
    void StationAdd(const char* arg);
    void StationDel(const char* arg);
    void StationShow();
    void EventSet(const char* arg);
    void EventShow();
    void SetCondition(int type, int cond);  // 13 sets all 13 entries, 0 is ignored
    void SetAllConditions(int cond);
    void Help();

    // Parses six groups of hexadecimal digits separated by ':' or '-'.
    static bool ParseMac(const char* text, uint8_t mac[6]);

    int interactive = 1;
    int web = 0;
    int32_t since = kQelfSinceNewest;
    int cond[QELF_EVENT_TYPE_COUNT];
    uint8_t stations[kQelfStationMax][6];
    int station_count = 0;
    char history[kQelfHistoryMax][kQelfLineMax + 1];
    int history_oldest = -1;
    int history_browse = -1;
    char line[kQelfLineMax + 2];  // the characters, the newline, the terminator
    int line_len = 0;
    int line_complete = 0;
    FILE* out;

  private:
    // Operator output: only when interactive.
    void Say(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void ShowLine(int index);
    void StoreHistory();
    int FindStation(const uint8_t mac[6]) const;
    void RemoveStation(int index);
    void ParseEventList(const char* list, int cond);
};

template <typename Next>
void QelfShell::ReadKey(int key, Next next) {
    if (key == 27) {
        int k1 = next();
        if (k1 != '[')
            return;
        int k2 = next();
        if (k2 == 'A') {
            if (history_browse < history_oldest)
                ++history_browse;
            Say("\n");
            ShowLine(history_browse);
        } else if (k2 == 'B') {
            if (history_browse > -1)
                --history_browse;
            ShowLine(history_browse);
        }
        return;
    }
    history_browse = -1;
    if (key == '\n') {
        line[line_len] = '\0';
        StoreHistory();
        line[line_len] = '\n';
        line[line_len + 1] = '\0';
        line_complete = 1;
    } else if (key == 8 || key == 127) {
        if (line_len > 0) {
            line[--line_len] = '\0';
            Say("\r%s%s    \b\b\b\b", kQelfPrompt, line);
        } else {
            Say("\rstation-log>     \b\b\b\b");
        }
    } else if (key == '\t') {
        if (line_len < kQelfLineMax) {
            line[line_len++] = ' ';
            line[line_len] = '\0';
            Say("\r%s%s            \b\b\b\b\b\b\b\b\b\b\b\b", kQelfPrompt, line);
        }
    } else if (key >= 32 && key <= 126) {
        if (line_len < kQelfLineMax) {
            line[line_len++] = (char)key;
            line[line_len] = '\0';
        }
    }
    if (interactive)
        fflush(out);
}

}  // namespace Quor

#endif
