// Bulk updates: the edit page of several selected rows of a table, and the update of
// each of those rows with the form's new values, every row's outcome written to the
// bulk-update log; the refusal texts of a reply and the bulk error page.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kiv.h"
#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

// The field values of a request for its log line: " (value)" per field, the values of
// fields named like a password, secret or key hidden.
std::string LoggedFields(const std::string& request) {
    std::string out;
    xmlDocPtr doc = KivReadMemory(request.data(), request.size(), "bulk.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return out;
    xmlXPathObjectPtr set = getNodeSet(doc, "/Table/Body/Entry/Field");
    for (int i = 0; set != nullptr && set->nodesetval != nullptr && i < set->nodesetval->nodeNr;
         ++i) {
        xmlNodePtr f = set->nodesetval->nodeTab[i];
        xmlChar* nm = xmlGetProp(f, reinterpret_cast<const xmlChar*>("name"));
        std::string name = nm != nullptr ? reinterpret_cast<char*>(nm) : "";
        xmlFree(nm);
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        bool hidden = lower.find("passw") != std::string::npos ||
                      lower.find("secret") != std::string::npos ||
                      lower.find("key") != std::string::npos;
        xmlChar* v = xmlNodeGetContent(f);
        out += " (";
        out += hidden ? "*****" : (v != nullptr ? reinterpret_cast<char*>(v) : "");
        out += ")";
        xmlFree(v);
    }
    xmlXPathFreeObject(set);
    xmlFreeDoc(doc);
    return out;
}

// The lines of the bulk-update log file (its facility's), plus one, as text; "" when the
// file cannot be read.
std::string StartEntry() {
    for (const syslog_facility_t* f = syslogfacilitynames; f->name != nullptr; ++f) {
        if (strcmp(f->name, "bulkupdate") != 0 || f->path == nullptr)
            continue;
        std::ifstream in(QuorPath(f->path), std::ios::binary);
        if (!in)
            return "";
        long lines = 0;
        char buf[65536];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                lines += buf[i] == '\n';
            if (!in)
                break;
        }
        return std::to_string(lines + 1);
    }
    return "";
}

// One field line of the bulk text from at: white space, the name up to a line end,
// white space, the value up to a line end.  false when the name or value is empty;
// *at moves past the value.
bool ReadField(const std::string& text, size_t* at, std::string& name, std::string& value) {
    auto ws = [&](size_t p) {
        while (p < text.size() && isspace(static_cast<unsigned char>(text[p])))
            ++p;
        return p;
    };
    auto word = [&](size_t p, std::string& out) {
        size_t e = p;
        while (e < text.size() && text[e] != '\r' && text[e] != '\n' && e - p < 1023)
            ++e;
        out = text.substr(p, e - p);
        return e;
    };
    name.clear();
    value.clear();
    size_t p = word(ws(*at), name);
    if (name.empty()) {
        *at = p;
        return false;
    }
    p = word(ws(p), value);
    *at = p;
    return !value.empty();
}

}  // namespace

int getError(const char* reply, std::string& dest) {
    if (reply == nullptr || *reply == '\0')
        return 1;
    xmlDocPtr doc = KivReadMemory(reply, strlen(reply), "reply.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return 1;
    // A reply's Body lies in its Database document (or in a bare Table or Form).
    xmlXPathObjectPtr set = getNodeSet(doc, "//Body");
    int ok = 1;
    for (int i = 0; set != nullptr && set->nodesetval != nullptr && i < set->nodesetval->nodeNr;
         ++i) {
        xmlNodePtr b = set->nodesetval->nodeTab[i];
        if (b->type != XML_ELEMENT_NODE)
            continue;
        xmlChar* d = xmlGetProp(b, reinterpret_cast<const xmlChar*>("statusdescription"));
        if (d == nullptr) {
            WS_ERROR("getError: error=%d.", 2);
            ok = 0;
            break;
        }
        dest += std::string(reinterpret_cast<char*>(d), strnlen(reinterpret_cast<char*>(d), 1023));
        xmlFree(d);
    }
    xmlXPathFreeObject(set);
    xmlFreeDoc(doc);
    return ok;
}

int do_ErrorBulkUpdate(ServerThread* st, CGI_T* cgi, const char* reply) {
    std::string doc;
    if (reply == nullptr) {
        const char* base = ConfString(lh_def, "ems", "BASEDIR");
        char* text = nullptr;
        long len = 0;
        if (base == nullptr ||
            !fileContent(
                QuorPath(std::string(base, strnlen(base, 200)) + "/XML/errordelete.xml").c_str(),
                &text, &len))
            return FailWith("do_ErrorBulkUpdate", 1);
        doc = text;
        free(text);
        if (!SetPageValue(st, "xml_mod", "errordelete"))
            return FailWith("do_ErrorBulkUpdate", 2);
    } else {
        doc = reply;
    }
    if (!SetPageValue(st, "xmlt_ype", "error"))
        return FailWith("do_ErrorBulkUpdate", 3);
    if (!SetPageValue(st, "rowselection", "1"))
        return FailWith("do_ErrorBulkUpdate", 4);
    if (!getXML(st, cgi, doc.c_str(), "bulkuperror"))
        return FailWith("do_ErrorBulkUpdate", 5);
    return 1;
}

int do_Bulk(ServerThread* st, CGI_T* cgi) {
    ProfileLine("Begin", "do_Bulk");
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name))
        return FailWith("do_Bulk", 1);
    char* empty = nullptr;
    if (!getXMLemptyfromBackendServer(name, &empty)) {
        do_ErrorReport(st, cgi, empty);
        free(empty);
        return FailWith("do_Bulk", 2);
    }
    std::string emptyDoc = empty;
    free(empty);
    std::vector<NAME_VALUE> pairs = getNameValueStack(st, "rowselection");
    std::string selection, numbers;
    bool any = false;
    for (const NAME_VALUE& nv : pairs) {
        if (nv.namelen != 12)
            continue;  // rowselection_secondlevel and the like
        std::string pair(nv.name, static_cast<size_t>(nv.namelen + 1 + nv.valuelen));
        char key[1024] = {0};
        int number = 0;
        if (sscanf(pair.c_str(), "rowselection=%*d%1023s", key) == 1) {
            selection += key;
            selection += "%0A";
            any = true;
        }
        if (sscanf(pair.c_str(), "rowselection=%d", &number) == 1 && number != 0)
            numbers += (numbers.empty() ? "_" : ",_") + std::to_string(number) + "_";
    }
    if (!any)
        return FailWith("do_Bulk", 3);
    std::string request(kPageBlock, '\0');
    if (!do_getRowAction(st, request.data(), request.size(), ("'" + selection + "'").c_str(), name,
                         "read", 1, 0))
        return FailWith("do_Bulk", 17);
    char* rows = nullptr;
    if (!getXMLfromBackend(st, name, "read", request.c_str(), &rows)) {
        if (rows != nullptr && !st->answered)
            do_ErrorReport(st, cgi, rows);
        free(rows);
        return FailWith("do_Bulk", 18);
    }
    std::string rowsDoc = rows;
    free(rows);
    RenderParams p;
    p.Text("rowNb", numbers);
    p.Text("rowbulkSelection", selection);
    p.Text("params", "do_Bulk");
    p.Text("xmlname", name);
    std::string page, form;
    if (!RenderToString(st, cgi, p, "bulk", emptyDoc.c_str(), page))
        return FailWith("do_Bulk", 19);
    for (const char* f : {"start", "tabstart", "startentry"}) {
        const char* v = Field(st, f);
        p.Text(f, v != nullptr ? std::string(v, strnlen(v, 99)) : "false");
    }
    if (!RenderToString(st, cgi, p, "bulkform", rowsDoc.c_str(), form))
        return FailWith("do_Bulk", 21);
    CONF* params = NewTable();
    if (params == nullptr)
        return FailWith("do_Bulk", 22);
    if (!lhInsert(params, "default", "bulkform", form.c_str())) {
        FreeTable(params);
        return FailWith("do_Bulk", 23);
    }
    std::string out(page.size() + form.size() + 10240, '\0');
    int ok = htmlPage(page.c_str(), out.data(), out.size(), params);
    FreeTable(params);
    if (!ok)
        return FailWith("do_Bulk", 25);
    out.resize(strlen(out.c_str()));
    if (htmlStatusLine(st->sock, st) == -1)
        return FailWith("do_Bulk", 26);
    if (contentLength(st->sock, st, static_cast<int>(out.size())) == -1)
        return FailWith("do_Bulk", 0);
    if (sslSend(st->sock, &st->addr, out.data(), static_cast<int>(out.size()), 0) < 1)
        return FailWith("do_Bulk", 27);
    ProfileLine("End", "do_Bulk");
    return 1;
}

int do__BulkUpdate(ServerThread* st, CGI_T* cgi) {
    ProfileLine("Begin", "do__BulkUpdate");
    const char* name = Field(st, "xmlname");
    if (name == nullptr || !SafeName(name))
        return FailWith("do__BulkUpdate", 1);
    if (ConfString(lh_def, st->context, "BASEDIR") == nullptr)
        return FailWith("do__BulkUpdate", 2);
    char req[1024];
    snprintf(req, sizeof req, "<Table name=\"%.*s\" action=\"read\"></Table>", 100, name);
    char* table = nullptr;
    if (!getXMLfromBackend(st, name, "read", req, &table)) {
        if (table != nullptr && !st->answered)
            do_ErrorReport(st, cgi, table);
        free(table);
        return FailWith("do__BulkUpdate", 3);
    }
    free(table);
    const char* initial = Field(st, "initialrowselection");
    if (initial == nullptr)
        return FailWith("do__BulkUpdate", 0);
    std::string text = initial;
    urlDecode(text.data(), 1);
    text.resize(strlen(text.c_str()));
    urlPlus2Sp(text.data());
    urlDecode(text.data(), 1);
    text.resize(strlen(text.c_str()));
    int failed = 0;
    bool fatal = false, haveCopy = false;
    std::string copy;
    const std::string head =
        std::string("<Table name=\"") + name + "\" action=\"update\"><Body><Entry>";
    size_t at = 0;
    for (bool first = true; at <= text.size() && !fatal && !st->answered; first = false) {
        std::string fields, lastField;
        // The row's key fields, up to an empty line or the end of the text.
        bool endOfText = false;
        for (;;) {
            std::string fname, fvalue;
            if (!ReadField(text, &at, fname, fvalue) || !SafeFieldName(fname)) {
                SendSysLog("bulkupdate", "info", "BKU", "FATAL BKU name=%s value=%s", fname.c_str(),
                           fvalue.c_str());
                fatal = true;
                break;
            }
            lastField =
                "<Field name=\"" + fname + "\">" + XmlEscape(fvalue.substr(0, 100)) + "</Field>";
            if (fields.size() + lastField.size() < kPageBlock)
                fields += lastField;
            size_t lf = text.find('\n', at);
            if (lf == std::string::npos || lf + 1 >= text.size()) {
                endOfText = true;
                at = text.size() + 1;
                break;
            }
            at = lf;
            if (text[lf + 1] == '\n') {
                at = lf + 1;
                break;
            }
        }
        if (fatal) {
            ++failed;
            break;
        }
        std::string request = head + fields;
        if (!getUpdateEntry(st, request)) {
            SendSysLog("bulkupdate", "info", "BKU", "FATAL BKU %s", lastField.c_str());
            ++failed;
            fatal = true;
            break;
        }
        request += "</Entry></Body></Table>";
        char* reply = nullptr;
        int ok = request.size() < kPageBlock &&
                 update(st, name, "update", request.c_str(), &reply, nullptr);
        if (!ok) {
            ++failed;
            if (!haveCopy && reply != nullptr && *reply != '\0') {
                copy = reply;
                haveCopy = true;
            }
        }
        std::string values = LoggedFields(request);
        std::string refusal;
        getError(reply, refusal);
        free(reply);
        if (first && !SetPageValue(st, "startentry", StartEntry()))
            return FailWith("do__BulkUpdate", 7);
        if (st->answered)
            break;  // the change level refused the update and has answered
        SendSysLog("bulkupdate", "info", "BKU", "%s %s", values.c_str(),
                   ok ? "OK" : refusal.c_str());
        if (endOfText)
            break;
    }
    if (st->answered && !haveCopy) {
        ProfileLine("End", "do__BulkUpdate");
        return 1;
    }
    if (failed > 0) {
        if (!do_ErrorBulkUpdate(st, cgi, haveCopy ? copy.c_str() : nullptr))
            return FailWith("do__BulkUpdate", fatal ? 6 : 8);
    } else if (!do_Refresh(st, cgi)) {
        return FailWith("do__BulkUpdate", 9);
    }
    ProfileLine("End", "do__BulkUpdate");
    return 1;
}

}  // namespace Quor::Ws
