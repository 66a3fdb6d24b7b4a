// Statistics views: a chart of one numeric field of a form, or of the selected rows of a
// table, drawn into the statistic's image file by the chart script, inside a page
// rendered from the module's data.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

std::string Cut(const char* v, size_t n) {
    return v != nullptr ? std::string(v, strnlen(v, n)) : std::string();
}

// What both views need: the configured host, port and folder, the module and the
// statistic (which names a file: a safe name); 0 or the failing step.
struct Request {
    const char* host;
    const char* port;
    const char* base;
    const char* module;
    const char* statistic;
};

int Take(ServerThread* st, Request& r) {
    r.host = ConfString(lh_def, "network", "HOST");
    r.port = ConfString(lh_def, "network", "SSLPORT");
    r.base = ConfString(lh_def, st->context, "BASEDIR");
    r.module = Field(st, "xmlname");
    r.statistic = Field(st, "statistic");
    if (r.host == nullptr)
        return 1;
    if (r.port == nullptr)
        return 2;
    if (r.base == nullptr)
        return 3;
    if (r.module == nullptr || !SafeName(r.module))
        return 4;
    if (r.statistic == nullptr || !SafeName(r.statistic))
        return 5;
    return 0;
}

// The module's read; false (the error page sent for a refusal) when it failed.
bool Read(ServerThread* st, CGI_T* cgi, const Request& r, bool table, std::string& reply) {
    char req[1024];
    snprintf(req, sizeof req,
             table ? "<Table name=\"%.*s\" action=\"read\"></Table>"
                   : "<Form name=\"%.*s\" action=\"read\"></Form>",
             100, r.module);
    char* out = nullptr;
    if (!getXMLfromBackend(st, r.module, "read", req, &out)) {
        if (out != nullptr && !st->answered)
            do_ErrorReport(st, cgi, out);
        free(out);
        return false;
    }
    reply = out;
    free(out);
    return true;
}

std::string ImagePath(const Request& r) {
    return Cut(r.base, 200) + "/Images/imgFile" + Cut(r.statistic, 100) + ".jpg";
}

std::string ImageParam(const Request& r) {
    return "Images/imgFile" + Cut(r.statistic, 100) + ".jpg";
}

// What tells one drawing from the next in the picture's address: the image file keeps
// its name, and a browser keeps what it fetched of an address (images are served as
// lasting), so each page names its own drawing by the time it was drawn and a count.
std::string Drawing() {
    static std::atomic<unsigned> count{0};
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return std::to_string(us) + "-" + std::to_string(count++);
}

int SendPage(ServerThread* st, const char* op, const std::string& page) {
    if (htmlStatusLine(st->sock, st) == -1)
        return FailWith(op, 12);
    if (sslSend(st->sock, &st->addr, "\r\n", 2, 0) < 1)
        return FailWith(op, 13);
    if (!page.empty() &&
        sslSend(st->sock, &st->addr, page.data(), static_cast<int>(page.size()), 0) < 1)
        return FailWith(op, 14);
    return 1;
}

// The key fields of a decoded row key as Field elements; false when a name is not a
// plain field name.
bool KeyFields(const std::string& key, std::string& out) {
    for (const RowKeyField& f : RowKeyFields(key)) {
        std::string name = f.name.substr(0, 100);
        if (name.empty())
            continue;
        if (!SafeFieldName(name))
            return false;
        std::string e =
            "<Field name=\"" + name + "\">" + XmlEscape(f.value.substr(0, 100)) + "</Field>";
        if (out.size() + e.size() < kPageBlock)
            out += e;
    }
    return true;
}

// A row key as the table's own pages write it (a line feed, the name, a carriage return
// and the value for each key field), whichever line ends the browser sent it with.
std::string CanonicalKey(const std::string& key) {
    std::string out;
    for (const RowKeyField& f : RowKeyFields(key))
        if (!f.name.empty())
            out += "\n" + f.name + "\r" + f.value;
    return out;
}

std::string Decoded(const std::string& text) {
    std::string s = text;
    urlDecode(s.data(), 1);
    s.resize(strlen(s.c_str()));
    urlPlus2Sp(s.data());
    urlDecode(s.data(), 1);
    s.resize(strlen(s.c_str()));
    return s;
}

}  // namespace

int do_StatisticsFormView(ServerThread* st, CGI_T* cgi) {
    const char* op = "do_StatisticsFormView";
    ProfileLine("Begin", op);
    Request r{};
    if (int code = Take(st, r))
        return FailWith(op, code);
    std::string reply;
    if (!Read(st, cgi, r, false, reply))
        return FailWith(op, 6);
    RenderParams p;
    p.Text("host", Cut(r.host, 127));
    p.Text("port", Cut(r.port, 127));
    p.Text("statistic", Cut(r.statistic, 3));
    p.Text("imgfile", "");
    std::string page;
    if (!RenderToString(st, cgi, p, "formstatistics", reply.c_str(), page))
        return FailWith(op, 9);
    char req[256];
    snprintf(req, sizeof req, "<Form name=\"%.*s\" action=\"statistics\"></Form>", 100,
             r.statistic);
    if (getImage(r.module, r.statistic, 0, req, ImagePath(r).c_str()) != 0)
        return FailWith(op, 10);
    RenderParams q;
    q.Text("host", Cut(r.host, 127));
    q.Text("port", Cut(r.port, 127));
    q.Text("statistic", Cut(r.statistic, 3));
    q.Text("imgfile", ImageParam(r));
    q.Text("drawing", Drawing());
    if (!RenderToString(st, cgi, q, "statisticsform", reply.c_str(), page))
        return FailWith(op, 11);
    int ok = SendPage(st, op, page);
    ProfileLine("End", op);
    return ok;
}

int do_StatisticsView(ServerThread* st, CGI_T* cgi) {
    const char* op = "do_StatisticsView";
    ProfileLine("Begin", op);
    Request r{};
    if (int code = Take(st, r))
        return FailWith(op, code);
    std::string reply;
    if (!Read(st, cgi, r, true, reply))
        return FailWith(op, 6);
    std::string request =
        "<Table  name=\"" + Cut(r.statistic, 100) + "\" action=\"statistics\"><Body>";
    std::string list;
    auto add = [&](const std::string& fields) {
        if (request.size() + fields.size() + 2 < kPageBlock)
            request += "\n" + fields + "\n";
    };
    bool rows = false;
    for (const NAME_VALUE& nv : getNameValueStack(st, "rowselection")) {
        if (nv.namelen != 12)
            continue;
        std::string value(nv.value, static_cast<size_t>(nv.valuelen));
        value = value.substr(0, std::min<size_t>(value.find_first_of(" \t\r\n"), 1023));
        if (value.empty())
            continue;
        // The encoded keys, kept apart by blanks, are the page's list for a redraw.
        if (list.size() + value.size() < 1023)
            list += (list.empty() ? "" : " ") + value;
        std::string key = Decoded(value);
        if (key.find('\n') == std::string::npos)
            return FailWith(op, 9);
        std::string fields;
        if (!KeyFields(key, fields))
            return FailWith(op, 9);
        add(fields);
        rows = true;
    }
    // Without selected rows nor a list of them, every row is charted (a request without
    // key fields); a list of rows charts those of its rows the table still has, never all.
    const char* sel = rows ? nullptr : Field(st, "statrowselections");
    if (sel != nullptr && *sel != '\0') {
        list = Cut(sel, 1023);
        std::vector<std::string> words;
        {
            SlotGuard g(SLOT_GENERAL);
            for (size_t at = 0; at < list.size();) {
                size_t e = list.find(' ', at);
                if (e == std::string::npos)
                    e = list.size();
                if (e > at)
                    words.push_back(list.substr(at, e - at));
                at = e + 1;
            }
        }
        bool found = false;
        for (const std::string& w : words) {
            RenderParams p;
            p.Text("rowNb", "1");
            p.Text("rowselection", CanonicalKey(Decoded(w)));
            p.Text("imgfile", "");
            std::string fields;
            // A word that does not render is skipped.
            if (RenderToString(st, cgi, p, "tablerowstatistics", reply.c_str(), fields) &&
                !fields.empty()) {
                add(fields);
                found = true;
            }
        }
        if (!found) {
            do_ErrorReport(st, cgi,
                           "<Error><Message>None of the selected rows is in the table any "
                           "more.</Message></Error>");
            return FailWith(op, 9);
        }
    }
    request += "</Body></Table>";
    ChartRows charted;
    if (getImage(r.module, r.statistic, 0, request.c_str(), ImagePath(r).c_str(), &charted) != 0)
        return FailWith(op, 10);
    RenderParams p;
    p.Text("rowNb", "1");
    p.Text("imgfile", ImageParam(r));
    p.Text("drawing", Drawing());
    // The page lists the rows drawn (by their labels) and says how many of how many.
    p.Text("charted", "\n" + charted.labels);
    p.Expr("drawn", std::to_string(charted.drawn));
    p.Expr("total", std::to_string(charted.total));
    p.Text("host", Cut(r.host, 127));
    p.Text("port", Cut(r.port, 127));
    p.Text("statistic", Cut(r.statistic, 127));
    p.Text("statrowselections", list);
    std::string page;
    if (!RenderToString(st, cgi, p, "statisticstable", reply.c_str(), page))
        return FailWith(op, 11);
    int ok = SendPage(st, op, page);
    ProfileLine("End", op);
    return ok;
}

}  // namespace Quor::Ws
