/* Dispatch of a command line and the commands generated for tables. */
#include <string.h>

#include <string>
#include <vector>

#include "util/cli_core.h"

namespace {

cli_table_t* TableOf(_cli_context_t* ctx) {
    return ctx->category ? ctx->category->table : nullptr;
}

bool Names(const cli_column_t* c, const char* word) {
    return word && ((c->name && !strcmp(c->name, word)) || (c->alias && !strcmp(c->alias, word)));
}

// The words of a command line, with each "field=value" (as the help writes it) taken as the
// three words "field", "=" and "value", and "field=" as "field" and "=", wherever the part
// before the first "=" names a column (among the row's ids as past them); any other word,
// "ip:=" say, stays one word. A value (the word after "=") is taken as it is.
class Assignments {
  public:
    Assignments(cli_table_t* t, int argc, char** argv) {
        bool value = false;
        for (int i = 0; i < argc; i++) {
            const char* word = argv[i];
            const char* eq = i > 0 && t && !value ? strchr(word, '=') : nullptr;
            if (eq && eq != word && NamesColumn(t, std::string(word, eq))) {
                words_.emplace_back(word, eq);
                words_.emplace_back("=");
                value = eq[1] == '\0';
                if (!value)
                    words_.emplace_back(eq + 1);
            } else {
                if (eq && eq != word && i > t->num_ids && unknown_.empty())
                    unknown_.assign(word, eq);
                value = !value && strcmp(argv[i], "=") == 0;
                words_.emplace_back(argv[i]);
            }
        }
        for (std::string& w : words_)
            argv_.push_back(w.data());
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(argv_.size()) - 1; }
    char** argv() { return argv_.data(); }
    // A word past the ids written "name=..." whose name is no column: refused as such
    // (true), rather than counted as an id.
    bool RefuseUnknown(_cli_context_t* ctx, cli_table_t* t) const {
        if (unknown_.empty())
            return false;
        cli_printf(ctx, "Error: Field '%s' not found in '%s'.\n", unknown_.c_str(),
                   t && t->name ? t->name : "");
        return true;
    }

  private:
    static bool NamesColumn(cli_table_t* t, const std::string& word) {
        for (int i = 0; i < t->num_cols; i++)
            if (Names(&t->cols[i], word.c_str()))
                return true;
        return false;
    }
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    std::string unknown_;
};

int NeedIds(_cli_context_t* ctx, int need, int got) {
    cli_printf(ctx, "Error: Need %d row ID fields but %d supplied.\n", need, got);
    return QRET_FAILED;
}

}  // namespace

int cli_check_auth(_cli_context_t* ctx, uint32_t level) {
    if (ctx->auth >= level)
        return 0;
    cli_printf(ctx, "%s: Command category not found.\n",
               ctx->category && ctx->category->name ? ctx->category->name : "");
    return QRET_FAILED;
}

int cli_local_dispatch(_cli_context_t* ctx) {
    cli_category_t* cat = ctx->category;
    cli_command_t* cmd = ctx->command;
    cli_handler_t handler = cmd ? cmd->handler : cat->handler;
    uint32_t level = cmd ? cmd->auth : cat->auth;
    if (cli_check_auth(ctx, level) != 0)
        return QRET_FAILED;
    if (handler) {
        ctx->cmd_given = cmd ? 1 : 0;
        return handler(ctx, ctx->argc - ctx->cmd_given, ctx->argv + ctx->cmd_given);
    }
    if (ctx->argc <= 1)
        cli_printf(ctx, "Error: Command expected for '%s' category.", ctx->argv[0]);
    else
        cli_printf(ctx, "Error: Command '%s' not recognized for '%s' category.", ctx->argv[1],
                   ctx->argv[0]);
    cli_printf(ctx, " Valid commands are:\n");
    cli_help_cmds(ctx, cat, 0);
    return QRET_FAILED;
}

/* Argument helpers */

int cli_id_cnt(_cli_context_t*, int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "=")) {
            int n = i - 1 - 1; /* words before the field word */
            return n < 0 ? 0 : n;
        }
    }
    return argc > 1 ? argc - 1 : 0;
}

cli_column_t* cli_find_column(cli_table_t* table, const char* word, int first) {
    if (!word || !table)
        return nullptr;
    for (int i = first < 0 ? 0 : first; i < table->num_cols; i++)
        if (Names(&table->cols[i], word))
            return &table->cols[i];
    return nullptr;
}

const char* cli_find_col_val(cli_column_t* col, int id_cnt, int argc, char** argv) {
    for (int i = id_cnt + 1; i + 2 < argc; i += 3)
        if (Names(col, argv[i]) && !strcmp(argv[i + 1], "="))
            return argv[i + 2];
    return nullptr;
}

int cli_check_assigns(_cli_context_t* ctx, int argc, char** argv, int creating, int id_cnt) {
    cli_table_t* t = TableOf(ctx);
    for (int i = id_cnt + 1; i < argc; i += 3) {
        cli_column_t* col = cli_find_column(t, argv[i], 0);
        if (!col) {
            cli_printf(ctx, "Error: Field '%s' not found in '%s'.\n", argv[i],
                       t && t->name ? t->name : "");
            return QRET_FAILED;
        }
        // A field given twice would leave one of its values unsaid: new takes the first,
        // set the last.
        for (int j = id_cnt + 1; j < i; j += 3)
            if (cli_find_column(t, argv[j], 0) == col) {
                cli_printf(ctx, "Error: Field '%s' is given twice.\n", col->name);
                return QRET_FAILED;
            }
        if (i + 1 >= argc) {
            cli_printf(ctx, "Error: Unexpected end of line. Expecting '='.\n");
            return QRET_FAILED;
        }
        if (strcmp(argv[i + 1], "=") != 0) {
            cli_printf(ctx, "Error: Was expecting '=' but found '%s'.\n", argv[i + 1]);
            return QRET_FAILED;
        }
        if (i + 2 >= argc) {
            cli_printf(ctx, "Error: Unexpected end of line. Expecting value for '%s'.\n",
                       col->name);
            return QRET_FAILED;
        }
        if (creating && !col->new_parse) {
            cli_printf(ctx, "Error: Field '%s' should not be supplied.\n", col->name);
            return QRET_FAILED;
        }
        if (!creating && !col->set_parse) {
            cli_printf(ctx, "Error: Field '%s' is read-only.\n", col->name);
            return QRET_FAILED;
        }
    }
    return 0;
}

int cli_new_id_cnt(_cli_context_t* ctx, int, char**, int id_cnt) {
    cli_table_t* t = TableOf(ctx);
    if (t->id_mode == 1) {
        if (id_cnt != 0) {
            cli_printf(ctx, "Error: Row ID fields should not be supplied on create.\n");
            return QRET_FAILED;
        }
        return 0;
    }
    if (id_cnt != t->num_ids || (t->id_mode == 0 && id_cnt == 0))
        return NeedIds(ctx, t->num_ids, id_cnt);
    return 0;
}

int cli_chk_id_cnt(_cli_context_t* ctx, int, char**, int id_cnt, int single) {
    cli_table_t* t = TableOf(ctx);
    int n = t->num_ids;
    if (single) {
        if (id_cnt != n)
            return NeedIds(ctx, n, id_cnt);
        return 0;
    }
    if (n == 0 ? id_cnt != 0 : id_cnt % n != 0)
        return NeedIds(ctx, n, id_cnt);
    if (n > 0 && id_cnt == 0) {
        cli_printf(ctx, "Error: At least one row should be identified.\n");
        return QRET_FAILED;
    }
    return 0;
}

/* Generated commands */

int cli_table_new_func(_cli_context_t* ctx, int typedArgc, char** typedArgv) {
    cli_table_t* t = TableOf(ctx);
    Assignments words(t, typedArgc, typedArgv);
    if (words.RefuseUnknown(ctx, t))
        return QRET_FAILED;
    int argc = words.argc();
    char** argv = words.argv();
    int ids = cli_id_cnt(ctx, argc, argv);
    if (cli_new_id_cnt(ctx, argc, argv, ids) != 0)
        return QRET_FAILED;
    if (cli_check_assigns(ctx, argc, argv, 1, ids) != 0)
        return QRET_FAILED;
    char** idv = ids ? argv + 1 : nullptr;
    void* row = nullptr;
    int status = t->new_prep ? t->new_prep(ctx, &row, idv) : 0;
    bool failed = false;
    if (status == 0) {
        for (int i = 0; i < t->num_cols; i++) {
            cli_column_t* col = &t->cols[i];
            if (!col->new_parse)
                continue;
            const char* value = cli_find_col_val(col, ids, argc, argv);
            if (!value)
                value = col->def_value;
            if (!value) {
                cli_printf(ctx, "Error: No value found for required field '%s'.\n", col->name);
                failed = true;
            } else if (col->new_parse(ctx, col, row, value) != 0) {
                failed = true;
            }
        }
        if (!failed)
            status = t->new_func(ctx, &row, idv);
    }
    if (t->release)
        t->release(ctx, &row, idv, t);
    /* A refused create fails the command, as a refused set or delete does. */
    cli_print_nms_err(ctx, status);
    return failed || status != 0 ? QRET_FAILED : 0;
}

int cli_table_set_func(_cli_context_t* ctx, int typedArgc, char** typedArgv) {
    cli_table_t* t = TableOf(ctx);
    Assignments words(t, typedArgc, typedArgv);
    if (words.RefuseUnknown(ctx, t))
        return QRET_FAILED;
    int argc = words.argc();
    char** argv = words.argv();
    int ids = cli_id_cnt(ctx, argc, argv);
    if (ids != t->num_ids)
        return NeedIds(ctx, t->num_ids, ids);
    if (cli_check_assigns(ctx, argc, argv, 0, ids) != 0)
        return QRET_FAILED;
    char** idv = ids ? argv + 1 : nullptr;
    void* row = nullptr;
    int status = t->set_prep ? t->set_prep(ctx, &row, idv) : 0;
    bool failed = false;
    int assigns = 0;
    if (status == 0) {
        for (int i = ids + 1; i + 2 < argc; i += 3) {
            assigns++;
            cli_column_t* col = cli_find_column(t, argv[i], 0);
            if (ctx->auth < col->set_auth) {
                cli_printf(ctx, "%s: Command category not found.\n", ctx->category->name);
                failed = true;
                break;
            }
            if (col->set_parse(ctx, col, row, argv[i + 2]) != 0) {
                failed = true;
                break;
            }
        }
        if (assigns == 0) {
            cli_printf(ctx, "Warning: No values were requested to be set.\n");
            status = 10; /* caught error: nothing more to print */
        } else if (!failed) {
            status = t->set_func(ctx, &row, idv);
        }
    }
    if (t->release)
        t->release(ctx, &row, idv, t);
    if (status != 0) {
        cli_print_nms_err(ctx, status);
        return QRET_FAILED;
    }
    return failed ? QRET_FAILED : 0;
}

int cli_table_get_func(_cli_context_t* ctx, int argc, char** argv) {
    cli_table_t* t = TableOf(ctx);
    int ids = cli_id_cnt(ctx, argc, argv);
    if (cli_chk_id_cnt(ctx, argc, argv, ids, 0) != 0)
        return QRET_FAILED;
    int rows = t->num_ids > 0 ? ids / t->num_ids : 1;
    int result = 0;
    for (int r = 0; r < rows; r++) {
        char** idv = t->num_ids > 0 ? argv + 1 + r * t->num_ids : nullptr;
        void* row = nullptr;
        int status = t->get_func(ctx, &row, idv);
        if (status != 0) {
            cli_print_nms_err(ctx, status);
            result = QRET_FAILED;
        } else if (row) {
            /* A handler that printed its rows itself leaves the slot empty. */
            cli_print_row(ctx, row);
        }
        if (t->release)
            t->release(ctx, &row, idv, t);
        if (result != 0)
            break;
    }
    return result;
}

int cli_table_del_func(_cli_context_t* ctx, int argc, char** argv) {
    cli_table_t* t = TableOf(ctx);
    /* Without id columns no row can be named: refuse rather than loop or delete blindly. */
    if (t->num_ids <= 0) {
        cli_printf(ctx, "Error: Entries of '%s' cannot be deleted.\n", t->name);
        return QRET_FAILED;
    }
    int ids = cli_id_cnt(ctx, argc, argv);
    if (cli_chk_id_cnt(ctx, argc, argv, ids, 0) != 0)
        return QRET_FAILED;
    int result = 0;
    for (int i = 1; i + t->num_ids <= argc; i += t->num_ids) {
        int status = t->del_func(ctx, nullptr, argv + i);
        if (status != 0) {
            cli_print_nms_err(ctx, status);
            result = QRET_FAILED;
        }
    }
    return result;
}

static int ListFunc(_cli_context_t* ctx, int argc, char** argv, cli_table_handler_t func) {
    if (argc > 1)
        cli_printf(ctx, "Warning: Extraneous arguments '%s' and on have been ignored.\n", argv[1]);
    int status = func(ctx, nullptr, nullptr);
    if (status != 0) {
        cli_print_nms_err(ctx, status);
        return QRET_FAILED;
    }
    return 0;
}

int cli_table_ids_func(_cli_context_t* ctx, int argc, char** argv) {
    return ListFunc(ctx, argc, argv, TableOf(ctx)->ids_func);
}

int cli_table_all_func(_cli_context_t* ctx, int argc, char** argv) {
    return ListFunc(ctx, argc, argv, TableOf(ctx)->all_func);
}
