// The backend bridge: the one road by which page handlers get documents.  Reads go to
// the agent through the XML service library (or, in the file and debug modes, come from
// BASEDIR/XML/<module>.xml), between two privilege checks, with a count element added;
// changes go out as updates after the module's change level is checked.  Every document
// handed over is a heap block the caller frees.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv.h"
#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr size_t kRoom = 10240;
constexpr int kUnknownModule = 6;  // the agent's INVALID_PARAMETER

const char kTagHeader[] =
    "HTTP/1.1 200 OK \r\nContent-Type:text/plain\r\nTransfer-Encoding:chunked\r\n";

const char* ServerDebug() {
    return ConfString(lh_def, "default", "DEBUG");
}

const std::string& CountElement() {
    static const std::string count = [] {
        std::string c = "<Count_>";
        for (int i = 0; i < 100; ++i)
            c += "<_></_>";
        return c + "</Count_>";
    }();
    return count;
}

// text up to its first zero byte, then room zero bytes.
char* HandOver(const char* text, size_t room) {
    size_t n = strlen(text);
    char* out = static_cast<char*>(calloc(1, n + room + 1));
    if (out != nullptr)
        memcpy(out, text, n);
    return out;
}

bool IsLocal(const char* v) {
    return v != nullptr && strcmp(v, "local") == 0;
}

// The request's own DEBUG counts only where the server's ems section allows debugging.
bool RequestDebugLocal(ServerThread* st) {
    return st != nullptr && ConfString(lh_def, "ems", "DEBUG") != nullptr &&
           IsLocal(Field(st, "DEBUG"));
}

// Sends a whole chunked body: one chunk and the last chunk.
void SendChunked(ServerThread* st, const std::string& text) {
    char size[16];
    snprintf(size, sizeof size, "%zx\r\n", text.size());
    std::string out = text.empty() ? "" : size + text + "\r\n";
    SendText(st, out + "0\r\n\r\n");
}

}  // namespace

int SendTagHeader(ServerThread* st) {
    st->answered = 1;
    std::string head = kTagHeader + SecurityHeaders(st) + "\r\n";
    return sslSend(st->sock, &st->addr, head.data(), static_cast<int>(head.size()), 0);
}

bool SafeName(const char* name) {
    if (name == nullptr || *name == '\0' || strlen(name) > 100 || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0 || strstr(name, "..") != nullptr)
        return false;
    for (const char* c = name; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '.' && *c != '_' && *c != '-')
            return false;
    return true;
}

int getXMLfromFile(ServerThread*, const char* module, const char*, const char* xml, char** out) {
    *out = nullptr;
    const char* base = ConfString(lh_def, "ems", "BASEDIR");
    int err = 0;
    char path[200];
    char* text = nullptr;
    long len = 0;
    if (base == nullptr) {
        err = 1;
    } else if (!SafeName(module)) {
        err = 2;
    } else if (snprintf(path, sizeof path, "%s/XML/%s.xml", base, module) >=
               static_cast<int>(sizeof path)) {
        err = 2;
    } else {
        if (ServerDebug() != nullptr)
            WS_TRACE(WS_DEBUG_TRFLAG, "------------getXMLfromFile. module=%s. xml=%s.", module,
                     xml != nullptr ? xml : "");
        if (!fileContent(QuorPath(path).c_str(), &text, &len))
            err = 3;
    }
    if (err == 0 && strcmp(module, "cp_custom") == 0) {
        // The file is a format with one %s: which captive-portal folder is in use.
        char link[256] = {0};
        ssize_t n =
            readlink(QuorPath("/opt/wlan/etc/ws/html.vpnlink").c_str(), link, sizeof link - 1);
        const char* word = n > 0 && strcmp(link, "/opt/wlan/etc/ws/html.vpn.custom") == 0 &&
                                   static_cast<size_t>(n) == strlen(link)
                               ? "custom"
                               : "default";
        std::string fmt = text;
        std::string done;
        size_t at = fmt.find("%s");
        // Only the one %s is filled; any other % stays as it is.
        done = at == std::string::npos ? fmt : fmt.substr(0, at) + word + fmt.substr(at + 2);
        free(text);
        text = HandOver(done.c_str(), kRoom);
        if (text == nullptr)
            err = 4;
    }
    if (err != 0) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromFile ret=%d.", err);
        return 0;
    }
    *out = text;
    return 1;
}

namespace {

// The agent's reply text as getXMLfromBackendServer hands it over: rewritten read-only for
// a session below the module's change level, the count element added.
int FinishReply(ServerThread* st, const char* module, const char* action, int status,
                std::string& reply, char** out) {
    if (st != nullptr) {
        if (SecretsHidden(st, module))
            BlankSecrets(module, reply);
        std::string checked = reply;
        checked.resize(checked.size() + kRoom);
        if (!processLevels(st, module, action, checked.data(), static_cast<int>(reply.size()))) {
            WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackendServer ret=%d.", status);
            return 0;
        }
        reply = checked.c_str();
    }
    const std::string& count = CountElement();
    size_t end = reply.rfind("</Database>");
    if (end != std::string::npos && end > 0)
        reply.insert(end, count);
    *out = HandOver(reply.c_str(), kRoom);
    if (ServerDebug() != nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>--------------------------");
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>RESULT after getXMLfromBackendServer %s.",
                 *out != nullptr ? *out : "");
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>_________END__________________");
    }
    if (status != 0 || *out == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackendServer ret=%d.", status);
        return 0;
    }
    return 1;
}

// The count element as a node, read once from its text, for copying into documents.
xmlNodePtr CountNode() {
    static xmlDocPtr doc = [] {
        const std::string& count = CountElement();
        return xmlReadMemory(count.data(), static_cast<int>(count.size()), "count.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }();
    return doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
}

}  // namespace

int getXMLfromBackendServer(ServerThread* st, const char* module, const char* action,
                            const char* xml, char** out) {
    *out = nullptr;
    int status = 0;
    std::string reply;
    if (xml == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackendServer ret=%d.", 0);
        return 0;
    }
    if (ServerDebug() != nullptr)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before getXMLfromBackendServer\nmodule=%s. xml=%s.",
                 module, xml);
    if (st == nullptr) {
        status = KivInvoke(module, action, xml, reply, -1, false);
    } else {
        if (!processLevels(st, module, action, nullptr, 0)) {
            WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackendServer ret=%d.", 0);
            return 0;
        }
        const char* getxml = Field(st, "getxml");
        if (getxml != nullptr && strcmp(getxml, "header") == 0) {
            // The module's header description, as the body of the chunked answer whose
            // header the page view sent.
            KivDBObject* obj = database_entry.KivDatabaseObjectGet(module);
            std::string head;
            if (obj != nullptr)
                obj->KivDBObjectAddHeader(head, obj);
            SendChunked(st, head);
            status = obj != nullptr ? 0 : kUnknownModule;
        } else if (getxml == nullptr || strcmp(getxml, "pass") == 0) {
            status = KivInvoke(module, action, xml, reply, -1, false);
        } else {
            // The raw reply, chunked: after the tag answer's header, or after the chunked
            // header the page view has sent.  Secret fields are blanked before it goes out.
            if (strcmp(getxml, "tag") == 0)
                SendTagHeader(st);
            if (SecretsHidden(st, module)) {
                status = KivInvoke(module, action, xml, reply, -1, false);
                BlankSecrets(module, reply);
                SendChunked(st, reply);
            } else {
                status = KivInvoke(module, action, xml, reply, st->sock, true);
            }
        }
    }
    return FinishReply(st, module, action, status, reply, out);
}

int getXMLfromBackend(ServerThread* st, const char* module, const char* action, const char* xml,
                      char** out) {
    *out = nullptr;
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin getXMLfromBackend %s %s.", action, module);
    int ret = 0;
    const char* direct = st != nullptr ? Field(st, "directcmd") : nullptr;
    if ((direct != nullptr && strcmp(direct, "no") != 0) ||
        (module != nullptr && strcmp(module, "file_upload") == 0)) {
        if (processLevels(st, module, action, nullptr, 0) &&
            getXMLfromFile(st, module, action, xml, out)) {
            ret = processLevels(st, module, action, *out, static_cast<int>(strlen(*out)));
            if (!ret) {
                free(*out);
                *out = nullptr;
            }
        }
    } else if (IsLocal(ServerDebug())) {
        ret = getXMLfromFile(st, module, action, xml, out);
    } else if (RequestDebugLocal(st)) {
        ret = getXMLfromFile(st, module, action, xml, out);
        const char* getxml = Field(st, "getxml");
        const char* kind = Field(st, "xmlt_ype");
        if (ret && getxml != nullptr && strcmp(getxml, "true") == 0 && kind != nullptr &&
            (strcmp(kind, "xml") == 0 || strcmp(kind, "form") == 0)) {
            SendChunked(st, *out);
            free(*out);
            *out = nullptr;
            return 0;
        }
    } else {
        ret = getXMLfromBackendServer(st, module, action, xml, out);
    }
    if (!ret)
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackend ret=%d.", ret);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End getXMLfromBackend.");
    return ret ? 1 : 0;
}

int getDocfromBackend(ServerThread* st, const char* module, const char* action, const char* xml,
                      xmlDocPtr* doc, char** out) {
    *doc = nullptr;
    *out = nullptr;
    const char* direct = st != nullptr ? Field(st, "directcmd") : nullptr;
    const char* getxml = st != nullptr ? Field(st, "getxml") : nullptr;
    // Only the agent's own reply, as getXMLfromBackendServer reads it without a
    // descriptor, comes as a document; every other road keeps its text.
    bool plain = st != nullptr && xml != nullptr && module != nullptr &&
                 (direct == nullptr || strcmp(direct, "no") == 0) &&
                 strcmp(module, "file_upload") != 0 && ServerDebug() == nullptr &&
                 !RequestDebugLocal(st) && (getxml == nullptr || strcmp(getxml, "pass") == 0) &&
                 !readOnlyView(st, module) && !SecretsHidden(st, module);
    if (!plain)
        return getXMLfromBackend(st, module, action, xml, out);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin getDocfromBackend %s %s.", action, module);
    if (!processLevels(st, module, action, nullptr, 0)) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackendServer ret=%d.", 0);
        return 0;
    }
    std::string reply;
    int status = KivInvokeTree(module, action, xml, doc, reply);
    int ret = 0;
    if (*doc != nullptr) {
        xmlNodePtr root = xmlDocGetRootElement(*doc);
        xmlNodePtr count = CountNode();
        if (root != nullptr && count != nullptr)
            xmlAddChild(root, xmlDocCopyNode(count, *doc, 1));
        ret = 1;
    } else {
        ret = FinishReply(st, module, action, status, reply, out);
    }
    if (!ret)
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLfromBackend ret=%d.", ret);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End getDocfromBackend.");
    return ret;
}

int getXMLemptyfromBackendServer(const char* module, char** out) {
    *out = nullptr;
    if (ServerDebug() != nullptr)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before getXMLemptyfromBackendServer. module=%s.", module);
    KivDBObject* obj = module != nullptr ? database_entry.KivDatabaseObjectGet(module) : nullptr;
    if (obj == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getXMLemptyfromBackendServer ret=%d.", 0);
        return 0;
    }
    std::string doc = "<Database>\n<Entries>\n";
    obj->KivDBObjectAddHeader(doc, obj);
    doc += "</Entries>\n</Database>\n";
    *out = HandOver(doc.c_str(), kRoom);
    if (ServerDebug() != nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>--------------------------");
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>RESULT after getXMLemptyfromBackendServer %s.",
                 doc.c_str());
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>_________END__________________");
    }
    return *out != nullptr ? 1 : 0;
}

int getBodyError(ServerThread*, const char* module, const char* reply) {
    KivDBObject* obj = module != nullptr ? database_entry.KivDatabaseObjectGet(module) : nullptr;
    if (obj == nullptr || obj->KivDBObjectTypeGet() != KIV_TYPE_TABLE || reply == nullptr)
        return 0;
    KivDBBody* body = read_xml_tablebody(reply);
    if (body == nullptr)
        return 0;
    int status = body->KivDBBodyStatusGet();
    delete body;
    return status == KIV_STATUS_EMPTY_TABLE ? KIV_STATUS_EMPTY_TABLE : 0;
}

int update(ServerThread* st, const char* module, const char* action, const char* xml, char** out,
           int* warn) {
    *out = nullptr;
    if (warn != nullptr)
        *warn = 0;
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Before update.");
    const char* emsDebug = ConfString(lh_def, "ems", "DEBUG");
    if (IsLocal(emsDebug))
        return 1;
    if (xml == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error update ret=%d.", 0);
        return 0;
    }
    // A change needs the module's change level (the check answers a refusal itself).
    if (st != nullptr && !processLevels(st, module, action, nullptr, 0)) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error update ret=%d.", 0);
        return 0;
    }
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Before KivInvoke.");
    if (emsDebug != nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>--------xml update------------------");
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before update xml=%s.", xml);
    }
    std::string reply;
    int status = KivInvoke(module, action, xml, reply, -1, false);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End KivInvoke.");
    *out = HandOver(reply.c_str(), 0);
    if (emsDebug != nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>------------rets--------------");
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>RESULT after update %s.", reply.c_str());
    }
    if (status == KIV_STATUS_WARNING && warn != nullptr)
        *warn = 1;
    int ok = status == 0 || status == KIV_STATUS_WARNING;
    if (!ok)
        WS_TRACE(WS_DEBUG_TRFLAG, "error update ret=%d.", status);
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End update.");
    return ok;
}

int commit() {
    return RunScript("/opt/quor/etc/cli/commitdb.sh");
}

int threadspawncommit() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return 1;
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        pthread_attr_destroy(&attr);
        return 2;
    }
    pthread_t t;
    int rc = pthread_create(
        &t, &attr,
        [](void*) -> void* {
            commit();
            return nullptr;
        },
        nullptr);
    pthread_attr_destroy(&attr);
    return rc != 0 ? 3 : 0;
}

int kivInit() {
    WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Calling kivInit()");
    KivInit();
    WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>After kivInit()");
    return 1;
}

void kivDestroy() {
    KivDestroy();
}

int do_getWNC_vars(std::string* missing) {
    static const char kRequest[] = "<Form name=\"wnc_vars\" action=\"read\"></Form>";
    std::string reply;
    if (KivInvoke("wnc_vars", "read", kRequest, reply, -1, false) != 0) {
        WS_ERROR("do_getWNC_vars: error=%d.", 0);
        if (missing != nullptr)
            *missing =
                "an answer of the configuration agent to its read of the controller settings";
        return 0;
    }
    // No network access and no entity expansion while reading agent documents.
    xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), "wnc_vars.xml",
                                  nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
        WS_ERROR("do_getWNC_vars: error=%d.", 1);
        if (missing != nullptr)
            *missing = "a readable answer of the configuration agent (it sent no XML)";
        return 0;
    }
    struct Var {
        const char* field;
        const char* key;   // network key it is stored under, or null
        int base;          // first error number of its steps
        const char* what;  // what it is, for the operator
    };
    static const Var kVars[] = {
        {"VirtualIpAddress", "HOST", 2, "the controller's address"},
        {"HostName", "HOSTNAME", 7, "the controller's host name"},
        {"EncryptionModuleAvail", nullptr, 12, "whether the encryption module is there"}};
    int err = 0;
    const Var* failed = nullptr;
    xmlXPathContextPtr xp = xmlXPathNewContext(doc);
    for (const Var& v : kVars) {
        char expr[128];
        snprintf(expr, sizeof expr, "/Database/Entries/Form/Body/Field[@name=\"%s\"]", v.field);
        xmlXPathObjectPtr r =
            xp != nullptr ? xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr), xp)
                          : nullptr;
        xmlChar* text = nullptr;
        if (r == nullptr)
            err = v.base;
        else if (r->nodesetval == nullptr)
            err = v.base + 1;
        else if (r->nodesetval->nodeNr == 0)
            err = v.base + 2;
        else if ((text = xmlNodeGetContent(r->nodesetval->nodeTab[0])) == nullptr || text[0] == 0)
            err = v.base + 3;
        else if (v.key != nullptr &&
                 !lhInsert(lh_def, "network", v.key, reinterpret_cast<const char*>(text)))
            err = v.base + 4;
        xmlFree(text);
        xmlXPathFreeObject(r);
        if (err != 0) {
            failed = &v;
            break;
        }
    }
    xmlXPathFreeContext(xp);
    xmlFreeDoc(doc);
    if (err != 0) {
        WS_ERROR("do_getWNC_vars: error=%d.", err);
        if (missing != nullptr && failed != nullptr)
            *missing = std::string(failed->what) + " (field " + failed->field +
                       (err == failed->base + 3 ? ", which the agent answers empty)"
                                                : ", missing from the agent's answer)");
        return 0;
    }
    return 1;
}

}  // namespace Quor::Ws
