// XSLT rendering: the reply document gains what its page needs (the linked row's links
// and first row, the page description from unique.xml, the option lists of reference
// fields, the update description), is transformed by the page kind's stylesheet with the
// request's parameters, and streams to the client as a chunked page or into memory.
// Stylesheets run with file writes and network access forbidden, documents load no
// network entity and nothing from outside the page directory.
#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xpath.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kiv.h"
#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr int kParse = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The section's page directory, resolved once for each configured value.
std::string PageDir(const char* section) {
    const char* base = ConfString(lh_def, section, "BASEDIR");
    if (base == nullptr)
        return "";
    static std::mutex lock;
    static std::map<std::string, std::string> resolved;
    std::string dir = QuorPath(std::string(base, strnlen(base, 200)));
    std::lock_guard<std::mutex> g(lock);
    auto it = resolved.find(dir);
    if (it != resolved.end())
        return it->second;
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr)
        return dir;  // not there yet: looked up again next time
    return resolved[dir] = real;
}

bool Under(const std::string& dir, const char* path) {
    if (dir.empty() || path == nullptr)
        return false;
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr)
        return false;
    size_t n = dir.size();
    return strncmp(real, dir.c_str(), n) == 0 && (real[n] == '/' || real[n] == '\0');
}

// Documents and stylesheets may load files of the page directory only.
xmlExternalEntityLoader defaultLoader = nullptr;

xmlParserInputPtr PageLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    std::string dir = PageDir("ems");
    std::string path = url != nullptr ? url : "";
    if (path.rfind("file://", 0) == 0)
        path = path.substr(7);
    if (url == nullptr || path.find("://") != std::string::npos || !Under(dir, path.c_str()))
        return nullptr;
    return defaultLoader(path.c_str(), id, ctxt);
}

int ReadOnlyFile(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value) {
    return Under(PageDir("ems"), value) ? 1 : 0;
}

xsltSecurityPrefsPtr Security() {
    static xsltSecurityPrefsPtr prefs = [] {
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_FILE, ReadOnlyFile);
        return p;
    }();
    return prefs;
}

std::once_flag setupOnce;

void Setup() {
    std::call_once(setupOnce, [] {
        defaultLoader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(PageLoader);
        xsltSetDefaultSecurityPrefs(Security());
        // EXSLT's string functions: str:encode-uri writes a key's text into a link.
        exsltStrRegister();
    });
}

xsltStylesheetPtr Compile(const std::string& dir, const char* name) {
    if (!SafeName(name) || dir.empty())
        return nullptr;
    std::string path = dir + "/XSLT/" + name + ".xslt";
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, kParse);
    if (doc == nullptr)
        return nullptr;
    xsltStylesheetPtr s = xsltParseStylesheetDoc(doc);
    if (s == nullptr)
        xmlFreeDoc(doc);
    return s;
}

// The stylesheets this thread compiled, by file: compiled again only when the file's size
// or modification time changed, so that a page no longer reads and compiles its
// stylesheet at every request; each thread keeps its own, no lock taken.
class ThreadStyles {
  public:
    ~ThreadStyles() {
        for (auto& [path, e] : styles_)
            xsltFreeStylesheet(e.style);
    }
    xsltStylesheetPtr Get(const std::string& dir, const char* name) {
        if (!SafeName(name) || dir.empty())
            return nullptr;
        std::string path = dir + "/XSLT/" + name + ".xslt";
        struct stat sb {};
        auto it = styles_.find(path);
        if (stat(path.c_str(), &sb) != 0) {
            if (it != styles_.end()) {
                xsltFreeStylesheet(it->second.style);
                styles_.erase(it);
            }
            return nullptr;
        }
        if (it != styles_.end() && sb.st_mtim.tv_sec == it->second.mtime.tv_sec &&
            sb.st_mtim.tv_nsec == it->second.mtime.tv_nsec && sb.st_size == it->second.size)
            return it->second.style;
        xsltStylesheetPtr style = Compile(dir, name);
        if (it != styles_.end()) {
            xsltFreeStylesheet(it->second.style);
            styles_.erase(it);
        }
        if (style != nullptr)
            styles_[path] = Entry{style, sb.st_mtim, sb.st_size};
        return style;
    }

  private:
    struct Entry {
        xsltStylesheetPtr style;
        timespec mtime;
        off_t size;
    };
    std::map<std::string, Entry> styles_;
};

xsltStylesheetPtr ThreadStyle(const std::string& dir, const char* name) {
    thread_local ThreadStyles styles;
    return styles.Get(dir, name);
}

xmlNodePtr FirstNode(xmlXPathObjectPtr set) {
    return set != nullptr && set->nodesetval != nullptr && set->nodesetval->nodeNr > 0
               ? set->nodesetval->nodeTab[0]
               : nullptr;
}

// A page file's parsed document, parsed again when the file's size or modification time
// changed; none while the file cannot be read.  The nodes found in it by a query are kept
// with the document they point into.
class PageFile {
  public:
    ~PageFile() { xmlFreeDoc(doc_); }
    xmlDocPtr Get(const std::string& path) {
        struct stat sb {};
        if (stat(path.c_str(), &sb) != 0) {
            Drop();
            return nullptr;
        }
        if (doc_ == nullptr || path != path_ || sb.st_mtim.tv_sec != mtime_.tv_sec ||
            sb.st_mtim.tv_nsec != mtime_.tv_nsec || sb.st_size != size_) {
            Drop();
            doc_ = xmlReadFile(path.c_str(), nullptr, kParse);
            path_ = path;
            mtime_ = sb.st_mtim;
            size_ = sb.st_size;
        }
        return doc_;
    }
    // The first node the query selects in the file's current document, or null.
    xmlNodePtr First(const std::string& path, const std::string& query) {
        xmlDocPtr doc = Get(path);
        if (doc == nullptr)
            return nullptr;
        auto it = found_.find(query);
        if (it != found_.end())
            return it->second;
        xmlXPathObjectPtr set = getNodeSet(doc, query.c_str());
        xmlNodePtr first = FirstNode(set);
        xmlXPathFreeObject(set);
        // Queries name modules of the page descriptions: a bounded number of them.
        if (found_.size() < 1000)
            found_[query] = first;
        return first;
    }

  private:
    void Drop() {
        found_.clear();
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    xmlDocPtr doc_ = nullptr;
    std::string path_;
    timespec mtime_{};
    off_t size_ = 0;
    std::map<std::string, xmlNodePtr> found_;
};

// Appends a deep copy of node as the last child of doc's root; false when nothing was
// added.
bool AppendCopy(xmlDocPtr doc, xmlNodePtr node) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (node == nullptr || root == nullptr)
        return false;
    xmlNodePtr copy = xmlDocCopyNode(node, doc, 1);
    bool added = copy != nullptr && xmlAddChild(root, copy) != nullptr;
    if (copy != nullptr && !added)
        xmlFreeNode(copy);
    return added;
}

// Appends a deep copy of the first node the query selects in from as the last child of
// doc's root; false when nothing was added.
bool AppendFirst(xmlDocPtr doc, xmlDocPtr from, const char* query) {
    xmlXPathObjectPtr set = getNodeSet(from, query);
    bool added = AppendCopy(doc, FirstNode(set));
    xmlXPathFreeObject(set);
    return added;
}

int AppendOut(void* context, const char* data, int length) {
    static_cast<std::string*>(context)->append(data, static_cast<size_t>(length));
    return length;
}

// The result document as the stylesheet's output element asks, into out.
bool Serialize(xmlDocPtr res, xsltStylesheetPtr style, std::string& out) {
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, style, encoding)
    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (encoding != nullptr) {
        encoder = xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding));
        // UTF-8 is the serializer's own: no conversion.
        if (encoder != nullptr && xmlStrEqual(reinterpret_cast<const xmlChar*>(encoder->name),
                                              reinterpret_cast<const xmlChar*>("UTF-8")))
            encoder = nullptr;
    }
    out.reserve(16384);
    xmlOutputBufferPtr buf = xmlOutputBufferCreateIO(AppendOut, nullptr, &out, encoder);
    if (buf == nullptr)
        return false;
    int written = xsltSaveResultTo(buf, res, style);
    int closed = xmlOutputBufferClose(buf);
    return written >= 0 && closed >= 0;
}

bool ValidTarget(const char* t) {
    return t != nullptr && strcmp(t, "false") != 0 && strcmp(t, "default") != 0;
}

const char* LinkTarget(ServerThread* st) {
    const char* t = Field(st, "returnlink");
    if (t == nullptr || strcmp(t, "false") == 0)
        t = Field(st, "returnaddress");
    return t;
}

}  // namespace

void RenderParams::Text(const char* name, const std::string& value) {
    list.push_back({name, value, true});
}

void RenderParams::Expr(const char* name, const std::string& value) {
    list.push_back({name, value, false});
}

xsltStylesheetPtr getStyle(const char* name) {
    // Only table views are cached: compiled once, shared by every later rendering.
    static std::mutex lock;
    static xsltStylesheetPtr tablero = nullptr;
    if (name == nullptr || strcmp(name, "tablero") != 0)
        return nullptr;
    Setup();
    std::lock_guard<std::mutex> g(lock);
    if (tablero == nullptr)
        tablero = Compile(PageDir("ems"), "tablero");
    return tablero;
}

void insertUnique(ServerThread* st, CGI_T*, xmlDocPtr doc, const char* xsl) {
    const char* name = Field(st, "xmlname");
    if (name == nullptr)
        name = Field(st, "xml_mod");
    std::string dir = PageDir("ems");
    if (name == nullptr || dir.empty() || !SafeName(name))
        return;
    char q[256];
    snprintf(q, sizeof q,
             xsl != nullptr && strcmp(xsl, "tablero") == 0 ? "/Unique/Module[@name='%.*s']/Search"
                                                           : "/Unique/Module[@name='%.*s']",
             100, name);
    // The page descriptions are read again only when their file changed.
    static std::mutex lock;
    static PageFile unique;
    std::lock_guard<std::mutex> g(lock);
    AppendCopy(doc, unique.First(dir + "/XML/unique.xml", q));
}

int insertLinks(ServerThread* st, CGI_T*, xmlDocPtr doc, xmlDocPtr docreturn) {
    if (Field(st, "returnlink") == nullptr && Field(st, "returnaddress") == nullptr)
        return 1;
    xmlXPathObjectPtr set = getNodeSet(docreturn, "/Database/Entries/*/Header/Links");
    int err = 0;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (set == nullptr)
        err = 1;
    else if (set->nodesetval == nullptr)
        err = 2;
    else if (set->nodesetval->nodeNr == 0)
        err = 4;
    else if (root == nullptr)
        err = 6;
    else {
        xmlNodePtr copy = xmlDocCopyNode(set->nodesetval->nodeTab[0], doc, 1);
        if (copy == nullptr)
            err = 5;
        else if (xmlAddChild(root, copy) == nullptr) {
            xmlFreeNode(copy);
            err = 7;
        }
    }
    xmlXPathFreeObject(set);
    if (err != 0) {
        WS_ERROR("insertLinks: error=%d.", err);
        return 0;
    }
    return 1;
}

void insertBody(ServerThread* st, CGI_T*, xmlDocPtr doc, xmlDocPtr docreturn) {
    if (Field(st, "returnlink") == nullptr && Field(st, "returnaddress") == nullptr)
        return;
    AppendFirst(doc, docreturn, "/Database/Entries/Table/Body/Entry[position()=1]");
}

int insertHref(ServerThread* st, CGI_T* cgi, xmlDocPtr doc) {
    xmlXPathObjectPtr set =
        getNodeSet(doc, "/Database/Entries/*/Header/Field[@listmodule and @edittype!='hidden']");
    if (set == nullptr || set->nodesetval == nullptr || set->nodesetval->nodeNr == 0) {
        xmlXPathFreeObject(set);
        return 1;
    }
    std::string dir = PageDir(st->context);
    int err = dir.empty() ? 1 : 0;
    const char* submit = Field(st, "submit");
    // The node set points into doc, which grows as lists are added: copy the nodes first.
    std::vector<xmlNodePtr> nodes(set->nodesetval->nodeTab,
                                  set->nodesetval->nodeTab + set->nodesetval->nodeNr);
    xmlXPathFreeObject(set);
    for (xmlNodePtr f : nodes) {
        if (err != 0)
            break;
        if (f->type != XML_ELEMENT_NODE)
            continue;
        auto prop = [&](const char* n) {
            xmlChar* v = xmlGetProp(f, reinterpret_cast<const xmlChar*>(n));
            std::string out = v != nullptr ? reinterpret_cast<char*>(v) : "";
            bool has = v != nullptr;
            xmlFree(v);
            return std::make_pair(has, out);
        };
        // Key fields get a list only in add forms, or where no form was submitted.
        if (prop("keyfield").second == "true" && submit != nullptr && strcmp(submit, "add") != 0)
            continue;
        auto [hasList, listmodule] = prop("listmodule");
        if (!hasList || !SafeName(listmodule.c_str())) {
            err = 3;
            break;
        }
        char req[256];
        snprintf(req, sizeof req, "<Table name=\"%.*s\" action=\"read\"></Table>", 100,
                 listmodule.c_str());
        lhInsert(st->lh, "default", "directcmd", "no");
        char* reply = nullptr;
        if (!getXMLfromBackend(st, listmodule.c_str(), "read", req, &reply)) {
            if (reply != nullptr && getBodyError(st, listmodule.c_str(), reply) != 0) {
                // An empty list module: an empty list.
                free(reply);
                reply = nullptr;
                getXMLemptyfromBackendServer(listmodule.c_str(), &reply);
            } else {
                if (reply != nullptr)
                    do_ErrorReport(st, cgi, reply);
                free(reply);
                err = 4;
                break;
            }
        }
        xmlDocPtr list =
            reply != nullptr ? KivReadMemory(reply, strlen(reply), "list.xml", kParse) : nullptr;
        free(reply);
        if (list == nullptr) {
            err = 5;
            break;
        }
        auto [hasName, hrefname] = prop("name");
        auto [hasField, hrefvalue] = prop("listfield");
        auto [hasCond, cond] = prop("listcond");
        if (!hasName)
            err = 6;
        else if (!hasField)
            err = 7;
        xsltStylesheetPtr s = err == 0 ? ThreadStyle(dir, "hreflink") : nullptr;
        if (err == 0 && s == nullptr)
            err = 8;
        xmlDocPtr res = nullptr;
        if (err == 0) {
            RenderParams p;
            p.Text("hrefname", hrefname.substr(0, 99));
            p.Text("hrefvalue", hrefvalue.substr(0, 99));
            p.Text("hreflistcond", hasCond ? cond.substr(0, 99) : "ems");
            res = ApplyStylesheet(s, list, p);
            if (res == nullptr)
                err = 9;
        }
        if (err == 0) {
            xmlNodePtr root = xmlDocGetRootElement(doc);
            xmlNodePtr rr = xmlDocGetRootElement(res);
            if (root == nullptr)
                err = 10;
            else if (rr == nullptr)
                err = 11;
            else {
                xmlNodePtr copy = xmlDocCopyNode(rr, doc, 1);
                if (copy == nullptr || xmlAddChild(root, copy) == nullptr) {
                    xmlFreeNode(copy);
                    err = 12;
                }
            }
        }
        xmlFreeDoc(res);
        xmlFreeDoc(list);
    }
    if (err != 0) {
        WS_ERROR("insertHref: error=%d.", err);
        return 0;
    }
    return 1;
}

xmlDocPtr ApplyStylesheet(xsltStylesheetPtr style, xmlDocPtr doc, const RenderParams& params) {
    Setup();
    xsltTransformContextPtr ctxt = xsltNewTransformContext(style, doc);
    if (ctxt == nullptr)
        return nullptr;
    xsltSetCtxtSecurityPrefs(Security(), ctxt);
    bool ok = true;
    for (const RenderParams::Param& p : params.list) {
        const auto* n = reinterpret_cast<const xmlChar*>(p.name);
        const auto* v = reinterpret_cast<const xmlChar*>(p.value.c_str());
        // Texts are quoted by the library; expressions are the server's own integers
        // and names.
        int rc = p.text ? xsltQuoteOneUserParam(ctxt, n, v) : xsltEvalOneUserParam(ctxt, n, v);
        ok = ok && rc == 0;
    }
    xmlDocPtr res =
        ok ? xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt) : nullptr;
    if (res != nullptr && ctxt->state != XSLT_STATE_OK) {
        xmlFreeDoc(res);
        res = nullptr;
    }
    xsltFreeTransformContext(ctxt);
    return res;
}

int applyXSLT(ServerThread* st, CGI_T* cgi, const RenderParams& params, const char* xsl,
              const char* xmlFile, const char* buffer, xmlDocPtr given) {
    Setup();
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin applyXSLT.");
    int err = 0, result = 0;
    xmlDocPtr doc = nullptr, linked = nullptr, res = nullptr;
    xsltStylesheetPtr style = nullptr;
    if (given != nullptr)
        doc = given;
    else if (buffer != nullptr)
        doc = KivReadMemory(buffer, strlen(buffer), "page.xml", kParse);
    else if (xmlFile != nullptr)
        doc = xmlReadFile(xmlFile, nullptr, kParse);
    const char* target = LinkTarget(st);
    bool linkValid = ValidTarget(target);
    if (doc == nullptr) {
        err = 1;
    } else if (linkValid) {
        char req[1024];
        const char* entry = Field(st, "tableentry");
        char* reply = nullptr;
        if (!SafeName(target) ||
            !do_getRowAction(st, req, sizeof req, entry, target, "readentry", 0, 0)) {
            err = 2;
        } else if (!getXMLfromBackend(st, target, "readentry", req, &reply)) {
            err = 3;
            result = reply != nullptr ? do_ErrorReport(st, cgi, reply) : 0;
        } else if ((linked = KivReadMemory(reply, strlen(reply), "linked.xml", kParse)) ==
                   nullptr) {
            err = 4;
        } else if (!insertLinks(st, cgi, doc, linked)) {
            err = 5;
        } else {
            insertBody(st, cgi, doc, linked);
        }
        free(reply);
    }
    if (err == 0)
        insertUnique(st, cgi, doc, xsl);
    bool listKind = xsl != nullptr && (strcmp(xsl, "tablero") == 0 || strcmp(xsl, "filter") == 0);
    if (err == 0 && st->inserthref == 0 && (!listKind || linkValid)) {
        st->inserthref = 1;
        if (!insertHref(st, cgi, doc))
            err = 7;
    }
    if (err == 0) {
        style = getStyle(xsl);
        if (style == nullptr) {
            std::string dir = PageDir("ems");
            const char* name = Field(st, "xmlname");
            const char* submit = Field(st, "submit");
            if (dir.empty()) {
                err = 8;
            } else {
                if (name != nullptr && SafeName(name) && submit != nullptr &&
                    (strcmp(submit, "modify") == 0 || strcmp(submit, "add") == 0)) {
                    std::string upd = dir + "/XML/" + name + "upd.xml";
                    xmlDocPtr u = access(upd.c_str(), R_OK) == 0
                                      ? xmlReadFile(upd.c_str(), nullptr, kParse)
                                      : nullptr;
                    xmlNodePtr ur = u != nullptr ? xmlDocGetRootElement(u) : nullptr;
                    xmlNodePtr root = xmlDocGetRootElement(doc);
                    if (ur != nullptr && root != nullptr) {
                        xmlNodePtr copy = xmlDocCopyNode(ur, doc, 1);
                        if (copy != nullptr && xmlAddChild(root, copy) == nullptr)
                            xmlFreeNode(copy);
                    }
                    xmlFreeDoc(u);
                }
                style = ThreadStyle(dir, xsl);
                if (style == nullptr)
                    err = 9;
            }
        }
    }
    if (err == 0 && (res = ApplyStylesheet(style, doc, params)) == nullptr)
        err = 10;
    std::string page;
    if (err == 0 && !Serialize(res, style, page))
        err = 11;
    if (err == 0 && st->xmlbuf != nullptr) {
        // The rendering must fit the caller's buffer with its two closing zero bytes.
        if (st->xmlbuflen < 2 || page.size() > static_cast<size_t>(st->xmlbuflen) - 2) {
            err = 12;
        } else {
            memcpy(st->xmlbuf, page.data(), page.size());
            st->xmlbuf[page.size()] = st->xmlbuf[page.size() + 1] = '\0';
            st->xmlbuflen = static_cast<int>(page.size() + 2);
        }
    } else if (err == 0) {
        // The page leaves whole, in one write with its header block and last chunk.
        CONTEXT_T ctx{0, nullptr, 0, st};
        if (st->after != nullptr && st->sock >= 0 && st->after->sock < 0) {
            // Written and closed once the request lock is released: the connection is
            // the deferred write's from here on, as if closed for the rest of the handler.
            st->after->out = PageBytes(&ctx, page.data(), static_cast<int>(page.size()));
            st->after->sock = st->sock;
            st->sock = -1;
        } else {
            writePage(&ctx, page.data(), static_cast<int>(page.size()));
            // The answer is whole: the connection ends now rather than after the documents
            // are freed, so that the client has its page without waiting for that.
            server_ssl_close(st);
        }
    }
    if (err != 0)
        WS_ERROR("applyXSLT: error=%d.", err);
    FreeDocAfterLock(st, res);
    if (doc != nullptr && ConfString(lh_def, "default", "DEBUG") != nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "------------XML------------");
        xmlDocDump(stdout, doc);
        WS_TRACE(WS_DEBUG_TRFLAG, "------------ENDXML------------");
    }
    FreeDocAfterLock(st, linked);
    FreeDocAfterLock(st, doc);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End applyXSLT.");
    return err == 0 ? 1 : (err == 3 ? result : 0);
}

namespace {

int Render(ServerThread* st, CGI_T* cgi, const char* xml, xmlDocPtr doc, const char* xsl) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin getXML.");
    const char* host = ConfString(lh_def, "network", "HOST");
    const char* port = ConfString(lh_def, "network", "SSLPORT");
    if (host == nullptr || port == nullptr) {
        xmlFreeDoc(doc);
        WS_ERROR("getXML: error=%d.", host == nullptr ? 1 : 2);
        return 0;
    }
    auto cut = [](const char* v, size_t n, const char* dflt) {
        return v != nullptr ? std::string(v, strnlen(v, n)) : std::string(dflt);
    };
    auto f = [&](const char* name, size_t n, const char* dflt) {
        return cut(Field(st, name), n, dflt);
    };
    RenderParams p;
    const char* rowsel = Field(st, "rowselection");
    std::string rowNb = rowsel != nullptr ? cut(rowsel, 1023, "") : "";
    if (rowsel != nullptr)
        p.Text("rowNb", rowNb);
    else
        p.Expr("rowNb", xsl != nullptr && strcmp(xsl, "tablerowadd") == 0 ? "0" : "1");
    p.Text("basic", f("basic", 9, "false"));
    p.Text("host", cut(host, 1023, ""));
    if (st->context[0] != '\0')
        p.Text("application", cut(st->context, 9, ""));
    else
        p.Text("application", "ems");
    p.Text("port", cut(port, 1023, ""));
    p.Text("link", Field(st, "link") != nullptr ? "true" : "false");
    p.Text("returnlink", f("returnlink", 99, "false"));
    p.Text("baltype", f("baltype", 1023, "default"));
    p.Text("returnaddress", f("returnaddress", 1023, "default"));
    p.Text("poll", Field(st, "poll") != nullptr ? "true" : "false");
    p.Text("forward_rowselection", f("forward_rowselection", 1023, "default"));
    const char* role = ctype == MASTER    ? "master"
                       : ctype == SLAVE   ? "slave"
                       : ctype == CLUSTER ? "cluster"
                                          : "standalone";
    p.Text("controllertype", role);
    if (rowsel != nullptr) {
        std::string sel = "'" + rowNb + "'";
        urlDecode(sel.data(), 1);
        sel.resize(strlen(sel.c_str()));
        p.Text("rowselector", sel);
    } else {
        p.Text("rowselector", "rowselector");
    }
    p.Text("p_4", f("p_4", 1023, "default"));
    p.Text("tableentry", f("tableentry", 1023, "default"));
    p.Text("facility", f("facility", 1023, "facility"));
    for (const char* n : {"linenb", "priority", "mnemonic", "timestamp", "record", "bigtable"})
        p.Text(n, f(n, 123, ""));
    p.Text("startentry", f("startentry", 123, "1"));
    p.Text("rvmarg", f("rvmarg", 123, "false"));
    p.Text("submit", f("submit", 123, "default"));
    p.Text("start", f("start", 123, ""));
    // A range page's rows asked for: the table view shows where it stopped and links the
    // next range.
    if (Field(st, "multiplepages") != nullptr) {
        p.Text("startrecord", f("startrecord", 10, ""));
        p.Text("endrecord", f("endrecord", 10, ""));
    }
    p.Text("tabstart", f("tabstart", 123, ""));
    p.Text("capacity", cut(ConfString(st->lhc, "default", "CAPACITY"), 123, ""));
    for (const char* n : {"level", "rlevel", "clevel", "read-write"})
        p.Text(n, f(n, 123, ""));
    p.Text("seq", std::to_string(st->time_in));
    st->xmlbuf = nullptr;
    st->xmlbuflen = 0;
    int ok = applyXSLT(st, cgi, p, xsl, nullptr, xml, doc);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End getXML.");
    if (!ok) {
        WS_ERROR("getXML: error=%d.", 4);
        return 0;
    }
    return 1;
}

}  // namespace

int getXML(ServerThread* st, CGI_T* cgi, const char* xml, const char* xsl) {
    return Render(st, cgi, xml, nullptr, xsl);
}

int getXMLDoc(ServerThread* st, CGI_T* cgi, xmlDocPtr doc, const char* xsl) {
    return Render(st, cgi, nullptr, doc, xsl);
}

void do_filtergetXML(ServerThread* st, CGI_T* cgi, char* xml) {
    const char* baltype = Field(st, "baltype");
    if (xml == nullptr || baltype == nullptr || strcmp(baltype, "branchtotable") != 0)
        return;
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin do_filtergetXML.");
    RenderParams p;
    const char* fwd = Field(st, "forward_rowselection");
    // The row number is an XPath number: only digits pass.
    p.Expr("rowNb", fwd != nullptr && AllDigits(fwd, 9) ? fwd : "0");
    p.Text("buffer", "");
    size_t len = strlen(xml);
    // The reply's buffer holds its text and 10,240 spare bytes.
    size_t room = len + 10240;
    char* buf = static_cast<char*>(calloc(1, room));
    if (buf == nullptr) {
        WS_ERROR("do_filtergetXML: error=%d.", 1);
        return;
    }
    st->xmlbuf = buf;
    st->xmlbuflen = static_cast<int>(room);
    if (!applyXSLT(st, cgi, p, "filter", nullptr, xml))
        WS_ERROR("do_filtergetXML: error=%d.", 2);
    else
        memcpy(xml, buf, strlen(buf) + 1);
    free(buf);
    st->xmlbuf = nullptr;
    st->xmlbuflen = 0;
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End do_filtergetXML.");
}

}  // namespace Quor::Ws
