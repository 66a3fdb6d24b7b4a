/* The generic row callbacks of the CLI daemon's tables. */
#include "ClidColumns.h"

#include <stdio.h>
#include <time.h>

int ClidRowRelease(_cli_context_t* ctx, void** row, char**, cli_table_t*) {
    free(*row);
    *row = nullptr;
    ClidDropReply(ctx);
    return 0;
}

void ClidReport(_cli_context_t* ctx, const char* message, const char* value) {
    if (!message)
        return;
    char text[1024];
    snprintf(text, sizeof text, message, value);
    cli_write_string(ctx, text);
}

int ClidShowChangeTimeOf(_cli_context_t* ctx, cli_column_t* col, uint32_t when) {
    time_t t = time_t(when);
    struct tm tm;
    if (t == 0 || !localtime_r(&t, &tm)) {
        cli_print_value(ctx, col, "At boot time.");
        return 0;
    }
    cli_print_value(ctx, col, "%02u/%02u %02u:%02u:%02u", unsigned(tm.tm_mon + 1),
                    unsigned(tm.tm_mday), unsigned(tm.tm_hour), unsigned(tm.tm_min),
                    unsigned(tm.tm_sec));
    return 0;
}
