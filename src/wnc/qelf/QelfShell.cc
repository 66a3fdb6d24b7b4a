// The per-station event log shell: filters, line editor, commands and event output.
#include "QelfShell.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace Quor {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// True when word is a non-empty prefix of command.
bool Matches(const char* word, const char* command) {
    size_t n = strlen(word);
    return n > 0 && strncmp(word, command, n) == 0;
}

bool AllDigits(const char* s, size_t n) {
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (!isdigit((unsigned char)s[i]))
            return false;
    }
    return true;
}

}  // namespace

QelfShell::QelfShell(FILE* o) : out(o) {
    SetAllConditions(QELF_DISP_LIST);
    memset(stations, 0, sizeof stations);
    memset(history, 0, sizeof history);
    memset(line, 0, sizeof line);
}

void QelfShell::Say(const char* fmt, ...) {
    if (!interactive)
        return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(out, fmt, ap);
    va_end(ap);
}

void QelfShell::SetAllConditions(int c) {
    for (int t = 0; t < QELF_EVENT_TYPE_COUNT; ++t)
        cond[t] = c;
}

void QelfShell::SetCondition(int type, int c) {
    if (type == QELF_EVENT_TYPE_COUNT)
        SetAllConditions(c);
    else if (type > 0 && type < QELF_EVENT_TYPE_COUNT)
        cond[type] = c;
}

void QelfShell::ParseEventList(const char* list, int c) {
    if (strncmp(list, "all", 3) == 0) {
        for (int t = 0; t <= QELF_EVENT_SIP; ++t)
            cond[t] = c;
        return;
    }
    SetAllConditions(QELF_DISP_NONE);
    const char* p = list;
    while (*p) {
        char* end = nullptr;
        long n = strtol(p, &end, 10);
        if (end == p) {
            ++p;
            continue;
        }
        if (n >= 1 && n <= QELF_EVENT_SIP)
            cond[n] = c;
        p = end;
        if (*p == ',')
            ++p;
    }
}

int QelfShell::ParseArgs(int argc, char** argv, const char** key, const char** value) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if ((strcmp(a, "-syslog") == 0 || strcmp(a, "-filelog") == 0)) {
            if (i + 1 < argc) {
                *key = a + 1;
                *value = argv[i + 1];
                return 0;
            }
        } else if (strcmp(a, "-batch") == 0) {
            interactive = 0;
            SetAllConditions(QELF_DISP_NONE);
        } else if (strcmp(a, "-web") == 0) {
            interactive = 0;
            SetAllConditions(QELF_DISP_NONE);
            web = 1;
        } else if (strcmp(a, "-cli") == 0) {
            interactive = 0;
            since = 0;
            web = 1;
            for (int t = 0; t <= QELF_EVENT_SIP; ++t)
                cond[t] = QELF_DISP_ALL;
        } else if (strncmp(a, "-since=", 7) == 0) {
            since = (int32_t)strtol(a + 7, nullptr, 10);
        } else if (strncmp(a, "-mac=", 5) == 0) {
            for (int t = 0; t <= QELF_EVENT_SIP; ++t)
                cond[t] = QELF_DISP_LIST;
            StationAdd(a + 5);
        } else if (strncmp(a, "-ev!=", 5) == 0) {
            ParseEventList(a + 5, QELF_DISP_ALL);
        } else if (strncmp(a, "-ev?=", 5) == 0 || strncmp(a, "-ev*=", 5) == 0) {
            ParseEventList(a + 5, QELF_DISP_LIST);
        }
    }
    return -1;
}

bool QelfShell::ParseMac(const char* text, uint8_t mac[6]) {
    const char* p = text;
    for (int i = 0; i < 6; ++i) {
        int digits = 0;
        unsigned v = 0;
        while (digits < 2 && isxdigit((unsigned char)*p)) {
            v = v * 16 +
                (unsigned)(isdigit((unsigned char)*p) ? *p - '0' : (tolower(*p) - 'a' + 10));
            ++p;
            ++digits;
        }
        if (digits == 0)
            return false;
        mac[i] = (uint8_t)v;
        if (i < 5) {
            if (*p != ':' && *p != '-')
                return false;
            ++p;
        }
    }
    return true;
}

int QelfShell::FindStation(const uint8_t mac[6]) const {
    for (int i = 0; i < station_count; ++i) {
        if (memcmp(stations[i], mac, 6) == 0)
            return i;
    }
    return -1;
}

void QelfShell::RemoveStation(int index) {
    const uint8_t* m = stations[index];
    Say("Removed station %02x:%02x:%02x:%02x:%02x:%02x at position %d\n", m[0], m[1], m[2], m[3],
        m[4], m[5], index);
    memmove(stations[index], stations[index + 1], (size_t)(station_count - index - 1) * 6);
    --station_count;
}

void QelfShell::StationAdd(const char* arg) {
    if (!arg || *arg == '\0' || *arg == '\n') {
        Say("You must specify a MAC address\n");
        return;
    }
    uint8_t mac[6];
    if (!ParseMac(arg, mac)) {
        Say("Invalid MAC Address format\n");
        return;
    }
    int at = FindStation(mac);
    if (at >= 0) {
        Say("Station %02x:%02x:%02x:%02x:%02x:%02x already at position %d\n", mac[0], mac[1],
            mac[2], mac[3], mac[4], mac[5], at);
        return;
    }
    if (station_count == kQelfStationMax) {
        Say("The station filter list is full (%d stations)\n", kQelfStationMax);
        return;
    }
    memcpy(stations[station_count], mac, 6);
    Say("Added station %02x:%02x:%02x:%02x:%02x:%02x at position %d\n", mac[0], mac[1], mac[2],
        mac[3], mac[4], mac[5], station_count);
    ++station_count;
}

void QelfShell::StationDel(const char* arg) {
    if (!arg || *arg == '\0' || *arg == '\n') {
        Say("You must specify a MAC address, filter index, or \"all\"\n");
        return;
    }
    if (strncmp(arg, "all", 3) == 0) {
        station_count = 0;
        Say("The station filter list has been cleared\n");
        return;
    }
    size_t len = strcspn(arg, "\n");
    if (memchr(arg, ':', len) || memchr(arg, '-', len)) {
        uint8_t mac[6];
        if (!ParseMac(arg, mac)) {
            Say("Invalid MAC Address format\n");
            return;
        }
        int at = FindStation(mac);
        if (at < 0)
            Say("There is no station in the list with that MAC address\n");
        else
            RemoveStation(at);
        return;
    }
    if (AllDigits(arg, len)) {
        long index = len > 9 ? -1 : strtol(arg, nullptr, 10);
        if (index < 0 || index >= station_count)
            Say("There is no station in the list with that index\n");
        else
            RemoveStation((int)index);
        return;
    }
    Say("Invalid station index (must be a MAC address or decimal value)\n");
}

void QelfShell::StationShow() {
    if (station_count == 0) {
        Say("The station filter list is empty!\n");
        return;
    }
    Say("\nStation Filter List\n===================\n\nIndex | MAC Address\n"
        "-------------------------------------\n");
    for (int i = 0; i < station_count; ++i) {
        const uint8_t* m = stations[i];
        Say("%4d  | %02x:%02x:%02x:%02x:%02x:%02x\n", i, m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    Say("\n");
}

void QelfShell::EventSet(const char* arg) {
    size_t wlen = strcspn(arg, " \n");
    bool all = wlen == 3 && strncmp(arg, "all", 3) == 0;
    long type = AllDigits(arg, wlen) && wlen <= 2 ? strtol(arg, nullptr, 10) : 0;
    if (!all && (type < 1 || type > QELF_EVENT_SIP)) {
        Say("Invalid event ID\n");
        return;
    }
    if (arg[wlen] != ' ') {
        Say("Invalid event filter\n");
        return;
    }
    const char* word = arg + wlen + 1;
    int c = QELF_DISP_NONE;
    if (strncmp(word, "all", 3) == 0 || word[0] == '!')
        c = QELF_DISP_ALL;
    else if (strncmp(word, "list", 4) == 0 || word[0] == '?')
        c = QELF_DISP_LIST;
    if (all) {
        for (int t = 0; t <= QELF_EVENT_SIP; ++t)
            cond[t] = c;
    } else {
        cond[type] = c;
    }
}

void QelfShell::EventShow() {
    static const char* const signs[3] = {" ", "!", "?"};
    Say("\nEvent Filters\n=============\n\nDisp | ID# | Name\n"
        "-------------------------------------\n");
    for (int t = 1; t <= QELF_EVENT_SIP; ++t) {
        int c = cond[t];
        Say("  %s  | %3d | %s\n", c >= 0 && c <= 2 ? signs[c] : " ", t,
            qelf_event_name((uint32_t)t));
    }
    Say("\n");
}

void QelfShell::Help() {
    static const char* const rows[][2] = {
        {"help, ?", "This help message"},
        {"exit, quit", "Exit/Quit"},
        {nullptr, nullptr},
        {"station show", "Show stations in the filter list"},
        {"station add <AA:BB:CC:DD:EE:FF>", "Add a station to the filter list by MAC"},
        {"station del <AA:BB:CC:DD:EE:FF>", "Delete a station from the filter list by MAC"},
        {"station del <#>", "Delete a station from the filter list by index"},
        {"station del all", "Delete all stations from the filter list"},
        {nullptr, nullptr},
        {"event show", "Show the event filter list"},
        {"event <event> <dispcond>", "Set the display condition for event <event>"},
        {"", "<event> may be: #ID of event, or \"all\""},
        {"", "<dispcond> may be: \"all\" (!), \"none\" (x) or \"list\" (?)"},
        {nullptr, nullptr},
    };
    Say("\nInteractive Event Logging Shell Usage:\n\n");
    for (const auto& r : rows) {
        if (!r[0])
            Say("\n");
        else
            Say("%-37s%s\n", r[0], r[1]);
    }
    Say("\n");
}

void QelfShell::ShowLine(int index) {
    const char* text = index >= 0 ? history[index] : "";
    snprintf(line, sizeof line, "%s", text);
    line_len = (int)strlen(line);
    Say("\r%71s\r", "");
    Say("\r%s%s", kQelfPrompt, line);
}

void QelfShell::StoreHistory() {
    if (line_len == 0)
        return;
    if (history_oldest >= 0 && strncmp(history[0], line, kQelfLineMax) == 0)
        return;
    int keep = history_oldest + 1 < kQelfHistoryMax ? history_oldest + 1 : kQelfHistoryMax - 1;
    memmove(history[1], history[0], (size_t)keep * sizeof history[0]);
    memcpy(history[0], line, kQelfLineMax);
    history[0][kQelfLineMax] = '\0';
    history_oldest = keep;
    history_browse = -1;
}

bool QelfShell::CommandLoop() {
    // Squash blanks: none at the start, none doubled, none before the newline or end.
    char buf[kQelfLineMax + 2];
    size_t n = 0;
    for (const char* p = line; *p && n < sizeof buf - 1; ++p) {
        if (*p == ' ' && (n == 0 || p[1] == ' ' || p[1] == '\n' || p[1] == '\0'))
            continue;
        buf[n++] = *p;
    }
    buf[n] = '\0';
    bool quit = false;

    if (strcmp(buf, "\n") == 0) {
        // nothing
    } else if (!strchr(buf, ' ') && !strchr(buf, '\n')) {
        Say("\nCommand processing error!\n");
    } else {
        char first[sizeof buf] = "", second[sizeof buf] = "";
        size_t l1 = strcspn(buf, " \n");
        memcpy(first, buf, l1);
        const char* rest = "";       // after the second word
        const char* event_arg = "";  // the second word and the rest
        if (buf[l1] == ' ') {
            event_arg = buf + l1 + 1;
            size_t l2 = strcspn(event_arg, " \n");
            memcpy(second, event_arg, l2);
            rest = event_arg + l2;
            if (*rest == ' ')
                ++rest;
        }
        if (Matches(first, "quit") || Matches(first, "exit")) {
            quit = true;
        } else if (Matches(first, "help") || Matches(first, "?")) {
            Help();
        } else if (Matches(first, "station") && second[0]) {
            if (Matches(second, "show"))
                StationShow();
            else if (Matches(second, "add"))
                StationAdd(rest);
            else if (Matches(second, "del"))
                StationDel(rest);
            else
                Say("Invalid command, type \"help\" for options\n");
        } else if (Matches(first, "event") && second[0]) {
            if (Matches(second, "show"))
                EventShow();
            else
                EventSet(event_arg);
        } else if (Matches(first, "show") && second[0] && Matches(second, "events")) {
            EventShow();
        } else if (Matches(first, "show") && second[0] && Matches(second, "stations")) {
            StationShow();
        } else if (first[0] == '-') {
            since = -1;
        } else {
            Say("Invalid command, type \"help\" for options\n");
        }
    }
    if (!quit) {
        Say("%s", kQelfPrompt);
        if (interactive)
            fflush(out);
    }
    line_len = 0;
    line[0] = '\0';
    line_complete = 0;
    return quit;
}

void QelfShell::PrintEvent(const QelfEventRecord& rec) {
    uint32_t type = rec.event_type;
    int c = cond[type < QELF_EVENT_TYPE_COUNT ? type : (uint32_t)QELF_EVENT_ALL];
    if (c == QELF_DISP_NONE)
        return;
    if (c == QELF_DISP_LIST && FindStation(rec.mac) < 0)
        return;
    if (c != QELF_DISP_ALL && c != QELF_DISP_LIST)
        return;

    char text[QELF_TEXT_SIZE];
    size_t tlen = strnlen(rec.text, sizeof text - 1);
    memcpy(text, rec.text, tlen);
    text[tlen] = '\0';
    const uint8_t* m = rec.mac;
    const char* name = qelf_event_name(type);
    time_t sec = (time_t)rec.sec;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    localtime_r(&sec, &tm);
    char year[8], day[4], hms[16];
    strftime(year, sizeof year, "%Y", &tm);
    strftime(day, sizeof day, "%d", &tm);
    strftime(hms, sizeof hms, "%H:%M:%S", &tm);
    const char* mon = tm.tm_mon >= 0 && tm.tm_mon < 12 ? kMonths[tm.tm_mon] : "Unknown";

    if (interactive) {
        fprintf(out, "\r%s-%s-%s %s.%06d | %02x:%02x:%02x:%02x:%02x:%02x | %-22s | %s\n%s%s", year,
                mon, day, hms, (int)rec.usec, m[0], m[1], m[2], m[3], m[4], m[5], name, text,
                kQelfPrompt, line);
        fflush(out);
    } else if (!web) {
        fprintf(out, "%d %d %d %02x:%02x:%02x:%02x:%02x:%02x %d \"%s\" \"%s\"\n", rec.sequence,
                (int)rec.sec, (int)rec.usec, m[0], m[1], m[2], m[3], m[4], m[5],
                (int)rec.event_type, name, text);
    } else {
        char month[16] = "Unknown";
        if (tm.tm_mon >= 0 && tm.tm_mon < 12)
            snprintf(month, sizeof month, "%02d", tm.tm_mon + 1);
        fprintf(out, "%s-%s-%s %s.%03d | %02x:%02x:%02x:%02x:%02x:%02x | %-22s | %s\n", year, month,
                day, hms, (int)(rec.usec / 1000), m[0], m[1], m[2], m[3], m[4], m[5], name, text);
    }
}

}  // namespace Quor
