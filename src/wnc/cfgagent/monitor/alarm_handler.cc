// The alarm handler's object, its start and stop, mailbox 31 with the receive queue, the
// alarm thread, the dispatch of received messages, the alarm list and received alarm
// indications.
#include "WncAlarmHandler.h"

#include <sched.h>
#include <string.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "CfgAgent.h"
#include "WncCmBase.h"
#include "WncLogMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "answer_pacing.h"
#include "comm/comm_mailbox_ids.h"
#include "mailbox_intake.h"
#include "modules/system/WncCmWncVars.h"
#include "nodes/WncIfBaseMgr.h"
#include "nodes/ap_manager.h"
#include "remote_admission.h"
#include "util/quor_syslog.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {
const char kMasterOnly[] = "Error: Alarms commands can only be executed from Master.";
const char kLogFile[] = "/opt/quor/var/log/nms.log";

void InitMutex(pthread_mutex_t* mutex, const char* name) {
    int rc = pthread_mutex_init(mutex, nullptr);
    if (rc != 0)
        CFG_ERROR("WncAlarmHandler::%s -> failed to initialize %s. Status = %d", "WncAlarmHandler",
                  name, rc);
}
}  // namespace

WncAlarmHandler* WncAlarmHandler::Instance() {
    static WncAlarmHandler* m_pInstance = new WncAlarmHandler();
    return m_pInstance;
}

WncAlarmHandler::WncAlarmHandler() : m_Correlation(SystemCorrelationTable()) {
    InitMutex(&m_rcvMbxMsgQueueMutex, "m_rcvMbxMsgQueueMutex");
    InitMutex(&m_AlarmMGRRunningMutex, "m_AlarmMGRRunningMutex");
    InitMutex(&m_Lock, "m_Lock");
    m_Top10Alarms.reserve(10);
    m_RcvCallback.m_pRcvFunc = &WncAlarmHandler::MailboxMsgCallback;
    m_RcvCallback.m_arg = this;
    m_EventCallback.m_pEventFunc = &WncAlarmHandler::MailboxEventCallback;
    m_EventCallback.m_arg = this;
}

WncAlarmHandler::~WncAlarmHandler() {
    delete m_pLocalMbx;
    m_pLocalMbx = nullptr;
    for (auto& [key, alarm] : m_AlarmContainer)
        FreeAlarm(alarm);
    m_AlarmContainer.clear();
    m_Top10Alarms.clear();
    for (auto& [key, count] : m_AlarmCountMap)
        delete count;
    m_AlarmCountMap.clear();
    for (NmsMailboxMsg* m : m_rcvMbxMsgQueue)
        delete m;
    m_rcvMbxMsgQueue.clear();
    pthread_mutex_destroy(&m_rcvMbxMsgQueueMutex);
    pthread_mutex_destroy(&m_AlarmMGRRunningMutex);
    pthread_mutex_destroy(&m_Lock);
}

int32_t WncAlarmHandler::Run() {
    static const char* kFn = "Run";
    m_pLocalMbx = new (std::nothrow)
        UcommMailBox(COMM_MBXID_NMS_ALARM_HANDLER, UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAlarmHandler::%s - failed to create mailbox", kFn);
        return QRET_FAILED;
    }
    if (m_pLocalMbx->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR) != 0) {
        delete m_pLocalMbx;
        m_pLocalMbx = nullptr;
        CFG_ERROR("WncAlarmHandler::%s - failed to activate mailbox", kFn);
        return QRET_FAILED;
    }
    m_pLocalMbx->SetReceiveBuffer(kReceiveBuffer);
    PaceAnswersOf(m_pLocalMbx);
    if (WncLogMgr::Instance()->Init(m_pLocalMbx, kLogFile) != 0)
        CFG_ERROR("WncAlarmHandler::%s - failed to initialize Log Manager", kFn);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        CFG_ERROR("WncAlarmHandler::%s - failed to initialize thread attribute struct", kFn);
        return QRET_FAILED;
    }
    int rc = pthread_create(&m_ThreadId, &attr, &WncAlarmHandler::ThreadMain, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CFG_ERROR("WncAlarmHandler::%s - failed to create thread (status=%d)", kFn, rc);
        return QRET_FAILED;
    }
    m_ThreadStarted = true;
    return 0;
}

void WncAlarmHandler::Terminate() {
    m_Stop = true;
    m_rcvMbxMsgSignal.Notify();
}

void WncAlarmHandler::SetAlarmMGRRunning(uint16_t value) {
    pthread_mutex_lock(&m_AlarmMGRRunningMutex);
    m_AlarmMGRRunning = value;
    pthread_mutex_unlock(&m_AlarmMGRRunningMutex);
}

uint16_t WncAlarmHandler::GetAlarmMGRRunning() {
    pthread_mutex_lock(&m_AlarmMGRRunningMutex);
    uint16_t value = m_AlarmMGRRunning;
    pthread_mutex_unlock(&m_AlarmMGRRunningMutex);
    return value;
}

namespace {
// Whether an alarm from another node is about the node that sent it: an AP names its own
// row, the one its transport id is the AP of.
bool RaisedAboutItself(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr) {
    if (msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        static_cast<int16_t>(hdr.m_Id.m_PlatformType) != NMS_NODE_TYPE_AP ||
        hdr.m_Id.m_PlatformNumber == 0)
        return false;
    uint16_t row =
        WncAtsMgr::Instance()->FindNmsNodeId(static_cast<uint16_t>(msg.GetRemoteNodeInstance()));
    return row == hdr.m_Id.m_PlatformNumber;
}
}  // namespace

void* WncAlarmHandler::ThreadMain(void* arg) {
    auto* self = static_cast<WncAlarmHandler*>(arg);
    int slot = RegisterChildThread(pthread_self(), CFGAGENT_ALARM_HANDLER);
    SetChildSignalsBlocking();
    AgentLogAppend("CfgAgent Alarm Handler PID : " + std::to_string(getpid()) + "\n");
    Nos::instance().Attach();
    while (!self->StopIt()) {
        self->WaitForNewMessage();
        self->ProcessMsg();
    }
    DeregisterChildThread(slot);
    return nullptr;
}

void WncAlarmHandler::MailboxMsgCallback(void* arg, int16_t localMbx, int16_t nodeType,
                                         int16_t nodeInstance, int16_t senderMbx,
                                         UcommMailBoxMsg* msg) {
    auto* self = static_cast<WncAlarmHandler*>(arg);
    if (self == nullptr || msg == nullptr) {
        delete msg;
        return;
    }
    pthread_mutex_lock(&self->m_rcvMbxMsgQueueMutex);
    size_t queued = self->m_rcvMbxMsgQueue.size();
    pthread_mutex_unlock(&self->m_rcvMbxMsgQueueMutex);
    size_t limit = senderMbx == MBX_ROGUEAP ? kRogueQueueLimit : kQueueLimit;
    if (queued > limit) {
        CFG_TRACE(NMS_ALARMHANDLER_TRFLG,
                  "WncAlarmHandler::%s - Discard message by QUEUE_THRESHOLD overflow",
                  "MailboxMsgCallback");
        delete msg;
        return;
    }
    auto* m = new (std::nothrow) NmsMailboxMsg(localMbx, nodeType, nodeInstance, senderMbx, msg);
    if (m == nullptr) {
        delete msg;
        return;
    }
    if (!TakeIncoming(self->m_pLocalMbx, *m, "Alarm handler")) {
        delete m;
        return;
    }
    self->PostMessageToAlarmHandlerThread(m);
}

void WncAlarmHandler::MailboxEventCallback(void*, int16_t, EventType_t, UserCommStatus_t) {}

void WncAlarmHandler::PostMessageToAlarmHandlerThread(NmsMailboxMsg* msg) {
    pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
    bool wasEmpty = m_rcvMbxMsgQueue.empty();
    m_rcvMbxMsgQueue.push_back(msg);
    if (!wasEmpty) {
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
        return;
    }
    pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    uint32_t rc = m_rcvMbxMsgSignal.Notify();
    if (rc != 0) {
        CFG_ERROR(
            "WncAlarmHandler::%s -> Unable to send signal to wakeup WncAlarmHandler to receive "
            "incoming message. RetCode = %x",
            "PostMessageToAlarmHandlerThread", rc);
        pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
        if (!m_rcvMbxMsgQueue.empty()) {
            delete m_rcvMbxMsgQueue.front();
            m_rcvMbxMsgQueue.pop_front();
        }
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    }
}

void WncAlarmHandler::WaitForNewMessage() {
    SetAlarmMGRRunning(0);
    pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
    bool have = !m_rcvMbxMsgQueue.empty();
    pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
    if (have)
        return;
    if (m_rcvMbxMsgSignal.Wait(Periods().queueWaitTicks * Periods().tickMs) != 0)
        CFG_TRACE(NMS_ALARMHANDLER_TRFLG, "WncAlarmHandler::%s -> wait timed out",
                  "WaitForNewMessage");
}

void WncAlarmHandler::ProcessMsg() {
    while (!m_Stop) {
        SetAlarmMGRRunning(0);
        pthread_mutex_lock(&m_rcvMbxMsgQueueMutex);
        if (m_rcvMbxMsgQueue.empty()) {
            pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
            return;
        }
        NmsMailboxMsg* msg = m_rcvMbxMsgQueue.front();
        m_rcvMbxMsgQueue.pop_front();
        pthread_mutex_unlock(&m_rcvMbxMsgQueueMutex);
        _nms_message_header_t hdr;
        memset(&hdr, 0, sizeof hdr);
        // A received buffer may be longer than one message buffer (the N+1 bridge sends
        // its whole buffer structure): the message is its first 1,400 bytes.
        uint32_t length = std::min<uint32_t>(msg->GetPayloadLen(), NMS_BUFFER_SIZE);
        _nms_buffer_t buf;
        if (msg->GetPayload() == nullptr ||
            !ReadMessageHeader(msg->GetPayload(), length, buf, hdr)) {
            CFG_ERROR("WncAlarmHandler::%s -> Mailbox message is corrupted", "ProcessMsg");
            delete msg;
            continue;
        }
        m_LastClassType = hdr.m_Id.m_ClassType;
        m_LastOperationType = hdr.m_OperationType;
        m_LastMailboxID = static_cast<uint16_t>(msg->GetRemoteMbxId());
        if (hdr.m_Version != NMS_MSG_HDR_VERSION) {
            CFG_ERROR(
                "WncAlarmHandler::%s - Incoming message %d with version %d OpType %d from mbx "
                "has dropped. Expected %d, Start Version = %d",
                "ProcessMsg", static_cast<int>(hdr.m_Id.m_ClassType), hdr.m_Version,
                static_cast<int>(hdr.m_OperationType), NMS_MSG_HDR_VERSION, 6);
            delete msg;
            return;  // the rest waits for the next pass, which does not wait
        }
        if (WncCmWncVars::Instance()->GetControllerState() == WNC_SLAVE) {
            _nms_message_header_t answer = hdr;
            answer.pm_ErrorDescr = kMasterOnly;
            SendGetResponse(*msg, answer, nullptr, NMS_OPERATION_STATUS_ACCESS_DENIED, 0);
            delete msg;
            return;
        }
        DispatchMsg(*msg, buf, hdr);
        delete msg;
    }
}

void WncAlarmHandler::DispatchMsg(NmsMailboxMsg& msg, _nms_buffer_t& buf,
                                  _nms_message_header_t& hdr) {
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            ProcessGetRequest(msg, buf, hdr);
            break;
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            ProcessGetAllRequest(msg, buf, hdr);
            break;
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            break;
        case NMS_OPERATION_TYPE_ALARM_INDICATION:
            if (FromThisNode(msg))
                ProcessAlarmIndication(buf, hdr, msg.GetPayload(), msg.GetPayloadLen());
            else if (RaisedAboutItself(msg, hdr))
                ProcessAlarmIndication(buf, hdr, msg.GetPayload(), msg.GetPayloadLen(), true);
            else
                RefuseFromNode(m_pLocalMbx, msg, &hdr);
            break;
        case NMS_OPERATION_TYPE_DELETE:
            EraseAlarms(msg, buf, hdr);
            break;
        case NMS_OPERATION_TYPE_FLUSH:
            if (msg.GetRemoteMbxId() == MBX_ROGUEAP)
                FlushRogueAlarms();
            else
                EraseAlarms(msg, buf, hdr);
            break;
        case NMS_OPERATION_TYPE_LOG:
            CFG_TRACE(NMS_ALARMHANDLER_TRFLG, "WncAlarmHandler::%s - LOG INDICATION", "ProcessMsg");
            WncLogMgr::Instance()->ProcessLog(hdr, buf, msg);
            break;
        default:
            CFG_ERROR(
                "WncAlarmHandler::%s - This operation %d is not supported by the AlarmHandler",
                "ProcessMsg", static_cast<int>(hdr.m_OperationType));
            break;
    }
}

int32_t WncAlarmHandler::SendGetResponse(const NmsMailboxMsg& request,
                                         const _nms_message_header_t& header,
                                         const _mib_alarm_entry_t* alarm,
                                         _NmsOperationStatus_t status, uint16_t more) {
    _nms_message_header_t h = header;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = status;
    h.m_MoreFlag = more;
    h.m_NumOfRecords = alarm != nullptr ? 1 : 0;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    if (alarm != nullptr)
        nms_msg_alarm_entry_write(&buf, alarm);
    int32_t rc =
        SendNmsBuffer(m_pLocalMbx, request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                      request.GetRemoteMbxId(), buf, false);
    sched_yield();
    if (rc != 0) {
        CFG_ERROR("WncAlarmHandler::%s - can't send get response", "SendGetResponse");
        return QRET_FAILED;
    }
    return 0;
}

void WncAlarmHandler::SendListReply(const NmsMailboxMsg& request, _nms_message_header_t& header,
                                    const _nms_Top10Alarms_t& entry, uint16_t more) {
    header.m_Id.m_PlatformType = static_cast<CommNodeType_t>(entry.m_pKey->GetNodeType());
    header.m_Id.m_PlatformNumber = entry.m_pKey->GetNodeId();
    header.m_Id.m_InstanceId = entry.m_pKey->GetInstanceId();
    header.m_Id.m_ClassType = NMS_CLASS_TYPE_ALARM_ENTRY;
    SendGetResponse(request, header, entry.m_pAlarm, NMS_OPERATION_STATUS_SUCCESS, more);
}

void WncAlarmHandler::ProcessGetAllRequest(NmsMailboxMsg& request, _nms_buffer_t& buf,
                                           _nms_message_header_t& header) {
    static const char* kFn = "ProcessGetAllRequest";
    if (header.m_Id.m_ClassType != NMS_CLASS_TYPE_ALARM_ENTRY) {
        CFG_ERROR("WncAlarmHandler::%s - unexpected class type %d", kFn,
                  static_cast<int>(header.m_Id.m_ClassType));
        return;
    }
    NmsMutexGuard guard(&m_Lock);
    uint32_t total = DisplayCountLocked();
    if (m_AlarmContainer.empty() || total == 0) {
        header.m_StartRecord = header.m_EndRecord = header.m_TotalRecords = 0;
        SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        return;
    }
    if ((header.m_StartRecord != 0 && header.m_StartRecord > total) ||
        header.m_EndRecord < header.m_StartRecord) {
        CFG_TRACE(NMS_ALARMHANDLER_TRFLG, "WncAlarmHandler::%s - Out of range", kFn);
        // The total tells a reader where the list ends.
        header.m_StartRecord = header.m_EndRecord = 0;
        header.m_TotalRecords = total;
        SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        return;
    }
    header.m_TotalRecords = total;
    if (header.m_EndRecord == 0 || header.m_EndRecord > total)
        header.m_EndRecord = total;
    if (header.m_StartRecord == 0)
        header.m_StartRecord = 1;
    _mib_alarm_entry_t asked;
    memset(&asked, 0, sizeof asked);
    if (header.m_NumOfRecords > 0)
        nms_msg_alarm_entry_read(&buf, &asked);
    if (asked.m_Content != nullptr && strcmp(asked.m_Content, "alarms") == 0 && total >= 11) {
        // The ten newest: the unmasked ones among the first ten positions, the last of
        // them closing the answer.
        header.m_TotalRecords = 10;
        std::vector<const _nms_Top10Alarms_t*> shown;
        for (size_t i = 0; i < 10 && i < m_Top10Alarms.size(); ++i)
            if (m_Top10Alarms[i].m_pAlarm->m_AlarmMasked == 0)
                shown.push_back(&m_Top10Alarms[i]);
        for (size_t i = 0; i < shown.size(); ++i)
            SendListReply(request, header, *shown[i], i + 1 < shown.size() ? 1 : 0);
        return;
    }
    uint32_t countdown = total;
    uint32_t n = 0;
    for (const _nms_Top10Alarms_t& entry : m_Top10Alarms) {
        if (entry.m_pAlarm->m_AlarmMasked != 0)
            continue;
        --countdown;
        uint16_t more = countdown == 0 ? 0 : 1;
        ++n;
        if (n < header.m_StartRecord)
            continue;
        if (n > header.m_EndRecord)
            break;
        if (n == header.m_EndRecord)
            more = 0;
        SendListReply(request, header, entry, more);
    }
}

void WncAlarmHandler::ProcessGetRequest(NmsMailboxMsg& request, _nms_buffer_t& buf,
                                        _nms_message_header_t& header) {
    if (header.m_Id.m_ClassType != NMS_CLASS_TYPE_ALARM_ENTRY) {
        SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_UNSUPPORTED, 0);
        return;
    }
    // The alarm's key fields, as the list gives them and DELETE takes them.
    _mib_alarm_entry_t asked;
    memset(&asked, 0, sizeof asked);
    if (header.m_NumOfRecords > 0)
        nms_msg_alarm_entry_read(&buf, &asked);
    AlarmKey key(asked.m_nodeId, asked.m_nodeType, static_cast<NmsClassType_t>(asked.m_classType),
                 asked.m_instanceId, static_cast<uint16_t>(asked.m_AlarmType));
    NmsMutexGuard guard(&m_Lock);
    auto at = m_AlarmContainer.find(key);
    if (header.m_NumOfRecords == 0 || at == m_AlarmContainer.end()) {
        SendGetResponse(request, header, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0);
        return;
    }
    header.m_StartRecord = header.m_EndRecord = header.m_TotalRecords = 1;
    SendListReply(request, header, _nms_Top10Alarms_t{at->second, &at->first}, 0);
}

void WncAlarmHandler::ProcessAlarmIndication(_nms_buffer_t& buf, _nms_message_header_t& header,
                                             const char* payload, uint32_t length, bool remote) {
    static const char* kFn = "ProcessAlarmIndication";
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    nms_msg_alarm_entry_read(&buf, &alarm);
    if (remote) {
        // Another node's clock does not order the controller's list.
        alarm.m_TimeStamp = 0;
    }
    if (alarm.m_TimeStamp == 0) {
        struct timeval now;
        gettimeofday(&now, nullptr);
        alarm.m_TimeStamp = static_cast<NmsAbsTime_t>(now.tv_sec);
    }
    CFG_TRACE(NMS_ALARMHANDLER_TRFLG,
              "WncAlarmHandler::%s - type %d severity %d node %d:%d class %d instance %d", kFn,
              static_cast<int>(alarm.m_AlarmType), static_cast<int>(alarm.m_Severity),
              static_cast<int>(header.m_Id.m_PlatformType), header.m_Id.m_PlatformNumber,
              static_cast<int>(header.m_Id.m_ClassType), header.m_Id.m_InstanceId);
    std::string content;
    // Another node's alarm is described by the node its header names (its own), never by
    // a record that could name another.
    if (header.m_Id.m_ClassType != NMS_CLASS_TYPE_NO_ENTRY && !remote)
        AddInfoInAlarmContent(header, &buf, alarm, content);
    else
        AddInfoInAlarmContent(static_cast<uint16_t>(header.m_Id.m_PlatformType),
                              header.m_Id.m_PlatformNumber, header.m_Id.m_InstanceId, alarm,
                              content);
    if (!content.empty())
        alarm.m_Content = content.c_str();
    alarm.m_AlarmMasked = static_cast<NmsOnOff_t>(0);
    alarm.m_CorrelationId = static_cast<QuorAlarmType_t>(
        GetAlarmRoot(static_cast<uint16_t>(header.m_Id.m_PlatformType), alarm.m_AlarmType));
    if (UpdateAlarmContainer(&header, &alarm) != 0)
        CFG_TRACE(NMS_ALARMHANDLER_TRFLG, "WncAlarmHandler::%s - alarm not stored", kFn);
    // Other daemons' alarms travel on as they came, whatever the store made of them;
    // another node's as the store took it (the controller's time stamp, the content given
    // here), without the record it came with, as the handler forwards its own.
    if (!remote) {
        ForwardAlarm(payload, length);
        return;
    }
    ForwardAlarm(static_cast<uint32_t>(header.m_Id.m_PlatformType), header.m_Id.m_PlatformNumber,
                 header.m_Id.m_ClassType, header.m_SessionId, header.m_TransactionId,
                 header.m_Id.m_InstanceId, &alarm);
}

}  // namespace Quor
