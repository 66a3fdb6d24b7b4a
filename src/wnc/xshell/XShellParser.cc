/*
 * The request grammar: the SAX callbacks of a session's push parser walk the states of
 * XShellState and build the transaction's request set through the platform library's
 * "<class>_create" and "<class>_<Field>_set" entry points.
 */
#include "XShellParser.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "nms/nms_registry.h"

std::list<XShellParser*> XShellParser::m_sessions;
Quor::UcommMailBox* XShellParser::m_mbx = nullptr;
XShellSender* XShellParser::m_sender = nullptr;
int16_t XShellParser::m_ownNode = 0;
int16_t XShellParser::m_ownInstance = 0;
void* XShellParser::m_qpapiFuncs = nullptr;
XShellQpapiTable XShellParser::m_qpapiFuncTable = {};

namespace {

// A field's text never needs more than a whole message.
constexpr size_t kMaxFieldValue = 1400;
// No request needs deeper nesting (Session, Transaction, Table, Body, Entry, Field ...).
constexpr int kMaxDepth = 32;
// Input the parser may hold while it waits for the end of a tag or text.
constexpr long kMaxPending = 65536;

const char* Attr(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

bool IsSymbolName(const std::string& name) {
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// A transaction id: a decimal number of 1 to 65535, the 16 bits the answers repeat.
bool ParseTransactionId(const char* text, uint16_t& id) {
    size_t n = strlen(text);
    // The answers repeat the id as a number: one written with a leading zero ("007") would
    // be answered under another text.
    if (n == 0 || n > 5 || strspn(text, "0123456789") != n || text[0] == '0')
        return false;
    long v = strtol(text, nullptr, 10);
    if (v < 1 || v > 65535)
        return false;
    id = static_cast<uint16_t>(v);
    return true;
}

// A value as a refusal quotes it: at most 64 bytes, and never a secret.
std::string Quoted(const std::string& name, const std::string& value) {
    if (XShellIsSecretName(name))
        return "";
    return " (\"" + value.substr(0, 64) + (value.size() > 64 ? "...\")" : "\")");
}

int32_t OperationOf(const std::string& action, bool table, const std::string& name) {
    if (action == "add")
        return NMS_OPERATION_TYPE_CREATE;
    if (action == "addupdate")
        return NMS_OPERATION_TYPE_CREATE_UPDATE_REQ;
    if (action == "delete")
        return NMS_OPERATION_TYPE_DELETE;
    if (action == "readentry")
        return NMS_OPERATION_TYPE_GET_REQUEST;
    if (action == "update")
        return NMS_OPERATION_TYPE_SET_REQUEST;
    if (action == "read") {
        if (!table)
            return NMS_OPERATION_TYPE_GET_REQUEST;
        if (name == "ap_sibling" || name == "ap_assigned" || name == "ap_discovered")
            return NMS_OPERATION_TYPE_GET_NEXT_REQUEST;
        return NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    }
    return NMS_OPERATION_TYPE_NO_OPERATION;
}

}  // namespace

XShellParser::XShellParser() {
    memset(&m_saxHandler, 0, sizeof m_saxHandler);
    m_saxHandler.startDocument = StartDoc;
    m_saxHandler.endDocument = EndDoc;
    m_saxHandler.startElement = StartEle;
    m_saxHandler.endElement = EndEle;
    m_saxHandler.characters = Characters;
    // A document type declaration is refused: no entity is ever declared, loaded or
    // expanded.
    m_saxHandler.internalSubset = RefuseDtd;
    m_parserCtxt = xmlCreatePushParserCtxt(&m_saxHandler, this, nullptr, 0, nullptr);
    if (m_parserCtxt != nullptr)
        xmlCtxtUseOptions(m_parserCtxt, XML_PARSE_NONET | XML_PARSE_NOCDATA);
    m_sessions.push_back(this);
}

XShellParser::~XShellParser() {
    m_sessions.remove(this);
    if (m_parserCtxt != nullptr) {
        // Nothing the final chunk reports may act on a session that is going.
        m_state = XS_ENDED;
        xmlParseChunk(m_parserCtxt, nullptr, 0, 1);
        if (m_parserCtxt->myDoc != nullptr)
            xmlFreeDoc(m_parserCtxt->myDoc);
        xmlFreeParserCtxt(m_parserCtxt);
    }
    delete m_requestSet;
}

int XShellParser::Feed(const char* bytes, size_t length) {
    if (m_parserCtxt == nullptr)
        return XML_ERR_NO_MEMORY;
    int rc = xmlParseChunk(m_parserCtxt, bytes, static_cast<int>(length), 0);
    xmlParserInputPtr in = m_parserCtxt->input;
    if (rc == 0 && in != nullptr && in->cur != nullptr && in->end - in->cur > kMaxPending)
        GrammarError("request text longer than " + std::to_string(kMaxPending) +
                     " bytes without markup");
    return rc;
}

bool XShellParser::BindLibrary(void* handle, const char** missing) {
    m_qpapiFuncs = handle;
    struct {
        const char* name;
        void** slot;
    } entries[] = {
        {"XShellQpapiIsTable", reinterpret_cast<void**>(&m_qpapiFuncTable.IsTable)},
        {"XShellQpapiClassName", reinterpret_cast<void**>(&m_qpapiFuncTable.ClassName)},
        {"XShellQpapiPrint", reinterpret_cast<void**>(&m_qpapiFuncTable.Print)},
        {"XShellQpapiMsgToBuffer", reinterpret_cast<void**>(&m_qpapiFuncTable.MsgToBuffer)},
        {"XShellQpapiClassMbx", reinterpret_cast<void**>(&m_qpapiFuncTable.ClassMbx)},
    };
    for (auto& e : entries) {
        *e.slot = dlsym(handle, e.name);
        if (*e.slot == nullptr) {
            *missing = e.name;
            return false;
        }
    }
    return true;
}

void* XShellParser::LookUp(const void* cls, const void* field, const std::string& symbol) {
    // Only the library's own entry points: a class of the registry by its record name and
    // the fields of that class.  Anything else could name any symbol of the library's
    // dependencies.  The library does not change once loaded, so each entry point is
    // looked for once, by its class and field in the registry.
    static std::map<std::pair<const void*, const void*>, void*> found;
    if (cls == nullptr || m_qpapiFuncs == nullptr)
        return nullptr;
    auto key = std::make_pair(cls, field);
    auto it = found.find(key);
    if (it == found.end())
        it = found.emplace(key, dlsym(m_qpapiFuncs, symbol.c_str())).first;
    return it->second;
}

void XShellParser::GrammarError(const std::string& why) {
    if (m_error.empty())
        m_error = why;
    m_state = XS_ERROR;
}

void XShellParser::StartDoc(void*) {}

void XShellParser::EndDoc(void* ctx) {
    static_cast<XShellParser*>(ctx)->m_state = XS_ENDED;
}

void XShellParser::Characters(void* ctx, const xmlChar* text, int length) {
    auto* self = static_cast<XShellParser*>(ctx);
    if (self->m_state != XS_IN_ENTRY_FIELD && self->m_state != XS_IN_FORM_FIELD)
        return;
    if (self->m_fieldValue.size() + static_cast<size_t>(length) > kMaxFieldValue) {
        self->GrammarError("field " + self->m_fieldName + " longer than 1400 bytes");
        return;
    }
    self->m_fieldValue.append(Attr(text), static_cast<size_t>(length));
}

void XShellParser::RefuseDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = static_cast<XShellParser*>(ctx);
    self->GrammarError("document type declarations are not accepted");
    xmlStopParser(self->m_parserCtxt);
}

void XShellParser::StartEle(void* ctx, const xmlChar* name, const xmlChar** attributes) {
    auto* self = static_cast<XShellParser*>(ctx);
    if (++self->m_depth > kMaxDepth) {
        self->GrammarError("elements nested deeper than " + std::to_string(kMaxDepth));
        xmlStopParser(self->m_parserCtxt);
        return;
    }
    self->StartElement(Attr(name), attributes);
}

void XShellParser::EndEle(void* ctx, const xmlChar* name) {
    auto* self = static_cast<XShellParser*>(ctx);
    --self->m_depth;
    self->EndElement(Attr(name));
}

void XShellParser::StartElement(const char* name, const xmlChar** attributes) {
    if (strcmp(name, "Body") == 0) {
        for (const xmlChar** a = attributes; a && a[0]; a += 2) {
            const char* value = a[1] ? Attr(a[1]) : "";
            if (strcmp(Attr(a[0]), "startrecord") == 0)
                m_startRecord = static_cast<uint32_t>(atoi(value));
            else if (strcmp(Attr(a[0]), "endrecord") == 0)
                m_endRecord = static_cast<uint32_t>(atoi(value));
            if (gXShellTracing)
                fprintf(stderr, "Start record %d End record %d\n", int(m_startRecord),
                        int(m_endRecord));
        }
        return;
    }
    switch (m_state) {
        case XS_BEFORE_ROOT:
            if (strcmp(name, "Session") != 0) {
                GrammarError(std::string("expected Session, not ") + name);
                return;
            }
            if (attributes && attributes[0] && strcmp(Attr(attributes[0]), "cfgagentmbx") == 0)
                m_agentMbx = static_cast<uint16_t>(atoi(attributes[1] ? Attr(attributes[1]) : ""));
            m_state = XS_IN_SESSION;
            return;
        case XS_IN_SESSION: {
            if (strcmp(name, "Transaction") != 0) {
                GrammarError(std::string("expected Transaction, not ") + name);
                return;
            }
            m_tagged = false;
            m_refusal.clear();
            m_refusedName.clear();
            m_refusedTable = false;
            bool has_id = false;
            for (const xmlChar** a = attributes; a && a[0]; a += 2) {
                const char* value = a[1] ? Attr(a[1]) : "";
                if (strcmp(Attr(a[0]), "id") == 0) {
                    m_transactionText = value;
                    // An id the answers cannot repeat would answer under another one.
                    if (!ParseTransactionId(value, m_transactionId)) {
                        m_transactionId = 0;
                        RefuseTransaction(std::string("Transaction id: expected an integer of "
                                                      "1 to 65535") +
                                          Quoted("id", value));
                    }
                    has_id = true;
                } else if (strcmp(Attr(a[0]), "tag") == 0 && strcmp(value, "true") == 0) {
                    m_tagged = true;
                }
            }
            if (!has_id) {
                GrammarError("Transaction without id");
                return;
            }
            m_state = XS_IN_TRANSACTION;
            return;
        }
        case XS_IN_TRANSACTION:
            if (strcmp(name, "Table") == 0 || strcmp(name, "Form") == 0)
                StartTableOrForm(name[1] == 'a', attributes);
            else
                GrammarError(std::string("expected Table or Form, not ") + name);
            return;
        case XS_IN_TABLE:
            if (strcmp(name, "Entry") == 0) {
                // A request carries one record: a second Entry would be merged into the
                // first and answered as it.
                if (m_entrySeen)
                    RefuseTransaction("a Table holds one Entry; " + m_name.substr(0, 64) +
                                      " has more");
                m_entrySeen = true;
                m_state = XS_IN_ENTRY;
                m_givenFields.clear();
            } else
                GrammarError(std::string("expected Entry, not ") + name);
            return;
        case XS_IN_ENTRY:
        case XS_IN_FORM: {
            const char* field = nullptr;
            for (const xmlChar** a = attributes; a && a[0]; a += 2)
                if (strcmp(Attr(a[0]), "name") == 0)
                    field = a[1] ? Attr(a[1]) : "";
            if (strcmp(name, "Field") != 0 || field == nullptr) {
                GrammarError(strcmp(name, "Field") != 0 ? std::string("expected Field, not ") + name
                                                        : "Field without name");
                return;
            }
            m_fieldName = field;
            m_fieldValue.clear();
            m_state = m_state == XS_IN_ENTRY ? XS_IN_ENTRY_FIELD : XS_IN_FORM_FIELD;
            return;
        }
        default:
            return;
    }
}

void XShellParser::StartTableOrForm(bool table, const xmlChar** attributes) {
    const char* name = nullptr;
    const char* action = nullptr;
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        const char* key = Attr(a[0]);
        const char* value = a[1] ? Attr(a[1]) : "";
        if (strcmp(key, "name") == 0) {
            name = value;
        } else if (strcmp(key, "action") == 0) {
            action = value;
        } else if (strcmp(key, "cmdmode") == 0) {
            m_batchCmd = strcmp(value, "batchcmd") == 0 ? 1 : 0;
            if (gXShellTracing)
                fprintf(stderr, "CmdMode= %s: ", value);
        }
    }
    if (name == nullptr || action == nullptr) {
        GrammarError(table ? "Table without name or action" : "Form without name or action");
        return;
    }
    m_name = name;
    m_entrySeen = false;
    if (m_refusedName.empty()) {
        m_refusedName = m_name;
        m_refusedTable = table;
    }
    m_opType = OperationOf(action, table, m_name);
    const Quor::Nms::ClassInfo* cls = IsSymbolName(m_name) ? Quor::Nms::FindClass(m_name) : nullptr;
    m_class = cls != nullptr && m_name == cls->recordName ? cls : nullptr;
    if (m_requestSet == nullptr)
        m_requestSet = new XShellRequestSet();
    if (m_requestSet->GetRequestByName(m_name.c_str()).m_message == nullptr) {
        auto create = reinterpret_cast<XShellQpapiCreateFn>(
            m_class ? LookUp(m_class, nullptr, m_name + "_create") : nullptr);
        // What cannot be asked is answered as such at the transaction's end (the agent
        // would never answer it): its fields then go nowhere.
        if (create == nullptr) {
            Refuse(std::string(table ? "unknown table " : "unknown form ") + m_name);
        } else if (m_opType == NMS_OPERATION_TYPE_NO_OPERATION) {
            Refuse("unknown action " + std::string(action) + " for " + m_name);
        } else {
            int scratch = 0;
            char* scratch_text = nullptr;
            create(m_requestSet, m_opType, GetSessionId(), m_transactionId,
                   static_cast<uint16_t>(m_startRecord), static_cast<uint16_t>(m_endRecord), 0,
                   m_batchCmd, &scratch, &scratch_text);
        }
    }
    m_state = table ? XS_IN_TABLE : XS_IN_FORM;
    m_givenFields.clear();
}

void XShellParser::EndElement(const char* name) {
    if (strcmp(name, "Body") == 0)
        return;
    switch (m_state) {
        case XS_BEFORE_ROOT:
        case XS_IN_SESSION:
            m_state = XS_ENDED;
            return;
        case XS_IN_TRANSACTION:
            if (m_requestSet != nullptr && m_refusal.empty()) {
                ReqSetReady();
            } else {
                // A transaction that asks nothing is answered as refused, as one whose
                // parts were refused is, and the session goes on with the next one.
                delete m_requestSet;
                m_requestSet = nullptr;
                if (m_refusal.empty())
                    RefuseTransaction("Transaction holds no Table or Form");
                WriteRefusal();
            }
            m_state = XS_IN_SESSION;
            return;
        case XS_IN_TABLE:
        case XS_IN_FORM:
            m_state = XS_IN_TRANSACTION;
            return;
        case XS_IN_ENTRY:
            m_state = XS_IN_TABLE;
            return;
        case XS_IN_ENTRY_FIELD:
        case XS_IN_FORM_FIELD: {
            auto* cls = static_cast<const Quor::Nms::ClassInfo*>(m_class);
            const Quor::Nms::FieldInfo* field = cls && IsSymbolName(m_fieldName)
                                                    ? Quor::Nms::FindField(*cls, m_fieldName)
                                                    : nullptr;
            if (field != nullptr && m_fieldName != field->shortName)
                field = nullptr;
            if (cls != nullptr)
                CheckField(field);
            if (field != nullptr && m_refusal.empty()) {
                if (auto set = reinterpret_cast<XShellQpapiSetFn>(
                        LookUp(cls, field, m_name + "_" + m_fieldName + "_set")))
                    set(m_fieldValue.c_str(), m_requestSet);
            }
            m_state = m_state == XS_IN_ENTRY_FIELD ? XS_IN_ENTRY : XS_IN_FORM;
            m_fieldValue.clear();
            return;
        }
        default:
            return;
    }
}

void XShellParser::RefuseTransaction(const std::string& why) {
    if (m_refusal.empty())
        m_refusal = why;
}

void XShellParser::CheckField(const void* field) {
    const auto* f = static_cast<const Quor::Nms::FieldInfo*>(field);
    if (f == nullptr) {
        RefuseTransaction("unknown field " + m_fieldName.substr(0, 64));
        return;
    }
    if (std::find(m_givenFields.begin(), m_givenFields.end(), field) != m_givenFields.end()) {
        RefuseTransaction(m_fieldName + ": field given twice");
        return;
    }
    m_givenFields.push_back(field);
    // An empty value of a field that is not a text leaves the field unset, as on the web.
    if (m_fieldValue.empty() && f->kind != Quor::Nms::FieldKind::Text)
        return;
    const auto* cls = static_cast<const Quor::Nms::ClassInfo*>(m_class);
    std::vector<uint8_t> record(cls->recordSize);
    std::deque<std::string> texts;
    std::string why = Quor::Nms::ParseField(*f, record.data(), m_fieldValue, texts);
    if (!why.empty())
        RefuseTransaction(m_fieldName + ": " + why + Quoted(m_fieldName, m_fieldValue));
}

void XShellParser::WriteRefusal() {
    // An answer of another transaction still open is closed first, as an answer of
    // another transaction would close it.
    if (m_replyTransaction != 0)
        CloseAnswer();
    std::string out = m_tagged ? std::string("<Transaction>\n") : "<Transaction id=\"";
    if (!m_tagged) {
        Quor::Nms::AppendXmlEscaped(out, m_transactionText.substr(0, 64), std::string::npos);
        out += "\">\n";
    }
    bool table = m_refusedTable && !m_tagged;
    if (table) {
        out += "<Table name=\"";
        Quor::Nms::AppendXmlEscaped(out, m_refusedName.substr(0, 100), std::string::npos);
        out += "\">\n";
    }
    out += "<Body status=\"" + std::to_string(int(NMS_OPERATION_STATUS_INVALID_PARAMETER)) +
           "\" statusdescription=\"";
    Quor::Nms::AppendXmlEscaped(out, m_refusal, out.size() + 800);
    out += table ? "\" startrecord=\"0\" endrecord=\"0\" totalrecords=\"0\">\n" : "\">\n";
    out += table ? "</Body>\n</Table>\n</Transaction>\n" : "</Body>\n</Transaction>\n";
    WriteStr(out);
    m_refusal.clear();
}
