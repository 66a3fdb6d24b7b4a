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

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "cfg_class_mailbox.h"
#include "comm/kpost.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor {

KivDatabase database_entry;
KivSession* session = nullptr;

namespace {

constexpr int kAnswerMs = 5000;
// A walk or a gathered answer ends after this many messages whatever the agent says.
constexpr int kMaxMessages = 1000;
constexpr uint32_t kNoMoreHandle = 0xFFFFFFFFu;

std::mutex g_lock;
int g_sock = -1;
uint16_t g_transaction = 0;

bool IsGetNextClass(uint32_t cls) {
    return cls == NMS_CLASS_TYPE_AP_ASSIGNED || cls == NMS_CLASS_TYPE_AP_DISCOVERED ||
           cls == NMS_CLASS_TYPE_AP_SIBLING;
}

bool Open() {
    if (g_sock >= 0)
        return true;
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
    return true;
}

// The request document, read.
struct Request {
    bool table = false;
    std::string name;
    std::string action;
    uint32_t start = 0, end = 0;
    std::vector<std::pair<std::string, std::string>> fields;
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

// The reply document of one module.
std::string Document(const char* module, bool table, int status, const std::string& body,
                     const std::string& description) {
    const char* kind = table ? "Table" : "Form";
    std::string doc = "<Database><Entries><";
    doc += kind;
    doc += " name=\"" + Nms::XmlEscape(module) + "\">";
    if (KivDBObject* obj = database_entry.KivDatabaseObjectGet(module))
        obj->KivDBObjectAddHeader(doc, obj);
    doc += "<Body status=\"" + std::to_string(status) + "\" statusdescription=\"" +
           Nms::XmlEscape(description) + "\">" + body + "</Body></" + kind +
           "></Entries></Database>";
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

// One exchange with the agent: the request message, then its answers until one without
// the more flag.  Records are appended to rows as XML; the last answer's header is kept.
// false when the agent did not answer in time or the message could not be sent.
bool Exchange(const Nms::ClassInfo& cls, _nms_message_header_t& hdr, const uint8_t* rec, bool table,
              std::string& rows, _nms_message_header_t& last, std::string& descr,
              uint32_t& records) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_hdr_write(&buf, &hdr) || !cls.write(&buf, rec))
        return false;
    sockaddr_quor_kpost to{};
    to.smk_family = AF_QUOR_KPOST;
    to.smk_mailbox = Cfg::ClassMailbox(static_cast<int32_t>(cls.classType));
    if (sendto(g_sock, buf.m_Data, NmsBufSize(&buf), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0)
        return false;
    std::vector<uint8_t> in(NMS_BUFFER_SIZE + 100);
    std::vector<uint8_t> got(cls.recordSize);
    for (int messages = 0; messages < kMaxMessages;) {
        pollfd p = {g_sock, POLLIN, 0};
        if (poll(&p, 1, kAnswerMs) != 1)
            return false;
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
            descr = ans.pm_ErrorDescr;
        if (ans.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
            uint32_t count = ans.m_NumOfRecords > NMS_BUFFER_SIZE ? 0 : ans.m_NumOfRecords;
            for (uint32_t i = 0; i < count && NmsBufRemains(&rb) > 0; ++i) {
                memset(got.data(), 0, got.size());
                cls.read(&rb, got.data());
                if (table)
                    rows += "<Entry>" + Nms::RecordFieldsXml(cls, got.data()) + "</Entry>";
                else if (records == 0)
                    rows += Nms::RecordFieldsXml(cls, got.data());
                ++records;
            }
        }
        if (ans.m_MoreFlag == 0)
            return true;
    }
    return true;
}

int Invoke(const char* module, const char* action, const char* xml, std::string& reply) {
    const Nms::ClassInfo* cls = module != nullptr ? Nms::FindClass(module) : nullptr;
    KivDBObject* obj = module != nullptr ? database_entry.KivDatabaseObjectGet(module) : nullptr;
    const char* name = module != nullptr ? module : "";
    bool table = obj != nullptr && obj->KivDBObjectTypeGet() == KIV_TYPE_TABLE;
    auto refuse = [&](int status, const std::string& why) {
        reply = Document(name, table, status, "", why);
        return status;
    };
    if (cls == nullptr || obj == nullptr)
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "unknown module");
    Request r;
    std::string err = ParseRequest(xml, r);
    if (err.empty() && r.name != module)
        err = "the request names another module";
    if (!err.empty())
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, err);
    std::string act = action != nullptr && *action != '\0' ? action : r.action;
    int32_t op = OperationOf(act, table, cls->classType);
    if (op == NMS_OPERATION_TYPE_NO_OPERATION)
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "unknown action");
    // The record: the Entry's fields by their short names, each with its mask bit.
    std::vector<uint8_t> rec(cls->recordSize, 0);
    std::deque<std::string> texts;
    uint64_t mask = 0;
    for (const auto& [fname, value] : r.fields) {
        const Nms::FieldInfo* f = Nms::FindField(*cls, fname);
        if (f == nullptr)
            return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "unknown field " + fname);
        // An empty value of a field that is not a text leaves the field unset (a form's
        // empty input).
        if (value.empty() && f->kind != Nms::FieldKind::Text)
            continue;
        std::string why = Nms::ParseField(*f, rec.data(), value, texts);
        if (!why.empty())
            return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, fname + ": " + why);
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
        return refuse(NMS_OPERATION_STATUS_SEND_ERROR, "no mailbox");
    _nms_message_header_t hdr{};
    nms_msg_hdr_set(&hdr, static_cast<uint32_t>(op), cls->classType, 0);
    hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(NMS_NODE_TYPE_CONTROLLER);
    hdr.m_Id.m_PlatformNumber = 1;
    hdr.m_NumOfRecords = 1;
    hdr.m_StartRecord = r.start;
    hdr.m_EndRecord = r.end;
    std::string rows, descr;
    uint32_t records = 0;
    _nms_message_header_t last{};
    bool answered = false;
    for (int step = 0; step < kMaxMessages; ++step) {
        hdr.m_TransactionId = ++g_transaction;
        uint32_t before = records;
        answered = Exchange(*cls, hdr, rec.data(), table, rows, last, descr, records);
        if (!answered)
            break;
        // A get-next walk goes on from the answer's handle while it brings rows.
        if (op != NMS_OPERATION_TYPE_GET_NEXT_REQUEST ||
            last.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS || records == before ||
            last.m_GetNextHandle == 0 || last.m_GetNextHandle == kNoMoreHandle)
            break;
        hdr.m_GetNextHandle = last.m_GetNextHandle;
    }
    if (!answered)
        return refuse(NMS_OPERATION_STATUS_TIMEOUT, "no answer from the agent");
    int status = static_cast<int>(last.m_OpStatus);
    bool tableRead =
        op == NMS_OPERATION_TYPE_GET_ALL_REQUEST || op == NMS_OPERATION_TYPE_GET_NEXT_REQUEST;
    if (tableRead && records > 0 && status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        status = NMS_OPERATION_STATUS_SUCCESS;  // a walk that ran past its last row
    if (tableRead && (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE ||
                      (status == NMS_OPERATION_STATUS_SUCCESS && records == 0))) {
        status = KIV_STATUS_EMPTY_TABLE;
        if (descr.empty())
            descr = "no entries";
    } else if (status == NMS_OPERATION_STATUS_ACCESS_DENIED) {
        // The agent's refusal is a refusal here: 27 means an empty table.
        status = KIV_STATUS_REFUSED;
        if (descr.empty())
            descr = "access denied";
    }
    reply = Document(name, table, status, rows, descr);
    return status;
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
    reply.clear();
    int status = Invoke(module, action, xml, reply);
    if (fd >= 0)
        WriteOut(fd, reply, chunked);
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
