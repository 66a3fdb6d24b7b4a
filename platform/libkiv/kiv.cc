// The XML service library's requests: the request document is read (no network, no
// entities), turned into one management message of the module's class with the fields
// of its Entry, sent from a mailbox of the dynamic range to the class's mailbox of the
// agent, and the answers (more-flag answers gathered, get-next walks followed) written
// back as the reply document.  Every wait is bounded.
#include "kiv.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "cfg_class_mailbox.h"
#include "comm/kpost.h"
#include "nms/nms_enumerator_texts.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor {

KivDatabase database_entry;
KivSession* session = nullptr;

namespace {

constexpr int kAnswerMs = 5000;
// A walk or a gathered answer ends after this many messages whatever the agent says: as
// many as the largest table has rows (the AP table, 9,999 APs, one row a message), so that
// a page asking for all of them gets them.
constexpr int kMaxMessages = 10000;
constexpr uint32_t kNoMoreHandle = 0xFFFFFFFFu;

std::mutex g_lock;
int g_sock = -1;
pid_t g_sockOwner = 0;  // the process that opened g_sock
uint16_t g_transaction = 0;

bool IsGetNextClass(uint32_t cls) {
    return cls == NMS_CLASS_TYPE_AP_ASSIGNED || cls == NMS_CLASS_TYPE_AP_DISCOVERED ||
           cls == NMS_CLASS_TYPE_AP_SIBLING;
}

// The mailbox belongs to the process that opened it: a child of a fork shares the
// parent's socket, so answers meant for one could reach the other; the child opens its own.
bool Open() {
    if (g_sock >= 0 && g_sockOwner == getpid())
        return true;
    if (g_sock >= 0) {
        close(g_sock);
        g_sock = -1;
    }
    int s = socket(AF_QUOR_KPOST, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = KPOST_FIRST_DYNAMIC_MAILBOX;  // the transport picks a free id from here
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return false;
    }
    g_sock = s;
    g_sockOwner = getpid();
    return true;
}

// The request document, read.
struct Request {
    bool table = false;
    std::string name;
    std::string action;
    uint32_t start = 0, end = 0;
    // group="true": the Entry names several rows, each starting at a repeated field name.
    bool group = false;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string refused;  // the first field the sender could not carry, and why
};

std::string Prop(xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v != nullptr ? reinterpret_cast<char*>(v) : "";
    xmlFree(v);
    return out;
}

bool Is(xmlNode* n, const char* name) {
    return n != nullptr && n->type == XML_ELEMENT_NODE &&
           strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

void ReadFields(xmlNode* parent, Request& r) {
    for (xmlNode* f = parent->children; f != nullptr; f = f->next) {
        if (!Is(f, "Field"))
            continue;
        // A field the web refused to carry as it was typed says why.
        if (std::string why = Prop(f, "refused"); !why.empty() && r.refused.empty())
            r.refused = Prop(f, "name") + ": " + why;
        xmlChar* v = xmlNodeGetContent(f);
        r.fields.emplace_back(Prop(f, "name"), v != nullptr ? reinterpret_cast<char*>(v) : "");
        xmlFree(v);
    }
}

bool Number(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    return true;
}

// The error text of a request that cannot be read, or "".
std::string ParseRequest(const char* xml, Request& r) {
    if (xml == nullptr || *xml == '\0')
        return "empty request";
    xmlDocPtr doc = KivReadMemory(xml, strlen(xml), "request.xml",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        return "request is not XML";
    std::string err;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (Is(root, "Table") || Is(root, "Form")) {
        r.table = Is(root, "Table");
        r.name = Prop(root, "name");
        r.action = Prop(root, "action");
        r.group = Prop(root, "group") == "true";
        for (xmlNode* b = root->children; b != nullptr && err.empty(); b = b->next) {
            if (!Is(b, "Body"))
                continue;
            std::string s = Prop(b, "startrecord"), e = Prop(b, "endrecord");
            if (!s.empty() || !e.empty()) {
                if (!Number(s, &r.start) || !Number(e, &r.end) || r.start > r.end)
                    err = "bad record range";
            }
            ReadFields(b, r);
            for (xmlNode* en = b->children; en != nullptr; en = en->next)
                if (Is(en, "Entry"))
                    ReadFields(en, r);
            break;
        }
    } else {
        err = "request is neither a Table nor a Form";
    }
    xmlFreeDoc(doc);
    return err;
}

int32_t OperationOf(const std::string& action, bool table, uint32_t cls) {
    if (action == "read") {
        if (!table)
            return NMS_OPERATION_TYPE_GET_REQUEST;
        return IsGetNextClass(cls) ? NMS_OPERATION_TYPE_GET_NEXT_REQUEST
                                   : NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    }
    if (action == "readentry")
        return NMS_OPERATION_TYPE_GET_REQUEST;
    if (action == "update")
        return NMS_OPERATION_TYPE_SET_REQUEST;
    if (action == "add")
        return NMS_OPERATION_TYPE_CREATE;
    if (action == "delete")
        return NMS_OPERATION_TYPE_DELETE;
    if (action == "addupdate")
        return NMS_OPERATION_TYPE_CREATE_UPDATE_REQ;
    return NMS_OPERATION_TYPE_NO_OPERATION;
}

// A reply as the agent gave it: the records of its rows (a form keeps its first only),
// its status and description.
struct Reply {
    const char* name = "";
    bool table = false;
    int status = 0;
    std::string descr;
    // The rows the agent has in all (a table's last answer says so), for the pages'
    // links to the windows before and after; 0 when it did not say.
    uint32_t total = 0;
    const Nms::ClassInfo* cls = nullptr;
    // The rows' field values as FieldXmlText gives them, cls's fields of each row in turn
    // (a record's texts point into the answer it came in, so they are taken at once).
    std::vector<std::string> values;
    size_t count = 0;
};

// The reply document of one module.
std::string Document(const Reply& r) {
    const char* kind = r.table ? "Table" : "Form";
    std::string doc = "<Database><Entries><";
    doc += kind;
    doc += " name=\"" + Nms::XmlEscape(r.name) + "\">";
    if (KivDBObject* obj = database_entry.KivDatabaseObjectGet(r.name))
        obj->KivDBObjectAddHeader(doc, obj);
    doc += "<Body status=\"" + std::to_string(r.status) + "\" statusdescription=\"" +
           Nms::XmlEscape(r.descr) + "\"";
    if (r.total != 0)
        doc += " totalrecords=\"" + std::to_string(r.total) + "\"";
    doc += ">";
    size_t v = 0;
    for (size_t i = 0; i < r.count; ++i) {
        if (r.table)
            doc += "<Entry>";
        for (const Nms::FieldInfo& f : r.cls->Fields()) {
            doc += "<Field name=\"";
            doc += f.shortName;
            doc += "\">";
            Nms::AppendXmlEscaped(doc, r.values[v++], std::string::npos);
            doc += "</Field>";
        }
        if (r.table)
            doc += "</Entry>";
    }
    doc += "</Body></";
    doc += kind;
    doc += "></Entries></Database>";
    return doc;
}

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// Whether the text is plain ASCII: reading back a byte outside it (UTF-8 and XML
// character checks) is the parser's to judge.
bool Ascii(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The text as reading its escaped form back gives it: control characters are blanks, and
// in an attribute so are tabs and line feeds.  The text itself when it has none, else
// scratch holding the blanked copy.
const std::string& ReadBack(const std::string& text, bool attribute, std::string& scratch) {
    auto blank = [attribute](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 && (attribute || (c != '\t' && c != '\n'));
    };
    if (std::none_of(text.begin(), text.end(), blank))
        return text;
    scratch = text;
    std::replace_if(scratch.begin(), scratch.end(), blank, ' ');
    return scratch;
}

// The module's Header element, read once from the text every reply carries, in a
// document kept for copying from; null when the module has none or it cannot be read.
xmlNodePtr HeaderNode(const char* module) {
    static std::mutex lock;
    static std::map<std::string, xmlDocPtr> headers;
    std::lock_guard<std::mutex> g(lock);
    auto it = headers.find(module);
    if (it == headers.end()) {
        xmlDocPtr doc = nullptr;
        if (KivDBObject* obj = database_entry.KivDatabaseObjectGet(module)) {
            std::string text;
            obj->KivDBObjectAddHeader(text, obj);
            doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "header.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        }
        it = headers.emplace(module, doc).first;
    }
    return it->second != nullptr ? xmlDocGetRootElement(it->second) : nullptr;
}

// The reply document of one module as a tree, node for node what reading Document's text
// gives; null when a text of the reply is not plain ASCII (the text road then decides).
xmlDocPtr DocumentTree(const Reply& r) {
    xmlNodePtr header = HeaderNode(r.name);
    if (header == nullptr || r.cls == nullptr || !Ascii(r.descr) ||
        !std::all_of(r.values.begin(), r.values.end(), Ascii))
        return nullptr;
    std::string scratch;
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("Database"), nullptr);
    xmlDocSetRootElement(doc, root);
    xmlNodePtr entries = xmlNewChild(root, nullptr, X("Entries"), nullptr);
    xmlNodePtr mod = xmlNewChild(entries, nullptr, X(r.table ? "Table" : "Form"), nullptr);
    xmlNewProp(mod, X("name"), X(r.name));
    xmlAddChild(mod, xmlDocCopyNode(header, doc, 1));
    xmlNodePtr body = xmlNewChild(mod, nullptr, X("Body"), nullptr);
    xmlNewProp(body, X("status"), X(std::to_string(r.status).c_str()));
    xmlNewProp(body, X("statusdescription"), X(ReadBack(r.descr, true, scratch).c_str()));
    if (r.total != 0)
        xmlNewProp(body, X("totalrecords"), X(std::to_string(r.total).c_str()));
    size_t v = 0;
    for (size_t i = 0; i < r.count; ++i) {
        xmlNodePtr parent = r.table ? xmlNewChild(body, nullptr, X("Entry"), nullptr) : body;
        for (const Nms::FieldInfo& f : r.cls->Fields()) {
            const std::string& value = ReadBack(r.values[v++], false, scratch);
            // The text child is the value as it is: the tree escapes it when written.  An
            // empty value is an element without children, as <Field></Field> reads.
            xmlNodePtr field = xmlNewTextChild(parent, nullptr, X("Field"),
                                               value.empty() ? nullptr : X(value.c_str()));
            xmlNewProp(field, X("name"), X(f.shortName));
        }
    }
    return doc;
}

void WriteOut(int fd, const std::string& doc, bool chunked) {
    std::string bytes = doc;
    if (chunked) {
        char len[16];
        snprintf(len, sizeof len, "%zx\r\n", doc.size());
        bytes = len + doc + "\r\n0\r\n\r\n";
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// How an exchange with the agent ended.
enum class Outcome { Answered, Silent, NotSent };

// One exchange with the agent: the request message, then its answers until one without
// the more flag.  Records are kept in reply; the last answer's header is kept.  NotSent
// (with *sendError) when the message could not be sent, Silent when the agent did not
// answer in time.
Outcome Exchange(const Nms::ClassInfo& cls, _nms_message_header_t& hdr, const uint8_t* rec,
                 Reply& reply, _nms_message_header_t& last, uint32_t& records, int* sendError) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_hdr_write(&buf, &hdr) || !cls.write(&buf, rec)) {
        *sendError = EMSGSIZE;
        return Outcome::NotSent;
    }
    sockaddr_quor_kpost to{};
    to.smk_family = AF_QUOR_KPOST;
    to.smk_mailbox = Cfg::ClassMailbox(static_cast<int32_t>(cls.classType));
    if (sendto(g_sock, buf.m_Data, NmsBufSize(&buf), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
        *sendError = errno;
        return Outcome::NotSent;
    }
    std::vector<uint8_t> in(NMS_BUFFER_SIZE + 100);
    std::vector<uint8_t> got(cls.recordSize);
    for (int messages = 0; messages < kMaxMessages;) {
        pollfd p = {g_sock, POLLIN, 0};
        if (poll(&p, 1, kAnswerMs) != 1)
            return Outcome::Silent;
        sockaddr_quor_kpost from{};
        socklen_t fl = sizeof from;
        ssize_t n =
            recvfrom(g_sock, in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < static_cast<ssize_t>(NMS_MSG_HDR_SIZE) || from.smk_mailbox != to.smk_mailbox)
            continue;
        _nms_buffer_t rb;
        NmsBufInitCopyForReading(&rb, in.data(), static_cast<uint32_t>(n));
        _nms_message_header_t ans{};
        nms_msg_hdr_read(&rb, &ans);
        // Answers of earlier, abandoned transactions are dropped.
        if (ans.m_TransactionId != hdr.m_TransactionId ||
            static_cast<uint32_t>(ans.m_Id.m_ClassType) != cls.classType)
            continue;
        ++messages;
        last = ans;
        if (ans.pm_ErrorDescr != nullptr)
            reply.descr = ans.pm_ErrorDescr;
        if (ans.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
            uint32_t count = ans.m_NumOfRecords > NMS_BUFFER_SIZE ? 0 : ans.m_NumOfRecords;
            for (uint32_t i = 0; i < count && NmsBufRemains(&rb) > 0; ++i) {
                memset(got.data(), 0, got.size());
                cls.read(&rb, got.data());
                if (reply.table || records == 0) {
                    for (const Nms::FieldInfo& f : cls.Fields())
                        reply.values.push_back(Nms::FieldXmlText(f, got.data()));
                    ++reply.count;
                }
                ++records;
            }
        }
        if (ans.m_MoreFlag == 0)
            return Outcome::Answered;
    }
    return Outcome::Answered;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// reply as a refusal: the status and why, no rows.
int RefuseOn(Reply& reply, int status, const std::string& why) {
    reply.status = status;
    reply.descr = why;
    reply.values.clear();
    reply.count = 0;
    return status;
}

// One request of op with the given fields: the record built (each field with its mask
// bit), sent, and its answers gathered into reply; the status.
int InvokeOne(const Nms::ClassInfo& c, int32_t op, const Fields& fields, uint32_t start,
              uint32_t end, Reply& reply) {
    const Nms::ClassInfo* cls = &c;
    // The record: the Entry's fields by their short names, each with its mask bit.
    std::vector<uint8_t> rec(cls->recordSize, 0);
    std::deque<std::string> texts;
    uint64_t mask = 0;
    std::vector<const Nms::FieldInfo*> given;
    for (const auto& [fname, value] : fields) {
        const Nms::FieldInfo* f = Nms::FindField(*cls, fname);
        if (f == nullptr)
            return RefuseOn(reply, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                            "unknown field " + fname);
        if (std::find(given.begin(), given.end(), f) != given.end())
            return RefuseOn(reply, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                            fname + ": field given twice");
        given.push_back(f);
        // A text the page could not carry as it was typed is refused, never stored as
        // another text.
        bool change = op == NMS_OPERATION_TYPE_CREATE || op == NMS_OPERATION_TYPE_SET_REQUEST ||
                      op == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ;
        if (change && (f->kind == Nms::FieldKind::Text || f->kind == Nms::FieldKind::Chars))
            if (std::string why = Nms::TextRefusal(*f, value); !why.empty())
                return RefuseOn(reply, NMS_OPERATION_STATUS_INVALID_PARAMETER, fname + ": " + why);
        // An empty value of a field that is not a text leaves the field unset (a form's
        // empty input).
        if (value.empty() && f->kind != Nms::FieldKind::Text)
            continue;
        std::string why = Nms::ParseField(*f, rec.data(), value, texts);
        if (!why.empty())
            return RefuseOn(reply, NMS_OPERATION_STATUS_INVALID_PARAMETER, fname + ": " + why);
        mask |= f->mask;
    }
    if (cls->recordSize >= sizeof mask) {
        uint64_t old;
        memcpy(&old, rec.data(), sizeof old);
        old |= mask;
        memcpy(rec.data(), &old, sizeof old);
    }
    std::lock_guard<std::mutex> lock(g_lock);
    if (!Open())
        return RefuseOn(reply, NMS_OPERATION_STATUS_SEND_ERROR, "no mailbox");
    _nms_message_header_t hdr{};
    nms_msg_hdr_set(&hdr, static_cast<uint32_t>(op), cls->classType, 0);
    hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(NMS_NODE_TYPE_CONTROLLER);
    hdr.m_Id.m_PlatformNumber = 1;
    hdr.m_NumOfRecords = 1;
    hdr.m_StartRecord = start;
    hdr.m_EndRecord = end;
    uint32_t records = 0;
    _nms_message_header_t last{};
    Outcome outcome = Outcome::Answered;
    int sendError = 0;
    for (int step = 0; step < kMaxMessages; ++step) {
        hdr.m_TransactionId = ++g_transaction;
        uint32_t before = records;
        outcome = Exchange(*cls, hdr, rec.data(), reply, last, records, &sendError);
        if (outcome != Outcome::Answered)
            break;
        // A get-next walk goes on from the answer's handle while it brings rows.
        if (op != NMS_OPERATION_TYPE_GET_NEXT_REQUEST ||
            last.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS || records == before ||
            last.m_GetNextHandle == 0 || last.m_GetNextHandle == kNoMoreHandle)
            break;
        hdr.m_GetNextHandle = last.m_GetNextHandle;
    }
    bool read = op == NMS_OPERATION_TYPE_GET_REQUEST || op == NMS_OPERATION_TYPE_GET_NEXT_REQUEST ||
                op == NMS_OPERATION_TYPE_GET_ALL_REQUEST;
    if (outcome == Outcome::NotSent) {
        // A change whose message never left is known not to be applied.
        return RefuseOn(reply, NMS_OPERATION_STATUS_SEND_ERROR,
                        std::string("the agent cannot be reached (") + strerror(sendError) + ")" +
                            (read ? "" : ": nothing was sent, the change is not applied"));
    }
    if (outcome == Outcome::Silent) {
        // Nothing is known of a change that was not answered: it may still be applied.
        return RefuseOn(reply, NMS_OPERATION_STATUS_TIMEOUT,
                        "no answer from the agent in " + std::to_string(kAnswerMs / 1000) + " s" +
                            (read ? "" : "; the change may still be applied"));
    }
    int status = static_cast<int>(last.m_OpStatus);
    reply.total = last.m_TotalRecords;
    bool tableRead =
        op == NMS_OPERATION_TYPE_GET_ALL_REQUEST || op == NMS_OPERATION_TYPE_GET_NEXT_REQUEST;
    if (tableRead && records > 0 && status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        status = NMS_OPERATION_STATUS_SUCCESS;  // a walk that ran past its last row
    if (tableRead && (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE ||
                      (status == NMS_OPERATION_STATUS_SUCCESS && records == 0))) {
        status = KIV_STATUS_EMPTY_TABLE;
        if (reply.descr.empty())
            reply.descr = "no entries";
    } else if (status == NMS_OPERATION_STATUS_ACCESS_DENIED) {
        // The agent's refusal is a refusal here: 27 means an empty table.
        status = KIV_STATUS_REFUSED;
        if (reply.descr.empty())
            reply.descr = StatusName(NMS_OPERATION_STATUS_ACCESS_DENIED);
    } else if (status != NMS_OPERATION_STATUS_SUCCESS && reply.descr.empty()) {
        // A refusal its module gave no text for says what the status means.
        reply.descr = StatusName(static_cast<uint32_t>(status));
    }
    reply.status = status;
    return status;
}

// A group read: the rows the Entry's key fields name, one GET each, answered as one
// table.  A field name met again starts the next row; a field without a name (what the
// closing quote of a page's selection leaves) is dropped.  A row the agent refuses ends
// the read with its status.
int InvokeGroup(const Nms::ClassInfo& cls, const Fields& fields, Reply& reply) {
    std::vector<Fields> rows;
    for (const auto& f : fields) {
        if (f.first.empty())
            continue;
        bool repeated =
            !rows.empty() && std::any_of(rows.back().begin(), rows.back().end(),
                                         [&](const auto& g) { return g.first == f.first; });
        if (rows.empty() || repeated)
            rows.emplace_back();
        rows.back().push_back(f);
    }
    if (rows.empty())
        return RefuseOn(reply, NMS_OPERATION_STATUS_INVALID_PARAMETER, "no rows named");
    Reply all = reply;
    for (const Fields& row : rows) {
        Reply one = reply;
        one.values.clear();
        one.count = 0;
        one.table = false;  // a GET answers one record
        int status = InvokeOne(cls, NMS_OPERATION_TYPE_GET_REQUEST, row, 0, 0, one);
        if (status != NMS_OPERATION_STATUS_SUCCESS) {
            reply.descr = one.descr;
            reply.values.clear();
            reply.count = 0;
            reply.status = status;
            return status;
        }
        all.values.insert(all.values.end(), one.values.begin(), one.values.end());
        all.count += one.count;
    }
    all.status = NMS_OPERATION_STATUS_SUCCESS;
    reply = all;
    return reply.status;
}

int Invoke(const char* module, const char* action, const char* xml, Reply& reply) {
    const Nms::ClassInfo* cls = module != nullptr ? Nms::FindClass(module) : nullptr;
    KivDBObject* obj = module != nullptr ? database_entry.KivDatabaseObjectGet(module) : nullptr;
    reply.name = module != nullptr ? module : "";
    reply.cls = cls;
    bool table = obj != nullptr && obj->KivDBObjectTypeGet() == KIV_TYPE_TABLE;
    reply.table = table;
    auto refuse = [&](int status, const std::string& why) {
        reply.status = status;
        reply.descr = why;
        reply.values.clear();
        reply.count = 0;
        return status;
    };
    if (cls == nullptr || obj == nullptr)
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "unknown module");
    Request r;
    std::string err = ParseRequest(xml, r);
    if (err.empty() && r.name != module)
        err = "the request names another module";
    if (err.empty())
        err = r.refused;
    if (!err.empty())
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, err);
    // The log lines are a form's records that the agent answers a GET-ALL with: a Table
    // request reads them as a table.
    if (r.table && cls->classType == NMS_CLASS_TYPE_SYSLOG)
        table = true;
    reply.table = table;
    std::string act = action != nullptr && *action != '\0' ? action : r.action;
    int32_t op = OperationOf(act, table, cls->classType);
    if (op == NMS_OPERATION_TYPE_NO_OPERATION)
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "unknown action");
    if (r.group && table &&
        (op == NMS_OPERATION_TYPE_GET_ALL_REQUEST || op == NMS_OPERATION_TYPE_GET_NEXT_REQUEST))
        return InvokeGroup(*cls, r.fields, reply);
    return InvokeOne(*cls, op, r.fields, r.start, r.end, reply);
}

}  // namespace

void KivInit() {
    database_entry.Build();
    std::lock_guard<std::mutex> lock(g_lock);
    Open();
    if (session == nullptr)
        session = new KivSession();
}

void KivDestroy() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_sock >= 0)
        close(g_sock);
    g_sock = -1;
    delete session;
    session = nullptr;
}

int KivInvoke(const char* module, const char* action, const char* xml, std::string& reply, int fd,
              bool chunked) {
    Reply r;
    int status = Invoke(module, action, xml, r);
    reply = Document(r);
    if (fd >= 0)
        WriteOut(fd, reply, chunked);
    return status;
}

int KivInvokeTree(const char* module, const char* action, const char* xml, xmlDocPtr* doc,
                  std::string& reply) {
    *doc = nullptr;
    reply.clear();
    Reply r;
    int status = Invoke(module, action, xml, r);
    if (status == NMS_OPERATION_STATUS_SUCCESS)
        *doc = DocumentTree(r);
    if (*doc == nullptr)
        reply = Document(r);
    return status;
}

int KivSession::KivSessionDoRequestXML(const std::string& xml, const std::string& action,
                                       std::string& response, KivDBBodyEntry*, KivDBBody** body,
                                       KivDBBodyEntry** out_entry, int, int fd, bool chunked) {
    if (body != nullptr)
        *body = nullptr;
    if (out_entry != nullptr)
        *out_entry = nullptr;
    Request r;
    std::string module;
    if (ParseRequest(xml.c_str(), r).empty())
        module = r.name;
    int status = KivInvoke(module.c_str(), action.c_str(), xml.c_str(), response, fd, chunked);
    KivDBBody* b = read_xml_tablebody(response);
    if (body != nullptr) {
        *body = b;
        if (out_entry != nullptr && b != nullptr && !b->m_entries.empty())
            *out_entry = b->m_entries.front();
    } else {
        delete b;
    }
    return status;
}

}  // namespace Quor
