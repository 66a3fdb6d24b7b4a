/* The command map and the registration of categories, commands and tables. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli_internal.h"
#include "util/cli_core.h"

cli_map_entry_t g_catcmd[CLI_MAP_MAX];
int g_catcmd_size = 0;

const char* const g_auth_name[5] = {"Not Allowed", "Audit Level", "User Level", "Support Level",
                                    "Development Level"};
const char* const g_style_name[3] = {"Script", "Console", "HTML"};

namespace {

int g_map_dropped = 0;

/* A command record made by the registry, with the texts it owns. */
struct MadeCmd {
    cli_command_t cmd; /* first: the record handed out */
    char* usage;
    char* help;
};

bool Set(const char* s) {
    return s != nullptr;
}
bool Differs(const char* alias, const char* name) {
    return alias && (!name || strcmp(alias, name) != 0);
}

int KeyCmp(const char* a, const char* b) {
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0); /* the entry without command word first */
    return strcmp(a, b);
}

/* Index of an entry with these keys, or -1 (bisection). */
int Find(const char* cat_word, const char* cmd_word) {
    cli_map_entry_t key = {cat_word, cmd_word, nullptr, nullptr};
    int lo = 0, hi = g_catcmd_size - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = cli_map_cmp(&g_catcmd[mid], &key);
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void RemoveAt(int i) {
    memmove(&g_catcmd[i], &g_catcmd[i + 1], sizeof(g_catcmd[0]) * size_t(g_catcmd_size - i - 1));
    g_catcmd_size--;
}

char* Dup(const char* s) {
    size_t n = strlen(s) + 1;
    char* d = static_cast<char*>(cli_malloc(n));
    memcpy(d, s, n);
    return d;
}

void FreeMade(cli_command_t* cmd) {
    MadeCmd* m = reinterpret_cast<MadeCmd*>(cmd);
    cli_free(m->usage);
    cli_free(m->help);
    delete m;
}

void AppendF(char* buf, size_t size, const char* fmt, const char* arg) {
    size_t len = strlen(buf);
    if (len < size)
        snprintf(buf + len, size - len, fmt, arg);
}

}  // namespace

void cli_log_error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

void* cli_malloc(size_t size) {
    return malloc(size);
}
void cli_free(void* ptr) {
    free(ptr);
}

int cli_map_cmp(const cli_map_entry_t* a, const cli_map_entry_t* b) {
    int c = strcmp(a->cat_key, b->cat_key);
    if (c)
        return c;
    return KeyCmp(a->cmd_key, b->cmd_key);
}

int cli_map_add_entry(const cli_map_entry_t* entry) {
    if (g_catcmd_size >= CLI_MAP_MAX) {
        if (g_map_dropped++ == 0)
            cli_log_error("ERROR! MAXIMUM NUMBER OF CLI COMMANDS REACHED in file cli_core\n");
        return -1;
    }
    int i = g_catcmd_size;
    while (i > 0 && cli_map_cmp(&g_catcmd[i - 1], entry) > 0) {
        g_catcmd[i] = g_catcmd[i - 1];
        i--;
    }
    g_catcmd[i] = *entry;
    g_catcmd_size++;
    return i;
}

cli_map_entry_t* cli_map_get_entry(const char* cat_word, const char* cmd_word) {
    if (!cat_word)
        return nullptr;
    int i = Find(cat_word, cmd_word);
    return i < 0 ? nullptr : &g_catcmd[i];
}

bool cli_map_del_by_key(const char* cat_word, const char* cmd_word) {
    if (!cat_word)
        return false;
    int i = Find(cat_word, cmd_word);
    if (i < 0)
        return false;
    RemoveAt(i);
    return true;
}

void cli_map_del_by_entry(cli_map_entry_t* entry) {
    if (entry >= g_catcmd && entry < g_catcmd + g_catcmd_size)
        RemoveAt(int(entry - g_catcmd));
}

void cli_add_entry(cli_category_t* cat, cli_command_t* cmd, const char* cat_word,
                   const char* cmd_word) {
    if (!cat_word || !cmd_word)
        return;
    cli_map_entry_t e = {cat_word, cmd_word, cat, cmd};
    cli_map_add_entry(&e);
}

int cli_del_entry(const char* cat_word, const char* cmd_word) {
    if (!cat_word || !cmd_word)
        return 0;
    return cli_map_del_by_key(cat_word, cmd_word) ? 1 : 0;
}

void cli_register_command(cli_category_t* cat, cli_command_t* cmd) {
    if (Set(cat->name) && Set(cmd->name))
        cli_add_entry(cat, cmd, cat->name, cmd->name);
    if (Differs(cmd->alias, cmd->name))
        cli_add_entry(cat, cmd, cat->name, cmd->alias);
    if (Differs(cat->alias, cat->name)) {
        if (Set(cmd->name))
            cli_add_entry(cat, cmd, cat->alias, cmd->name);
        if (Differs(cmd->alias, cmd->name))
            cli_add_entry(cat, cmd, cat->alias, cmd->alias);
    }
}

void cli_unregister_command(cli_category_t* cat, cli_command_t* cmd) {
    cli_del_entry(cat->name, cmd->name);
    if (Differs(cmd->alias, cmd->name))
        cli_del_entry(cat->name, cmd->alias);
    if (Differs(cat->alias, cat->name)) {
        cli_del_entry(cat->alias, cmd->name);
        if (Differs(cmd->alias, cmd->name))
            cli_del_entry(cat->alias, cmd->alias);
    }
}

cli_command_t* cli_make_cmd(cli_category_t* cat, const char* name, const char* alias,
                            const char* usage, const char* short_help, const char* long_help,
                            cli_handler_t handler, uint32_t auth) {
    MadeCmd* m = new MadeCmd{};
    m->usage = (usage && *usage) ? Dup(usage) : nullptr;
    m->cmd = {name, alias, m->usage, short_help, long_help, handler, auth, 0};
    int dropped = g_map_dropped;
    cli_register_command(cat, &m->cmd);
    if (g_map_dropped != dropped) {
        /* The map is full: take back what was entered and keep nothing half-made. */
        cli_unregister_command(cat, &m->cmd);
        FreeMade(&m->cmd);
        return nullptr;
    }
    return &m->cmd;
}

void cli_unmake_cmd(cli_category_t* cat, const char* word) {
    cli_map_entry_t* e = cli_map_get_entry(cat->name, word);
    if (!e || !e->cmd)
        return;
    cli_command_t* cmd = e->cmd;
    cli_unregister_command(cat, cmd);
    FreeMade(cmd);
}

void cli_register_category(cli_category_t* cat) {
    if (cli_map_get_entry(cat->name, nullptr))
        cli_log_error("DEV ERROR! Duplicate category name %s\n", cat->name);
    cat->help_table = nullptr;
    cli_map_entry_t e = {cat->name, nullptr, cat, nullptr};
    cli_map_add_entry(&e);
    if (Differs(cat->alias, cat->name)) {
        e.cat_key = cat->alias;
        cli_map_add_entry(&e);
    }
    for (int i = 0; i < cat->num_cmds; i++)
        cli_register_command(cat, &cat->cmds[i]);
    /* Help is open at every level: it answers only with what the connection reaches (the
     * category at its level, the commands at theirs), so that a session of the lowest level
     * lists its own categories instead of an error for each. */
    cli_make_cmd(cat, "help", "?", "", "Display long help on command category usage.",
                 "Display long help on command category usage.", cli_cat_help, 0);
    cli_make_cmd(cat, "?1?", nullptr, "", "Display short help on command category usage.",
                 "Display short help on command category usage.", cli_cat_help, 0);
}

static void RemoveCategoryEntries(cli_category_t* cat) {
    cli_map_del_by_key(cat->name, nullptr);
    if (Differs(cat->alias, cat->name))
        cli_map_del_by_key(cat->alias, nullptr);
}

void cli_unregister_category(cli_category_t* cat) {
    cli_unmake_cmd(cat, "help");
    cli_unmake_cmd(cat, "?1?");
    for (int i = 0; i < cat->num_cmds; i++)
        cli_unregister_command(cat, &cat->cmds[i]);
    RemoveCategoryEntries(cat);
}

/* Size of the "get" command's long-help buffer, made at registration. */
size_t cli_get_help_size(const cli_table_t* t) {
    size_t size = 64;
    for (int i = 0; i < t->num_cols; i++) {
        const cli_column_t* c = &t->cols[i];
        size += (c->title ? strlen(c->title) : 0) + 2 + (c->descr ? strlen(c->descr) : 0) + 2;
    }
    return size;
}

void cli_register_table(cli_table_t* t) {
    for (int i = 0; i < t->num_cols; i++) {
        cli_column_t* c = &t->cols[i];
        for (int j = i + 1; j < t->num_cols; j++) {
            cli_column_t* d = &t->cols[j];
            auto same = [](const char* a, const char* b) { return a && b && !strcmp(a, b); };
            if (same(c->name, d->name) || same(c->name, d->alias))
                cli_log_error("%s: Duplicate column name %s", t->name, c->name);
            if (same(c->alias, d->name) || same(c->alias, d->alias))
                cli_log_error("%s: Duplicate column name %s", t->name, c->alias);
        }
    }
    cli_category_t* cat = new cli_category_t{};
    cat->name = t->name;
    cat->alias = t->alias;
    cat->has_many = t->has_many;
    cat->short_help = t->short_help;
    cat->long_help = t->long_help;
    cat->num_cmds = t->num_cmds;
    cat->cmds = t->cmds;
    cat->usage = nullptr;
    cat->auth = t->ids_auth;
    cat->handler = nullptr;
    cat->table = t;
    t->category = cat;

    t->name_width = 0;
    t->title_width = 0;
    for (int i = 0; i < t->num_cols; i++) {
        cli_column_t* c = &t->cols[i];
        if (c->name && strlen(c->name) > t->name_width)
            t->name_width = uint32_t(strlen(c->name));
        if (c->alias && strlen(c->alias) > t->name_width)
            t->name_width = uint32_t(strlen(c->alias));
        if (c->title && strlen(c->title) > t->title_width)
            t->title_width = uint32_t(strlen(c->title));
    }

    cli_register_category(cat);
    cat->help_table = t;

    char usage[CLI_HELP_BUFFER];
    bool ids = t->num_ids > 0;
    if (t->new_func) {
        usage[0] = '\0';
        cli_new_params(t, usage);
        cli_make_cmd(cat, "new", nullptr, usage, "Create a new entry.", "Create a new entry.",
                     cli_table_new_func, t->new_auth);
    }
    if (t->del_func) {
        usage[0] = '\0';
        for (int i = 0; i < t->num_ids; i++)
            AppendF(usage, sizeof usage, "<%s> ", t->cols[i].name);
        if (ids)
            AppendF(usage, sizeof usage, "%s", "[...]");
        cli_make_cmd(cat, "del", nullptr, usage, "Delete one or more entries.",
                     "Delete one or more entries.", cli_table_del_func, t->del_auth);
    }
    if (t->ids_func)
        cli_make_cmd(cat, "ids", nullptr, nullptr, "Display only the IDs for all the entries.",
                     "Display only the IDs for all the entries.", cli_table_ids_func, t->ids_auth);
    if (t->all_func)
        cli_make_cmd(cat, "all", nullptr, nullptr, "Display all the fields for all the entries.",
                     "Display all the fields for all the entries.", cli_table_all_func,
                     t->get_auth);
    if (t->set_func) {
        const char* h = ids ? "Set one or more field values for an entry."
                            : "Set one or more of the category's field values.";
        cli_make_cmd(cat, "set", nullptr, nullptr, h, h, cli_table_set_func, t->set_auth);
    }
    if (t->get_func) {
        usage[0] = '\0';
        for (int i = 0; i < t->num_ids; i++) {
            const char* n = t->cols[i].name ? t->cols[i].name : "";
            if (strlen(usage) + strlen(n) + 9 > 80)
                break;
            AppendF(usage, sizeof usage, "<%s> ", n);
        }
        if (ids)
            AppendF(usage, sizeof usage, "%s", "[...]");
        size_t size = cli_get_help_size(t);
        char* help = static_cast<char*>(cli_malloc(size));
        memset(help, 0, size);
        cli_command_t* get = cli_make_cmd(cat, "get", nullptr, usage,
                                          ids ? "Display the field values for an entry."
                                              : "Display all the category's field values.",
                                          help, cli_table_get_func, t->get_auth);
        if (get)
            reinterpret_cast<MadeCmd*>(get)->help = help;
        else
            cli_free(help);
    }
}

void cli_unregister_table(cli_table_t* t) {
    cli_category_t* cat = t->category;
    if (!cat)
        return;
    cli_unmake_cmd(cat, "get");
    if (t->new_func)
        cli_unmake_cmd(cat, "new");
    if (t->del_func)
        cli_unmake_cmd(cat, "del");
    if (t->ids_func)
        cli_unmake_cmd(cat, "ids");
    if (t->all_func)
        cli_unmake_cmd(cat, "all");
    if (t->set_func)
        cli_unmake_cmd(cat, "set");
    cli_unregister_category(cat);
    delete cat;
    t->category = nullptr;
}
