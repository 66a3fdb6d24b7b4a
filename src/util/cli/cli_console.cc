/* The console table: display parameters of the connection itself. */
#include <ctype.h>

#include "util/cli_core.h"

int ConsColPrep(_cli_context_t* ctx, cli_column_t*, void*, const char* value) {
    return CliCheckInt(ctx, &ctx->columns, value, 30, 65536);
}

int ConsRowPrep(_cli_context_t* ctx, cli_column_t*, void*, const char* value) {
    return CliCheckInt(ctx, &ctx->rows, value, 0, 65536);
}

int ConsRadixPrep(_cli_context_t* ctx, cli_column_t*, void*, const char* value) {
    return CliCheckInt(ctx, &ctx->radix, value, 2, 36);
}

int ConsStylePrep(_cli_context_t* ctx, cli_column_t* col, void*, const char* value) {
    switch (value ? tolower((unsigned char)value[0]) : 0) {
        case 'c':
            ctx->style = CLI_STYLE_CONSOLE;
            break;
        case 's':
            ctx->style = CLI_STYLE_SCRIPT;
            break;
        case 'h':
            ctx->style = CLI_STYLE_HTML;
            break;
        default:
            cli_printf(ctx, "Error: Style must start with 'c', 's', or 'h'.\n");
            return QRET_FAILED;
    }
    cli_print_value(ctx, col, "%s", g_style_name[ctx->style]);
    return 0;
}

int ConsColPrint(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    cli_print_value(ctx, col, "%d", ctx->columns);
    return 0;
}

int ConsRowPrint(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    cli_print_value(ctx, col, "%d", ctx->rows);
    return 0;
}

int ConsRadixPrint(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    cli_print_value(ctx, col, "%d", ctx->radix);
    return 0;
}

int ConsStylePrint(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    int s = ctx->style;
    cli_print_value(ctx, col, "%s", s >= 0 && s <= 2 ? g_style_name[s] : "?");
    return 0;
}

static cli_column_t consRow[] = {
    {"columns", "cols", "Columns", nullptr, nullptr, 1, nullptr, ConsColPrep, 1, ConsColPrint},
    {"rows", "lines", "Rows", nullptr, nullptr, 1, nullptr, ConsRowPrep, 1, ConsRowPrint},
};

cli_table_t console_table = {
    .name = "console",
    .alias = "cons",
    .num_ids = 0,
    .id_mode = 1,
    .short_help = "Manage console display parameters.",
    .set_auth = 1,
    .get_auth = 1,
    .num_cols = int32_t(sizeof consRow / sizeof consRow[0]),
    .cols = consRow,
};
