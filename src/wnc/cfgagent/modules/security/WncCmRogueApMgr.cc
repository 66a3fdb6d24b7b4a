// The rogue-AP list: uploads from the rogue-AP manager, the windowed GET-ALL, aging.
#include "WncCmRogueApMgr.h"

#include <stdlib.h>
#include <unistd.h>

#include "WncConfigMgr.h"
#include "WncStateMgr.h"
#include "agent_common.h"
#include "module_replies.h"

namespace Quor {

namespace {
constexpr uint32_t kWatchdogEvery = 20;
}  // namespace

WncCmRogueApMgr* WncCmRogueApMgr::Instance() {
    static WncCmRogueApMgr instance;
    return &instance;
}

WncCmRogueApMgr::~WncCmRogueApMgr() {
    CleanAll();
}

int WncCmRogueApMgr::Init(UcommMailBox* localMailbox) {
    if (!m_Initialised) {
        m_Initialised = true;
        UcommMailBox* config = WncConfigMgr::Instance()->GetMailbox();
        if (config != nullptr)
            return WncCmBase::Init(config);
    }
    return WncCmBase::Init(localMailbox);
}

void WncCmRogueApMgr::Free(_mib_rogue_ap_list_t* rec) {
    if (rec == nullptr)
        return;
    free(const_cast<char*>(rec->m_Essid));
    delete rec;
}

void WncCmRogueApMgr::CleanAll() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    for (auto& [mac, rec] : m_List)
        Free(rec);
    m_List.clear();
}

size_t WncCmRogueApMgr::Count() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    return m_List.size();
}

int WncCmRogueApMgr::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    static const char* kFn = "ProcessCreate";
    // The list is the rogue-AP manager's on this node; nobody else may replace it.  The
    // first message of an upload is checked against this node's address, the rest of the
    // upload against that message's sender.
    bool first = hdr.m_MoreFlag == 1;
    int32_t sender = static_cast<int32_t>(static_cast<uint16_t>(msg.GetRemoteNodeType())) << 16 |
                     static_cast<uint16_t>(msg.GetRemoteNodeInstance());
    bool local = msg.GetRemoteMbxId() == MBX_ROGUEAP;
    if (local && (first || sender != m_Uploader))
        local = WncConfigMgr::Instance()->IsLocalSender(msg.GetRemoteNodeType(),
                                                        msg.GetRemoteNodeInstance());
    if (local && first)
        m_Uploader = sender;
    if (!local) {
        CFG_ERROR("WncCmRogueApMgr::%s -> upload from %d:%d:%d refused", kFn,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId());
        return QRET_INVALID_PARAM;
    }
    if (hdr.m_MoreFlag == 1)
        CleanAll();  // the first message of an upload
    if (hdr.m_NumOfRecords == 0)
        return 0;
    _mib_rogue_ap_list_t in;
    memset(&in, 0, sizeof in);
    nms_msg_rogue_ap_list_read(&buf, &in);
    if (NmsBufOverrun(buf)) {
        CFG_ERROR("WncCmRogueApMgr::%s -> Mailbox message is corrupted", kFn);
        return QRET_CORRUPTED;
    }
    return StoreEntry(in);
}

int WncCmRogueApMgr::StoreEntry(const _mib_rogue_ap_list_t& in) {
    auto* rec = new (std::nothrow) _mib_rogue_ap_list_t(in);
    if (rec == nullptr)
        return QRET_NO_MEMORY;
    rec->m_Essid = nullptr;
    if (in.m_Essid != nullptr && in.m_Essid[0] != '\0' &&
        (rec->m_Essid = strdup(in.m_Essid)) == nullptr) {
        delete rec;
        return QRET_NO_MEMORY;
    }
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    if (!m_List.emplace(rec->m_Mac, rec).second)
        Free(rec);  // a MAC already listed in this upload keeps its first record
    return 0;
}

int WncCmRogueApMgr::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    static const char* kFn = "ProcessGetAll";
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_MoreFlag = 1;
    bool ended = false;
    {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        uint32_t n = static_cast<uint32_t>(m_List.size());
        h.m_TotalRecords = n;
        uint32_t end = h.m_EndRecord == 0 || h.m_EndRecord > n ? n : h.m_EndRecord;
        uint32_t start = h.m_StartRecord == 0 ? 1 : h.m_StartRecord;
        uint32_t i = 0, left = n;
        for (auto& [mac, rec] : m_List) {
            ++i;
            if (i >= start && i <= end) {
                if (left == 1 || i == end)
                    h.m_MoreFlag = 0;
                if (left % kWatchdogEvery == 0) {
                    // A long list must not look like a stalled state manager.
                    WncStateMgr::Instance()->SetStateMGRRunning(0);
                    usleep(100);
                }
                h.m_NumOfRecords = 1;
                if (SendToRequester(m_pLocalMailBox, msg, h, rec, nms_msg_rogue_ap_list_write) != 0)
                    CFG_ERROR("WncCmRogueApMgr::%s -> can't send entry %d", kFn, i);
                if (h.m_MoreFlag == 0) {
                    ended = true;
                    break;
                }
            }
            --left;
        }
    }
    if (ended)
        return 0;
    h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 0;
    int r = SendToRequester<_mib_rogue_ap_list_t>(m_pLocalMailBox, msg, h, nullptr,
                                                  nms_msg_rogue_ap_list_write);
    if (r != 0)
        CFG_ERROR("WncCmRogueApMgr::%s -> can't send the answer", kFn);
    return r;
}

void WncCmRogueApMgr::ProcessAging() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    for (auto it = m_List.begin(); it != m_List.end();) {
        if (it->second->m_NonReportedAudits < kRogueAgingAudits) {
            ++it->second->m_NonReportedAudits;
            ++it;
        } else {
            Free(it->second);
            it = m_List.erase(it);
        }
    }
}

}  // namespace Quor
