/*
 * A small daemon for the CLI tests: a table category "vlan" kept in memory and a
 * category "test" with commands that wait, wake, echo and report the connection.
 * Serves its CLI socket until SIGTERM; SIGUSR1 wakes a waiting command as "test wake"
 * does, from outside the CLI (whose other commands wait until the waiting one ends).
 */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>

#include "util/CliCtlrContext.h"
#include "util/cli_core.h"

namespace {

struct Vlan {
    std::string name;
    int tag = 0;
    std::string ip;
    std::string comment;
};

std::map<std::string, Vlan> g_vlans;
int g_wake[2] = {-1, -1};

enum { ST_OK = 0, ST_NO_SUCH = 1, ST_EXISTS = 20 };

Vlan* RowOf(void* row) {
    return static_cast<Vlan*>(row);
}

int NewPrep(_cli_context_t*, void** row, char** ids) {
    if (g_vlans.count(ids[0]))
        return ST_EXISTS;
    Vlan* v = new Vlan;
    v->name = ids[0];
    *row = v;
    return ST_OK;
}

int NewFunc(_cli_context_t*, void** row, char**) {
    g_vlans[RowOf(*row)->name] = *RowOf(*row);
    return ST_OK;
}

int DelFunc(_cli_context_t*, void**, char** ids) {
    return g_vlans.erase(ids[0]) ? ST_OK : ST_NO_SUCH;
}

int IdsFunc(_cli_context_t* ctx, void**, char**) {
    for (auto& [name, v] : g_vlans)
        cli_printf(ctx, "%s\n", name.c_str());
    return ST_OK;
}

int GetFunc(_cli_context_t*, void** row, char** ids) {
    auto it = g_vlans.find(ids[0]);
    if (it == g_vlans.end())
        return ST_NO_SUCH;
    *row = new Vlan(it->second);
    return ST_OK;
}

int AllFunc(_cli_context_t* ctx, void**, char**) {
    for (auto& [name, v] : g_vlans)
        cli_print_row(ctx, &v);
    return ST_OK;
}

int SetFunc(_cli_context_t*, void** row, char**) {
    g_vlans[RowOf(*row)->name] = *RowOf(*row);
    return ST_OK;
}

int Release(_cli_context_t*, void** row, char**, cli_table_t*) {
    delete RowOf(*row);
    *row = nullptr;
    return 0;
}

int ParseTag(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    return CliCheckInt(ctx, &RowOf(row)->tag, value, 1, 4094);
}
int ParseIp(_cli_context_t*, cli_column_t*, void* row, const char* value) {
    RowOf(row)->ip = value;
    return 0;
}
int ParseComment(_cli_context_t*, cli_column_t*, void* row, const char* value) {
    RowOf(row)->comment = value;
    return 0;
}

int PrintName(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", RowOf(row)->name.c_str());
    return 0;
}
int PrintTag(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%d", RowOf(row)->tag);
    return 0;
}
int PrintIp(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", RowOf(row)->ip.c_str());
    return 0;
}
int PrintComment(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", RowOf(row)->comment.c_str());
    return 0;
}
int PrintState(_cli_context_t* ctx, cli_column_t* col, void*, int) {
    cli_print_value(ctx, col, "%s", "up");
    return 0;
}

cli_column_t g_vlan_cols[] = {
    {"name", nullptr, "VLAN Name", "Name of the VLAN.", nullptr, 2, nullptr, nullptr, 1, PrintName},
    {"tag", nullptr, "Tag", "VLAN tag, 1 to 4094.", nullptr, 2, ParseTag, ParseTag, 1, PrintTag},
    {"ip", "address", "IP Address", "Address of the VLAN's interface.", "0.0.0.0", 2, ParseIp,
     ParseIp, 1, PrintIp},
    {"comment", nullptr, "Comment", "Free text about the VLAN.", nullptr, 3, nullptr, ParseComment,
     1, PrintComment},
    {"state", nullptr, "State", "Operational state, seen from the support level.", nullptr, 2,
     nullptr, nullptr, 3, PrintState},
};

cli_table_t g_vlan_table = {
    .name = "vlan",
    .has_many = 1,
    .num_ids = 1,
    .id_mode = 0,
    .short_help = "Manage VLANs.",
    .long_help = "The vlan commands create, change, show and delete the VLANs of the controller.",
    .new_auth = 2,
    .new_prep = NewPrep,
    .new_func = NewFunc,
    .del_auth = 2,
    .del_func = DelFunc,
    .ids_auth = 1,
    .ids_func = IdsFunc,
    .set_auth = 2,
    .set_prep = GetFunc,
    .set_func = SetFunc,
    .get_auth = 1,
    .get_func = GetFunc,
    .all_func = AllFunc,
    .release = Release,
    .num_cols = int32_t(sizeof g_vlan_cols / sizeof g_vlan_cols[0]),
    .cols = g_vlan_cols,
};

/* test wait: waits for "test wake" from any connection, for a break, or 5 s. */
int TestWait(_cli_context_t* ctx, int, char**) {
    Quor::CliCtlrContext* c = ctx->ctlr;
    c->m_WaitFd = g_wake[0];
    int result = QRET_FAILED;
    for (;;) {
        int r = Quor::CliProcessIO(ctx, 5000);
        if (r == 1 && cli_break_requested(ctx)) {
            cli_printf(ctx, "interrupted\n");
            break;
        }
        char b;
        if (r == 1 && read(g_wake[0], &b, 1) == 1) {
            cli_printf(ctx, "woken\n");
            result = 0;
            break;
        }
        if (r <= 0) {
            cli_printf(ctx, "timed out\n");
            break;
        }
    }
    c->m_WaitFd = -1;
    return result;
}

int TestWake(_cli_context_t* ctx, int, char**) {
    ssize_t r = write(g_wake[1], "w", 1);
    cli_printf(ctx, r == 1 ? "sent\n" : "not sent\n");
    return 0;
}

int TestEcho(_cli_context_t* ctx, int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; i++)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    cli_printf(ctx, "%s\n", line.c_str());
    return 0;
}

/* test lines N: N numbered lines of 64 characters. */
int TestLines(_cli_context_t* ctx, int argc, char** argv) {
    long n = argc > 1 ? strtol(argv[1], nullptr, 10) : 0;
    for (long i = 0; i < n; i++)
        cli_printf(ctx, "line %08ld ..................................................\n", i);
    return 0;
}

int TestWhoami(_cli_context_t* ctx, int, char**) {
    cli_printf(ctx, "level %u style %d columns %d rows %d directory %s\n", ctx->auth, ctx->style,
               ctx->columns, ctx->rows, ctx->directory ? ctx->directory : "(none)");
    return 0;
}

/* test subscribe: this connection receives the notes of "test notify". */
int TestSubscribe(_cli_context_t* ctx, int, char**) {
    cli_subscribe(ctx, strdup("note"), free);
    return 0;
}

int TestUnsubscribe(_cli_context_t* ctx, int, char**) {
    cli_unsubscribe(ctx);
    return 0;
}

void PrintNote(_cli_context_t* ctx, void* data, void* arg) {
    cli_printf(ctx, "%s: %s\n", static_cast<const char*>(data), static_cast<const char*>(arg));
}

/* test notify TEXT: another thread of the daemon broadcasts the text. */
int TestNotify(_cli_context_t* ctx, int argc, char** argv) {
    std::string* text = new std::string(argc > 1 ? argv[1] : "");
    pthread_t t;
    auto body = [](void* p) -> void* {
        std::string* s = static_cast<std::string*>(p);
        usleep(20000);
        cli_submit(PrintNote, const_cast<char*>(s->c_str()));
        delete s;
        return nullptr;
    };
    if (pthread_create(&t, nullptr, body, text) != 0) {
        delete text;
        return QRET_FAILED;
    }
    pthread_detach(t);
    cli_printf(ctx, "notifying\n");
    return 0;
}

int TestDev(_cli_context_t* ctx, int, char**) {
    cli_printf(ctx, "development command\n");
    return 0;
}

cli_command_t g_test_cmds[] = {
    {"wait", nullptr, nullptr, "Wait for a wake-up.", "Wait for a wake-up.", TestWait, 1, 0},
    {"wake", nullptr, nullptr, "Wake a waiting command.", "Wake a waiting command.", TestWake, 1,
     0},
    {"echo", nullptr, "<words>", "Print the words.", "Print the words.", TestEcho, 0, 0},
    {"lines", nullptr, "<count>", "Print numbered lines.", "Print numbered lines.", TestLines, 0,
     0},
    {"whoami", nullptr, nullptr, "Show the connection.", "Show the connection.", TestWhoami, 0, 0},
    {"subscribe", nullptr, nullptr, "Receive notes.", "Receive notes.", TestSubscribe, 0, 0},
    {"unsubscribe", nullptr, nullptr, "Stop notes.", "Stop notes.", TestUnsubscribe, 0, 0},
    {"notify", nullptr, "<text>", "Send a note.", "Send a note.", TestNotify, 0, 0},
    {"dev", nullptr, nullptr, "A development command.", "A development command.", TestDev, 4, 0},
};

cli_category_t g_test_cat = {
    .name = "test",
    .alias = "t",
    .auth = 0,
    .num_cmds = int32_t(sizeof g_test_cmds / sizeof g_test_cmds[0]),
    .cmds = g_test_cmds,
    .short_help = "Commands of the CLI tests.",
    .long_help = "Commands of the CLI tests.",
};

}  // namespace

int main() {
    if (pipe(g_wake) != 0)
        return 1;
    cli_register_table(&g_vlan_table);
    cli_register_category(&g_test_cat);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); /* the server thread inherits the mask */
    if (cli_init() != 0)
        return 1;
    int sig = 0;
    while (sigwait(&set, &sig) == 0 && sig == SIGUSR1) {
        ssize_t r = write(g_wake[1], "w", 1);
        (void)r;
    }
    _exit(0); /* the server thread still runs: no static destructors under it */
}
