// Packet-capture profiles: their checks, rows, answers, the APs' copies and the SNMP
// agent's notices.
#include "WncCmPacketCapture.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "record_reply.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

using Profile = _mib_packet_capture_profile_t;

constexpr uint32_t kShortestTruncation = 82;
constexpr uint32_t kLongestTruncation = 1400;
constexpr uint16_t kSnmpMbx = MBX_SNMP;

bool Marked(const Profile& p, uint64_t bit) {
    return (p.m_FieldMask & bit) != 0;
}

// The first 255 characters of an AP list, which is what distribution and checks read.
std::string ListHead(const char* list) {
    return list == nullptr ? std::string() : std::string(list, strnlen(list, 255));
}

bool NamesAll(const char* list) {
    return list != nullptr && strstr(list, "all") != nullptr;
}

// The AP ids of a list without "all" (WncAtsMgr::tokenize); a list of only separators
// names AP 0.
std::vector<int32_t> ListedAps(const std::string& list) {
    WncAtsMgr* aps = WncAtsMgr::Instance();
    aps->tokenize(list.c_str(), ",");
    std::vector<int32_t> ids = aps->SelectedAps();
    if (ids.empty() && !list.empty())
        ids.push_back(0);
    return ids;
}

// A text the APs are given: at most kMaxText printable characters, no quotes.
bool SafeText(const char* text) {
    if (text == nullptr)
        return true;
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p, ++n)
        if (n >= WncCmPacketCapture::kMaxText || *p < 0x20 || *p > 0x7e || *p == '"' || *p == '\'')
            return false;
    return true;
}

// Selects the row named like profile (for update when asked); the rows found.
int SelectProfile(NosPacketCaptureAction& a, const Profile& profile, bool forUpdate) {
    a.SetSearchKey(profile.m_Name != nullptr ? profile.m_Name : "");
    return forUpdate ? a.FetchForUpdate() : a.Fetch();
}

// The stored fields into rec, which keeps its own field mask.
void CopyStored(const NosPacketCapture& row, Profile& rec) {
    uint64_t mask = rec.m_FieldMask;
    row.CopyTo(rec);
    rec.m_FieldMask = mask;
}

constexpr std::initializer_list<size_t> kTexts = {
    offsetof(Profile, m_Name), offsetof(Profile, m_ApList), offsetof(Profile, m_Filter),
    offsetof(Profile, m_InterfaceList)};

}  // namespace

WncCmPacketCapture* WncCmPacketCapture::Instance() {
    static WncCmPacketCapture instance;
    return &instance;
}

int WncCmPacketCapture::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    return r;
}

int WncCmPacketCapture::MakeCopy(Profile& profile) {
    return MakeStringAttrCopies(&profile, kTexts);
}

void WncCmPacketCapture::DeallocateEntry(Profile& profile) {
    FreeStringAttrs(&profile, kTexts);
}

void WncCmPacketCapture::Display(const Profile& p) {
    auto text = [](const char* t) { return t != nullptr ? t : ""; };
    CFG_TRACE(NMS_DEBUG_TRFLG,
              "PacketCapture: mask=%llx name=%s status=%d encap=%d mode=%d ip=%x port=%u "
              "rxtx=%d ratemode=%d rate=%u size=%u aps=%s filter=%s ifs=%s trunc=%u limit=%d "
              "sibling=%d",
              static_cast<unsigned long long>(p.m_FieldMask), text(p.m_Name),
              static_cast<int>(p.m_Status), static_cast<int>(p.m_Encapsulation),
              static_cast<int>(p.m_ConnectivityMode), static_cast<unsigned>(p.m_DestinationIp),
              static_cast<unsigned>(p.m_UDPPort), static_cast<int>(p.m_RxTx),
              static_cast<int>(p.m_RateLimitMode), static_cast<unsigned>(p.m_TokenBucketRate),
              static_cast<unsigned>(p.m_TokenBucketSize), text(p.m_ApList), text(p.m_Filter),
              text(p.m_InterfaceList), static_cast<unsigned>(p.m_PacketTruncationLength),
              static_cast<int>(p.m_RateLimiting), static_cast<int>(p.m_CaptureSiblingFrames));
}

bool WncCmPacketCapture::IsProfileExists(const Profile& profile) {
    NosPacketCaptureAction a;
    bool found = SelectProfile(a, profile, true) > 0;
    Nos::instance().EndRead();
    return found;
}

PacketCaptureCounts WncCmPacketCapture::CountProfiles(const char* leaveOut) {
    PacketCaptureCounts counts;
    NosPacketCaptureAction a;
    a.FetchAll();
    WncAtsMgr* aps = WncAtsMgr::Instance();
    for (NosPacketCapture* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
        if (leaveOut != nullptr && row->m_Name != nullptr && strcmp(row->m_Name, leaveOut) == 0)
            continue;
        if (NamesAll(row->m_ApList)) {
            ++counts.all;
            continue;
        }
        aps->tokenize(row->m_ApList, ",");
        for (int32_t id : std::set<int32_t>(aps->SelectedAps().begin(), aps->SelectedAps().end()))
            ++counts.byAp[id];
    }
    Nos::instance().EndRead();
    return counts;
}

int WncCmPacketCapture::GetTotalProfilesForAp(uint16_t apId, const char* leaveOut) {
    return CountProfiles(leaveOut).For(apId);
}

bool WncCmPacketCapture::ValidateProfile(Profile& p, char (&error)[128]) {
    if (p.m_FieldMask == 0) {
        snprintf(error, sizeof error, "Error : No Profile is selected");
        return false;
    }
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_CONNECTIVITY_MODE)) {
        if (p.m_ConnectivityMode == L2_MODE) {
            p.m_DestinationIp = 0;
            p.m_UDPPort = 0;
            p.m_FieldMask |=
                M_PACKET_CAPTURE_PROFILE_DESTINATION_IP | M_PACKET_CAPTURE_PROFILE_U_D_P_PORT;
        } else if (p.m_ConnectivityMode == L3_MODE) {
            memset(&p.m_DestinationMac, 0, sizeof p.m_DestinationMac);
            p.m_FieldMask |= M_PACKET_CAPTURE_PROFILE_DESTINATION_MAC;
        }
    }
    // The texts the APs get are kept to what they can take safely.
    const struct {
        uint64_t bit;
        const char* text;
        const char* what;
    } texts[] = {{M_PACKET_CAPTURE_PROFILE_AP_LIST, p.m_ApList, "AP list"},
                 {M_PACKET_CAPTURE_PROFILE_FILTER, p.m_Filter, "Filter"},
                 {M_PACKET_CAPTURE_PROFILE_INTERFACE_LIST, p.m_InterfaceList, "Interface list"}};
    for (const auto& t : texts)
        if (Marked(p, t.bit) && !SafeText(t.text)) {
            snprintf(error, sizeof error,
                     "Error : %s must be at most %zu printable characters without quotes", t.what,
                     kMaxText);
            return false;
        }
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_AP_LIST)) {
        PacketCaptureCounts counts = CountProfiles(p.m_Name);
        std::string list = ListHead(p.m_ApList);
        std::vector<int32_t> ids;
        if (NamesAll(list.c_str())) {
            NosAtsAction aps;
            aps.FetchAll();
            for (NosAts* row = aps.GetFirst(); row != nullptr; row = aps.GetNext())
                ids.push_back(row->id);
            Nos::instance().EndRead();
        } else {
            ids = ListedAps(list);
            for (int32_t id : ids)
                if (id < 0 || id > 0xFFFF ||
                    !WncAtsMgr::Instance()->IfAtsEntryExists(static_cast<uint16_t>(id))) {
                    snprintf(error, sizeof error, "Error : AP %d does not exist", id);
                    return false;
                }
        }
        for (int32_t id : ids)
            if (counts.For(id) > kMaxOtherProfiles) {
                snprintf(error, sizeof error,
                         "Error : Max number of profiles are already configured for AP %d", id);
                return false;
            }
    }
    bool rateBit = Marked(p, M_PACKET_CAPTURE_PROFILE_TOKEN_BUCKET_RATE);
    bool sizeBit = Marked(p, M_PACKET_CAPTURE_PROFILE_TOKEN_BUCKET_SIZE);
    if (rateBit || sizeBit) {
        uint32_t storedRate = 0, storedSize = 0;
        NosPacketCaptureAction a;
        if (SelectProfile(a, p, false) > 0) {
            storedRate = static_cast<uint32_t>(a.GetFirst()->m_TokenBucketRate);
            storedSize = static_cast<uint32_t>(a.GetFirst()->m_TokenBucketSize);
        }
        Nos::instance().EndRead();
        uint32_t size = sizeBit ? p.m_TokenBucketSize : storedSize;
        uint32_t rate = rateBit ? p.m_TokenBucketRate : storedRate;
        if (rateBit && p.m_TokenBucketRate > size) {
            snprintf(error, sizeof error,
                     "Error : Token bucket rate cannot be greater than token bucket size");
            return false;
        }
        if (sizeBit && p.m_TokenBucketSize < rate) {
            snprintf(error, sizeof error,
                     "Error : Token bucket size cannot be lesser than token bucket rate");
            return false;
        }
    }
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_PACKET_TRUNCATION_LENGTH) &&
        p.m_PacketTruncationLength != 0 &&
        (p.m_PacketTruncationLength < kShortestTruncation ||
         p.m_PacketTruncationLength > kLongestTruncation)) {
        snprintf(error, sizeof error,
                 "Error : Valid range for packet truncation length is 82-1400 or 0");
        return false;
    }
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_RX_TX) && p.m_RxTx != RX_ONLY) {
        snprintf(error, sizeof error, "Error : Only Rx is supported");
        return false;
    }
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_RATE_LIMIT_MODE) && p.m_RateLimitMode != STATION) {
        snprintf(error, sizeof error, "Error : Only station mode is supported");
        return false;
    }
    return true;
}

int WncCmPacketCapture::SendPcapCaptureReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                             const Profile& profile) {
    AnswerCommitFailure(hdr);
    SwapToResponse(hdr);
    return SendRecordAnswer(*this, msg, hdr, nms_msg_packet_capture_profile_write, &profile,
                            "SendPcapCaptureReply");
}

int WncCmPacketCapture::ForwardAvcNotif(int16_t nodeType, int16_t nodeInstance, uint32_t sessionId,
                                        uint32_t transactionId, uint16_t instanceId,
                                        const Profile& profile, _NmsOperationType_t operation,
                                        int16_t mailbox) {
    if (m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    _nms_message_header_t h = ObjectHeader(
        sessionId, transactionId, operation, static_cast<CommNodeType_t>(nodeType),
        static_cast<uint16_t>(nodeInstance), NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE, instanceId);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (!nms_msg_hdr_write(&out, &h) || !nms_msg_packet_capture_profile_write(&out, &profile))
        return QRET_FAILED;
    UcommMailBoxMsg m(NmsBufSize(&out));
    m.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    int r = m_pLocalMailBox->SendMsg(1, 0, mailbox, &m, UnreliableOptions(), false);
    if (r != 0)
        CFG_ERROR("WncCmPacketCapture::%s -> can't send the notification to mbx %d (error=%d)",
                  "ForwardAvcNotif", mailbox, r);
    return r;
}

void WncCmPacketCapture::NotifySnmp(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                                    const Profile& profile, _NmsOperationType_t operation) {
    if (msg.GetRemoteMbxId() != kSnmpMbx)
        ForwardAvcNotif(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), hdr.m_SessionId,
                        hdr.m_TransactionId, hdr.m_Id.m_InstanceId, profile, operation, kSnmpMbx);
}

bool WncCmPacketCapture::ReadChange(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf, Profile& p, int& result) {
    bool read = ReadRequestRecord(buf, hdr, nms_msg_packet_capture_profile_read, p);
    SwapToResponse(hdr);
    hdr.m_MoreFlag = 0;
    hdr.m_NumOfRecords = 1;
    if (!read) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        result = SendPcapCaptureReply(msg, hdr, p);
        return false;
    }
    Display(p);
    return true;
}

int WncCmPacketCapture::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    Profile p;
    int r = 0;
    if (!ReadChange(msg, hdr, buf, p, r))
        return r;
    char error[128] = "";
    if (!ValidateProfile(p, error)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        hdr.pm_ErrorDescr = error;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    if (IsProfileExists(p)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_ENTRY_EXIST;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    NosPacketCaptureAction a;
    bool stored = a.Insert(&p);
    Nos::instance().CommitOrReport();
    if (!stored) {
        CFG_ERROR("WncCmPacketCapture::%s -> can't store profile %s", "ProcessCreate",
                  p.m_Name != nullptr ? p.m_Name : "");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    r = SendPcapCaptureReply(msg, hdr, p);
    WncAtsMgr::Instance()->BroadcastPacketCaptureUpdate(p, NMS_OPERATION_TYPE_CREATE_NOTIF);
    NotifySnmp(msg, hdr, p, NMS_OPERATION_TYPE_AVC_NOTIF);
    AuditChange(NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE, hdr.m_OperationType, &p, nullptr);
    return r;
}

int WncCmPacketCapture::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    Profile p;
    int r = 0;
    if (!ReadChange(msg, hdr, buf, p, r))
        return r;
    if (!IsProfileExists(p)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    char error[128] = "";
    if (!ValidateProfile(p, error)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        hdr.pm_ErrorDescr = error;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    Profile old, now;
    memset(&old, 0, sizeof old);
    memset(&now, 0, sizeof now);
    NosPacketCaptureAction a;
    if (SelectProfile(a, p, true) <= 0) {
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    NosPacketCapture* row = a.GetFirst();
    row->CopyTo(old);
    if (MakeCopy(old) != 0) {
        DeallocateEntry(old);
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_RESOURCE_ERROR;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    row->SetSomeFieldsUsing(p);
    a.UpdateCurrentRow();
    row->CopyTo(now);
    if (MakeCopy(now) != 0) {
        DeallocateEntry(old);
        DeallocateEntry(now);
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_RESOURCE_ERROR;
        return SendPcapCaptureReply(msg, hdr, p);
    }
    Nos::instance().EndRead();
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    r = SendPcapCaptureReply(msg, hdr, p);
    now.m_FieldMask = ~0ULL;
    old.m_FieldMask = ~0ULL;
    WncAtsMgr* aps = WncAtsMgr::Instance();
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_AP_LIST)) {
        aps->BroadcastPacketCaptureUpdate(old, NMS_OPERATION_TYPE_DELETE_NOTIF);
        if (p.m_ApList != nullptr && p.m_ApList[0] != '\0')
            aps->BroadcastPacketCaptureUpdate(now, NMS_OPERATION_TYPE_CREATE_NOTIF);
    } else {
        p.m_ApList = now.m_ApList;
        if (p.m_ApList != nullptr && p.m_ApList[0] != '\0')
            aps->BroadcastPacketCaptureUpdate(now, NMS_OPERATION_TYPE_AVC_NOTIF);
    }
    NotifySnmp(msg, hdr, p, NMS_OPERATION_TYPE_AVC_NOTIF);
    AuditChange(NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE, hdr.m_OperationType, &p, &old);
    DeallocateEntry(old);
    DeallocateEntry(now);
    return r;
}

int WncCmPacketCapture::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                            _nms_buffer_t& buf) {
    Profile p;
    uint32_t at = NmsBufPos(&buf);
    ReadRequestRecord(buf, hdr, nms_msg_packet_capture_profile_read, p);
    bool exists = IsProfileExists(p);
    NmsBufSetPos(&buf, at);  // the handler reads the record again
    return exists ? ProcessSet(msg, hdr, buf) : ProcessCreate(msg, hdr, buf);
}

int WncCmPacketCapture::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    Profile p;
    uint32_t requestOp = hdr.m_OperationType;
    int r = 0;
    if (!ReadChange(msg, hdr, buf, p, r))
        return r;
    NosPacketCaptureAction a;
    bool deleted = false;
    if (Marked(p, M_PACKET_CAPTURE_PROFILE_NAME) && SelectProfile(a, p, true) > 0) {
        // The stored profile, its texts copied before the row goes.
        Profile stored = p;
        CopyStored(*a.GetFirst(), stored);
        if (MakeCopy(stored) != 0) {
            DeallocateEntry(stored);
            Nos::instance().EndRead();
            hdr.m_OpStatus = NMS_OPERATION_STATUS_RESOURCE_ERROR;
            return SendPcapCaptureReply(msg, hdr, p);
        }
        p = stored;
        deleted = a.DeleteSelected() > 0;
        if (!deleted)
            DeallocateEntry(p);
    }
    hdr.m_OpStatus = deleted ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    if (!deleted) {
        // Nothing was stored under that name: nobody is told.
        Nos::instance().EndRead();
        return SendPcapCaptureReply(msg, hdr, p);
    }
    r = SendPcapCaptureReply(msg, hdr, p);
    Nos::instance().EndRead();
    WncAtsMgr::Instance()->BroadcastPacketCaptureUpdate(p, NMS_OPERATION_TYPE_DELETE_NOTIF);
    NotifySnmp(msg, hdr, p, NMS_OPERATION_TYPE_DELETE);
    AuditChange(NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE, requestOp, &p, nullptr);
    DeallocateEntry(p);
    return r;
}

int WncCmPacketCapture::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                   _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    Profile p;
    if (!ReadRequestRecord(buf, hdr, nms_msg_packet_capture_profile_read, p))
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
    NosPacketCaptureAction a;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS && SelectProfile(a, p, false) > 0)
        CopyStored(*a.GetFirst(), p);
    else if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    int r = SendPcapCaptureReply(msg, hdr, p);
    Nos::instance().EndRead();
    return r;
}

int WncCmPacketCapture::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf) {
    Profile request;
    ReadRequestRecord(buf, hdr, nms_msg_packet_capture_profile_read, request);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_NumOfRecords = 1;
    // An AP asks for the profiles that name it, and gets no others whatever its header
    // names.
    bool fromAp =
        hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_AP || msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP;
    uint16_t apId = 0;
    int count;
    if (fromAp) {
        apId = WncAtsMgr::Instance()->FindNmsNodeId(
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()));
        count = apId == 0 ? 0 : GetTotalProfilesForAp(apId, nullptr);
    } else {
        NosPacketCaptureAction all;
        count = all.FetchAll();
        Nos::instance().EndRead();
    }
    if (count <= 0) {
        hdr.m_MoreFlag = 0;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        return SendPcapCaptureReply(msg, hdr, request);
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_MoreFlag = 1;
    hdr.m_TotalRecords = static_cast<uint32_t>(count);
    // The profiles to send, copied out of the table first.
    std::vector<Profile> out;
    NosPacketCaptureAction a;
    a.FetchAll();
    WncAtsMgr* aps = WncAtsMgr::Instance();
    for (NosPacketCapture* row = a.GetFirst(); row != nullptr; row = a.GetNext()) {
        if (fromAp && !NamesAll(row->m_ApList)) {
            aps->tokenize(row->m_ApList, ",");
            if (!aps->IsSelectedAp(apId))
                continue;
        }
        Profile p;
        memset(&p, 0, sizeof p);
        row->CopyTo(p);
        p.m_FieldMask = ~0ULL;
        if (MakeCopy(p) == 0)
            out.push_back(p);
        else
            DeallocateEntry(p);
    }
    Nos::instance().EndRead();
    int r = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i + 1 == out.size())
            hdr.m_MoreFlag = 0;
        r = SendPcapCaptureReply(msg, hdr, out[i]);
        DeallocateEntry(out[i]);
    }
    if (out.empty()) {
        hdr.m_MoreFlag = 0;
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        r = SendPcapCaptureReply(msg, hdr, request);
    }
    return r;
}

}  // namespace Quor
