/* Formatted output of handlers: texts, fields in the connection's style, rows, statuses. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli_internal.h"
#include "nms/nms_enums.h"
#include "util/cli_core.h"

namespace {

enum { kPrintfMax = 4096, kValueMax = 2048 };

bool IsNull(_cli_context_t* ctx) {
    return ctx == nullptr || ctx == CLI_NULL_CONTEXT;
}

}  // namespace

int cli_printf(_cli_context_t* ctx, const char* format, ...) {
    if (IsNull(ctx))
        return 0;
    char buf[kPrintfMax];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0)
        return n;
    cli_write_string(ctx, buf);
    return n;
}

void cli_write_string(_cli_context_t* ctx, const char* text) {
    if (text)
        cli_write_buffer(ctx, text, strlen(text));
}

void cli_print_value(_cli_context_t* ctx, cli_column_t* col, const char* format, ...) {
    if (IsNull(ctx))
        return;
    char value[kValueMax];
    va_list ap;
    va_start(ap, format);
    vsnprintf(value, sizeof value, format, ap);
    va_end(ap);
    cli_table_t* t = ctx->category ? ctx->category->table : nullptr;
    int name_width = t ? int(t->name_width) : 0;
    int title_width = t ? int(t->title_width) : 0;
    const char* name = col->name ? col->name : "";
    switch (ctx->style) {
        case CLI_STYLE_SCRIPT: {
            if (!col->set_parse)
                return;
            char line[kValueMax];
            int pos = snprintf(line, sizeof line, "%-*s = '", name_width, name);
            if (pos < 0 || pos >= int(sizeof line))
                pos = int(sizeof line) - 1;
            for (const char* p = value; *p && pos < int(sizeof line) - 1; p++) {
                if ((*p == '\\' || *p == '\'') && pos < int(sizeof line) - 2)
                    line[pos++] = '\\';
                line[pos++] = *p;
            }
            /* The closing quote and line end always fit: the value gives way. */
            if (pos > int(sizeof line) - 3)
                pos = int(sizeof line) - 3;
            line[pos++] = '\'';
            line[pos++] = '\n';
            line[pos] = '\0';
            cli_write_string(ctx, line);
            break;
        }
        case CLI_STYLE_CONSOLE:
            /* A column without title shows its name. */
            cli_printf(ctx, "%-*s %s: %s\n", title_width, col->title ? col->title : name,
                       col->set_parse ? "*" : " ", value);
            break;
        default:
            cli_printf(ctx, "<td>%s</td>\n", value);
            break;
    }
}

void cli_print_row(_cli_context_t* ctx, void* row) {
    if (IsNull(ctx))
        return;
    cli_table_t* t = ctx->category ? ctx->category->table : nullptr;
    if (!t)
        return;
    /* A row leaves as one piece: a listing of many rows costs one flush a row. */
    cli_gather_begin(ctx);
    if (ctx->style == CLI_STYLE_HTML)
        cli_printf(ctx, "<tr>\n");
    for (int i = 0; i < t->num_cols; i++) {
        cli_column_t* col = &t->cols[i];
        if (col->print && ctx->auth >= col->get_auth)
            col->print(ctx, col, row, 0);
    }
    cli_printf(ctx, ctx->style == CLI_STYLE_HTML ? "</tr>\n" : "\n");
    cli_gather_end(ctx);
}

void cli_print_nms_err(_cli_context_t* ctx, int status) {
    const char* text = cli_nms_status_text(status);
    if (text == cli_nms_status_unnamed)
        cli_printf(ctx, "Error: %s (status %d).\n", StatusName(static_cast<uint32_t>(status)),
                   status);
    else if (text)
        cli_printf(ctx, text, status);
}

void cli_show_auth(_cli_context_t* ctx, uint32_t level) {
    if (IsNull(ctx) || ctx->auth != 4)
        return;
    if (level <= 4)
        cli_printf(ctx, "%c: ", "NGASD"[level]);
    else
        cli_printf(ctx, "?: ");
}

int CliCheckInt(_cli_context_t* ctx, int* out, const char* text, int min, int max) {
    char* end = nullptr;
    errno = 0;
    long v = text ? strtol(text, &end, 0) : 0;
    if (!text || end == text || *end != '\0') {
        cli_printf(ctx, "Error: '%s' does not appear to be a number.\n", text ? text : "");
        return QRET_FAILED;
    }
    if (errno == ERANGE || v < min || v > max) {
        errno = 0;
        cli_printf(ctx, "Error: Value '%s' is not between %d and %d.\n", text, min, max);
        return QRET_FAILED;
    }
    *out = int(v);
    return 0;
}
