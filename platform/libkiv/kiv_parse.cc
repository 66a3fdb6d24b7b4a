// Documents read from memory with one parser context per thread, kept from one document
// to the next: a request then costs no context and dictionary of its own.
#include <libxml/parser.h>

#include <climits>

#include "kiv.h"

namespace Quor {

namespace {

// The context's dictionary keeps the names it has seen (and texts of up to three bytes):
// a fresh context every so many documents bounds it.
constexpr int kDocumentsPerContext = 1000;

struct ThreadParser {
    ~ThreadParser() {
        if (ctxt != nullptr)
            xmlFreeParserCtxt(ctxt);
    }
    xmlParserCtxtPtr Get() {
        if (ctxt != nullptr && ++uses > kDocumentsPerContext) {
            xmlFreeParserCtxt(ctxt);
            ctxt = nullptr;
        }
        if (ctxt == nullptr) {
            ctxt = xmlNewParserCtxt();
            uses = 1;
        }
        return ctxt;
    }
    xmlParserCtxtPtr ctxt = nullptr;
    int uses = 0;
};

}  // namespace

xmlDocPtr KivReadMemory(const char* text, size_t length, const char* url, int options) {
    thread_local ThreadParser parser;
    if (text == nullptr || length > static_cast<size_t>(INT_MAX))
        return nullptr;
    xmlParserCtxtPtr ctxt = parser.Get();
    if (ctxt == nullptr)
        return xmlReadMemory(text, static_cast<int>(length), url, nullptr, options);
    return xmlCtxtReadMemory(ctxt, text, static_cast<int>(length), url, nullptr, options);
}

}  // namespace Quor
