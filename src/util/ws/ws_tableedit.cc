// Table editing: the row view, edit and add pages, deleting the selected rows, and
// submitting a form or table entry, each dispatched on the submit button the page sent;
// the field list of a submitted form, the read of a table linked to a row, and the error
// pages of refused requests.  State-changing requests must come from this server's pages.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kiv.h"
#include "nms/nms_registry.h"
#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr size_t kRequestCap = 51200;

bool Is(const char* v, const char* text) {
    return v != nullptr && strcmp(v, text) == 0;
}

std::string Cut(const char* v, size_t n) {
    return v != nullptr ? std::string(v, strnlen(v, n)) : std::string();
}

bool Set(ServerThread* st, const char* name, const char* value) {
    return lhInsert(st->lh, "default", name, std::string(value).c_str()) != 0;
}

void Prof(const char* what, const char* name) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== %s %s.", what, name);
}

// The refused read's reply as the error page; 0 always (the action failed).
int Refused(ServerThread* st, CGI_T* cgi, const char* reply) {
    do_ErrorReport(st, cgi, reply);
    return 0;
}

// The reply of a read, rendered with stylesheet kind after the filter pass.
int Render(ServerThread* st, CGI_T* cgi, char* reply, const char* kind, bool filter) {
    if (filter)
        do_filtergetXML(st, cgi, reply);
    return getXML(st, cgi, reply, kind);
}

// "host" of an Origin or Referer value: after the scheme, up to the next "/".
std::string HostOf(const char* url) {
    const char* p = strstr(url, "://");
    if (p == nullptr)
        return "";
    p += 3;
    size_t n = strcspn(p, "/?#");
    return std::string(p, n);
}

const char* HeaderValue(ServerThread* st, const char* name) {
    if (st->headers == nullptr)
        return nullptr;
    size_t n = strlen(name);
    for (const char* line : *st->headers) {
        if (line != nullptr && strncasecmp(line, name, n) == 0 && line[n] == ':') {
            const char* v = line + n + 1;
            while (*v == ' ' || *v == '\t')
                ++v;
            return v;
        }
    }
    return nullptr;
}

}  // namespace

bool SameOrigin(ServerThread* st) {
    const char* host = HeaderValue(st, "Host");
    const char* from = HeaderValue(st, "Origin");
    if (from == nullptr || strcmp(from, "null") == 0)
        from = HeaderValue(st, "Referer");
    if (host == nullptr || from == nullptr)
        return false;
    std::string h(host, strcspn(host, "\r\n \t"));
    std::string o = HostOf(from);
    o = o.substr(0, o.find_first_of("\r\n \t"));
    return !h.empty() && strcasecmp(h.c_str(), o.c_str()) == 0;
}

int do_ErrorReport(ServerThread* st, CGI_T* cgi, const char* reply) {
    if (reply == nullptr) {
        WS_ERROR("do_ErrorReport: error=%d.", 1);
        return 0;
    }
    const char* name = Field(st, "xmlname");
    if (name == nullptr)
        name = Field(st, "xml_mod");
    if (*reply == '\0')
        name = "error";
    if (name == nullptr) {
        WS_ERROR("do_ErrorReport: error=%d.", 2);
        return 0;
    }
    if (!Set(st, "xml_mod", name)) {
        WS_ERROR("do_ErrorReport: error=%d.", 3);
        return 0;
    }
    if (!Set(st, "xmlt_ype", "error")) {
        WS_ERROR("do_ErrorReport: error=%d.", 4);
        return 0;
    }
    if (!getXML(st, cgi, *reply != '\0' ? reply : nullptr, "error")) {
        WS_ERROR("do_ErrorReport: error=%d.", 5);
        return 0;
    }
    return 1;
}

int do_ErrorReportDelete(ServerThread* st, CGI_T* cgi, const char* reply) {
    std::string doc;
    if (reply == nullptr) {
        const char* base = ConfString(lh_def, "ems", "BASEDIR");
        char* text = nullptr;
        long len = 0;
        if (base == nullptr ||
            !fileContent(QuorPath(Cut(base, 200) + "/XML/errordelete.xml").c_str(), &text, &len)) {
            WS_ERROR("do_ErrorReportDelete: error=%d.", 1);
            return 0;
        }
        doc = text;
        free(text);
        if (!Set(st, "xml_mod", "errordelete")) {
            WS_ERROR("do_ErrorReportDelete: error=%d.", 2);
            return 0;
        }
    } else {
        doc = reply;
    }
    if (!Set(st, "xmlt_ype", "error")) {
        WS_ERROR("do_ErrorReportDelete: error=%d.", 3);
        return 0;
    }
    if (!Set(st, "rowselection", "1")) {
        WS_ERROR("do_ErrorReportDelete: error=%d.", 4);
        return 0;
    }
    if (!getXML(st, cgi, doc.c_str(), "error")) {
        WS_ERROR("do_ErrorReportDelete: error=%d.", 5);
        return 0;
    }
    return 1;
}

int getMultipleEntry(ServerThread* st, CGI_T* cgi, const char* module, const char* action,
                     std::string& request, const char* parent, const char* range, const char* start,
                     const char* end) {
    char buf[1024];
    if (!do_getRowAction(st, buf, sizeof buf, Field(st, "tableentry"), parent, "readentry", 0, 0)) {
        WS_ERROR("getMultipleEntry: error=%d.", 1);
        return 0;
    }
    char* reply = nullptr;
    if (!getXMLfromBackend(st, parent, "readentry", buf, &reply)) {
        if (reply != nullptr)
            do_ErrorReport(st, cgi, reply);
        free(reply);
        WS_ERROR("getMultipleEntry: error=%d.", 2);
        return 0;
    }
    xmlDocPtr doc = KivReadMemory(reply, strlen(reply), "parent.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    free(reply);
    if (doc == nullptr) {
        WS_ERROR("getMultipleEntry: error=%d.", 3);
        return 0;
    }
    int err = 0;
    std::string out;
    char q[1024];
    snprintf(q, sizeof q, "/Database/Entries/Table/Header/Links/Link[@module='%.100s']/Constraint",
             SafeName(module) ? module : "");
    xmlXPathObjectPtr set = getNodeSet(doc, q);
    if (set == nullptr) {
        err = -1;
    } else if (set->nodesetval == nullptr && false) {
        err = 4;
    } else {
        std::string m = XmlEscape(Cut(module, 100)), a = XmlEscape(Cut(action, 20));
        bool digits = true;
        for (const char* v : {start, end})
            for (const char* c = v; c != nullptr && *c; ++c)
                digits = digits && *c >= '0' && *c <= '9';
        if (range != nullptr && start != nullptr && end != nullptr && digits)
            out = "<Table name=\"" + m + "\" action=\"" + a + "\"><Body startrecord=\"" +
                  Cut(start, 10) + "\" endrecord=\"" + Cut(end, 10) + "\"><Entry>";
        else if (Is(Field(st, "getxml"), "pass"))
            out = "<Table name=\"" + m + "\" action=\"" + a + "\"><Body><Entry>";
        else
            out = "<Table name=\"" + m + "\" action=\"" + a +
                  "\"><Body startrecord=\"1\" endrecord=\"10\"><Entry>";
        int count = set->nodesetval != nullptr ? set->nodesetval->nodeNr : 0;
        for (int i = 0; i < count && err == 0; ++i) {
            xmlNodePtr c = set->nodesetval->nodeTab[i];
            xmlChar* v = xmlGetProp(c, reinterpret_cast<const xmlChar*>("value"));
            xmlChar* n = xmlGetProp(c, reinterpret_cast<const xmlChar*>("name"));
            std::string value = Cut(v != nullptr ? reinterpret_cast<char*>(v) : "", 100);
            std::string name = Cut(n != nullptr ? reinterpret_cast<char*>(n) : "", 100);
            xmlFree(v);
            xmlFree(n);
            if (!SafeFieldName(name)) {
                err = 5;
                break;
            }
            if (!value.empty() && value[0] == '$') {
                std::string ref = value.substr(1);
                if (!SafeFieldName(ref)) {
                    err = 7;
                    break;
                }
                char fq[1024];
                snprintf(fq, sizeof fq, "/Database/Entries/Table/Body/Entry/Field[@name='%s']",
                         ref.c_str());
                xmlXPathObjectPtr fs = getNodeSet(doc, fq);
                if (fs == nullptr)
                    err = 7;
                else if (fs->nodesetval == nullptr || fs->nodesetval->nodeNr == 0)
                    err = -1;
                else {
                    xmlChar* t = xmlNodeGetContent(fs->nodesetval->nodeTab[0]);
                    if (t == nullptr)
                        err = 9;
                    else
                        value = Cut(reinterpret_cast<char*>(t), 100);
                    xmlFree(t);
                }
                xmlXPathFreeObject(fs);
            }
            if (err == 0)
                out += "<Field name=\"" + name + "\">" + XmlEscape(value) + "</Field>";
        }
        out += "</Entry></Body></Table>";
    }
    xmlXPathFreeObject(set);
    xmlFreeDoc(doc);
    if (err != 0) {
        WS_ERROR("getMultipleEntry: error=%d.", err < 0 ? 0 : err);
        return 0;
    }
    request = out;
    return 1;
}

int getUpdateEntry(ServerThread* st, std::string& request) {
    Prof("Begin", "getUpdateEntry");
    STACK_OF(CONF_VALUE)* list = st->lh != nullptr ? NCONF_get_section(st->lh, "default") : nullptr;
    if (list == nullptr) {
        WS_ERROR("getUpdateEntry: error=%d.", 3);
        return 0;
    }
    if (const char* ins = Field(st, "insertxml")) {
        // Kept only when it is a well-formed list of Field elements with plain names.
        std::string wrapped = std::string("<Entry>") + ins + "</Entry>";
        xmlDocPtr d = KivReadMemory(wrapped.data(), wrapped.size(), "i.xml",
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        bool good = d != nullptr;
        std::string rebuilt;
        for (xmlNodePtr n = good ? xmlDocGetRootElement(d)->children : nullptr;
             n != nullptr && good; n = n->next) {
            if (n->type == XML_TEXT_NODE && xmlIsBlankNode(n))
                continue;
            xmlChar* nm = n->type == XML_ELEMENT_NODE &&
                                  strcmp(reinterpret_cast<const char*>(n->name), "Field") == 0
                              ? xmlGetProp(n, reinterpret_cast<const xmlChar*>("name"))
                              : nullptr;
            good = nm != nullptr && SafeFieldName(reinterpret_cast<char*>(nm));
            if (good) {
                xmlChar* v = xmlNodeGetContent(n);
                rebuilt += std::string("<Field name=\"") + reinterpret_cast<char*>(nm) + "\">" +
                           XmlEscape(v != nullptr ? reinterpret_cast<char*>(v) : "") + "</Field>";
                xmlFree(v);
            }
            xmlFree(nm);
        }
        xmlFreeDoc(d);
        if (good)
            request += rebuilt;
    }
    // An update sends back only what the operator may change: the fields the agent or the
    // AP owns (up time, states, ids...) stay as the agent keeps them, though a form posts
    // them; a key field still names the row.
    const KivDBObject* updated = nullptr;
    if (Field(st, "_submit_update") != nullptr || Field(st, "_submit_modify") != nullptr)
        if (const char* name = Field(st, "xmlname"))
            updated = database_entry.KivDatabaseObjectGet(name);
    auto ownedElsewhere = [&](const char* field) {
        const KivDBField* f = updated != nullptr ? updated->FindField(field) : nullptr;
        return f != nullptr && f->readonly && !f->key;
    };
    const char* module = Field(st, "xmlname");
    const Quor::Nms::ClassInfo* cls = module != nullptr ? Quor::Nms::FindClass(module) : nullptr;
    int n = sk_CONF_VALUE_num(list);
    for (int i = 0; i < n; ++i) {
        CONF_VALUE* cv = sk_CONF_VALUE_value(list, i);
        if (!validField(cv) || cv->value == nullptr || Is(cv->name, "insertxml") ||
            Is(cv->name, "directcmd") || Is(cv->name, "DEBUG") || Is(cv->name, "submit") ||
            ownedElsewhere(cv->name))
            continue;
        // Names become attributes: letters, digits and "_" only.
        if (!SafeFieldName(cv->name))
            continue;
        std::string value;
        bool skip = false;
        bool twice = false;
        {
            SlotGuard g(SLOT_GENERAL);
            std::string v = cv->value;
            std::vector<std::string> words;
            for (size_t at = 0; at < v.size();) {
                size_t e = v.find(' ', at);
                if (e == std::string::npos)
                    e = v.size();
                if (e > at)
                    words.push_back(v.substr(at, e - at));
                at = e + 1;
            }
            if (v.rfind("checkboxpair", 0) == 0) {
                value =
                    words.size() > 1 ? (Field(st, words[1].c_str()) != nullptr ? "1" : "0") : "";
            } else if (v.rfind("aggregate", 0) == 0) {
                std::string first = words.size() > 1 ? words[1] : "";
                bool bits = first.find("_member_BIT") != std::string::npos;
                bool mac = first.find("_member_MAC") != std::string::npos;
                const char* join = first.find("_member_IP") != std::string::npos ? "."
                                   : mac                                         ? ":"
                                                                                 : "";
                if (bits) {
                    value.assign(32, '0');
                    // Every ticked box is its own pair of the request text.
                    for (const NAME_VALUE& nv : getNameValueStack(st, first.c_str())) {
                        std::string bv(nv.value, static_cast<size_t>(nv.valuelen));
                        bv = bv.substr(0, bv.find_first_of(" \t\r"));
                        char* endp = nullptr;
                        unsigned long bit = strtoul(bv.c_str(), &endp, 10);
                        if (bv.empty() || *endp != '\0' || bit == 0 || bit > 0xFFFFFFFFul ||
                            (bit & (bit - 1)) != 0)
                            continue;
                        int pos = 0;
                        while ((1ul << pos) != bit)
                            ++pos;
                        value[31 - pos] = '1';
                    }
                } else {
                    for (size_t w = 1; w < words.size(); ++w) {
                        const char* mv = Field(st, words[w].c_str());
                        if (mv == nullptr)
                            break;
                        value += mv;
                        if (*mv != '\0' && w + 1 < words.size())
                            value += join;
                    }
                    if (mac && value.empty())
                        skip = true;  // an empty MAC field is not sent
                }
            } else {
                value = v;
                // The request text names the field once: a second value would be taken
                // silently in the first one's place.  The stack holds the pairs of this very
                // name only (not StaticWepKeyPos's beside StaticWepKey's).
                twice = getNameValueStack(st, cv->name).size() > 1;
            }
        }
        // A text the request could not carry as typed (bytes that are not UTF-8, control
        // characters) goes as its refusal, never as another text.
        std::string refused;
        if (const Quor::Nms::FieldInfo* f =
                cls != nullptr ? Quor::Nms::FindField(*cls, cv->name) : nullptr;
            f != nullptr &&
            (f->kind == Quor::Nms::FieldKind::Text || f->kind == Quor::Nms::FieldKind::Chars))
            refused = Quor::Nms::TextRefusal(*f, value);
        if (twice)
            refused = "field given twice";
        if (!skip && !refused.empty())
            request += std::string("<Field name=\"") + cv->name + "\" refused=\"" +
                       XmlEscape(refused) + "\"></Field>";
        else if (!skip)
            request +=
                std::string("<Field name=\"") + cv->name + "\">" + XmlEscape(value) + "</Field>";
        if (request.size() > kRequestCap) {
            WS_ERROR("getUpdateEntry: error=%d.", 4);
            return 0;
        }
    }
    Prof("End", "getUpdateEntry");
    return 1;
}

int gettableEdit(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "gettableEdit");
    int code = 0;
    if (ConfString(lh_def, st->context, "BASEDIR") == nullptr)
        code = 1;
    else if (ConfString(lh_def, "network", "HOST") == nullptr)
        code = 2;
    else if (ConfString(lh_def, "network", "SSLPORT") == nullptr)
        code = 3;
    else if (Field(st, "rowselection") == nullptr)
        code = 4;
    if (code != 0) {
        WS_ERROR("gettableEdit: error=%d.", code);
        return 0;
    }
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name)) {
        WS_ERROR("gettableEdit: error=%d.", 6);
        return 0;
    }
    const char* link = Field(st, "link");
    const char* rl = Field(st, "returnlink");
    char req[1024];
    char* reply = nullptr;
    if (link != nullptr && rl != nullptr &&
        !(!Is(link, "false") && !Is(rl, "false") && Is(rl, name))) {
        snprintf(req, sizeof req, "<Table name=\"%.*s\" action=\"read\"></Table>", 100, name);
        if (!getXMLfromBackend(st, name, "read", req, &reply)) {
            if (reply != nullptr)
                Refused(st, cgi, reply);
            free(reply);
            WS_ERROR("gettableEdit: error=%d.", 7);
            return 0;
        }
    } else {
        const char* ra = Field(st, "returnaddress");
        const char* te = Field(st, "tableentry");
        const char* key = nullptr;
        if (ra != nullptr && !Is(ra, "default") && !Is(ra, name))
            key = Field(st, "rowselection");
        else if (te != nullptr && !Is(te, "false"))
            key = te;
        if (key == nullptr || !do_getRowAction(st, req, sizeof req, key, name, "readentry", 0, 0)) {
            WS_ERROR("gettableEdit: error=%d.", 8);
            return 0;
        }
        if (!getXMLfromBackend(st, name, "readentry", req, &reply)) {
            if (reply != nullptr)
                Refused(st, cgi, reply);
            free(reply);
            WS_ERROR("gettableEdit: error=%d.", 9);
            return 0;
        }
    }
    int ok = Render(st, cgi, reply, "tablerowedit", true);
    free(reply);
    if (!ok) {
        WS_ERROR("gettableEdit: error=%d.", 10);
        return 0;
    }
    Prof("End", "gettableEdit");
    return 1;
}

int do_tableEditRow(ServerThread* st, CGI_T* cgi) {
    const char* rs = Field(st, "rowselection");
    if (rs == nullptr) {
        if (!Set(st, "rowselection", "1")) {
            WS_ERROR("do_tableEditRow: error=%d.", 1);
            return 0;
        }
    } else {
        const char* te = Field(st, "tableentry");
        if ((te == nullptr || Is(te, "default")) && !Set(st, "tableentry", rs)) {
            WS_ERROR("do_tableEditRow: error=%d.", 2);
            return 0;
        }
    }
    if (!gettableEdit(st, cgi)) {
        WS_ERROR("do_tableEditRow: error=%d.", 3);
        return 0;
    }
    return 1;
}

int do_tableView(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "do_tableView");
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name)) {
        WS_ERROR("do_tableView: error=%d.", 1);
        return 0;
    }
    const char* rs = Field(st, "rowselection");
    if (rs == nullptr) {
        WS_ERROR("do_tableView: error=%d.", 3);
        return 0;
    }
    std::string req(kRequestCap, '\0');
    char* reply = nullptr;
    if (!do_getRowAction(st, req.data(), req.size(), rs, name, "readentry", 0, 0)) {
        WS_ERROR("do_tableView: error=%d.", 4);
        return 0;
    }
    if (!getXMLfromBackend(st, name, "read", req.c_str(), &reply)) {
        if (reply != nullptr)
            Refused(st, cgi, reply);
        free(reply);
        WS_ERROR("do_tableView: error=%d.", 4);
        return 0;
    }
    int ok = getXML(st, cgi, reply, "tablerowview");
    free(reply);
    if (!ok) {
        WS_ERROR("do_tableView: error=%d.", 5);
        return 0;
    }
    Prof("End", "do_tableView");
    return 1;
}

int do_tableAdd(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "do_tableAdd");
    int code = 0;
    if (ConfString(lh_def, "network", "HOST") == nullptr)
        code = 1;
    else if (ConfString(lh_def, "network", "SSLPORT") == nullptr)
        code = 2;
    else if (ConfString(lh_def, st->context, "BASEDIR") == nullptr)
        code = 3;
    const char* name = Field(st, "xmlname");
    if (code == 0 && (name == nullptr || !SafeName(name)))
        code = 5;
    if (code != 0) {
        WS_ERROR("do_tableAdd: error=%d.", code);
        return 0;
    }
    char req[1024];
    snprintf(
        req, sizeof req,
        "<Table name=\"%.*s\" action=\"read\"><Body startrecord=\"1\" endrecord=\"1\"/></Table>",
        100, name);
    char* reply = nullptr;
    // An empty table still has an add form: the agent's answer carries the table's name
    // and header (its field descriptions) without rows.
    if (!getXMLfromBackend(st, name, "read", req, &reply) &&
        (reply == nullptr ||
         (strstr(reply, "<Body") != nullptr && getBodyError(st, name, reply) == 0))) {
        if (reply != nullptr)
            Refused(st, cgi, reply);
        free(reply);
        WS_ERROR("do_tableAdd: error=%d.", 6);
        return 0;
    }
    int ok = Render(st, cgi, reply, "tablerowadd", true);
    free(reply);
    if (!ok) {
        WS_ERROR("do_tableAdd: error=%d.", 7);
        return 0;
    }
    Prof("End", "do_tableAdd");
    return 1;
}

int do_tableDelete(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "do_tableDelete");
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name)) {
        WS_ERROR("do_tableDelete: error=%d.", 1);
        return 0;
    }
    std::vector<NAME_VALUE> rows = getNameValueStack(st, "rowselection");
    if (rows.empty()) {
        WS_ERROR("do_tableDelete: error=%d.", 3);
        return 0;
    }
    std::string req(kRequestCap, '\0');
    int refused = 0;
    std::string first;
    bool haveFirst = false;
    for (const NAME_VALUE& nv : rows) {
        if (nv.namelen != 12)
            continue;  // rowselection_secondlevel and the like
        std::string key(nv.value, static_cast<size_t>(nv.valuelen));
        key = key.substr(0, std::min<size_t>(key.find_first_of(" \t\r\n"), 1023));
        urlPlus2Sp(key.data());
        if (!do_getRowAction(st, req.data(), req.size(), key.c_str(), name, "delete", 0, 0))
            continue;
        char* reply = nullptr;
        if (!update(st, name, "delete", req.c_str(), &reply, nullptr)) {
            ++refused;
            if (!haveFirst && reply != nullptr && *reply != '\0') {
                first = reply;
                haveFirst = true;
            }
        }
        free(reply);
        if (st->answered)
            break;  // the change level refused the delete and has answered
    }
    int ok = 1;
    if (st->answered && refused > 0 && !haveFirst) {
        ok = 0;
    } else if (refused > 0) {
        if (!do_ErrorReportDelete(st, cgi, haveFirst ? first.c_str() : nullptr)) {
            WS_ERROR("do_tableDelete: error=%d.", 4);
            ok = 0;
        }
    } else if (!do_Refresh(st, cgi)) {
        WS_ERROR("do_tableDelete: error=%d.", 5);
        ok = 0;
    }
    Prof("End", "do_tableDelete");
    return ok;
}

int do_tableEdit(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "do_tableEdit");
    bool submitted = false;
    if (st->lh != nullptr) {
        STACK_OF(CONF_VALUE)* list = NCONF_get_section(st->lh, "default");
        for (int i = 0; list != nullptr && i < sk_CONF_VALUE_num(list); ++i) {
            const char* n = sk_CONF_VALUE_value(list, i)->name;
            submitted =
                submitted || (n != nullptr && strncmp(n, "_submit_", 8) == 0) || Is(n, "rebootap");
        }
    }
    if (submitted && !SameOrigin(st)) {
        SimpleAnswer(st, 403, "Forbidden", ResultPage("Request refused: not from this server."));
        WS_ERROR("do_tableEdit: error=%d.", 8);
        return 0;
    }
    struct Row {
        const char* field;
        const char* submit;
        int (*action)(ServerThread*, CGI_T*);
        int code;
    };
    static const Row kRows[] = {
        {"_submit_add", "add", do_tableAdd, 1},    {"_submit_delete", "delete", do_tableDelete, 2},
        {"_submit_view", "view", do_tableView, 3}, {"_submit_read", "read", do_Refresh, 4},
        {"_submit_seek", "read", do_Refresh, 4},   {"_submit_readreboot", "read", do_Refresh, 4},
        {"_submit_return", "read", do_Return, 5},
    };
    int (*action)(ServerThread*, CGI_T*) = nullptr;
    for (const Row& r : kRows) {
        if (Field(st, r.field) == nullptr)
            continue;
        if (!Set(st, "submit", r.submit)) {
            WS_ERROR("do_tableEdit: error=%d.", r.code);
            return 0;
        }
        action = r.action;
        break;
    }
    if (action == nullptr) {
        // The statistics, reboot, bulk and log-view buttons; the last two answer as they do.
        static const struct {
            const char* field;
            int (*action)(ServerThread*, CGI_T*);
            bool unchanged;
        } kPages[] = {
            {"_submit_statistics", do_StatisticsView, false},
            {"_submit_rebootc", do_Reboot, false},
            {"_submit_rebootall", do_Reboot, false},
            {"rebootap", do_Reboot, false},
            {"_submit_bulk", do_Bulk, false},
            {"_submit_bulkupdate", do__BulkUpdate, true},
            {"_submit_syslog", do_Syslog, true},
        };
        for (const auto& pg : kPages) {
            if (Field(st, pg.field) == nullptr)
                continue;
            if (pg.unchanged)
                return pg.action(st, cgi);
            action = pg.action;
            break;
        }
    }
    if (action == nullptr) {
        if (!Set(st, "submit", "modify")) {
            WS_ERROR("do_tableEdit: error=%d.", 6);
            return 0;
        }
        action = do_tableEditRow;
    }
    if (!action(st, cgi)) {
        WS_ERROR("do_tableEdit: error=%d.", 7);
        return 0;
    }
    Prof("End", "do_tableEdit");
    return 1;
}

int do_postAction(ServerThread* st, CGI_T* cgi) {
    Prof("Begin", "do_postAction");
    static const char* const kVerbs[][2] = {
        {"_submit_read", "read"},
        {"pagesize", "read"},
        {"_submit_update", "update"},
        {"_submit_modify", "update"},
        {"_submit_delete", "delete"},
        {"_submit_add", "add"},
        {"_submit_basic", "basic"},
        {"_submit_link", "link"},
        {"displaytable", "displaytable"},
        {"_submit_statistics", nullptr},
        {"_submit_bulkupdate", "_submit_bulkupdate"},
        {"_submit_cpchangemode", "cpchangemode"},
        {"_submit_cpgetdefault", "cpgetdefault"},
        {"_submit_cpdelete", "cpdelete"},
        {"_submit_cprestore", "cprestore"},
        {"_submit_snmpdwnl", "snmp_dwnl"},
        {"_submit_runningconf", "submit_runningconf"},
    };
    const char* verb = nullptr;
    for (const auto& v : kVerbs) {
        if (Field(st, v[0]) == nullptr)
            continue;
        if (v[1] == nullptr)
            return do_StatisticsFormView(st, cgi);
        verb = v[1];
        break;
    }
    if (verb == nullptr) {
        WS_ERROR("do_postAction: error=%d.", 1);
        return 0;
    }
    if (!SameOrigin(st)) {
        SimpleAnswer(st, 403, "Forbidden", ResultPage("Request refused: not from this server."));
        WS_ERROR("do_postAction: error=%d.", 19);
        return 0;
    }
    auto fail = [&](int code) {
        WS_ERROR("do_postAction: error=%d.", code);
        return 0;
    };
    if (Field(st, "_submit_read") != nullptr)
        return do_Refresh(st, cgi) ? 1 : fail(2);
    if (const char* ps = Field(st, "pagesize")) {
        cookieCapacity(st, atoi(ps));
        return do_Refresh(st, cgi) ? 1 : fail(3);
    }
    if (Field(st, "_submit_link") != nullptr) {
        if (!Set(st, "submit", "link"))
            return fail(4);
        return do_Link(st, cgi) ? 1 : fail(5);
    }
    if (Field(st, "displaytable") != nullptr)
        return do_Displaytable(st, cgi) ? 1 : fail(6);
    for (const char* cp : {"cpchangemode", "cpgetdefault", "cpdelete", "cprestore", "snmp_dwnl",
                           "submit_runningconf"})
        if (Is(verb, cp))
            return do_CaptivePortal(st, cgi, verb);
    if (Field(st, "command") != nullptr && Field(st, "parameters") != nullptr)
        return do_Command(st, cgi);
    const char* type = Field(st, "xmltype");
    const char* name = Field(st, "xmlname");
    if (type == nullptr)
        return fail(10);
    if (name == nullptr || !SafeName(name))
        return fail(11);
    bool table = Is(type, "table");
    std::string v = verb;
    std::string req = std::string(table ? "<Table" : "<Form") + " name=\"" +
                      XmlEscape(Cut(name, 100)) + "\" action=\"" + XmlEscape(Cut(verb, 100)) +
                      "\">" + (table ? "<Body><Entry>" : "<Body>");
    if (!getUpdateEntry(st, req))
        return fail(12);
    req += table ? "</Entry></Body></Table>" : "</Body></Form>";
    if (req.size() > kRequestCap)
        return fail(12);
    const char* basic = Field(st, "basic");
    char* reply = nullptr;
    int ok = update(st, name, verb, req.c_str(), &reply, nullptr);
    if (!ok) {
        if (!st->answered && reply != nullptr)
            do_ErrorReport(st, cgi, reply);
        free(reply);
        return fail(13);
    }
    free(reply);
    if (v == "add" && Is(basic, "true")) {
        std::string page = MessagePage("Add Operation Succeeded!",
                                       "setTimeout('window.close();return false;', 3*1000);");
        if (SendHtml(st, page, 14) != 0)
            return fail(14);
        return 1;
    }
    // A change posted without the page to show next is answered that it was made.
    if (Field(st, "refresh") == nullptr) {
        if (SendHtml(st, ResultPage("Operation Succeeded!"), 18) != 0)
            return fail(18);
    } else if (!do_Refresh(st, cgi)) {
        return fail(18);
    }
    Prof("End", "do_postAction");
    return 1;
}

}  // namespace Quor::Ws
