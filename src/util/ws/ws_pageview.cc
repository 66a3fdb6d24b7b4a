// The main page view: from the request fields one read request for the module, sent
// through the backend bridge and rendered with the page kind's stylesheet (or answered as
// raw XML); the polling page; and the navigation steps after an action (back to the row
// view, a page text sent back, a linked edit).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

const char* const kLinkedStats[] = {"ess_ats",  "if_802_11_stats", "if_entry",
                                    "if_stats", "ap_connectivity", "if_802_11_capability"};

bool Is(const char* v, const char* text) {
    return v != nullptr && strcmp(v, text) == 0;
}

bool LinkedStats(const char* module) {
    for (const char* m : kLinkedStats)
        if (Is(module, m))
            return true;
    return false;
}

std::string Cut(const char* v, size_t n) {
    return v != nullptr ? std::string(v, strnlen(v, n)) : std::string();
}

// Record numbers in requests: digits only.
bool Digits(const char* v) {
    return AllDigits(v, 10);
}

std::string TableRead(const std::string& m) {
    return "<Table name=\"" + XmlEscape(Cut(m.c_str(), 100)) + "\" action=\"read\"></Table>";
}

std::string RangeRead(const std::string& m, const std::string& s, const std::string& e) {
    return "<Table name=\"" + XmlEscape(Cut(m.c_str(), 100)) +
           "\" action=\"read\"><Body startrecord=\"" + s + "\" endrecord=\"" + e + "\" /></Table>";
}

std::string FormRead(const std::string& m) {
    return "<Form name=\"" + XmlEscape(Cut(m.c_str(), 100)) + "\" action=\"read\"></Form>";
}

std::string SyslogRead(ServerThread* st, const std::string& m, const std::string& bodyTag) {
    std::string r = "<Table name=\"" + XmlEscape(Cut(m.c_str(), 100)) + "\" action=\"read\">" +
                    bodyTag + "<Entry>";
    auto field = [&](const char* name, const char* value) {
        r += std::string(" \t\t\t\t\t\t<Field name=\"") + name + "\">" +
             XmlEscape(Cut(value != nullptr ? value : "", 100)) + "</Field>";
    };
    field("syslogname", Field(st, "facility"));
    for (const char* n : {"linenb", "priority", "mnemonic", "timestamp", "record"})
        field(n, Field(st, n));
    return r + " \t\t\t\t\t\t</Entry></Body></Table>";
}

long StartOf(ServerThread* st) {
    const char* s = Field(st, "start");
    if (s == nullptr || *s < '0' || *s > '9')
        return 0;
    return strtol(s, nullptr, 10) > 1000000000 ? 0 : strtol(s, nullptr, 10);
}

// The page text answered whole (status, type, length, text); 0 when a write failed.
int SendPage(ServerThread* st, const std::string& text) {
    return SendHtml(st, text, 1);
}

// A report page: the output of the module's report script (one space when it printed
// nothing); its privilege row is checked first.
int ScriptPage(ServerThread* st, const std::string& module) {
    if (!processLevels(st, module.c_str(), "read", nullptr, 0)) {
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 3);
        return 0;
    }
    char* out = nullptr;
    if (!getHTMLScript(st, Cut(module.c_str(), 100).c_str(), nullptr, &out)) {
        free(out);
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 3);
        return 0;
    }
    std::string text = out != nullptr && *out != '\0' ? out : " ";
    free(out);
    int err = SendPage(st, text);
    if (err != 0) {
        WS_ERROR("do_getHTMLfromWNC: error=%d.", err + 3);
        return 0;
    }
    return static_cast<int>(text.size());
}

}  // namespace

int do_getHTMLfromWNC(ServerThread* st, CGI_T* cgi) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin do_getHTMLfromWNC.");
    const char* getxml = Field(st, "getxml");
    const char* module = Field(st, "xml_mod");
    const char* kind = Field(st, "xmlt_ype");
    if (module == nullptr || !SafeName(module)) {
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 1);
        return 0;
    }
    if (kind == nullptr || !SafeName(kind)) {
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 0);
        return 0;
    }
    std::string m = module;
    if (Is(kind, "htmlscript"))
        return ScriptPage(st, m);
    if (Is(kind, "tablerowview")) {
        if (const char* second = Field(st, "rowselection_secondlevel"))
            lhInsert(st->lh, "default", "rowselection", second);
        int r = do_tableView(st, cgi);
        if (!r)
            WS_ERROR("do_getHTMLfromWNC: error=%d.", 9);
        return r;
    }
    const char* sr = Field(st, "startrecord");
    const char* er = Field(st, "endrecord");
    bool range = Digits(sr) && Digits(er);
    if ((sr != nullptr && !Digits(sr)) || (er != nullptr && !Digits(er))) {
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 1);
        return 0;
    }
    char* reply = nullptr;
    if ((getxml != nullptr && !Is(getxml, "tag")) || Is(kind, "xml")) {
        std::string req = Is(kind, "xml") && getxml == nullptr
                              ? TableRead(m)
                              : (range ? RangeRead(m, sr, er) : TableRead(m));
        if (Is(getxml, "form"))
            req = FormRead(m);
        // The answer's header announces chunked coding: the bridge streams the reply so.
        SendTagHeader(st);
        if (!Is(getxml, "header"))
            lhInsert(st->lh, "default", "getxml", "chunked");
        int r = getXMLfromBackend(st, module, "read", req.c_str(), &reply);
        free(reply);
        return r;
    }
    const char* multi = Field(st, "multiplepages");
    const char* total = Field(st, "totalrecords");
    const char* tabstart = Field(st, "tabstart");
    long start = StartOf(st);
    bool own = start != 0 && tabstart != nullptr && Is(tabstart, module);
    const char* link = Field(st, "returnlink");
    if (link == nullptr || Is(link, "false"))
        link = Field(st, "returnaddress");
    bool validLink = link != nullptr && !Is(link, "false") && !Is(link, "default");
    bool tableView = Is(Field(st, "link"), "true") || Is(kind, "tablero") || Is(kind, "alarms") ||
                     Is(kind, "statistics");
    bool tag = Is(getxml, "tag");
    const char* facility = Field(st, "facility");
    std::string req = FormRead(m);
    auto linked = [&](const char* flag, const char* s, const char* e) {
        if (SafeName(link))
            getMultipleEntry(st, cgi, module, "read", req, link, flag, s, e);
    };
    auto dance = [&](const char* flag, const char* s, const char* e) {
        lhInsert(st->lh, "default", "getxml", "pass");
        linked(flag, s, e);
        lhInsert(st->lh, "default", "getxml", "tag");
    };
    std::string s10 = std::to_string(start), e10 = std::to_string(start + 9);
    if (tableView && multi == nullptr) {
        if (validLink && LinkedStats(module)) {
            if (own && tag)
                dance("1", range ? sr : s10.c_str(), range ? er : e10.c_str());
            else if (tag)
                dance(nullptr, nullptr, nullptr);
            else
                linked(nullptr, nullptr, nullptr);
        } else if (Is(link, "ats_entry") && Is(module, "if_802_11_entry")) {
            if (tag)
                dance(nullptr, nullptr, nullptr);
            else
                linked(nullptr, nullptr, nullptr);
        } else if (facility != nullptr && *facility != '\0' && Is(module, "syslog")) {
            req = SyslogRead(st, m, tag ? "<Body>" : "<Body startrecord=\"1\" endrecord=\"2\">");
        } else if (Is(Field(st, "poll"), "alarms") && Is(module, "sys_summary")) {
            req = FormRead(m);
        } else if (own) {
            req = range ? RangeRead(m, sr, er) : RangeRead(m, s10, e10);
        } else if (tag) {
            req = range ? RangeRead(m, sr, er) : TableRead(m);
        } else {
            // A table opens at its first window of ten rows.
            req = Is(module, "station_stats") ? TableRead(m) : RangeRead(m, "1", "10");
        }
    } else if (tableView) {
        if (!Is(multi, "true") || !range || total == nullptr) {
            req = FormRead(m);
        } else if (validLink && LinkedStats(module)) {
            linked(own ? "1" : multi, sr, er);
        } else if (Is(link, "ats_entry") && Is(module, "if_802_11_entry")) {
            linked(multi, sr, er);
        } else if (Is(module, "syslog")) {
            req = SyslogRead(
                st, m,
                "<Body startrecord=\"" + Cut(sr, 10) + "\" endrecord=\"" + Cut(er, 10) + "\">");
        } else {
            req = RangeRead(m, Cut(sr, 10), Cut(er, 10));
        }
    }
    int result = 0;
    // The filter rewrites the reply's text: only a page without it takes the reply as a
    // document.
    xmlDocPtr doc = nullptr;
    bool fetched = Is(Field(st, "baltype"), "branchtotable")
                       ? getXMLfromBackend(st, module, "read", req.c_str(), &reply)
                       : getDocfromBackend(st, module, "read", req.c_str(), &doc, &reply);
    if (fetched && doc != nullptr) {
        result = getXMLDoc(st, cgi, doc, kind);
        if (!result)
            WS_ERROR("do_getHTMLfromWNC: error=%d.", 11);
    } else if (fetched) {
        if (Is(Field(st, "getxml"), "tag")) {
            result = 1;
        } else {
            do_filtergetXML(st, cgi, reply);
            result = getXML(st, cgi, reply, kind);
            if (!result)
                WS_ERROR("do_getHTMLfromWNC: error=%d.", 11);
        }
    } else if (reply != nullptr && !tag && getBodyError(st, module, reply) != 0) {
        // A table without rows is a page without rows (its Add button included), not a
        // refusal.
        result = getXML(st, cgi, reply, kind);
        if (!result)
            WS_ERROR("do_getHTMLfromWNC: error=%d.", 11);
    } else {
        if (reply == nullptr)
            WS_ERROR("do_ErrorReport: error=%d.", 1);
        else if (!st->answered)
            do_ErrorReport(st, cgi, reply);
        WS_ERROR("do_getHTMLfromWNC: error=%d.", 10);
    }
    free(reply);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End do_getHTMLfromWNC.");
    return result;
}

int do_Poll(ServerThread* st, CGI_T* cgi) {
    const char* poll = Field(st, "poll");
    const char* module = Field(st, "xml_mod");
    if (poll == nullptr) {
        WS_ERROR("do_Poll: error=%d.", 1);
        return 0;
    }
    if (module == nullptr) {
        WS_ERROR("do_Poll: error=%d.", 2);
        return 0;
    }
    const char* base = ConfString(lh_def, st->context, "BASEDIR");
    if (base == nullptr) {
        WS_ERROR("do_Poll: error=%d.", 3);
        return 0;
    }
    RenderParams p;
    std::string pv = Cut(poll, 9);
    // The polling value is an XPath number; anything else is a text.
    if (Digits(pv.c_str()))
        p.Expr("poll", pv);
    else
        p.Text("poll", pv);
    p.Text("xml_mod", Cut(module, 127));
    st->xmlbuf = nullptr;
    std::string file = std::string(base, strnlen(base, 200)) + "/XML/error.xml";
    if (!applyXSLT(st, cgi, p, "bootstrap", QuorPath(file).c_str(), nullptr)) {
        WS_ERROR("do_Poll: error=%d.", 3);
        return 0;
    }
    return 1;
}

int do_Return(ServerThread* st, CGI_T*) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin do_Return.");
    static const char* const kNames[] = {"returnaddress", "forward_rowselection", "tableentry",
                                         "start",         "startentry",           "tabstart"};
    const char* v[6];
    for (int i = 0; i < 6; ++i) {
        if ((v[i] = Field(st, kNames[i])) == nullptr) {
            WS_ERROR("do_Return: error=%d.", i + 1);
            return 0;
        }
    }
    // Values travel in a URL: each one percent-encoded.
    auto enc = [](const char* s) {
        std::string out;
        for (const char* c = s; *c && out.size() < 600; ++c) {
            unsigned char u = static_cast<unsigned char>(*c);
            if (isalnum(u) || u == '_' || u == '-' || u == '.')
                out += *c;
            else {
                char h[4];
                snprintf(h, sizeof h, "%%%02X", u);
                out += h;
            }
        }
        return out.substr(0, 200);
    };
    // The row key came encoded and is read encoded (its escapes decoded once, when the
    // row is read): it goes on as the same text, decoded here only to be encoded again.
    std::string entry = v[2];
    urlDecode(entry.data(), 0);
    entry.resize(strlen(entry.c_str()));
    std::string page =
        "<html><head><meta http-equiv=\"Refresh\" content=\"0 URL=/ems/ViewRow.jsp?&xmlname=" +
        enc(v[0]) + "&xml_mod=" + enc(v[0]) + "&rowselection=" + enc(v[1]) +
        "&tableentry=" + enc(entry.c_str()) + "&start=" + enc(v[3]) + "&tabstart=" + enc(v[5]) +
        "&startentry=" + enc(v[4]) + "&xmlt_ype=tablero\"></head></html>";
    int err = SendPage(st, page);
    if (err != 0) {
        WS_ERROR("do_Return: error=%d.", 6 + err);
        return 0;
    }
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End do_Return.");
    return 1;
}

namespace {

std::string Decoded(const std::string& text) {
    std::string t = text;
    urlDecode(t.data(), 1);
    t.resize(strlen(t.c_str()));
    urlPlus2Sp(t.data());
    return t;
}

}  // namespace

int do_Refresh(ServerThread* st, CGI_T*) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin do_Refresh.");
    const char* refresh = Field(st, "refresh");
    if (refresh == nullptr) {
        WS_ERROR("do_Refresh: error=%d.", 1);
        return 0;
    }
    int err = SendPage(st, Decoded(Cut(refresh, 51200)));
    if (err != 0) {
        WS_ERROR("do_Refresh: error=%d.", err + 1);
        return 0;
    }
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End do_Refresh.");
    return 1;
}

int do_Displaytable(ServerThread* st, CGI_T*) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin do_Displaytable.");
    if (Field(st, "branchtotable") == nullptr) {
        WS_ERROR("do_Displaytable: error=%d.", 1);
        return 0;
    }
    std::vector<NAME_VALUE> lines = getNameValueStack(st, "branchtotable");
    if (lines.empty()) {
        WS_ERROR("do_Displaytable: error=%d.", 2);
        return 0;
    }
    std::string text(lines.front().value, static_cast<size_t>(lines.front().valuelen));
    int err = SendPage(st, Decoded(text));
    if (err != 0) {
        WS_ERROR("do_Displaytable: error=%d.", err + 2);
        return 0;
    }
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End do_Displaytable.");
    return 1;
}

int do_Link(ServerThread* st, CGI_T* cgi) {
    const char* rs = Field(st, "rowselection");
    if (rs == nullptr) {
        if (!lhInsert(st->lh, "default", "rowselection", "1")) {
            WS_ERROR("do_Link: error=%d.", 1);
            return 0;
        }
    } else {
        const char* te = Field(st, "tableentry");
        if ((te == nullptr || Is(te, "default")) &&
            !lhInsert(st->lh, "default", "tableentry", std::string(rs).c_str())) {
            WS_ERROR("do_Link: error=%d.", 2);
            return 0;
        }
    }
    if (const char* bl = Field(st, "branchandlink")) {
        if (!lhInsert(st->lh, "default", "xmlname", std::string(bl).c_str())) {
            WS_ERROR("do_Link: error=%d.", 3);
            return 0;
        }
    }
    if (!gettableEdit(st, cgi)) {
        WS_ERROR("do_Link: error=%d.", 4);
        return 0;
    }
    return 1;
}

}  // namespace Quor::Ws
