// The data of a statistics chart: the rows a statistics request names, read from the
// agent, as one line per row with the row's key values and the statistic's value.
#include <libxml/parser.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kiv.h"
#include "nms/nms_registry.h"

namespace Quor {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool IsElement(xmlNode* n, const char* name) {
    return n != nullptr && n->type == XML_ELEMENT_NODE &&
           strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::string Attr(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v != nullptr ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return out;
}

// The blocks of key fields of the request's Body: a run of Field elements, ended by a
// text that holds a line feed.  false when the request cannot be read.
bool Blocks(const char* xml, std::vector<Fields>& blocks) {
    if (xml == nullptr)
        return false;
    xmlDocPtr doc = KivReadMemory(xml, strlen(xml), "graph.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return false;
    xmlNode* root = xmlDocGetRootElement(doc);
    bool ok = IsElement(root, "Table") || IsElement(root, "Form");
    Fields current;
    for (xmlNode* b = ok ? root->children : nullptr; b != nullptr; b = b->next) {
        if (!IsElement(b, "Body"))
            continue;
        for (xmlNode* n = b->children; n != nullptr; n = n->next) {
            if (IsElement(n, "Field")) {
                xmlChar* v = xmlNodeGetContent(n);
                current.emplace_back(Attr(n, "name"),
                                     v != nullptr ? reinterpret_cast<char*>(v) : "");
                xmlFree(v);
            } else if (n->type == XML_TEXT_NODE && n->content != nullptr &&
                       strchr(reinterpret_cast<const char*>(n->content), '\n') != nullptr &&
                       !current.empty()) {
                blocks.push_back(current);
                current.clear();
            }
        }
        break;
    }
    if (!current.empty())
        blocks.push_back(current);
    xmlFreeDoc(doc);
    return ok;
}

std::string ReadRequest(const char* module, bool table, const Fields& keys) {
    std::string x = table ? "<Table" : "<Form";
    x += " name=\"" + Nms::XmlEscape(module) + "\" action=\"" +
         std::string(table && !keys.empty() ? "readentry" : "read") + "\">";
    if (!keys.empty()) {
        x += "<Body><Entry>";
        for (const auto& [name, value] : keys)
            x += "<Field name=\"" + Nms::XmlEscape(name) + "\">" + Nms::XmlEscape(value) +
                 "</Field>";
        x += "</Entry></Body>";
    }
    return x + (table ? "</Table>" : "</Form>");
}

bool Numeric(Nms::FieldKind k) {
    using K = Nms::FieldKind;
    return k == K::U64 || k == K::U32 || k == K::S32 || k == K::U16 || k == K::S16 || k == K::U8 ||
           k == K::S8;
}

}  // namespace

int KivGetGraph(const char* module, const char* name, int, const char* xml, const char*,
                std::string& out) {
    out.clear();
    const Nms::ClassInfo* cls = module != nullptr ? Nms::FindClass(module) : nullptr;
    KivDBObject* obj = module != nullptr ? database_entry.KivDatabaseObjectGet(module) : nullptr;
    if (cls == nullptr || obj == nullptr || name == nullptr)
        return KIV_GRAPH_BAD_REQUEST;
    const Nms::FieldInfo* stat = Nms::FindField(*cls, name);
    if (stat == nullptr || !Numeric(stat->kind))
        return KIV_GRAPH_BAD_REQUEST;
    bool table = obj->KivDBObjectTypeGet() == KIV_TYPE_TABLE;
    std::vector<Fields> blocks;
    if (!Blocks(xml, blocks))
        return KIV_GRAPH_BAD_REQUEST;
    std::vector<std::string> keyNames;
    for (const KivDBField& f : obj->Fields())
        if (f.key)
            keyNames.push_back(f.name);
    // A table request without blocks is about every row: one read of the whole table.
    if (!table || blocks.empty())
        blocks.assign(1, Fields());
    for (const Fields& keys : blocks) {
        std::string reply;
        int status =
            KivInvoke(module, nullptr, ReadRequest(module, table, keys).c_str(), reply, -1, false);
        if (status != 0 && status != KIV_STATUS_WARNING)
            return status;
        std::unique_ptr<KivDBBody> body(read_xml_tablebody(reply));
        if (body == nullptr)
            return KIV_GRAPH_BAD_REQUEST;
        for (const KivDBBodyEntry* e : body->m_entries) {
            std::string label;
            if (!table) {
                label = name;
            } else if (!keyNames.empty()) {
                for (const std::string& k : keyNames)
                    label += (label.empty() ? "" : "/") + e->KivDBBodyEntryValueGet(k);
            } else {
                for (const auto& [k, v] : keys)
                    label += (label.empty() ? "" : "/") + v;
            }
            out += label + " " + e->KivDBBodyEntryValueGet(name) + "\n";
        }
    }
    return 0;
}

}  // namespace Quor
