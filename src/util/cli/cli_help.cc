/* Help commands, usage texts of table commands and the layout at the terminal width. */
#include <stdio.h>
#include <string.h>

#include "cli_internal.h"
#include "util/cli_core.h"

namespace {

void Append(char* buf, size_t size, const char* fmt, const char* a = "", const char* b = "") {
    size_t len = strlen(buf);
    if (len + 1 < size)
        snprintf(buf + len, size - len, fmt, a, b);
}

bool IsHelpCmd(const cli_command_t* cmd) {
    return cmd->handler == cli_cat_help;
}

const char* LineWord(_cli_context_t* ctx) {
    return ctx->argv && ctx->argc > 0 ? ctx->argv[0] : (ctx->category ? ctx->category->name : "");
}

/* Calls fn for each command of the category once, by its name, in map order. */
template <typename Fn>
void ForEachCmd(_cli_context_t* ctx, cli_category_t* cat, Fn fn) {
    for (int i = 0; i < g_catcmd_size; i++) {
        const cli_map_entry_t& e = g_catcmd[i];
        if (e.cat != cat || !e.cmd || strcmp(e.cat_key, cat->name) != 0)
            continue;
        if (!e.cmd->name || strcmp(e.cmd_key, e.cmd->name) != 0)
            continue;
        if (IsHelpCmd(e.cmd) || e.cmd->auth > ctx->auth)
            continue;
        fn(e.cmd);
    }
}

void RequiredField(char* buf, size_t size, const cli_column_t* c) {
    if (c->alias && *c->alias)
        Append(buf, size, "\r{%s=<val> | %s=<val>}", c->name, c->alias);
    else
        Append(buf, size, "\r%s=<val>", c->name);
    Append(buf, size, "\t\t%s", c->descr ? c->descr : "");
}

bool IsDelim(char c) {
    return c == '\0' || c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

}  // namespace

void cli_justify(char* out, size_t out_size, const char* text, int indent_first, int base_level,
                 int width) {
    if (!out || out_size == 0)
        return;
    size_t len = 0;
    const size_t limit = out_size >= 2 ? out_size - 2 : 0;
    auto emit = [&](char c) {
        if (len < limit)
            out[len++] = c;
    };
    if (text) {
        int level = base_level;
        int col = 0;         /* characters of the text on the current line */
        bool pending = true; /* the next character starts a line */
        bool first = true;   /* nothing of the text laid out yet */
        size_t word_end = 0; /* end of the word being copied */
        size_t n = strlen(text);
        auto find_end = [&](size_t pos) {
            size_t e = pos;
            while (!IsDelim(text[e]))
                e++;
            return e;
        };
        for (size_t pos = 0; pos < n; pos++) {
            if (pos >= word_end) {
                word_end = find_end(pos);
                if (!pending && col > 0 && col + int(word_end - pos) + 3 * level >= width)
                    pending = true;
            }
            if (pending) {
                if (!first)
                    emit('\n');
                if (!first || indent_first) {
                    for (int i = 0; i < 3 * level; i++)
                        emit(' ');
                    while (pos < n && text[pos] == ' ')
                        pos++;
                    if (pos >= n)
                        break;
                    if (pos >= word_end)
                        word_end = find_end(pos);
                }
                pending = false;
                first = false;
                col = 0;
            }
            char c = text[pos];
            if (c == '\n') {
                pending = true;
            } else if (c == '\t') {
                int tabs = 0;
                while (text[pos] == '\t') {
                    tabs++;
                    pos++;
                }
                pos--;
                level = base_level + tabs;
                pending = true;
            } else if (c == '\r') {
                level = base_level;
                pending = true;
            } else {
                emit(c);
                col++;
                if (col + 3 * level >= width)
                    pending = true;
            }
        }
    }
    out[len] = '\0';
}

void cli_new_params(cli_table_t* t, char* buf) {
    const size_t size = CLI_HELP_BUFFER;
    for (int i = 0; i < t->num_ids && i < t->num_cols; i++)
        Append(buf, size, "<%s> ", t->cols[i].name);
    for (int i = t->num_ids; i < t->num_cols; i++) {
        const cli_column_t* c = &t->cols[i];
        if (c->new_parse && (!c->def_value || !*c->def_value))
            RequiredField(buf, size, c);
    }
    for (int i = t->num_ids; i < t->num_cols; i++) {
        const cli_column_t* c = &t->cols[i];
        if (!c->new_parse || !c->def_value || !*c->def_value)
            continue;
        if (c->alias && *c->alias)
            Append(buf, size, "\r[%s=<val> | %s=<val>]", c->name, c->alias);
        else
            Append(buf, size, "\r[%s=<val>]", c->name);
        Append(buf, size, "\t\tDefaults to \"%s\".\n%s", c->def_value, c->descr ? c->descr : "");
    }
}

void cli_set_params(cli_table_t* t, char* buf, uint32_t level) {
    const size_t size = CLI_HELP_BUFFER;
    for (int i = 0; i < t->num_ids && i < t->num_cols; i++)
        Append(buf, size, "<%s> ", t->cols[i].name);
    for (int i = t->num_ids; i < t->num_cols; i++) {
        const cli_column_t* c = &t->cols[i];
        if (c->set_parse && level >= c->set_auth)
            RequiredField(buf, size, c);
    }
}

void cli_get_description(cli_table_t* t, char* buf, uint32_t level) {
    const size_t size = cli_get_help_size(t);
    bool printable = false;
    for (int i = t->num_ids; i < t->num_cols; i++)
        printable |= t->cols[i].print != nullptr;
    buf[0] = '\0';
    Append(buf, size, "Displays the%s fields", printable ? " following" : "");
    if (t->num_ids > 0)
        Append(buf, size, "%s", " for each of the rows requested");
    Append(buf, size, "%s", printable ? ":" : ".");
    for (int i = 0; i < t->num_cols; i++) {
        const cli_column_t* c = &t->cols[i];
        if (!c->print || level < c->get_auth)
            continue;
        if (c->title && *c->title)
            Append(buf, size, "\t%s:", c->title);
        if (c->descr && *c->descr)
            Append(buf, size, "\t\t%s", c->descr);
    }
}

void cli_show_cmd(_cli_context_t* ctx, cli_category_t* cat, cli_command_t* cmd, char* buffer) {
    char local[CLI_HELP_BUFFER];
    char* out = buffer ? buffer : local;
    if (cmd->alias && *cmd->alias)
        cli_printf(ctx, "   %s {%s | %s} ", cat->name, cmd->name, cmd->alias);
    else
        cli_printf(ctx, "   %s %s ", cat->name, cmd->name);
    const char* usage = cmd->usage;
    char set_usage[CLI_HELP_BUFFER];
    if (cat->help_table && !strcmp(cmd->name, "set")) {
        set_usage[0] = '\0';
        cli_set_params(cat->help_table, set_usage, ctx->auth);
        usage = set_usage;
    }
    cli_justify(out, CLI_HELP_BUFFER, usage, 0, 3, ctx->columns);
    cli_printf(ctx, "%s\n", out);
    if (cat->help_table && !strcmp(cmd->name, "get") && cmd->long_help)
        cli_get_description(cat->help_table, const_cast<char*>(cmd->long_help), ctx->auth);
    cli_justify(out, CLI_HELP_BUFFER, cmd->long_help, 1, 2, ctx->columns);
    cli_printf(ctx, "%s\n\n", out);
}

void cli_help_cmds(_cli_context_t* ctx, cli_category_t* cat, int usage) {
    if (ctx->auth < cat->auth) {
        cli_printf(ctx, "%s: Command category not found.\n", LineWord(ctx));
        return;
    }
    ForEachCmd(ctx, cat, [&](cli_command_t* cmd) {
        if (usage)
            cli_printf(ctx, "%s %s\n", cmd->name, cmd->usage ? cmd->usage : "");
        else
            cli_printf(ctx, "%-15s %s\n", cmd->name,
                       cmd->short_help ? cmd->short_help : (cmd->long_help ? cmd->long_help : ""));
    });
}

void cli_cat_s_help(_cli_context_t* ctx, cli_category_t* cat, const char* word) {
    if (ctx->auth < cat->auth)
        return;
    cli_printf(ctx, "%-15s %s\n", word ? word : cat->name, cat->short_help ? cat->short_help : "-");
}

void cli_cat_l_help(_cli_context_t* ctx, cli_category_t* cat, const char* word) {
    if (ctx->auth < cat->auth) {
        cli_printf(ctx, "%s: Command category not found.\n", LineWord(ctx));
        return;
    }
    const char* w = word ? word : cat->name;
    if (cat->alias && *cat->alias)
        cli_printf(ctx, "{%s | %s} ", w, cat->alias);
    else
        cli_printf(ctx, "%s ", w);
    char out[CLI_HELP_BUFFER];
    cli_justify(out, sizeof out, cat->usage, 0, 2, ctx->columns);
    cli_printf(ctx, "%s\n", out);
    cli_justify(out, sizeof out, cat->long_help, 1, 1, ctx->columns);
    cli_printf(ctx, "%s\n\n", out);
    ForEachCmd(ctx, cat, [&](cli_command_t* cmd) { cli_show_cmd(ctx, cat, cmd, out); });
}

int cli_cat_help(_cli_context_t* ctx, int argc, char** argv) {
    cli_category_t* cat = ctx->category;
    const char* word = argc > 1 ? argv[1] : nullptr;
    if (word) {
        cli_map_entry_t* e = cli_map_get_entry(cat->name, word);
        if (e && e->cmd && e->cat == cat) {
            cli_show_cmd(ctx, cat, e->cmd, nullptr);
            return 0;
        }
    }
    if (!strcmp(argv[0], "?1?"))
        cli_cat_s_help(ctx, cat, word);
    else
        cli_cat_l_help(ctx, cat, word);
    /* The long help of a category above the connection's level is refused. */
    return strcmp(argv[0], "?1?") && ctx->auth < cat->auth ? QRET_FAILED : 0;
}
