// Reply bodies read back: the status, its description and the rows of a Body element.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>

#include "kiv.h"

namespace Quor {

namespace {

std::string Prop(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v != nullptr ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return out;
}

std::string Text(xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string out = v != nullptr ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return out;
}

bool Is(xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

xmlNode* FindBody(xmlNode* n) {
    for (; n != nullptr; n = n->next) {
        if (Is(n, "Body"))
            return n;
        if (n->type == XML_ELEMENT_NODE)
            if (xmlNode* b = FindBody(n->children))
                return b;
    }
    return nullptr;
}

void AddFields(xmlNode* parent, KivDBBodyEntry* e) {
    for (xmlNode* f = parent->children; f != nullptr; f = f->next)
        if (Is(f, "Field"))
            e->m_fields.emplace_back(Prop(f, "name"), Text(f));
}

}  // namespace

std::string KivDBBodyEntry::KivDBBodyEntryValueGet(const std::string& name) const {
    for (const auto& [n, v] : m_fields)
        if (n == name)
            return v;
    return "";
}

KivDBBody::~KivDBBody() {
    for (KivDBBodyEntry* e : m_entries)
        delete e;
}

KivDBBody* read_xml_tablebody(const std::string& text) {
    if (text.empty())
        return nullptr;
    // No network, no entities, no DTD: the reply is data only.
    xmlDocPtr doc = KivReadMemory(text.data(), text.size(), "body.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return nullptr;
    xmlNode* body = FindBody(xmlDocGetRootElement(doc));
    KivDBBody* out = nullptr;
    if (body != nullptr) {
        out = new KivDBBody();
        out->m_status = atoi(Prop(body, "status").c_str());
        out->m_description = Prop(body, "statusdescription");
        bool rows = false;
        for (xmlNode* n = body->children; n != nullptr; n = n->next) {
            if (Is(n, "Entry")) {
                rows = true;
                auto* e = new KivDBBodyEntry();
                AddFields(n, e);
                out->m_entries.push_back(e);
            }
        }
        if (!rows) {
            // A form: its fields are the one row.
            auto* e = new KivDBBodyEntry();
            AddFields(body, e);
            if (e->m_fields.empty())
                delete e;
            else
                out->m_entries.push_back(e);
        }
    }
    xmlFreeDoc(doc);
    return out;
}

}  // namespace Quor
