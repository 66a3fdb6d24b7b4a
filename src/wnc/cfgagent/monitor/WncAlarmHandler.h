// WncAlarmHandler: the agent's alarm handler.  It owns mailbox 31 and the alarm thread,
// which take the alarm indications of other daemons and the alarm list, DELETE and FLUSH
// requests; it keeps the store of standing alarms with their correlation, the view of
// them sorted newest first and every node's counts by severity; the agent's components
// raise and clear alarms by calling it directly.  Every stored, informational or cleared
// alarm goes to syslog and to the SNMP and RF-management agents, and each node's alarm
// state follows its counts in the configuration.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCALARMHANDLER_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCALARMHANDLER_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agent_signal.h"
#include "alarm_correlation.h"
#include "alarm_keys.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_alarm_entry_mib.h"
#include "nms/nms_msg_io.h"

namespace Quor {

// One element of the sorted view: a stored alarm and its key, both inside the store.
struct _nms_Top10Alarms_t {
    _mib_alarm_entry_t* m_pAlarm;
    const AlarmKey* m_pKey;
};

class WncAlarmHandler {
  public:
    static constexpr size_t kRogueQueueLimit = 2048;  // queued messages before 69 is dropped
    static constexpr size_t kQueueLimit = 8192;       // before any other sender is dropped
    // Stored alarms: room for one alarm of every node the controller manages (APs 1 to
    // 9,999 and itself) and as many again; past it the node that holds the most gives
    // way, so a node with a single alarm keeps it.
    static constexpr size_t kStoreLimit = 16384;
    // The alarms one node may hold: past it a new alarm of the node takes the place of
    // one of its own, never of another node's.
    static constexpr size_t kNodeShare = 128;
    static constexpr uint32_t kReceiveBuffer = 10000000;

    static WncAlarmHandler* Instance();
    // The agent has one handler (Instance); tests make their own.
    WncAlarmHandler();
    ~WncAlarmHandler();
    WncAlarmHandler(const WncAlarmHandler&) = delete;
    WncAlarmHandler& operator=(const WncAlarmHandler&) = delete;

    // Start and stop.
    int32_t Run();
    void Terminate();
    bool StopIt() const { return m_Stop.load(); }
    void SetAlarmMGRRunning(uint16_t value);
    uint16_t GetAlarmMGRRunning();
    uint32_t GetLastClassType() const { return m_LastClassType; }
    uint32_t GetLastOperationType() const { return m_LastOperationType; }
    uint16_t GetLastMailboxID() const { return m_LastMailboxID; }
    UcommMailBox* GetMailbox() const { return m_pLocalMbx; }

    // Mailbox 31 and the alarm thread.
    static void MailboxMsgCallback(void* arg, int16_t localMbx, int16_t nodeType,
                                   int16_t nodeInstance, int16_t senderMbx, UcommMailBoxMsg* msg);
    static void MailboxEventCallback(void* arg, int16_t mbx, EventType_t event,
                                     UserCommStatus_t status);
    static void* ThreadMain(void* arg);
    void PostMessageToAlarmHandlerThread(NmsMailboxMsg* msg);
    void WaitForNewMessage();
    void ProcessMsg();
    // One taken message, from its version and slave gates to its handler.
    void DispatchMsg(NmsMailboxMsg& msg, _nms_buffer_t& buf, _nms_message_header_t& hdr);
    int32_t SendGetResponse(const NmsMailboxMsg& request, const _nms_message_header_t& header,
                            const _mib_alarm_entry_t* alarm, _NmsOperationStatus_t status,
                            uint16_t more);
    void ProcessGetAllRequest(NmsMailboxMsg& request, _nms_buffer_t& buf,
                              _nms_message_header_t& header);
    // An alarm indication; remote: one an AP sent about itself, which is stamped with the
    // controller's time and described from its header's node only.
    void ProcessAlarmIndication(_nms_buffer_t& buf, _nms_message_header_t& header,
                                const char* payload, uint32_t length, bool remote = false);
    // The read of one alarm, named by its key fields.
    void ProcessGetRequest(NmsMailboxMsg& request, _nms_buffer_t& buf,
                           _nms_message_header_t& header);

    // The store.
    int32_t UpdateAlarmContainer(uint16_t nodeId, uint16_t nodeType, NmsClassType_t classType,
                                 uint16_t instanceId, _mib_alarm_entry_t* alarm);
    int32_t UpdateAlarmContainer(const _nms_message_header_t* header, _mib_alarm_entry_t* alarm);
    uint32_t GetAlarmRoot(uint16_t nodeType, uint32_t alarmType) const;
    uint32_t GetLeafAlarm(uint16_t nodeType, size_t& index, uint32_t rootType) const;
    uint32_t GetLeafAlarm(uint16_t nodeType, uint32_t rootType) const;
    bool IsAlarmMaskAllowed(uint16_t nodeType, uint32_t alarmType) const;
    uint32_t GetNumOfDisplayAlarmEntries();
    void EraseAlarms(NmsMailboxMsg& request, _nms_buffer_t& buf, _nms_message_header_t& header);
    void FlushRogueAlarms();
    void RemoveAlarmsForNode(int16_t nodeType, int16_t nodeId);
    // Walks the stored alarms newest first under the store lock (the system summary);
    // the visitor must not call back into the handler.
    void ForEachAlarm(const std::function<void(const AlarmKey&, const _mib_alarm_entry_t&)>& visit);
    // A node's counts (zeros for a node without any), and the number of stored alarms.
    AlarmCount GetNodeAlarmCount(uint16_t nodeType, uint16_t nodeId);
    size_t GetNumOfStoredAlarms();
    // The alarms the store has dropped to make room since the agent started.
    uint64_t GetNumOfDroppedAlarms();
    // The correlation rows in use (the system's unless a test gives its own).
    void SetCorrelationTable(AlarmCorrelationTable table) { m_Correlation = table; }

    // Raising and clearing, on the caller's thread.
    int32_t RaiseAscDown(uint16_t nodeId);
    int32_t ClearAscDown(uint16_t nodeId);
    int32_t RaiseAtsDown(uint16_t nodeId, const char* location, const char* name);
    int32_t ClearAtsDown(uint16_t nodeId, const char* name);
    int32_t RaiseApSoftwareVersionMismatch(uint16_t nodeId, const char* name, const char* version);
    int32_t ClearApSoftwareVersionMismatch(uint16_t nodeId);
    int32_t RaiseLinkDown(int16_t nodeType, uint16_t nodeId, uint16_t ifIndex);
    int32_t ClearLinkDown(int16_t nodeType, uint16_t nodeId, uint16_t ifIndex);
    int32_t RaiseWncCertificateError(AlarmSeverityType_t severity, const char* text);
    int32_t ClearWncCertificateError(const char* text);
    // Audit lines the system log did not take were dropped; text says how many.
    int32_t RaiseAuditLinesDropped(const char* text);
    int32_t GenerateInfoAlarm(QuorAlarmType_t type, NmsClassType_t classType, void* record);
    int32_t PostAlarm(uint16_t nodeType, uint16_t nodeId, NmsClassType_t classType,
                      uint16_t instanceId, _mib_alarm_entry_t* alarm);
    int32_t PostAlarm(uint16_t nodeType, uint16_t nodeId, NmsClassType_t classType,
                      _mib_alarm_entry_t& alarm, void* record);

    // Forwarding, syslog, content and reports.
    int32_t ForwardAlarm(uint32_t nodeType, uint32_t nodeId, NmsClassType_t classType,
                         uint32_t sessionId, uint32_t transactionId, uint16_t instanceId,
                         _mib_alarm_entry_t* alarm);
    int32_t ForwardAlarm(const char* bytes, uint32_t length);
    void Syslog(const _mib_alarm_entry_t* alarm);
    void AddInfoInAlarmContent(_nms_message_header_t& header, _nms_buffer_t* buf,
                               _mib_alarm_entry_t& alarm, std::string& content);
    void AddInfoInAlarmContent(uint16_t nodeType, uint16_t nodeId, uint32_t instanceId,
                               _mib_alarm_entry_t& alarm, std::string& content);
    void AddAtsEntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                   std::string& content);
    void AddIf802EntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                     std::string& content);
    void AddIfEntryInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm,
                                  std::string& content);
    void AddApIdInAlarmContent(_nms_buffer_t* buf, _mib_alarm_entry_t& alarm, std::string& content);
    void ReportObjOperStatus(_mib_alarm_entry_t& alarm, uint16_t nodeType, uint16_t nodeId,
                             uint16_t instanceId);
    void InformNodeOfAlarmState(uint16_t nodeType, uint16_t nodeId, NmsAlarmState_t state);
    void UpdateControllerAlarmState(NmsAlarmState_t state);
    void UpdateAscAlarmState(uint16_t nodeId, NmsAlarmState_t state);
    void UpdateAtsAlarmState(uint16_t nodeId, NmsAlarmState_t state);
    int32_t SendAlarmState(const char* bytes, uint32_t length);

  private:
    typedef std::map<AlarmKey, _mib_alarm_entry_t*> AlarmMap;

    // With m_Lock held.
    void InsertAlarm(const AlarmKey& key, _mib_alarm_entry_t* alarm);
    void EraseAlarm(AlarmMap::iterator at);
    void SortAlarms();
    // The first stored alarm of a node, and whether it still is one of the node's: a
    // node's alarms are neighbours in the store, so looking among them costs the node's
    // alarms, not the store's.
    AlarmMap::iterator FirstOfNode(uint16_t nodeId, uint16_t nodeType);
    bool InNode(AlarmMap::iterator it, uint16_t nodeId, uint16_t nodeType) const;
    bool IsRootAlarmGenerated(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId,
                              uint32_t alarmType);
    void FilterLeafAlarms(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId,
                          uint32_t rootType, uint32_t leafType);
    void PopLeafAlarm(uint16_t nodeType, uint16_t nodeId, uint16_t instanceId, uint32_t rootType);
    void ReportAlarmState(uint16_t nodeType, uint16_t nodeId, uint32_t severity);
    void ReportClearAlarmState(uint16_t nodeType, uint16_t nodeId, uint32_t severity);
    // Makes room for a new alarm of the node: one of its own alarms goes when it holds its
    // share, one of the fullest node's when the store is full.
    void MakeRoomFor(const AlarmNodeKey& node);
    void Evict(const _nms_Top10Alarms_t& victim, bool share);
    // The per-node tally of stored alarms, kept by InsertAlarm and Uncount.
    void Uncount(const AlarmKey& key);
    uint32_t DisplayCountLocked() const;
    void SendListReply(const NmsMailboxMsg& request, _nms_message_header_t& header,
                       const _nms_Top10Alarms_t& entry, uint16_t more);

    static _mib_alarm_entry_t* CopyAlarm(const _mib_alarm_entry_t& alarm);
    static void FreeAlarm(_mib_alarm_entry_t* alarm);

    pthread_t m_ThreadId{};
    bool m_ThreadStarted = false;
    UcommMailBox* m_pLocalMbx = nullptr;
    std::deque<NmsMailboxMsg*> m_rcvMbxMsgQueue;
    AgentSignal m_rcvMbxMsgSignal;
    pthread_mutex_t m_rcvMbxMsgQueueMutex;
    pthread_mutex_t m_AlarmMGRRunningMutex;
    pthread_mutex_t m_Lock;
    AlarmMap m_AlarmContainer;
    std::vector<_nms_Top10Alarms_t> m_Top10Alarms;
    std::map<AlarmNodeKey, AlarmCount*> m_AlarmCountMap;
    std::atomic<bool> m_Stop{false};
    uint16_t m_AlarmMGRRunning = 255;
    // What the manager's thread last received, read by the watchdog's dump.
    std::atomic<uint32_t> m_LastClassType{0};
    std::atomic<uint32_t> m_LastOperationType{0};
    std::atomic<uint16_t> m_LastMailboxID{0};
    uint32_t m_RxMsgCount = 0;
    AlarmCorrelationTable m_Correlation;
    CommRcvCallBackFunc m_RcvCallback;
    CommEventCallBackFunc m_EventCallback;
    std::map<AlarmNodeKey, uint32_t> m_NodeStored;  // stored alarms per node
    uint32_t m_Evicted = 0;                         // alarms evicted since the last line
    uint64_t m_EvictedInAll = 0;                    // and since the start
    uint64_t m_LastEvictLineMs = 0;                 // when that line was written
};

}  // namespace Quor

#endif
