// The rogue-detection settings: the row and its defaults, the push to the rogue-AP
// manager at start, SET through the manager's confirmation, GET, the scanning channels.
#include "WncCmRogueApVars.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <set>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "modules/security/WncCmRogueApMgr.h"
#include "modules/system/record_reply.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncLogMgr.h"
#include "nodes/ap_manager.h"
#include "radio/WncCmCountryProfile.h"
#include "radio/WncIf802Mgr.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int kRowId = 1;
constexpr uint32_t kConfigModCode = 29;
constexpr const char* kMitigationText = "Error: Detection should be enabled to turn on mitigation";
constexpr uint64_t kLowMaskBits = 0xFFFFFFFFULL;

void AllChannels(uint8_t* list) {
    WncCmCountryProfile::Instance()->GetAllChannels(ATS_ABG_MODE, list, 256);
}

_mib_rogueap_vars_t Defaults() {
    _mib_rogueap_vars_t d;
    memset(&d, 0, sizeof d);
    d.m_Detection = NMS_OFF;
    d.m_Block = BLOCK_NONE;
    d.m_Log = NMS_OFF;
    d.m_Aging = 60;
    d.m_MitigateAps = 3;
    d.m_ScanningTime = 100;
    d.m_OperationalTime = 400;
    d.m_MitigationFrames = 10;
    AllChannels(d.m_ScanChannelMask);
    d.m_MinRSSI = -100;
    AllChannels(d.m_MitigateChannelMask);
    d.m_FieldMask = ~0ULL;
    return d;
}

// The list's channels in ascending order without repeats or zeros, the rest zero; the
// number of channels.
int SortChannels(uint8_t* list) {
    std::set<uint8_t> channels(list, list + 256);
    channels.erase(0);
    memset(list, 0, 256);
    int n = 0;
    for (uint8_t c : channels)
        list[n++] = c;
    return n;
}

// What a SET means beyond its fields: the channel list sorted, and no mitigation without
// detection.
void Normalise(_mib_rogueap_vars_t& rec) {
    if (rec.m_FieldMask & M_ROGUEAP_VARS_SCAN_CHANNEL_MASK)
        SortChannels(rec.m_ScanChannelMask);
    if ((rec.m_FieldMask & M_ROGUEAP_VARS_DETECTION) && rec.m_Detection == NMS_OFF) {
        rec.m_Block = BLOCK_NONE;
        rec.m_FieldMask |= M_ROGUEAP_VARS_BLOCK;
    }
}

bool OutOf(uint64_t mask, uint64_t bit, uint32_t value, uint32_t low, uint32_t high) {
    return (mask & bit) && (value < low || value > high);
}

// The row into rec; false without one.
bool FetchRow(_mib_rogueap_vars_t& rec) {
    NosRogueApVarsAction a;
    a.SetSearchKey(kRowId);
    bool found = a.Fetch() > 0;
    if (found)
        a.GetFirst()->CopyTo(rec);
    a.Reset();
    return found;
}

}  // namespace

WncCmRogueApVars* WncCmRogueApVars::Instance() {
    static WncCmRogueApVars instance;
    return &instance;
}

WncCmRogueApVars::WncCmRogueApVars() {
    memset(&m_OutHeader, 0, sizeof m_OutHeader);
    memset(&m_Out, 0, sizeof m_Out);
    memset(&m_Current, 0, sizeof m_Current);
}

int WncCmRogueApVars::Init(UcommMailBox* localMailbox) {
    static const char* kFn = "Init";
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncRogueApVarsMgr::%s", kFn);
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    nms_msg_hdr_set(&m_OutHeader, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_ROGUEAP_VARS, 0);
    m_OutHeader.m_Version = 4101;
    m_OutHeader.m_Id.m_PlatformType = static_cast<CommNodeType_t>(0);
    m_OutHeader.m_Id.m_PlatformNumber = 0;
    memset(&m_Out, 0, sizeof m_Out);
    if (!FetchRow(m_Out)) {
        m_Out = Defaults();
        NosRogueApVarsAction a;
        if (!a.Insert(&m_Out))
            CFG_ERROR("Can't create RogueApVars row in WncCmRogueApVars::%s", kFn);
    } else {
        AllChannels(m_Out.m_MitigateChannelMask);
        if (WncCmCountryProfile::Instance()->HasCountryProfileChanged()) {
            // A new country profile: the stored scanning list becomes all its channels.
            AllChannels(m_Out.m_ScanChannelMask);
            _mib_rogueap_vars_t scan;
            memset(&scan, 0, sizeof scan);
            memcpy(scan.m_ScanChannelMask, m_Out.m_ScanChannelMask, 256);
            scan.m_FieldMask = M_ROGUEAP_VARS_SCAN_CHANNEL_MASK;
            NosRogueApVarsAction a;
            a.SetSearchKey(kRowId);
            if (a.FetchForUpdate() > 0) {
                a.GetFirst()->SetSomeFieldsUsing(scan);
                a.UpdateCurrentRow();
            } else {
                CFG_ERROR("Can't update scan channel list in WncCmRogueApVars::%s", kFn);
            }
            a.Reset();
        }
    }
    m_Out.m_FieldMask = ~0ULL;
    m_Current = m_Out;
    m_Aging = m_Current.m_Aging;
    Nos::instance().CommitOrReport();
    m_RemoteMbxId = MBX_ROGUEAP;
    _nms_message_header_t h = m_OutHeader;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_rogueap_vars_write(&out, &m_Out);
    ForwardRequest(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out), nullptr);
    return 0;
}

int WncCmRogueApVars::ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    m_ErrorText.clear();
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_SET_REQUEST)
        return 0;
    if (!ReadRequestRecord(buf, hdr, nms_msg_rogueap_vars_read, m_Out))
        return QRET_CORRUPTED;
    _mib_rogueap_vars_t& r = m_Out;
    uint64_t m = r.m_FieldMask;
    bool bad = OutOf(m, M_ROGUEAP_VARS_AGING, r.m_Aging, 60, 86400);
    if (m & M_ROGUEAP_VARS_SCAN_CHANNEL_MASK) {
        int n = SortChannels(r.m_ScanChannelMask);
        char text[129] = "";
        if (WncCmCountryProfile::Instance()->ValidateAllChannelList(r.m_ScanChannelMask, n, text,
                                                                    sizeof text) != 0) {
            m_ErrorText = text;
            bad = true;
        }
    }
    bad = OutOf(m, M_ROGUEAP_VARS_MITIGATE_APS, r.m_MitigateAps, 1, 20) || bad;
    bad = OutOf(m, M_ROGUEAP_VARS_SCANNING_TIME, r.m_ScanningTime, 100, 500) || bad;
    bad = OutOf(m, M_ROGUEAP_VARS_OPERATIONAL_TIME, r.m_OperationalTime, 100, 5000) || bad;
    bad = OutOf(m, M_ROGUEAP_VARS_MITIGATION_FRAMES, r.m_MitigationFrames, 1, 50) || bad;
    _mib_rogueap_vars_t stored;
    memset(&stored, 0, sizeof stored);
    bool found = FetchRow(stored);
    Nos::instance().EndRead();
    if ((m & M_ROGUEAP_VARS_BLOCK) && r.m_Block != BLOCK_NONE) {
        bool detection = (m & M_ROGUEAP_VARS_DETECTION) ? r.m_Detection != NMS_OFF
                                                        : stored.m_Detection != NMS_OFF;
        if (!detection) {
            m_ErrorText = kMitigationText;
            bad = true;
        }
    }
    Normalise(r);
    if (bad)
        return QRET_INVALID_PARAM;
    return found ? 0 : QRET_NO_ENTRY;
}

int WncCmRogueApVars::SendVarsReply(NmsMailboxMsg& msg, const _nms_message_header_t& hdr,
                                    _NmsOperationStatus_t status, const _mib_rogueap_vars_t& rec,
                                    const char* text) {
    _nms_message_header_t h = hdr;
    h.m_OpStatus = status;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    h.pm_ErrorDescr = text != nullptr && text[0] != '\0' ? text : nullptr;
    return SendRecordAnswer(*this, msg, h, nms_msg_rogueap_vars_write, &rec, "SendVarsReply",
                            "can't send set response");
}

int WncCmRogueApVars::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    int r = ModifyRequest(hdr, buf);
    _nms_message_header_t answer = hdr;
    answer.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    if (r != 0) {
        hdr.m_OpStatus = MapqretToOpStatus(r);
        return SendVarsReply(msg, answer, hdr.m_OpStatus, m_Out, m_ErrorText.c_str());
    }
    // Nothing changes before the rogue-AP manager confirms.
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_rogueap_vars_write(&out, &m_Out);
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    m_RemoteMbxId = MBX_ROGUEAP;
    if (ForwardRequest(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out), &msg) == 0)
        return 0;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SEND_ERROR;
    return SendVarsReply(msg, answer, hdr.m_OpStatus, m_Out, nullptr);
}

int WncCmRogueApVars::ProcessSetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         _nms_buffer_t& buf) {
    // The manager's answer carries no record: the change is the kept request's, taken
    // before the base forgets the request.
    NmsMailboxMsg* kept = nullptr;
    CopyPending(hdr.m_TransactionId, kept);
    std::unique_ptr<NmsMailboxMsg> own(kept);
    m_Confirming = kept;
    int r = ProcessResponse(msg, hdr, buf);
    m_Confirming = nullptr;
    return r;
}

int WncCmRogueApVars::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t&) {
    if (hdr.m_OperationType != NMS_OPERATION_TYPE_SET_RESPONSE || m_Confirming == nullptr)
        return 0;
    _nms_buffer_t in;
    _nms_message_header_t req;
    _mib_rogueap_vars_t rec;
    if (!ReadMessageHeader(m_Confirming->GetPayload(), m_Confirming->GetPayloadLen(), in, req) ||
        !ReadRequestRecord(in, req, nms_msg_rogueap_vars_read, rec)) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return 0;
    }
    Normalise(rec);
    hdr.m_OpStatus = Apply(rec);
    return 0;
}

_NmsOperationStatus_t WncCmRogueApVars::Apply(_mib_rogueap_vars_t& rec) {
    _mib_rogueap_vars_t old;
    memset(&old, 0, sizeof old);
    {
        NosRogueApVarsAction a;
        a.SetSearchKey(kRowId);
        if (a.FetchForUpdate() <= 0) {
            a.Reset();
            Nos::instance().CommitOrReport();
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        }
        a.GetFirst()->CopyTo(old);
        a.GetFirst()->SetSomeFieldsUsing(rec);
        a.UpdateCurrentRow();
        a.Reset();
        if (!Nos::instance().Commit())
            return NMS_OPERATION_STATUS_DB_FAILED;
    }
    if ((rec.m_FieldMask & M_ROGUEAP_VARS_DETECTION) && rec.m_Detection != old.m_Detection) {
        bool on = rec.m_Detection != NMS_OFF;
        char text[64];
        snprintf(text, sizeof text, "rogue-ap detection %s", on ? "ON" : "OFF");
        WncLogMgr::PostLog(LOG_CONFIG_MOD, kConfigModCode, LOG_SEV_INFO, text);
        if (!on) {
            WncCmRogueApMgr::Instance()->CleanAll();
            WncAlarmHandler::Instance()->FlushRogueAlarms();
        }
    }
    nms_msg_rogueap_vars_update(&rec, &m_Current);
    m_Current.m_FieldMask = ~0ULL;
    m_Aging = m_Current.m_Aging;
    if (rec.m_FieldMask & M_ROGUEAP_VARS_SCAN_CHANNEL_MASK)
        WncIf802Mgr::Instance()->UpdateScanLists();
    WncAtsMgr::Instance()->BroadcastRogueApUpdate(&rec, NMS_CLASS_TYPE_ROGUEAP_VARS,
                                                  NMS_OPERATION_TYPE_SET_REQUEST);
    if (WncConfigMgr* cm = WncConfigMgr::Instance()) {
        _mib_rogueap_vars_t line = rec;
        nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_ROGUEAP_VARS,
                         NMS_OPERATION_TYPE_SET_REQUEST, &line, &old);
    }
    return NMS_OPERATION_STATUS_SUCCESS;
}

bool WncCmRogueApVars::LoadCurrent() {
    _mib_rogueap_vars_t row;
    memset(&row, 0, sizeof row);
    bool found = FetchRow(row);
    Nos::instance().EndRead();
    if (found) {
        m_Current = row;
        AllChannels(m_Current.m_MitigateChannelMask);
    }
    return found;
}

int WncCmRogueApVars::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    bool found = LoadCurrent();
    _mib_rogueap_vars_t rec = m_Current;
    rec.m_FieldMask = kLowMaskBits;
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = found ? NMS_OPERATION_STATUS_SUCCESS : NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    return SendVarsReply(msg, h, hdr.m_OpStatus, rec, nullptr);
}

int WncCmRogueApVars::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    if (AnswerOperation(hdr.m_OperationType) < 0)
        return 0;  // answers and notifications get nothing
    _mib_rogueap_vars_t zero;
    memset(&zero, 0, sizeof zero);
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    return SendVarsReply(msg, h, hdr.m_OpStatus, zero, nullptr);
}

int WncCmRogueApVars::GetScanningChannelList(NmsAtsIfModeType_t band, unsigned char* out) {
    if (out == nullptr)
        return QRET_INVALID_PARAM;
    memset(out, 0, 256);
    int n = 0;
    const uint8_t* list = m_Current.m_ScanChannelMask;
    if (band & (ATS_B_MODE | ATS_G_MODE))
        for (int i = 0; i < 256; ++i)
            if (list[i] >= 1 && list[i] <= 14)
                out[n++] = list[i];
    if (band & ATS_A_MODE)
        for (int i = 0; i < 256; ++i)
            if (list[i] > 14)
                out[n++] = list[i];
    return 0;
}

}  // namespace Quor
