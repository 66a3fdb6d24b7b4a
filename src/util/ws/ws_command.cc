// The commands of the management pages, the log view of a selected facility, and the
// reboots of selected APs, of the controller alone and of the controller with every AP.
// A page's command is the program its module names in the table below, run by path
// with an argument vector: the client's command text is never run.
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/NmsCmdUtils.h"
#include "util/NmsOutput.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

// A page's command: its program and the request fields that become its arguments, in
// order.  A page with a new password types it twice on the program's standard input.
struct PageCommand {
    const char* page;
    const char* program;
    std::vector<const char*> arguments;
    bool password;
};
const PageCommand kPageCommands[] = {
    {"chapw", "/opt/quor/etc/cli/chapw.sh", {"user"}, true},
};

// The short result page: the message, back in the browser's history after seconds.
int SendResult(ServerThread* st, const std::string& page, const char* op, int first) {
    int err = SendHtml(st, page, first);
    return err == 0 ? 1 : FailWith(op, err);
}

std::string ResultText(const char* message, size_t max, int seconds) {
    return MessagePage(std::string(message, strnlen(message, max)),
                       "setTimeout('history.back();', " + std::to_string(seconds) + "*1000);");
}

// An "aggregate" value: the parts it names joined ("." for address parts, ":" for MAC
// parts), checked as the address or MAC they make; false when a part is missing or the
// result is no such value.
bool Aggregate(ServerThread* st, const char* value, std::string& out) {
    std::vector<std::string> words;
    for (const char* p = value; *p;) {
        size_t n = strcspn(p, " ");
        if (n > 0)
            words.emplace_back(p, n);
        p += n;
        while (*p == ' ')
            ++p;
    }
    if (words.size() < 2)
        return false;
    bool ip = words[1].find("_member_IP") != std::string::npos;
    bool mac = words[1].find("_member_MAC") != std::string::npos;
    out.clear();
    for (size_t w = 1; w < words.size(); ++w) {
        const char* part = Field(st, words[w].c_str());
        if (part == nullptr)
            return false;
        out += part;
        if (*part != '\0' && w + 1 < words.size())
            out += ip ? "." : mac ? ":" : "";
    }
    if (ip) {
        in_addr a{};
        return inet_pton(AF_INET, out.c_str(), &a) == 1;
    }
    if (mac) {
        unsigned b[6];
        char end;
        return out.size() == 17 && sscanf(out.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1],
                                          &b[2], &b[3], &b[4], &b[5], &end) == 6;
    }
    return false;
}

// Runs the page's program with its arguments, the password twice on its input; its
// exit status, -1 when it did not run.
int RunPageCommand(const PageCommand& cmd, const std::vector<std::string>& args,
                   const char* password) {
    std::vector<std::string> words = {cmd.program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    NmsOutput out;
    int output = -1, input = -1, pid = -1;
    if (NmsForkExecIO(out, cmd.program, argv.data(), &output, &input, &pid, nullptr) != 0)
        return -1;
    if (password != nullptr) {
        std::string line = std::string(password) + "\n";
        line += line;
        for (size_t done = 0; done < line.size();) {
            ssize_t n = write(input, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    close(input);
    char buf[4096];
    for (;;) {
        ssize_t n = read(output, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
    close(output);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The module's error document ("<module>err") as the error page.
int CommandError(ServerThread* st, CGI_T* cgi, const char* module) {
    char name[128];
    snprintf(name, sizeof name, "%.*serr", 100, module);
    char* reply = nullptr;
    // A page without an error document of its own gets the general one.
    if (!SafeName(name) || !getXMLfromBackend(st, name, "read", "", &reply)) {
        free(reply);
        reply = nullptr;
        if (!getXMLfromBackend(st, "error", "read", "", &reply)) {
            free(reply);
            return FailWith("do_Command", 5);
        }
    }
    int ok = do_ErrorReport(st, cgi, reply);
    free(reply);
    if (!ok)
        return FailWith("do_Command", 6);
    return 1;
}

}  // namespace

int do_Command(ServerThread* st, CGI_T* cgi) {
    ProfileLine("Begin", "do_Command");
    if (Field(st, "command") == nullptr)
        return FailWith("do_Command", 1);
    if (Field(st, "parameters") == nullptr)
        return FailWith("do_Command", 2);
    if (!SetPageValue(st, "directcmd", "directcmd"))
        return FailWith("do_Command", 3);
    const char* module = Field(st, "xmlname");
    if (module == nullptr || !SafeName(module))
        return FailWith("do_Command", 4);
    const PageCommand* cmd = nullptr;
    for (const PageCommand& c : kPageCommands)
        if (strcmp(c.page, module) == 0)
            cmd = &c;
    bool debug = ConfString(lh_def, "default", "DEBUG") != nullptr;
    if (debug)
        printf("comd=%s\n", cmd != nullptr ? cmd->program : "(none)");
    if (cmd == nullptr) {
        WS_ERROR("do_Command: no command for page %.100s.", module);
        return CommandError(st, cgi, module);
    }
    std::vector<std::string> args;
    for (const char* name : cmd->arguments) {
        const char* v = Field(st, name);
        std::string value = v != nullptr ? v : "";
        if (v != nullptr && strncmp(v, "aggregate", 9) == 0 && !Aggregate(st, v, value))
            v = nullptr;
        if (v == nullptr || value.size() > 1023) {
            WS_ERROR("do_Command: error=%d.", 3);
            return CommandError(st, cgi, module);
        }
        args.push_back(value);
    }
    const char* user = Field(st, "user");
    const char* npasswd = Field(st, "npasswd");
    bool allowed = true;
    if (cmd->password) {
        const char* rn = Field(st, "rnpasswd");
        const char* cur = Field(st, "cpasswd");
        // Another operator's password is changed only at the highest level.
        bool other = user == nullptr || st->sesp == nullptr ||
                     strncmp(user, st->sesp->username, sizeof st->sesp->username) != 0;
        allowed = user != nullptr && *user != '\0' && npasswd != nullptr && *npasswd != '\0' &&
                  rn != nullptr && strcmp(npasswd, rn) == 0 && cur != nullptr &&
                  strlen(npasswd) <= 39 && strpbrk(npasswd, "\r\n") == nullptr &&
                  (!other || (st->sesp != nullptr && st->sesp->groupNum >= 15)) &&
                  validate_pass(st, user, cur, 0) != 0;
    }
    int status = -1;
    if (allowed) {
        status = RunPageCommand(*cmd, args, cmd->password ? npasswd : nullptr);
        if (cmd->password) {
            char station[128] = {0};
            int port = 0;
            if (!getStation(st, station, &port))
                snprintf(station, sizeof station, "unknown");
            SendSysLog("security", "info", "WPW", "%s@%s changed password %s", user, station,
                       status == 0 ? "OK" : "FAILED");
        }
    }
    int ok;
    if (!allowed || status != 0) {
        ok = CommandError(st, cgi, module);
    } else {
        const char* text = Field(st, "OK");
        ok = SendResult(st, ResultText(text != nullptr ? text : "Done", 724, 2), "do_Command", 7);
    }
    ProfileLine("End", "do_Command");
    return ok;
}

int do_Syslog(ServerThread* st, CGI_T* cgi) {
    ProfileLine("Begin", "do_Syslog");
    const char* rs = Field(st, "rowselection");
    if (rs == nullptr)
        return FailWith("do_Syslog", 1);
    std::string row(rs, strnlen(rs, 1023));
    urlDecode(row.data(), 1);
    row.resize(strlen(row.c_str()));
    urlPlus2Sp(row.data());
    urlDecode(row.data(), 1);
    row.resize(strlen(row.c_str()));
    size_t lf = row.find('\n');
    if (lf == std::string::npos)
        return FailWith("do_Syslog", 2);
    char facility[1024] = {0};
    char skipped[1024] = {0};
    if (sscanf(row.c_str() + lf, "%*['\r\n]%1023[^\r\n]%*[\r\n]%1023[^'\r\n]", skipped, facility) !=
        2)
        return FailWith("do_Syslog", 3);
    if (!SetPageValue(st, "facility", facility))
        return FailWith("do_Syslog", 4);
    if (!SetPageValue(st, "xml_mod", "syslog"))
        return FailWith("do_Syslog", 5);
    if (!SetPageValue(st, "xmlname", "syslog"))
        return FailWith("do_Syslog", 6);
    if (!SetPageValue(st, "xmlt_ype", "tablero"))
        return FailWith("do_Syslog", 7);
    int r = do_getHTMLfromWNC(st, cgi);
    if (!r)
        return FailWith("do_Syslog", 8);
    ProfileLine("End", "do_Syslog");
    return r;
}

int do_Reboot(ServerThread* st, CGI_T* cgi) {
    ProfileLine("Begin", "do_Reboot");
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name))
        return FailWith("do_Reboot", 1);
    bool controller = Field(st, "_submit_rebootc") != nullptr;
    bool all = Field(st, "_submit_rebootall") != nullptr;
    // A controller reboot needs the reboot row's level (the check answers a refusal).
    if ((controller || all) && !processLevels(st, "reboot", "update", nullptr, 0))
        return FailWith("do_Reboot", 4);
    char req[1024];
    snprintf(req, sizeof req, "<Table name=\"%.*s\" action=\"read\"></Table>", 100, name);
    char* reply = nullptr;
    if (!getXMLfromBackend(st, name, "read", req, &reply)) {
        if (reply != nullptr && !st->answered)
            do_ErrorReport(st, cgi, reply);
        free(reply);
        return FailWith("do_Reboot", 2);
    }
    do_filtergetXML(st, cgi, reply);
    free(reply);
    std::string buf(51200, '\0');
    std::string message;
    bool failed = false;
    std::vector<NAME_VALUE> rows = getNameValueStack(st, "rowselection");
    bool any = false;
    for (const NAME_VALUE& nv : rows) {
        if (nv.namelen != 12)
            continue;
        std::string key(nv.value, static_cast<size_t>(nv.valuelen));
        key = key.substr(0, std::min<size_t>(key.find_first_of(" \t\r\n"), 1023));
        urlPlus2Sp(key.data());
        std::fill(buf.begin(), buf.end(), '\0');
        if (!do_getRowAction(st, buf.data(), buf.size(), key.c_str(), name, "update", 0, 1))
            continue;
        // An AP reboot is checked against the module's reboot row.
        SetPageValue(st, "submit", "ap");
        char* out = nullptr;
        update(st, name, "update", buf.c_str(), &out, nullptr);
        free(out);
        any = true;
        if (st->answered)
            break;
    }
    if (any)
        message = "Reboot for all the selected APs has been Initiated!";
    if ((controller || all) && !st->answered) {
        char* vars = nullptr;
        if (!getXMLfromBackend(st, "wnc_vars", "read",
                               "<Form name=\"wnc_vars\" action=\"read\"></Form>", &vars)) {
            if (vars != nullptr && !st->answered)
                do_ErrorReport(st, cgi, vars);
            free(vars);
            return FailWith("do_Reboot", 4);
        }
        std::fill(buf.begin(), buf.end(), '\0');
        st->xmlbuf = buf.data();
        st->xmlbuflen = static_cast<int>(buf.size());
        RenderParams p;
        p.Text("type", all ? "all" : "masteronly");
        int r = applyXSLT(st, cgi, p, "tablerowcreb", nullptr, vars);
        st->xmlbuf = nullptr;
        st->xmlbuflen = 0;
        free(vars);
        failed = r < 1;
        if (!failed) {
            char* out = nullptr;
            update(st, "wnc_vars", "update", buf.c_str(), &out, nullptr);
            free(out);
        }
        message += all ? "<br><br><br><br>All APs and Controller Reboot  has been Initiated!"
                       : "<br><br><br><br>Controller Reboot  has been Initiated!";
    }
    if (st->answered) {
        ProfileLine("End", "do_Reboot");
        return 1;
    }
    if (failed) {
        if (!do_ErrorReportDelete(st, cgi, nullptr))
            return FailWith("do_Reboot", 5);
        return 1;
    }
    int ok = SendResult(st, ResultText(message.c_str(), 500, 3), "do_Reboot", 6);
    ProfileLine("End", "do_Reboot");
    return ok;
}

}  // namespace Quor::Ws
