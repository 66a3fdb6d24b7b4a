/* The generic row callbacks of the CLI daemon's tables. */
#include "ClidColumns.h"

#include <stdio.h>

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
