// The guest accounts: the file and its map, the requests, replies and notifications.
#include "WncGuestUser.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "module_replies.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

using Rec = _mib_guest_user_t;
constexpr uint64_t kAllBits = 0xF;
// The file holds the guests' passwords: the agent's alone.
constexpr mode_t kFileMode = 0600;

std::string Key(const std::string& name) {
    return name.substr(0, WncGuestUser::kMaxText);
}

std::string Text(const char* s) {
    return s != nullptr ? s : "";
}

// A name or password the file can hold as one token: 1 to 64 characters, no blank and no
// control character.
bool IsToken(const std::string& s) {
    if (s.empty() || s.size() > WncGuestUser::kMaxText)
        return false;
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

// An account line: skipped when shorter than two characters or a comment.
bool Skipped(const std::string& line) {
    return line.size() < 2 || line[0] == '#';
}

std::string FirstToken(const std::string& line) {
    std::istringstream in(line);
    std::string t;
    in >> t;
    return t;
}

std::string Line(const std::string& name, const std::string& password, uint32_t start,
                 uint32_t end) {
    return name + " " + password + " " + std::to_string(start) + " " + std::to_string(end) + "\n";
}

// The file's lines; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return !in.bad();
}

void MakeFolder(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/'));
    for (size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1))
        mkdir(dir.substr(0, at).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
}

// Replaces the file with text: 0, or 3 when it stays as it was.
int Rewrite(const std::string& text, const char* fn) {
    if (WriteFileAtomic(WncGuestUser::FilePath(), text, kFileMode))
        return 0;
    CFG_ERROR("WncGuestUser::%s -> can't rewrite %s: %s", fn, WncGuestUser::FilePath().c_str(),
              strerror(errno));
    return 3;
}

}  // namespace

WncGuestUser* WncGuestUser::Instance() {
    static WncGuestUser instance;
    return &instance;
}

std::string WncGuestUser::FilePath() {
    return QuorPath("/opt/quor/etc/cli/guestusers.conf");
}

Rec WncGuestUser::Record(const Guest& g) {
    Rec r{};
    r.m_FieldMask = kAllBits;
    r.m_GuestName = g.name.c_str();
    r.m_GuestPasswd = g.password.c_str();
    r.m_StartTimestamp = g.start;
    r.m_EndTimestamp = g.end;
    return r;
}

void WncGuestUser::Dump(const Rec& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncGuestUser: Name=%s Password=%s Start=%u End=%u",
              Text(rec.m_GuestName).c_str(), Hidden(rec.m_GuestPasswd),
              static_cast<unsigned>(rec.m_StartTimestamp),
              static_cast<unsigned>(rec.m_EndTimestamp));
}

int WncGuestUser::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r == 0)
        ReadGuestUsers();
    return r;
}

int WncGuestUser::ReadGuestUsers() {
    std::string path = FilePath();
    std::vector<std::string> lines;
    if (!ReadLines(path, lines)) {
        MakeFolder(path);
        if (access(path.c_str(), F_OK) != 0 && !WriteFileAtomic(path, "", kFileMode)) {
            CFG_ERROR("%s.%d: FAILED to open Guest user config file", "ReadGuestUsers", __LINE__);
            return 1;
        }
        return 0;
    }
    // The file holds the guests' passwords: a file others may read (as an older agent
    // wrote it) is made the agent's own.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        chmod(path.c_str(), kFileMode) != 0)
        CFG_ERROR("WncGuestUser::ReadGuestUsers -> can't make %s private: %s", path.c_str(),
                  strerror(errno));
    for (const auto& l : lines) {
        if (Skipped(l))
            continue;
        std::istringstream in(l);
        Guest g;
        in >> g.name >> g.password >> g.start >> g.end;
        if (!g.name.empty())
            CreateUpdateGuestUserDB(g);
    }
    return 0;
}

int WncGuestUser::UserExists(const std::string& name) {
    std::vector<std::string> lines;
    if (!ReadLines(FilePath(), lines)) {
        CFG_ERROR("%s.%d: FAILED to open Guest user config file", "UserExists", __LINE__);
        return -1;
    }
    for (const auto& l : lines)
        if (!Skipped(l) && FirstToken(l) == name)
            return 1;
    return 0;
}

int WncGuestUser::AddGuestUser(const Guest& g) {
    int exists = UserExists(g.name);
    if (exists != 0)
        return exists > 0 ? NMS_OPERATION_STATUS_ENTRY_EXIST : 3;
    std::vector<std::string> lines;
    if (!ReadLines(FilePath(), lines))
        return 11;
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return Rewrite(text + Line(g.name, g.password, g.start, g.end), "AddGuestUser") == 0 ? 0 : 11;
}

int WncGuestUser::UpdateGuestUser(const Guest& g) {
    std::vector<std::string> lines;
    if (!ReadLines(FilePath(), lines))
        return 3;
    std::string text;
    bool found = false;
    for (const auto& l : lines) {
        std::istringstream in(l);
        Guest old;
        in >> old.name >> old.password >> old.start >> old.end;
        if (!Skipped(l) && old.name == g.name) {
            found = true;
            text += Line(old.name, g.password.empty() ? old.password : g.password,
                         g.start != 0 ? g.start : old.start, g.end != 0 ? g.end : old.end);
        } else {
            text += l + "\n";
        }
    }
    return found ? Rewrite(text, "UpdateGuestUser") : 1;
}

int WncGuestUser::DeleteGuestUser(const std::string& name) {
    std::vector<std::string> lines;
    if (!ReadLines(FilePath(), lines))
        return 3;
    std::string text;
    bool found = false;
    for (const auto& l : lines) {
        if (Skipped(l))
            continue;
        if (FirstToken(l) == name)
            found = true;
        else
            text += l + "\n";
    }
    return found ? Rewrite(text, "DeleteGuestUser") : 1;
}

void WncGuestUser::CreateUpdateGuestUserDB(const Guest& g) {
    auto it = m_Users.find(Key(g.name));
    if (it == m_Users.end()) {
        m_Users[Key(g.name)] = g;
        return;
    }
    Guest& s = it->second;
    if (!g.name.empty())
        s.name = g.name;
    if (!g.password.empty())
        s.password = g.password;
    if (g.start != 0)
        s.start = g.start;
    if (g.end != 0)
        s.end = g.end;
}

void WncGuestUser::DeleteGuestUserDB(const std::string& name) {
    m_Users.erase(Key(name));
}

int WncGuestUser::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    int r = SendToRequester(m_pLocalMailBox, msg, hdr, &rec, nms_msg_guest_user_write);
    if (r != 0)
        CFG_ERROR("WncGuestUser::%s -> Failed to send response to originator. RetCode = %x",
                  "SendReply", static_cast<unsigned>(r));
    else
        sched_yield();
    return r;
}

int WncGuestUser::SendNotificationToAppln(_NmsOperationType_t op, const Rec& rec) {
    if (m_pLocalMailBox == nullptr)
        return 11;
    _nms_message_header_t hdr =
        ObjectHeader(0, 0, op, NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_GUEST_USER, 1);
    hdr.m_NumOfRecords = 1;
    if (SendRecord(m_pLocalMailBox, 0, 0, MBX_SMM, hdr, &rec, nms_msg_guest_user_write) != 0)
        CFG_ERROR("WncGuestUser::%s -> Can't send notification avc to VPN-AL",
                  "SendNotificationToAppln");
    if (WncConfigMgr::Instance()->SnmpRegistered())
        SendRecord(m_pLocalMailBox, 0, 0, MBX_SNMP, hdr, &rec, nms_msg_guest_user_write);
    return 0;
}

int WncGuestUser::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_guest_user_read(&buf, &rec);
    Dump(rec);
    Guest g{Text(rec.m_GuestName), Text(rec.m_GuestPasswd),
            static_cast<uint32_t>(rec.m_StartTimestamp), static_cast<uint32_t>(rec.m_EndTimestamp)};
    // Refusals are answered with the response type too, as every answer to a request is.
    auto refuse = [&](int status, const char* text) {
        hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_RESPONSE;
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(status);
        hdr.pm_ErrorDescr = text;
        return SendReply(msg, hdr, rec);
    };
    if (m_Users.size() >= kMaxGuests)
        return refuse(11, "More than 32 Guest Users not Allowed");
    if (g.name.empty())
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "GuestName Missing");
    if (g.password.empty())
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, "GuestPassword Missing");
    if (!IsToken(g.name))
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "GuestName must be 1 to 64 characters without blanks");
    if (!IsToken(g.password))
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "GuestPassword must be 1 to 64 characters without blanks");
    int r = AddGuestUser(g);
    if (r == NMS_OPERATION_STATUS_ENTRY_EXIST)
        return refuse(r, "Entry Exists");
    if (r != 0)
        return refuse(r, nullptr);
    CreateUpdateGuestUserDB(g);
    SendNotificationToAppln(NMS_OPERATION_TYPE_CREATE_NOTIF, rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    AuditChange(NMS_CLASS_TYPE_GUEST_USER, NMS_OPERATION_TYPE_CREATE_RESPONSE, rec,
                static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncGuestUser::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_guest_user_read(&buf, &rec);
    Dump(rec);
    Guest g{Text(rec.m_GuestName), Text(rec.m_GuestPasswd),
            static_cast<uint32_t>(rec.m_StartTimestamp), static_cast<uint32_t>(rec.m_EndTimestamp)};
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    auto it = m_Users.find(Key(g.name));
    if (it == m_Users.end()) {
        Rec none{};
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, none);
    }
    if (!g.password.empty() && !IsToken(g.password)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        hdr.pm_ErrorDescr = "GuestPassword must be 1 to 64 characters without blanks";
        return SendReply(msg, hdr, rec);
    }
    Rec old = Record(it->second);
    AuditChange(NMS_CLASS_TYPE_GUEST_USER, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
    g.name = it->second.name;
    int r = UpdateGuestUser(g);
    if (r == 3) {
        // The file is as it was: so are the map and the applications.
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(3);
        return SendReply(msg, hdr, rec);
    }
    CreateUpdateGuestUserDB(g);
    SendNotificationToAppln(NMS_OPERATION_TYPE_AVC_NOTIF, rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, rec);
}

int WncGuestUser::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_guest_user_read(&buf, &rec);
    Dump(rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    auto it = m_Users.find(Key(Text(rec.m_GuestName)));
    if (it == m_Users.end()) {
        Rec none{};
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, none);
    }
    if (DeleteGuestUser(it->second.name) == 3) {
        hdr.m_OpStatus = static_cast<_NmsOperationStatus_t>(3);
        return SendReply(msg, hdr, rec);
    }
    DeleteGuestUserDB(it->second.name);
    SendNotificationToAppln(NMS_OPERATION_TYPE_DELETE_NOTIF, rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    AuditChange(NMS_CLASS_TYPE_GUEST_USER, NMS_OPERATION_TYPE_DELETE_RESPONSE, rec,
                static_cast<Rec*>(nullptr));
    return SendReply(msg, hdr, rec);
}

int WncGuestUser::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    _nms_buffer_t peek = buf;
    Rec rec{};
    nms_msg_guest_user_read(&peek, &rec);
    if (m_Users.count(Key(Text(rec.m_GuestName))) != 0)
        return ProcessSet(msg, hdr, buf);
    return ProcessCreate(msg, hdr, buf);
}

int WncGuestUser::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    Rec rec{};
    nms_msg_guest_user_read(&buf, &rec);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    auto it = m_Users.find(Key(Text(rec.m_GuestName)));
    if (it == m_Users.end()) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendReply(msg, hdr, rec);
    }
    Rec found = Record(it->second);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    return SendReply(msg, hdr, found);
}

int WncGuestUser::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    if (m_Users.empty()) {
        Rec none{};
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_StartRecord = hdr.m_EndRecord = hdr.m_TotalRecords = 0;
        return SendReply(msg, hdr, none);
    }
    uint32_t n = static_cast<uint32_t>(m_Users.size());
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_TotalRecords = n;
    hdr.m_StartRecord = 1;
    hdr.m_EndRecord = n;
    hdr.m_NumOfRecords = 1;
    uint32_t sent = 0;
    for (const auto& [key, g] : m_Users) {
        Rec rec = Record(g);
        hdr.m_MoreFlag = ++sent < n ? 1 : 0;
        int r = SendReply(msg, hdr, rec);
        if (r != 0) {
            CFG_ERROR("WncGuestUser::%s -> Faled to send reply. RetCode = %d", "ProcessGetAll", r);
            return r;
        }
    }
    return 0;
}

}  // namespace Quor
