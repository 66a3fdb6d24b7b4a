// The VPN client web pages: the page set at start, SET of the three page texts, GET and
// GET-ALL of the one set, the answers and the notifications.
#include "WncCmVpnClientWebUrl.h"

#include <string.h>

#include "modules/system/WncCmWncVars.h"
#include "modules/system/record_reply.h"
#include "vpn_replies.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Rec = _mib_vpn_client_weburl_t;

constexpr const char* kWho = "WncCmVpnClientWebUrl";

void SetText(char (&field)[33], const char* text) {
    memset(field, 0, sizeof field);
    strncpy(field, text, sizeof field - 1);
}

// A page text of the record as a terminated string.
struct Page {
    explicit Page(const char (&field)[33]) {
        memcpy(text, field, sizeof field);
        text[sizeof field] = '\0';
    }
    char text[34];
};

}  // namespace

WncCmVpnClientWebUrl* WncCmVpnClientWebUrl::Instance() {
    static WncCmVpnClientWebUrl instance;
    return &instance;
}

void WncCmVpnClientWebUrl::ResetVpnClientWebUrlToDefault(Rec& d) {
    d = Rec{};
    d.m_WebPageId = 1;
    SetText(d.m_WebPageName, "quor-default");
    SetText(d.m_LoginUrlPathName, "loginform.html");
    SetText(d.m_StatusUrlPathName, "auth_ok.html");
    SetText(d.m_ErrorStatusUrlPathName, "auth_fail.html");
    d.m_FieldMask = ~uint64_t{0};
    WncCmWncVars::Instance()->ReserveNodeId(NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, 1);
}

int WncCmVpnClientWebUrl::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    Rec d;
    bool made;
    r = MakeDefaultRow<NosVpnClientWebUrlAction>(d, ResetVpnClientWebUrlToDefault,
                                                 "WncCmVpnClientWebUrl::%s -> Can't allocate db "
                                                 "to store default vpn client webpage to database",
                                                 made);
    if (made)
        InformVpnChangesToAppln(
            VpnStartHeader(NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_VPN_CLIENT_WEBURL),
            MBX_CONFIG, d);
    return r;
}

int WncCmVpnClientWebUrl::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                     _nms_buffer_t& buf) {
    Rec rec{};
    BeginAnswer(hdr, NMS_OPERATION_TYPE_SET_RESPONSE);
    int r = DbOperation(hdr, buf, rec);
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    return SendReply(msg, hdr, rec);
}

int WncCmVpnClientWebUrl::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncCmVpnClientWebUrl::%s - BEGIN", "ProcessGet");
    Rec rec{};
    BeginAnswer(hdr, NMS_OPERATION_TYPE_GET_RESPONSE);
    int r = DbOperation(hdr, buf, rec);
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    hdr.m_NumOfRecords = 1;
    return SendReply(msg, hdr, rec);
}

int WncCmVpnClientWebUrl::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                        _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;
    return ProcessGet(hdr, msg, buf);
}

int WncCmVpnClientWebUrl::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, Rec& rec) {
    static const char* kFn = "DbOperation";
    NosVpnClientWebUrlAction a;
    a.SetSearchKey(1);
    // Only a SET writes: a read takes the row for reading.
    bool set = hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE;
    NosVpnClientWebUrl* row = (set ? a.FetchForUpdate() : a.Fetch()) > 0 ? a.GetFirst() : nullptr;
    if (row == nullptr) {
        Nos::instance().EndRead();
        CFG_ERROR(
            "WncCmVpnClientWebUrl::%s -> Failed to retrieve vpn client web pages from database",
            kFn);
        return QRET_NO_ENTRY;
    }
    int r = 0;
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_SET_RESPONSE: {
            if (!ReadRequestRecord(buf, hdr, nms_msg_vpn_client_weburl_read, rec)) {
                r = QRET_CORRUPTED;
                break;
            }
            uint64_t m = rec.m_FieldMask;
            if (m & M_VPN_CLIENT_WEBURL_WEB_PAGE_NAME) {
                CFG_ERROR("WncCmVpnClientWebUrl::%s -> Web page store name cannot be modified",
                          kFn);
                r = QRET_INVALID_PARAM;
                break;
            }
            Page login(rec.m_LoginUrlPathName), status(rec.m_StatusUrlPathName),
                error(rec.m_ErrorStatusUrlPathName);
            struct {
                uint64_t bit;
                const char* text;
                bool (NosVpnClientWebUrl::*set)(const char*);
            } pages[] = {
                {M_VPN_CLIENT_WEBURL_LOGIN_URL_PATH_NAME, login.text,
                 &NosVpnClientWebUrl::SetLoginWebPageUrl},
                {M_VPN_CLIENT_WEBURL_STATUS_URL_PATH_NAME, status.text,
                 &NosVpnClientWebUrl::SetStatusWebPageUrl},
                {M_VPN_CLIENT_WEBURL_ERROR_STATUS_URL_PATH_NAME, error.text,
                 &NosVpnClientWebUrl::SetErrStatusWebPageUrl},
            };
            bool any = false;
            for (const auto& p : pages)
                if ((m & p.bit) && p.text[0] == '\0')
                    r = QRET_INVALID_PARAM;
            if (r != 0)
                break;
            for (const auto& p : pages)
                if (m & p.bit) {
                    (row->*p.set)(p.text);
                    any = true;
                }
            if (any)
                a.UpdateCurrentRow();
            break;
        }
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            row->CopyTo(rec);
            break;
        default:
            CFG_ERROR("WncCmVpnClientWebUrl::%s -> Unknown operation type %d", kFn,
                      static_cast<int>(hdr.m_OperationType));
            r = QRET_UNSUPPORTED;
    }
    Nos::instance().CommitOrReport();
    if (r == 0) {
        Rec line = rec;
        AuditRecord(NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, hdr.m_OperationType, &line, nullptr);
    }
    return r;
}

int WncCmVpnClientWebUrl::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    const Rec& rec) {
    int r = SendVpnAnswer(m_pLocalMailBox, kWho, msg, hdr, rec, nms_msg_vpn_client_weburl_write);
    if (r != 0)
        return r;
    _NmsOperationType_t notif = VpnNotification(hdr, false);
    if (notif == 0)
        return 0;
    RetypeAsNotification(hdr, msg, notif);
    InformVpnChangesToAppln(hdr, msg.GetRemoteMbxId(), rec);
    return 0;
}

void WncCmVpnClientWebUrl::InformVpnChangesToAppln(const _nms_message_header_t& hdr,
                                                   int16_t requesterMbx, const Rec& rec) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR(
            "WncCmVpnClientWebUrl::%s -> WncCmVpnClientWebUrl not initialized, no mailbox "
            "assigned",
            kFn);
        return;
    }
    NotifySnmp(m_pLocalMailBox, requesterMbx, hdr, rec, nms_msg_vpn_client_weburl_write);
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_NumOfRecords = 1;
    if (SendRecord(m_pLocalMailBox, 0, 0, MBX_SMM, h, &rec, nms_msg_vpn_client_weburl_write) != 0)
        CFG_ERROR("WncCmVpnClientWebUrl::%s -> Can't send notification avc to SMM", kFn);
}

}  // namespace Quor
