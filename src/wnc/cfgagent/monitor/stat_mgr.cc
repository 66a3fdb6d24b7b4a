// The statistics manager's object, its start and stop, mailbox 30 with the receive queue,
// the message thread and the decoding of each message into the handler of its class.
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "CfgAgent.h"
#include "WncCmBase.h"
#include "WncStatMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "answer_pacing.h"
#include "ap_id_keys.h"
#include "comm/comm_mailbox_ids.h"
#include "mailbox_intake.h"
#include "modules/system/WncCmWncVars.h"
#include "nms/nms_texts.h"
#include "nodes/WncAscMgr.h"
#include "nodes/WncIfBaseMgr.h"
#include "nodes/ap_manager.h"
#include "stat_history.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

const uint64_t kDropLineMs = 10000;  // at most one queue-overflow line this often

bool InitMutex(pthread_mutex_t* mutex, const char* name) {
    int rc = pthread_mutex_init(mutex, nullptr);
    if (rc == 0)
        return true;
    CFG_ERROR("WncStatMgr::WncStatMgr - failed to init mutex  %s (status=%s)", name, strerror(rc));
    return false;
}

const char* OrNone(const char* text) {
    return text != nullptr ? text : "?";
}

// The families of this manager by class type.
typedef uint32_t (WncStatMgr::*FamilyHandler)(NmsMailboxMsg&, _nms_message_header_t&,
                                              _nms_buffer_t&);
const struct {
    NmsClassType_t classType;
    FamilyHandler handler;
} kFamilies[] = {
#define STAT_CLASS(CLS, HANDLER) {CLS, &WncStatMgr::HANDLER},
#include "stat_classes.def"
#undef STAT_CLASS
};

}  // namespace

WncStatMgr* WncStatMgr::Instance() {
    static WncStatMgr* m_pInstance = new WncStatMgr();
    return m_pInstance;
}

WncStatMgr::WncStatMgr() {
    m_RcvCallback.m_pRcvFunc = &WncStatMgr::MailboxMsgCallback;
    m_RcvCallback.m_arg = this;
    m_EventCallback.m_pEventFunc = &WncStatMgr::MailboxEventCallback;
    m_EventCallback.m_arg = this;
    if (!InitMutex(&m_rcvMbxMsgQueueMutex, "m_rcvMbxMsgQueueMutext") ||
        !InitMutex(&m_Lock, "m_Lock") || !InitMutex(&m_CACAPLock, "m_CACAPLock") ||
        !InitMutex(&m_CACBSSLock, "m_CACBSSLock") ||
        !InitMutex(&m_StatsMGRRunningMutex, "m_StatsMGRRunningMutex"))
        return;
    memset(&m_vpnGlobalStats, 0, sizeof m_vpnGlobalStats);
    memset(&m_qosStats, 0, sizeof m_qosStats);
    memset(&m_authStats, 0, sizeof m_authStats);
    BackupThroughputHistory();
}

namespace {
template <class Map, class Free>
void FreeRows(Map& map, Free free) {
    for (auto& entry : map)
        free(entry.second);
    map.clear();
}
}  // namespace

WncStatMgr::~WncStatMgr() {
    delete m_pLocalMbx;
    m_pLocalMbx = nullptr;
    for (NmsMailboxMsg* m : m_rcvMbxMsgQueue)
        delete m;
    m_rcvMbxMsgQueue.clear();
    FreeRows(m_ifStats, [](_mib_if_stats_t* r) {
        free(const_cast<char*>(r->m_IfDescr));
        delete r;
    });
    FreeRows(m_if80211Stats, [](_mib_if_802_11_stats_t* r) {
        free(const_cast<char*>(r->m_NodeName));
        free(const_cast<char*>(r->m_ProfileBeaconDataRate));
        delete r;
    });
    FreeRows(m_rf6DiagStats, [](_mib_rf6_diag_stats_t* r) {
        free(const_cast<char*>(r->m_NodeName));
        delete r;
    });
    FreeRows(m_RN30DiagStats, [](_mib_rn30_diag_stats_t* r) {
        free(const_cast<char*>(r->m_NodeName));
        delete r;
    });
    FreeRows(m_stationStats, [](_mib_station_stats_t* r) { delete r; });
    FreeRows(m_apStationStats, &WncStatMgr::FreeApStationRow);
    FreeRows(m_vpnConnStats, [](_mib_vpn_conn_stats_t* r) { delete r; });
    FreeRows(m_phoneStats, &WncStatMgr::FreePhoneRow);
    FreeRows(m_phoneCallStats, &WncStatMgr::FreeCallRow);
    for (VoiceStatusMap* m : m_voiceStatusHistory) {
        CleanupVoiceStatusMap(*m);
        delete m;
    }
    for (VoiceStatusMap* m : {m_pCurrentPhoneStatus, m_pCurrentPhoneAccumulativeStatus})
        if (m != nullptr) {
            CleanupVoiceStatusMap(*m);
            delete m;
        }
    pthread_mutex_destroy(&m_rcvMbxMsgQueueMutex);
    pthread_mutex_destroy(&m_Lock);
    pthread_mutex_destroy(&m_CACAPLock);
    pthread_mutex_destroy(&m_CACBSSLock);
    pthread_mutex_destroy(&m_StatsMGRRunningMutex);
}

uint32_t WncStatMgr::Run() {
    m_pLocalMbx = new (std::nothrow)
        UcommMailBox(COMM_MBXID_NMS_STAT_MANAGER, UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncStatMgr::Run - failed to create mailbox");
        return QRET_FAILED;
    }
    if (m_pLocalMbx->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR) != 0) {
        delete m_pLocalMbx;
        m_pLocalMbx = nullptr;
        CFG_ERROR("WncStatMgr::ThreadMain - failed to activate mailbox");
        return QRET_FAILED;
    }
    m_pLocalMbx->SetReceiveBuffer(kReceiveBuffer);
    PaceAnswersOf(m_pLocalMbx);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        CFG_ERROR("WncStatMgr::Run - failed to initialize thread attribute struct");
        return QRET_FAILED;
    }
    int rc = pthread_create(&m_ThreadId, &attr, &WncStatMgr::ThreadMain, this);
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        CFG_ERROR("WncStatMgr::Run - failed to create thread (status=%d)", rc);
        return QRET_FAILED;
    }
    m_ThreadStarted = true;
    rc = pthread_create(&m_CollectorThreadId, &attr, &WncStatMgr::ThreadCollectorMain, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CFG_ERROR("WncStatMgr::Run - failed to create collector thread (status=%d)", rc);
        return QRET_FAILED;
    }
    m_CollectorStarted = true;
    return 0;
}

void WncStatMgr::Terminate() {
    m_Stop = true;
    m_rcvMbxMsgSignal.Notify();
    m_StopSignal.Notify();
}

void WncStatMgr::TerminateCollector() {
    m_Stop = true;
    m_StopSignal.Notify();
    ReleasePollingSigWait();
}

void WncStatMgr::SetStatsMGRRunning(uint16_t value) {
    pthread_mutex_lock(&m_StatsMGRRunningMutex);
    m_StatsMGRRunning = value;
    pthread_mutex_unlock(&m_StatsMGRRunningMutex);
}

void WncStatMgr::MailboxMsgCallback(void*, int16_t localMbx, int16_t senderNodeType,
                                    int16_t senderNodeInstance, int16_t senderMbx,
                                    UcommMailBoxMsg* msg) {
    WncStatMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR(
            "Unable to locate WncStatMgr instance, WncStatMgr::%s discard the mailbox "
            "messages",
            "MailboxMsgCallback");
        delete msg;
        return;
    }
    auto* m = new (std::nothrow)
        NmsMailboxMsg(localMbx, senderNodeType, senderNodeInstance, senderMbx, msg);
    if (m == nullptr) {
        delete msg;
        return;
    }
    if (!TakeIncoming(self->m_pLocalMbx, *m, "Statistics manager")) {
        delete m;
        return;
    }
    self->PostMessageToStatMgrThread(m);
}

void WncStatMgr::MailboxEventCallback(void*, int16_t, EventType_t, UserCommStatus_t) {}

void WncStatMgr::PostMessageToStatMgrThread(NmsMailboxMsg* msg) {
    static const char* kFn = "PostMessageToStatMgrThread";
    pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
    if (m_rcvMbxMsgQueue.size() >= kQueueLimit) {
        // The message thread is far behind: what it cannot take is counted and dropped,
        // with one line now and then rather than one per message.
        uint64_t dropped = ++m_Dropped;
        uint64_t now = MonotonicMs();
        bool line = m_LastDropLineMs == 0 || now - m_LastDropLineMs >= kDropLineMs;
        uint64_t since = dropped - m_DroppedLogged;
        if (line) {
            m_LastDropLineMs = now;
            m_DroppedLogged = dropped;
        }
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
        if (line)
            CFG_ERROR(
                "WncStatMgr::%s -> receive queue full (%u messages): %llu message(s) "
                "dropped, %llu in all",
                kFn, static_cast<unsigned>(kQueueLimit), static_cast<unsigned long long>(since),
                static_cast<unsigned long long>(dropped));
        delete msg;
        return;
    }
    bool wasEmpty = m_rcvMbxMsgQueue.empty();
    m_rcvMbxMsgQueue.push_back(msg);
    size_t size = m_rcvMbxMsgQueue.size();
    uint32_t rc = m_rcvMbxMsgSignal.Notify();
    pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    if (!wasEmpty && size > kYieldAbove)
        sched_yield();
    if (wasEmpty && rc != 0) {
        CFG_ERROR(
            "WncStatMgr::%s -> Unable to send signal to wakeup the WncStatMgr to receive "
            "incoming message. RetCode = %d",
            kFn, static_cast<int>(rc));
        pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
        for (auto it = m_rcvMbxMsgQueue.begin(); it != m_rcvMbxMsgQueue.end(); ++it)
            if (*it == msg) {
                m_rcvMbxMsgQueue.erase(it);
                delete msg;
                break;
            }
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    }
}

void* WncStatMgr::ThreadMain(void*) {
    WncStatMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR("Unable to locate WncStatMgr instance, WncStatMgr::%s abort", "ThreadMain");
        return nullptr;
    }
    int slot = RegisterChildThread(pthread_self(), CFGAGENT_STAT_MGR);
    pthread_setname_np(pthread_self(), "statmgr");  // for the CPU figures of its benchmark
    SetChildSignalsBlocking();
    AgentLogAppend("CfgAgent Statistics Manager PID : " + std::to_string(getpid()) + "\n");
    Nos::instance().Attach();
    while (!self->StopIt()) {
        self->WaitForNewMessage();
        self->ProcessMessageQueue();
    }
    DeregisterChildThread(slot);
    return nullptr;
}

void WncStatMgr::WaitForNewMessage() {
    SetStatsMGRRunning(0);
    pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
    bool have = !m_rcvMbxMsgQueue.empty();
    pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    if (have)
        return;
    uint32_t rc = m_rcvMbxMsgSignal.Wait(Periods().queueWaitTicks * Periods().tickMs);
    if (rc != 0 && rc != NMS_SIGNAL_TIMEOUT)
        CFG_ERROR("WncStatMgr::WaitForNewMessage - failed while wait for signal (status=%d)",
                  static_cast<int>(rc));
}

void WncStatMgr::ProcessMessageQueue() {
    while (!m_Stop) {
        SetStatsMGRRunning(0);
        pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
        if (m_rcvMbxMsgQueue.empty()) {
            pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
            return;
        }
        NmsMailboxMsg* msg = m_rcvMbxMsgQueue.front();
        m_rcvMbxMsgQueue.pop_front();
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
        LockStats();
        if (msg->GetLocalMbxId() == kInternalMailbox)
            ProcessInternal(*msg);
        else
            DecodeNmsMsg(msg);
        UnlockStats();
        delete msg;
    }
}

void WncStatMgr::DecodeNmsMsg(NmsMailboxMsg* msg) {
    static const char* kFn = "DecodeNmsMsg";
    if (msg == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Invalid input parameter pNmsMgs", kFn);
        return;
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    if (msg->GetPayload() == nullptr || msg->GetPayloadLen() == 0 ||
        !ReadMessageHeader(msg->GetPayload(), msg->GetPayloadLen(), buf, hdr)) {
        CFG_ERROR("WncStatMgr::%s -> Mailbox message is corrupted", kFn);
        return;
    }
    m_LastClassType = hdr.m_Id.m_ClassType;
    m_LastOperationType = hdr.m_OperationType;
    m_LastMailboxID = static_cast<uint16_t>(msg->GetRemoteMbxId());
    if (mtrflag(&NMS_STATMGR_TRFLG, 0)) {
        CFG_TRACE(NMS_STATMGR_TRFLG, "PM-Rx[%d] Mbx=%s[%d:%d] Op=%s C=%s[%d] NumR=%d [M=%d]",
                  static_cast<int>(m_RxMsgCount), MbxName(msg->GetRemoteMbxId()),
                  msg->GetRemoteNodeType(), msg->GetRemoteNodeInstance(),
                  OrNone(ToString(hdr.m_OperationType)), OrNone(ToString(hdr.m_Id.m_ClassType)),
                  static_cast<int>(hdr.m_Id.m_ClassType), static_cast<int>(hdr.m_NumOfRecords),
                  hdr.m_MoreFlag);
        ++m_RxMsgCount;
    }
    if (hdr.m_Version != NMS_MSG_HDR_VERSION) {
        CFG_ERROR(
            "WncStatMgr - Incoming message %d with version %d OperType %d from mbx %d has "
            "dropped. Expected version = %d, Start Version = %d",
            static_cast<int>(hdr.m_Id.m_ClassType), hdr.m_Version,
            static_cast<int>(hdr.m_OperationType), msg->GetRemoteMbxId(), NMS_MSG_HDR_VERSION, 6);
        return;
    }
    if (!RecordCountFits(hdr, "WncStatMgr", kFn))
        return;
    if (!ApIdsFit(hdr, buf)) {
        SendStatusAnswer(*msg, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        return;
    }
    for (const auto& family : kFamilies)
        if (family.classType == hdr.m_Id.m_ClassType) {
            (this->*family.handler)(*msg, hdr, buf);
            return;
        }
    CFG_ERROR("WncStatMgr::%s - invalid class type", kFn);
    SendStatusAnswer(*msg, hdr, NMS_OPERATION_STATUS_UNSUPPORTED);
}

int32_t WncStatMgr::SendBuffer(const NmsMailboxMsg& request, _nms_buffer_t& buf) {
    if (m_AnswerSink != nullptr)
        return m_AnswerSink(m_AnswerSinkContext, request, buf);
    return SendNmsBuffer(m_pLocalMbx, request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                         request.GetRemoteMbxId(), buf, false);
}

void WncStatMgr::SendStatusAnswer(const NmsMailboxMsg& request, const _nms_message_header_t& header,
                                  _NmsOperationStatus_t status) {
    if (AnswerOperation(header.m_OperationType) < 0)
        return;  // responses and notifications get no answer
    _nms_message_header_t answer = header;
    answer.m_NumOfRecords = 0;
    answer.pm_ErrorDescr = nullptr;
    SendHeaderAnswer(m_pLocalMbx, request, answer, status, "WncStatMgr");
}

bool WncStatMgr::FromNamedNode(const NmsMailboxMsg& msg, uint32_t nodeType, uint32_t nodeId,
                               const char* fn) {
    uint16_t sender = static_cast<uint16_t>(msg.GetRemoteNodeInstance());
    bool ok = false;
    if (nodeType == NMS_NODE_TYPE_AP && msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP)
        ok = nodeId != 0 && WncAtsMgr::Instance()->FindNmsNodeId(sender) == nodeId;
    else if (nodeType == NMS_NODE_TYPE_ASC && msg.GetRemoteNodeType() == NMS_NODE_TYPE_ASC)
        ok = nodeId != 0 && WncAscMgr::Instance()->FindNmsNodeId(sender, true) == nodeId;
    if (!ok)
        CFG_ERROR("WncStatMgr::%s - response for node %u:%u from node %d:%d mailbox %d ignored", fn,
                  nodeType, nodeId, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                  msg.GetRemoteMbxId());
    return ok;
}

const char* WncStatMgr::LookupName(uint32_t nodeType, uint16_t nodeId, char* buffer) {
    if (nodeType == NMS_NODE_TYPE_AP)
        return WncAtsMgr::Instance()->GetNameDescr(nodeId, buffer, kNameLength);
    if (nodeType == NMS_NODE_TYPE_CONTROLLER) {
        const char* name = WncCmWncVars::Instance()->GetNameDescr();
        if (name == nullptr)
            return nullptr;
        snprintf(buffer, kNameLength, "%s", name);
        return buffer;
    }
    return WncAscMgr::Instance()->GetNameDescr(nodeId, buffer, kNameLength);
}

// One internal message: the kind, the station's MAC and an AP id.
struct InternalWork {
    uint8_t kind;
    uint8_t mac[6];
    uint16_t apId;
};

void WncStatMgr::PostInternal(InternalKind kind, const NmsMacAddress_t& mac, uint16_t apId) {
    InternalWork work{};
    work.kind = kind;
    memcpy(work.mac, mac.data, sizeof work.mac);
    work.apId = apId;
    auto* payload = new (std::nothrow) UcommMailBoxMsg(sizeof work);
    if (payload == nullptr)
        return;
    payload->SetMsgData(reinterpret_cast<const char*>(&work), sizeof work);
    auto* m = new (std::nothrow) NmsMailboxMsg(kInternalMailbox, 0, 0, kInternalMailbox, payload);
    if (m == nullptr) {
        delete payload;
        return;
    }
    PostMessageToStatMgrThread(m);
}

void WncStatMgr::ProcessInternal(const NmsMailboxMsg& msg) {
    InternalWork work{};
    if (msg.GetPayload() == nullptr || msg.GetPayloadLen() != sizeof work)
        return;
    memcpy(&work, msg.GetPayload(), sizeof work);
    NmsMacAddress_t mac;
    memcpy(mac.data, work.mac, sizeof mac.data);
    switch (work.kind) {
        case kInternalRemoveStation:
            RemoveApStationRow(mac);
            break;
        case kInternalPhoneGone:
            RemovePhoneRow(mac);
            break;
        default:
            break;
    }
}

}  // namespace Quor
