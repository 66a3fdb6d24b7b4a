// The least of the XML service library: a form read is a GET of the named class, sent
// to the agent's configuration manager (mailbox 29) from a mailbox of the dynamic range,
// and the first record of the answer is written as the form's fields.
#include "kiv.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "comm/kpost.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor {

namespace {

constexpr int16_t kConfigManager = 29;
constexpr int kAnswerMs = 5000;
constexpr int kNoAnswer = NMS_OPERATION_STATUS_TIMEOUT;
constexpr int kBadRequest = NMS_OPERATION_STATUS_INVALID_PARAMETER;

std::mutex g_lock;
int g_sock = -1;
uint16_t g_transaction = 0;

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

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string Document(const char* module, int status, const std::string& body,
                     const std::string& description = "") {
    std::string doc = "<Database><Entries><Form name=\"" + Escape(module) + "\"><Body status=\"" +
                      std::to_string(status) + "\"";
    if (!description.empty())
        doc += " statusdescription=\"" + Escape(description) + "\"";
    doc += ">" + body + "</Body></Form></Entries></Database>";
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

}  // namespace

void KivInit() {
    std::lock_guard<std::mutex> lock(g_lock);
    Open();
}

void KivDestroy() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_sock >= 0)
        close(g_sock);
    g_sock = -1;
}

int KivInvoke(const char* module, const char* action, const char*, std::string& reply, int fd,
              bool chunked) {
    reply.clear();
    const Nms::ClassInfo* cls = module != nullptr ? Nms::FindClass(module) : nullptr;
    if (cls == nullptr || action == nullptr || strcmp(action, "read") != 0) {
        reply = Document(module != nullptr ? module : "", kBadRequest, "", "unknown request");
        return kBadRequest;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    if (!Open()) {
        reply = Document(module, NMS_OPERATION_STATUS_SEND_ERROR, "");
        return NMS_OPERATION_STATUS_SEND_ERROR;
    }
    // A GET of the class with one all-zero record.
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr{};
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_REQUEST, cls->classType, 0);
    hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(NMS_NODE_TYPE_CONTROLLER);
    hdr.m_Id.m_PlatformNumber = 1;
    hdr.m_TransactionId = ++g_transaction;
    hdr.m_NumOfRecords = 1;
    std::vector<uint8_t> rec(cls->recordSize, 0);
    if (!nms_msg_hdr_write(&buf, &hdr) || !cls->write(&buf, rec.data())) {
        reply = Document(module, kBadRequest, "");
        return kBadRequest;
    }
    sockaddr_quor_kpost to{};
    to.smk_family = AF_QUOR_KPOST;
    to.smk_mailbox = kConfigManager;
    if (sendto(g_sock, buf.m_Data, NmsBufSize(&buf), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) < 0) {
        reply = Document(module, NMS_OPERATION_STATUS_SEND_ERROR, "");
        return NMS_OPERATION_STATUS_SEND_ERROR;
    }
    // The answer of this transaction from the configuration manager; others are dropped.
    uint8_t in[NMS_BUFFER_SIZE + 100];
    for (;;) {
        pollfd p = {g_sock, POLLIN, 0};
        if (poll(&p, 1, kAnswerMs) != 1) {
            reply = Document(module, kNoAnswer, "", "no answer");
            return kNoAnswer;
        }
        sockaddr_quor_kpost from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(g_sock, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < static_cast<ssize_t>(NMS_MSG_HDR_SIZE) || from.smk_mailbox != kConfigManager)
            continue;
        _nms_buffer_t rb;
        NmsBufInitCopyForReading(&rb, in, static_cast<uint32_t>(n));
        _nms_message_header_t ans{};
        nms_msg_hdr_read(&rb, &ans);
        if (ans.m_TransactionId != hdr.m_TransactionId ||
            static_cast<uint32_t>(ans.m_Id.m_ClassType) != cls->classType)
            continue;
        int status = static_cast<int>(ans.m_OpStatus);
        std::string fields;
        if (status == 0 && ans.m_NumOfRecords > 0) {
            std::vector<uint8_t> got(cls->recordSize, 0);
            cls->read(&rb, got.data());
            fields = Nms::RecordFieldsXml(*cls, got.data());
        }
        reply =
            Document(module, status, fields, ans.pm_ErrorDescr != nullptr ? ans.pm_ErrorDescr : "");
        if (fd >= 0)
            WriteOut(fd, reply, chunked);
        return status;
    }
}

}  // namespace Quor
