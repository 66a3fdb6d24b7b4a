// The part of the backend bridge that start-up needs: the XML service library's start and
// end, and the agent's controller variables read into the server configuration.
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kiv.h"
#include "ws_server.h"

namespace Quor::Ws {

int kivInit() {
    WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Calling kivInit()");
    KivInit();
    WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>After kivInit()");
    return 1;
}

void kivDestroy() {
    KivDestroy();
}

int do_getWNC_vars() {
    static const char kRequest[] = "<Form name=\"wnc_vars\" action=\"read\"></Form>";
    std::string reply;
    if (KivInvoke("wnc_vars", "read", kRequest, reply, -1, false) != 0) {
        WS_ERROR("do_getWNC_vars: error=%d.", 0);
        return 0;
    }
    // No network access and no entity expansion while reading agent documents.
    xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), "wnc_vars.xml",
                                  nullptr, XML_PARSE_NONET);
    if (doc == nullptr) {
        WS_ERROR("do_getWNC_vars: error=%d.", 1);
        return 0;
    }
    struct Var {
        const char* field;
        const char* key;  // network key it is stored under, or null
        int base;         // first error number of its steps
    };
    static const Var kVars[] = {{"VirtualIpAddress", "HOST", 2},
                                {"HostName", "HOSTNAME", 7},
                                {"EncryptionModuleAvail", nullptr, 12}};
    int err = 0;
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
        if (err != 0)
            break;
    }
    xmlXPathFreeContext(xp);
    xmlFreeDoc(doc);
    if (err != 0) {
        WS_ERROR("do_getWNC_vars: error=%d.", err);
        return 0;
    }
    return 1;
}

}  // namespace Quor::Ws
