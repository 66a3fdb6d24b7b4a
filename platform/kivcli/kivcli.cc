/*
 * kivcli: the CLI front end.  Connects to a daemon's CLI socket (/tmp/cli/<pid> below the
 * root prefix; cmdd's by default), sends the connection's settings and runs commands:
 * interactively with line editing and history, or from -c, -f or standard input.
 * The exit status is the first non-zero command status.
 */
#include <editline/readline.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "kivcli_session.h"
#include "kivcli_words.h"
#include "util/quor_root.h"

using Kivcli::Session;
using Kivcli::Settings;

namespace {

const char kUsage[] =
    "Usage: kivcli [--pid PID | --pidfile FILE | --socket PATH] [--style console|script|html]\n"
    "              [--columns N] [--rows N] [-c COMMAND]... [-f FILE]\n"
    "Runs the commands of -c, else of FILE, else of standard input; interactive on a terminal.\n"
    "PRV_LVL in the environment sets the privilege level (default 2).\n";

const char kDefaultPidFile[] = "/opt/wlan/var/run/cmdd.pid";

struct Options {
    std::string socket;
    std::string pid;
    std::string pidfile;
    std::vector<std::string> commands;
    std::string file;
    int style = -1;
    int columns = 0;
    int rows = 0;
};

[[noreturn]] void UsageError(const char* msg) {
    if (msg)
        fprintf(stderr, "kivcli: %s\n", msg);
    fputs(kUsage, stderr);
    exit(2);
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
    char* end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (!*s || *end || errno || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

Options ParseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                UsageError(("missing value for " + a).c_str());
            return argv[++i];
        };
        long v;
        if (a == "-c") {
            o.commands.push_back(value());
        } else if (a == "-f") {
            o.file = value();
        } else if (a == "--pid" || a == "-p") {
            o.pid = value();
            if (!ParseInt(o.pid.c_str(), 1, INT_MAX, &v))
                UsageError("bad process id");
        } else if (a == "--pidfile") {
            o.pidfile = value();
        } else if (a == "--socket" || a == "-s") {
            o.socket = value();
        } else if (a == "--style") {
            std::string s = value();
            char c = s.empty() ? 0 : char(tolower((unsigned char)s[0]));
            o.style = c == 's' ? 0 : c == 'c' ? 1 : c == 'h' ? 2 : -2;
            if (o.style < 0)
                UsageError("style must be console, script or html");
        } else if (a == "--columns") {
            if (!ParseInt(value(), 30, 65536, &v))
                UsageError("columns must be 30 to 65536");
            o.columns = int(v);
        } else if (a == "--rows") {
            if (!ParseInt(value(), 1, 65536, &v))
                UsageError("rows must be 1 to 65536");
            o.rows = int(v);
        } else if (a == "-h" || a == "--help") {
            fputs(kUsage, stdout);
            exit(0);
        } else {
            UsageError(("unknown argument " + a).c_str());
        }
    }
    return o;
}

std::string SocketPath(const Options& o) {
    if (!o.socket.empty())
        return o.socket;
    std::string pid = o.pid;
    if (pid.empty()) {
        std::string file = o.pidfile.empty() ? Quor::QuorPath(kDefaultPidFile) : o.pidfile;
        std::ifstream in(file);
        long v;
        if (!(in >> pid) || !ParseInt(pid.c_str(), 1, INT_MAX, &v)) {
            fprintf(stderr, "kivcli: no process id in %s\n", file.c_str());
            exit(1);
        }
    }
    return Quor::QuorPath("/tmp/cli/" + pid);
}

void OnInterrupt(int) {
    Kivcli::g_interrupted = 1;
}

/* Window size of the terminal on standard output, when it is one. */
bool TerminalSize(int* rows, int* cols) {
    struct winsize ws;
    if (ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0)
        return false;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return true;
}

class Runner {
  public:
    Runner(Session* s, Settings* st, const Options& o) : m_Session(s), m_Settings(st), m_Opt(o) {}

    /* Runs one line; false when the connection is gone. */
    bool Line(const std::string& line) {
        std::vector<std::string> words;
        std::string error;
        if (!Kivcli::SplitWords(line, &words, &error)) {
            fprintf(stdout, "%s\n", error.c_str());
            fflush(stdout);
            Note(QRET_FAILED_STATUS);
            return true;
        }
        if (words.empty())
            return true;
        if (words.size() == 1 && (words[0] == "help" || words[0] == "?"))
            return Help();
        bool lost = false;
        int32_t status = m_Session->Run(words, &lost);
        if (lost) {
            fprintf(stderr, "kivcli: connection to the daemon closed\n");
            Note(-1);
            return false;
        }
        Note(status);
        return true;
    }

    void RefreshSize() {
        int rows, cols;
        if (m_Opt.columns || m_Opt.rows || !TerminalSize(&rows, &cols))
            return;
        if (rows == m_Settings->rows && cols == m_Settings->columns)
            return;
        m_Settings->rows = rows;
        m_Settings->columns = cols;
        m_Session->SendContext(*m_Settings);
    }

    int ExitStatus() const {
        if (m_First == 0)
            return 0;
        int low = m_First & 0xff;
        return low ? low : 1;
    }

    static constexpr int32_t QRET_FAILED_STATUS = -131071;

  private:
    /* "help" or "?" alone: the daemon has no such category, so list the categories it
     * reports, each with its short help as the daemon gives it for the connection's
     * privilege level (a category above that level answers nothing). */
    bool Help() {
        std::vector<std::string> names = m_Session->Categories(false);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        printf("Command categories (\"CATEGORY ?\" lists a category's commands):\n");
        fflush(stdout);
        for (const std::string& name : names) {
            bool lost = false;
            m_Session->Run({name, "?1?"}, &lost);
            if (lost) {
                fprintf(stderr, "kivcli: connection to the daemon closed\n");
                Note(-1);
                return false;
            }
        }
        fflush(stdout);
        Note(0);
        return true;
    }

    void Note(int32_t status) {
        if (m_First == 0)
            m_First = status;
    }
    Session* m_Session;
    Settings* m_Settings;
    const Options& m_Opt;
    int32_t m_First = 0;
};

std::vector<std::string> g_categories;

char* CompleteCategory(const char* text, int state) {
    static size_t index;
    if (state == 0)
        index = 0;
    size_t len = strlen(text);
    while (index < g_categories.size()) {
        const std::string& c = g_categories[index++];
        if (c.compare(0, len, text) == 0)
            return strdup(c.c_str());
    }
    return nullptr;
}

char** Complete(const char* text, int start, int) {
    if (start != 0)
        return nullptr;
    return rl_completion_matches(text, CompleteCategory);
}

void Interactive(Session* session, Runner* runner) {
    g_categories = session->Categories();
    std::sort(g_categories.begin(), g_categories.end());
    g_categories.erase(std::unique(g_categories.begin(), g_categories.end()), g_categories.end());
    rl_attempted_completion_function = Complete;
    rl_catch_signals = 0;
    using_history();
    for (;;) {
        Kivcli::g_interrupted = 0;
        char* input = readline("kivcli> ");
        if (!input) {
            if (Kivcli::g_interrupted) {
                fputc('\n', stdout);
                continue;
            }
            fputc('\n', stdout);
            break;
        }
        std::string line = input;
        free(input);
        std::vector<std::string> words;
        std::string err;
        if (Kivcli::SplitWords(line, &words, &err) && words.size() == 1 &&
            (words[0] == "exit" || words[0] == "quit"))
            break;
        if (line.find_first_not_of(" \t") != std::string::npos)
            add_history(line.c_str());
        runner->RefreshSize();
        if (!runner->Line(line))
            break;
    }
}

void Stream(std::istream& in, Runner* runner) {
    std::string line;
    while (std::getline(in, line))
        if (!runner->Line(line))
            break;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = ParseArgs(argc, argv);
    signal(SIGPIPE, SIG_IGN);

    Settings settings;
    long level;
    if (const char* lvl = getenv("PRV_LVL"); lvl && ParseInt(lvl, 0, UINT32_MAX, &level))
        settings.auth = uint32_t(level);
    int rows, cols;
    if (TerminalSize(&rows, &cols)) {
        settings.rows = rows;
        settings.columns = cols;
    }
    if (opt.columns)
        settings.columns = opt.columns;
    if (opt.rows)
        settings.rows = opt.rows;
    if (opt.style >= 0)
        settings.style = opt.style;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        settings.directory = cwd;

    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; /* no restart: a waiting poll must see the interrupt */
    sigaction(SIGINT, &sa, nullptr);

    Session session;
    std::string error;
    if (!session.Connect(SocketPath(opt), &error)) {
        fprintf(stderr, "kivcli: %s\n", error.c_str());
        return 1;
    }
    Runner runner(&session, &settings, opt);
    try {
        session.SendContext(settings);
    } catch (int) {
        fprintf(stderr, "kivcli: connection to the daemon closed\n");
        return 1;
    }

    if (!opt.commands.empty()) {
        for (const std::string& c : opt.commands)
            if (!runner.Line(c))
                break;
    } else if (!opt.file.empty()) {
        std::ifstream in(opt.file);
        if (!in) {
            fprintf(stderr, "kivcli: cannot open %s: %s\n", opt.file.c_str(), strerror(errno));
            return 1;
        }
        Stream(in, &runner);
    } else if (isatty(0)) {
        Interactive(&session, &runner);
    } else {
        Stream(std::cin, &runner);
    }
    return runner.ExitStatus();
}
