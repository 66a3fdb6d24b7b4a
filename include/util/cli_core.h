/*
 * The per-process CLI command registry, its generated table commands, output and help.
 *
 * A daemon declares its commands as static records: a category (a command group) with
 * its commands, or a table (a category described by rows and columns, for which the
 * registry generates "new", "del", "ids", "all", "set" and "get").  Handlers run in the
 * CLI server thread (see CliCtlrContext.h) and print through cli_printf and friends.
 */
#ifndef QUOR_UTIL_CLI_CORE_H
#define QUOR_UTIL_CLI_CORE_H

#include <stddef.h>
#include <stdint.h>

/* QRET_FAILED, the generic failure -131071 (0xFFFE0001), comes from the return codes of
 * the runtime library when they are part of the build. */
#if __has_include("quor_ret_codes.h")
#include "quor_ret_codes.h"
#elif !defined(QRET_FAILED)
#define QRET_FAILED (-131071)
#endif

/* The end status of a command that failed for want of an answer in time (0xFFFE007C):
 * kivcli exits 124 for it, as timeout(1) does. */
#define QRET_TIMED_OUT (-131072 + 124)

namespace Quor {
class CliCtlrContext;
}

struct _cli_context_t;
struct cli_category_t;
struct cli_command_t;
struct cli_table_t;
struct cli_column_t;

/* The registry records below default every field to 0 or NULL, so daemons may declare
 * them with designated initializers naming only what they set. */

/* Command handler: argv[0] is the command word (or the category word for a category's
 * own handler).  Result 0 or QRET_FAILED, which becomes the command's end status. */
typedef int (*cli_handler_t)(_cli_context_t* ctx, int argc, char** argv);
/* Table handler: row slot and the first id word (NULL when none was typed).  Result is a
 * management operation status (0 = success).  A get handler that succeeds prints the row
 * it leaves in the slot; one that printed its rows itself leaves the slot empty. */
typedef int (*cli_table_handler_t)(_cli_context_t* ctx, void** row, char** ids);
typedef int (*cli_release_handler_t)(_cli_context_t* ctx, void** row, char** ids,
                                     cli_table_t* table);
/* Column parser: stores the value text into the row; 0 or QRET_FAILED (prints its own
 * message).  Column printer: prints the field, normally with one cli_print_value. */
typedef int (*cli_col_parse_t)(_cli_context_t* ctx, cli_column_t* col, void* row,
                               const char* value);
typedef int (*cli_col_print_t)(_cli_context_t* ctx, cli_column_t* col, void* row, int unused);

struct cli_command_t {
    const char* name = nullptr;
    const char* alias = nullptr;
    const char* usage = nullptr;
    const char* short_help = nullptr;
    const char* long_help = nullptr;
    cli_handler_t handler = nullptr;
    uint32_t auth = 0;
    uint32_t reserved = 0;
};

struct cli_category_t {
    const char* name = nullptr;
    const char* alias = nullptr;
    const char* usage = nullptr;
    uint32_t auth = 0;
    cli_handler_t handler = nullptr;
    uint32_t reserved = 0;
    uint32_t has_many = 0;
    int32_t num_cmds = 0;
    cli_command_t* cmds = nullptr;
    const char* short_help = nullptr;
    const char* long_help = nullptr;
    cli_table_t* table = nullptr;
    cli_table_t* help_table = nullptr;
};

struct cli_column_t {
    const char* name = nullptr;
    const char* alias = nullptr;
    const char* title = nullptr;
    const char* descr = nullptr;
    const char* def_value = nullptr;
    uint32_t set_auth = 0;
    cli_col_parse_t new_parse = nullptr;
    cli_col_parse_t set_parse = nullptr;
    uint32_t get_auth = 0;
    cli_col_print_t print = nullptr;
};

struct cli_table_t {
    const char* name = nullptr;
    const char* alias = nullptr;
    uint32_t has_many = 0;
    int32_t num_ids = 0;
    uint32_t id_mode = 0; /* 0: exactly num_ids (at least one); 1: none; else exactly num_ids */
    const char* short_help = nullptr;
    const char* long_help = nullptr;
    uint32_t new_auth = 0;
    cli_table_handler_t new_prep = nullptr;
    cli_table_handler_t new_func = nullptr;
    uint32_t del_auth = 0;
    cli_table_handler_t del_func = nullptr;
    uint32_t ids_auth = 0;
    cli_table_handler_t ids_func = nullptr;
    uint32_t set_auth = 0;
    cli_table_handler_t set_prep = nullptr;
    cli_table_handler_t set_func = nullptr;
    uint32_t get_auth = 0;
    cli_table_handler_t get_func = nullptr;
    cli_table_handler_t all_func = nullptr;
    cli_release_handler_t release = nullptr;
    int32_t num_cmds = 0;
    cli_command_t* cmds = nullptr;
    int32_t num_cols = 0;
    cli_column_t* cols = nullptr;
    cli_category_t* category = nullptr; /* filled by registration */
    uint32_t name_width = 0;            /* filled by registration */
    uint32_t title_width = 0;           /* filled by registration */
};

enum { CLI_STYLE_SCRIPT = 0, CLI_STYLE_CONSOLE = 1, CLI_STYLE_HTML = 2 };

/* The state of one front-end connection as handlers see it. */
struct _cli_context_t {
    cli_category_t* category;
    cli_command_t* command;
    uint32_t auth;
    int32_t cmd_given;
    int32_t argc;
    char** argv;
    int32_t columns;
    int32_t rows;
    int32_t radix;
    char* directory;
    int32_t style;
    Quor::CliCtlrContext* ctlr;
    void* console;
};
typedef _cli_context_t cli_context_t;

/* The null context: every output operation ignores it. */
#define CLI_NULL_CONTEXT ((_cli_context_t*)(intptr_t)-1)

struct cli_map_entry_t {
    const char* cat_key;
    const char* cmd_key;
    cli_category_t* cat;
    cli_command_t* cmd;
};

enum { CLI_MAP_MAX = 1024 };
extern cli_map_entry_t g_catcmd[CLI_MAP_MAX];
extern int g_catcmd_size;

extern const char* const g_auth_name[5];
extern const char* const g_style_name[3];

/* The console table: terminal columns and rows of the connection itself. */
extern cli_table_t console_table;
int ConsColPrep(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value);
int ConsRowPrep(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value);
int ConsRadixPrep(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value);
int ConsStylePrep(_cli_context_t* ctx, cli_column_t* col, void* row, const char* value);
int ConsColPrint(_cli_context_t* ctx, cli_column_t* col, void* row, int unused);
int ConsRowPrint(_cli_context_t* ctx, cli_column_t* col, void* row, int unused);
int ConsRadixPrint(_cli_context_t* ctx, cli_column_t* col, void* row, int unused);
int ConsStylePrint(_cli_context_t* ctx, cli_column_t* col, void* row, int unused);

/* Registration. */
void cli_register_category(cli_category_t* cat);
void cli_register_command(cli_category_t* cat, cli_command_t* cmd);
cli_command_t* cli_make_cmd(cli_category_t* cat, const char* name, const char* alias,
                            const char* usage, const char* short_help, const char* long_help,
                            cli_handler_t handler, uint32_t auth);
void cli_unmake_cmd(cli_category_t* cat, const char* word);
void cli_register_table(cli_table_t* table);
void cli_unregister_table(cli_table_t* table);
void cli_unregister_category(cli_category_t* cat);
void cli_unregister_command(cli_category_t* cat, cli_command_t* cmd);
void cli_add_entry(cli_category_t* cat, cli_command_t* cmd, const char* cat_word,
                   const char* cmd_word);
int cli_del_entry(const char* cat_word, const char* cmd_word);

/* The command map. */
int cli_map_add_entry(const cli_map_entry_t* entry);
cli_map_entry_t* cli_map_get_entry(const char* cat_word, const char* cmd_word);
bool cli_map_del_by_key(const char* cat_word, const char* cmd_word);
void cli_map_del_by_entry(cli_map_entry_t* entry);
int cli_map_cmp(const cli_map_entry_t* a, const cli_map_entry_t* b);

/* Dispatch. */
int cli_local_dispatch(_cli_context_t* ctx);
int cli_check_auth(_cli_context_t* ctx, uint32_t level);

/* Generated table commands. */
int cli_table_new_func(_cli_context_t* ctx, int argc, char** argv);
int cli_table_del_func(_cli_context_t* ctx, int argc, char** argv);
int cli_table_ids_func(_cli_context_t* ctx, int argc, char** argv);
int cli_table_all_func(_cli_context_t* ctx, int argc, char** argv);
int cli_table_set_func(_cli_context_t* ctx, int argc, char** argv);
int cli_table_get_func(_cli_context_t* ctx, int argc, char** argv);

/* Argument helpers of handlers. */
int cli_id_cnt(_cli_context_t* ctx, int argc, char** argv);
int cli_check_assigns(_cli_context_t* ctx, int argc, char** argv, int creating, int id_cnt);
cli_column_t* cli_find_column(cli_table_t* table, const char* word, int first);
const char* cli_find_col_val(cli_column_t* col, int id_cnt, int argc, char** argv);
int cli_new_id_cnt(_cli_context_t* ctx, int argc, char** argv, int id_cnt);
int cli_chk_id_cnt(_cli_context_t* ctx, int argc, char** argv, int id_cnt, int single);
int CliCheckInt(_cli_context_t* ctx, int* out, const char* text, int min, int max);

/* Output; ctx may be the null context. */
int cli_printf(_cli_context_t* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cli_write_string(_cli_context_t* ctx, const char* text);
void cli_write_buffer(_cli_context_t* ctx, const char* bytes, size_t count);
void cli_print_value(_cli_context_t* ctx, cli_column_t* col, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void cli_print_row(_cli_context_t* ctx, void* row);
void cli_print_nms_err(_cli_context_t* ctx, int status);
void cli_show_auth(_cli_context_t* ctx, uint32_t level);
void cli_log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* cli_malloc(size_t size);
void cli_free(void* ptr);

/* Help texts and layout.  The usage builders append to a NUL-terminated buffer of
 * CLI_HELP_BUFFER bytes; cli_get_description rewrites the "get" command's own long-help
 * buffer made at registration.  cli_justify lays text out at a width: a tab starts a line
 * one level (three blanks) deeper per tab, a carriage return one at the base level, a
 * line feed one at the current level. */
enum { CLI_HELP_BUFFER = 4096 };
int cli_cat_help(_cli_context_t* ctx, int argc, char** argv);
void cli_cat_l_help(_cli_context_t* ctx, cli_category_t* cat, const char* word);
void cli_cat_s_help(_cli_context_t* ctx, cli_category_t* cat, const char* word);
void cli_help_cmds(_cli_context_t* ctx, cli_category_t* cat, int usage);
void cli_show_cmd(_cli_context_t* ctx, cli_category_t* cat, cli_command_t* cmd, char* buffer);
void cli_new_params(cli_table_t* table, char* buffer);
void cli_set_params(cli_table_t* table, char* buffer, uint32_t level);
void cli_get_description(cli_table_t* table, char* buffer, uint32_t level);
void cli_justify(char* out, size_t out_size, const char* text, int indent_first, int base_level,
                 int width);

/* The CLI server thread (CliCtlrContext.cc).  cli_init starts it once per process (0, or
 * QRET_FAILED when it runs already or cannot start); it listens on /tmp/cli/<pid> below the
 * root prefix.  Output of any thread goes through cli_printf; cli_submit calls the function
 * for every subscribed connection.  cli_break_requested returns and clears the break flag. */
int cli_init(void);
bool cli_break_requested(_cli_context_t* ctx);
/* A request of the connection's running command got no answer in time: should the command
 * fail, it ends with QRET_TIMED_OUT. */
void cli_note_timed_out(_cli_context_t* ctx);
typedef void (*cli_release_t)(void* data);
void cli_subscribe(_cli_context_t* ctx, void* data, cli_release_t release);
void cli_unsubscribe(_cli_context_t* ctx);
typedef void (*cli_submit_func_t)(_cli_context_t* ctx, void* subscriber_data, void* arg);
void cli_submit(cli_submit_func_t func, void* arg);
void* cli_get_subscriber_data(_cli_context_t* ctx);

/* Settings of the server; set them before cli_init.  Defaults come from the environment
 * (QUOR_CLI_SOCKET_MODE, octal; QUOR_CLI_PEER_AUTH_MAX) or are 0700 and 1.  A peer whose
 * credentials (SO_PEERCRED) are not root gets at most the maximum level it claims. */
void cli_set_socket_mode(unsigned mode);
void cli_set_peer_auth_max(uint32_t level);
unsigned cli_socket_mode(void);
uint32_t cli_peer_auth_max(void);

#endif
