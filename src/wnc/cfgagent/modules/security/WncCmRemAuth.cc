// The remote password check against the system account and shadow databases.
#include "WncCmRemAuth.h"

#include <crypt.h>
#include <pwd.h>
#include <shadow.h>
#include <string.h>

#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "module_replies.h"

namespace Quor {

namespace {

time_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec;
}

// Names whose failures are remembered at most; older windows are dropped first.
constexpr size_t kMaxTrackedNames = 1024;

}  // namespace

bool SystemPasswordMatches(const char* user, const char* password) {
    if (user == nullptr || user[0] == '\0' || password == nullptr)
        return false;
    std::vector<char> scratch(16384);
    passwd pw{};
    passwd* pwOut = nullptr;
    if (getpwnam_r(user, &pw, scratch.data(), scratch.size(), &pwOut) != 0 || pwOut == nullptr)
        return false;
    std::vector<char> shadowScratch(16384);
    spwd sp{};
    spwd* spOut = nullptr;
    if (getspnam_r(user, &sp, shadowScratch.data(), shadowScratch.size(), &spOut) != 0 ||
        spOut == nullptr || spOut->sp_pwdp == nullptr)
        return false;
    const char* stored = spOut->sp_pwdp;
    // A locked or password-less account ("!", "*", empty) never matches.
    if (stored[0] == '\0' || stored[0] == '!' || stored[0] == '*')
        return false;
    crypt_data data{};
    const char* hashed = crypt_r(password, stored, &data);
    bool ok = hashed != nullptr && hashed[0] != '*' && strcmp(hashed, stored) == 0;
    explicit_bzero(&data, sizeof data);
    return ok;
}

WncCmRemAuth* WncCmRemAuth::Instance() {
    static WncCmRemAuth instance;
    return &instance;
}

bool WncCmRemAuth::Locked(const std::string& name, time_t now) {
    auto it = m_Failures.find(name);
    if (it == m_Failures.end())
        return false;
    if (now - it->second.first >= kWindowSeconds) {
        m_Failures.erase(it);
        return false;
    }
    return it->second.count >= kMaxFailures;
}

void WncCmRemAuth::Failed(const std::string& name, time_t now) {
    if (m_Failures.size() >= kMaxTrackedNames)
        for (auto it = m_Failures.begin(); it != m_Failures.end();)
            it = now - it->second.first >= kWindowSeconds ? m_Failures.erase(it) : std::next(it);
    auto it = m_Failures.find(name);
    if (it != m_Failures.end())
        it->second.count++;
    else if (m_Failures.size() < kMaxTrackedNames)
        m_Failures[name] = Failures{now, 1};
}

int WncCmRemAuth::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessGet";
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_ACCESS_DENIED;
    hdr.pm_ErrorDescr = "Error: Access Denied";
    hdr.m_NumOfRecords = 1;
    _mib_rem_auth_t rec{};
    nms_msg_rem_auth_read(&buf, &rec);
    rec.m_reply = "Access Denied";
    std::string name = rec.m_username != nullptr ? rec.m_username : "";
    if (!WncConfigMgr::Instance()->IsLocalSender(msg.GetRemoteNodeType(),
                                                 msg.GetRemoteNodeInstance())) {
        CFG_ERROR("WncCmRemAuth::%s -> password check for %s from node %d:%d refused: not local",
                  kFn, name.c_str(), msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
    } else if (time_t now = Now(); Locked(name, now)) {
        CFG_ERROR("WncCmRemAuth::%s -> password check for %s refused: too many failures", kFn,
                  name.c_str());
    } else if (SystemPasswordMatches(rec.m_username, rec.m_password)) {
        m_Failures.erase(name);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.pm_ErrorDescr = "";
        rec.m_reply = "Access OK";
    } else {
        Failed(name, now);
        CFG_ERROR("WncCmRemAuth::%s -> password check for %s failed", kFn, name.c_str());
    }
    return SendRemAuthReply(msg, hdr, rec);
}

int WncCmRemAuth::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) {
    return ReplyUnsupported(msg, hdr);
}

int WncCmRemAuth::SendRemAuthReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   const _mib_rem_auth_t& rec) {
    AnswerCommitFailure(hdr);
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    nms_msg_rem_auth_write(&out, &rec);
    int r = SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                    reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - failed to send message (error=%d)", "SendRemAuthReply", r);
    return r;
}

}  // namespace Quor
