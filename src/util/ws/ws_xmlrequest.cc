// XML requests for the agent: the request that acts on one table row (from the row text
// a page sends), the test of control fields, the field lines of the buffered request
// text, the field values of a request and the one XPath query the renderers share.
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

const char* const kFormModules[] = {"system_file_vars", "qos_vars",    "rogueap_vars", "acl",
                                    "snmp_dwnl",        "ap_redirect", "conf_steps"};
const char* const kDirectModules[] = {"snmp_dwnl", "ap_redirect", "conf_steps"};

bool OneOf(const char* s, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (strcmp(s, list[i]) == 0)
            return true;
    return false;
}

// Appends to the bounded request; false when it does not fit.
struct Out {
    char* buf;
    size_t size;
    size_t used;
    bool Add(const std::string& s) {
        if (used + s.size() >= size)
            return false;
        memcpy(buf + used, s.data(), s.size());
        used += s.size();
        buf[used] = '\0';
        return true;
    }
};

std::string Cut(const char* s, size_t n) {
    return std::string(s, strnlen(s, n));
}

}  // namespace

bool AllDigits(const char* text, size_t max) {
    if (text == nullptr || *text == '\0' || strlen(text) > max)
        return false;
    for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

bool SafeFieldName(const std::string& name) {
    if (name.empty() || name.size() > 100)
        return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::vector<RowKeyField> RowKeyFields(const std::string& row) {
    std::vector<RowKeyField> out;
    auto isSkip = [](char c) { return c == '\'' || c == '\r' || c == '\n'; };
    auto isEnd = [](char c) { return c == '\r' || c == '\n'; };
    // The next field is looked for after this one's value.
    size_t p = 0;
    for (size_t lf = row.find('\n'); lf != std::string::npos; lf = row.find('\n', p)) {
        p = lf;
        while (p < row.size() && isSkip(row[p]))
            ++p;
        size_t n0 = p;
        while (p < row.size() && !isEnd(row[p]) && p - n0 < 1023)
            ++p;
        std::string name = row.substr(n0, p - n0);
        while (p < row.size() && isEnd(row[p]))
            ++p;
        size_t v0 = p;
        while (p < row.size() && !isEnd(row[p]) && p - v0 < 1023)
            ++p;
        out.push_back({std::move(name), row.substr(v0, p - v0)});
    }
    return out;
}

int do_getRowAction(ServerThread* st, char* html, size_t size, const char* rowNb,
                    const char* xml_mod, const char* action, int group, int reboot) {
    if (rowNb == nullptr || html == nullptr || size == 0 || xml_mod == nullptr ||
        action == nullptr) {
        WS_ERROR("do_getRowAction: error=%d.", 1);
        return 0;
    }
    // Decoded once: a value's own "%" (a profile named "50% off", "50%25%20off" in the
    // query) stays a "%" and never begins a second escape. A key always holds a line end;
    // one that still has none but its escape was encoded twice, as older links wrote it
    // ("%250AName%250Dblue"), and is decoded a second time.
    std::string row = rowNb;
    urlDecode(row.data(), 0);
    row.resize(strlen(row.c_str()));
    if (row.find('\n') == std::string::npos && row.find("%0A") != std::string::npos) {
        urlDecode(row.data(), 0);
        row.resize(strlen(row.c_str()));
    }
    html[0] = '\0';
    Out out{html, size, 0};
    std::string mod = Cut(xml_mod, 100), act = Cut(action, 100);
    if (OneOf(xml_mod, kFormModules, sizeof kFormModules / sizeof *kFormModules)) {
        if (!out.Add("<Form name=\"" + XmlEscape(mod) + "\" action=\"" + XmlEscape(act) +
                     "\"></Form>")) {
            WS_ERROR("do_getRowAction: error=%d.", 4);
            return 0;
        }
        if (st != nullptr &&
            OneOf(xml_mod, kDirectModules, sizeof kDirectModules / sizeof *kDirectModules))
            lhInsert(st->lh, "default", "directcmd", "yes");
        return 1;
    }
    std::string head = "<Table name=\"" + XmlEscape(mod) + "\" action=\"" + XmlEscape(act) + "\"";
    if (group)
        head += " group=\"true\"";
    head += "><Body><Entry>";
    bool fits = out.Add(head);
    if (row.find('\n') == std::string::npos) {
        html[0] = '\0';
        WS_ERROR("do_getRowAction: error=%d.", 3);
        return 0;
    }
    for (const RowKeyField& f : RowKeyFields(row)) {
        if (!fits)
            break;
        // Field names become element attributes: letters, digits and "_" only.
        if (!f.name.empty() && !SafeFieldName(f.name)) {
            html[0] = '\0';
            WS_ERROR("do_getRowAction: error=%d.", 5);
            return 0;
        }
        // A value is cut to 900 characters, never inside a character reference or a
        // character.
        std::string escaped;
        Quor::Nms::AppendXmlEscaped(escaped, f.value, 900);
        fits = out.Add("<Field name=\"" + f.name + "\">" + escaped + "</Field>");
    }
    if (fits && reboot)
        fits = out.Add("<Field name=\"AdministrativeState\">ShuttingDown</Field>");
    if (fits)
        fits = out.Add("</Entry></Body></Table>");
    if (!fits) {
        // The fields do not fit the caller's buffer: no half request.
        html[0] = '\0';
        WS_ERROR("do_getRowAction: error=%d.", 4);
        return 0;
    }
    return 1;
}

int validField(const CONF_VALUE* cv) {
    if (cv == nullptr || cv->name == nullptr)
        return 0;
    static const char* const kControl[] = {
        "xmlname",        "xmltype",      "checkboxes", "rowselection",  "initialrowselection",
        "_checkboxpair_", "link",         "returnlink", "branchandlink", "refresh",
        "branchtotable",  "displaytable", "baltype",    "returnaddress", "forward_rowselection",
        "controllertype", "tableentry",   "p_4",        "actionaction",  "host",
        "basic",          "start",        "tabstart",   "calendar"};
    for (const char* c : kControl)
        if (strcmp(cv->name, c) == 0)
            return 0;
    for (const char* prefix : {"_member", "_submit", "startentry"})
        if (strncmp(cv->name, prefix, strlen(prefix)) == 0)
            return 0;
    if (cv->value != nullptr && strcmp(cv->value, "(Custom)") == 0)
        return 0;
    return 1;
}

std::vector<NAME_VALUE> getNameValueStack(ServerThread* st, const char* name) {
    std::vector<NAME_VALUE> out;
    if (st == nullptr || st->text == nullptr || name == nullptr)
        return out;
    char* text = st->text->data();
    size_t size = st->text->size();
    size_t n = strlen(name);
    // Pair by pair over the whole request (its header lines are NUL-separated once read):
    // a pair starts a line, or follows the "?" or an "&" of a query or form body, and is
    // the name's when its name is the whole of the name ("rowselection_secondlevel" is no
    // "rowselection", "BandSteeringTimeout" no "BandSteering").  The records point into
    // the request text, which stays as it is.
    auto separator = [](char c) { return c == '\n' || c == '&' || c == '?' || c == '\0'; };
    for (size_t at = 0; at < size;) {
        size_t len = 0;
        while (at + len < size && !separator(text[at + len]))
            ++len;
        char* pair = text + at;
        // A pair without "=" has no value and gives no record.
        if (len > n && strncmp(pair, name, n) == 0 && pair[n] == '=') {
            NAME_VALUE nv{};
            nv.name = pair;
            nv.namelen = static_cast<int>(n);
            nv.value = pair + n + 1;
            nv.valuelen = static_cast<int>(len - n - 1);
            nv.ix = 0;
            out.push_back(nv);
        }
        at += len + 1;
    }
    return out;
}

int getFields(const char* buffer, std::string& result) {
    if (buffer == nullptr) {
        WS_ERROR("getFields: error=%d.", 1);
        return 0;
    }
    xmlDocPtr doc = KivReadMemory(buffer, strlen(buffer), "request.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return 1;
    xmlXPathObjectPtr set = getNodeSet(doc, "/Table/Body/Entry/Field");
    int ok = 1;
    if (set != nullptr && set->nodesetval != nullptr) {
        for (int i = 0; i < set->nodesetval->nodeNr && ok; ++i) {
            xmlNodePtr f = set->nodesetval->nodeTab[i];
            xmlChar* nm = xmlGetProp(f, reinterpret_cast<const xmlChar*>("name"));
            if (nm == nullptr) {
                WS_ERROR("getFields: error=%d.", 2);
                ok = 0;
                break;
            }
            xmlFree(nm);
            xmlChar* v = xmlNodeGetContent(f);
            result += " (";
            result += v != nullptr ? reinterpret_cast<char*>(v) : "";
            result += ")";
            xmlFree(v);
        }
    }
    xmlXPathFreeObject(set);
    xmlFreeDoc(doc);
    return ok;
}

xmlXPathObjectPtr getNodeSet(xmlDocPtr doc, const char* path) {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (ctx == nullptr) {
        WS_ERROR("getNodeSet: error=%d.", 1);
        return nullptr;
    }
    xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), ctx);
    xmlXPathFreeContext(ctx);
    if (r == nullptr) {
        WS_ERROR("getNodeSet: error=%d.", 2);
        return nullptr;
    }
    return r;
}

}  // namespace Quor::Ws
