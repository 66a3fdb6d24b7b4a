// WncStatMgr: the agent's statistics manager.  It owns mailbox 30: the mailbox service
// thread only queues what arrives, the statistics message thread decodes one message at a
// time under the statistics lock and answers GET, GET-ALL and DELETE (counter reset)
// requests from its tables; the collector thread refreshes the tables once per polling
// period from the controller's own devices and by requests to the controller's daemons,
// the other controller nodes and every online AP, whose answers come back to mailbox 30.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCSTATMGR_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCSTATMGR_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "agent_signal.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_mib.h"
#include "nms/nms_msg_io.h"
#include "stat_keys.h"

namespace Quor {

typedef std::map<uint16_t, _mib_voice_status_entry_t*> VoiceStatusMap;
typedef std::map<StationKey, _mib_station_stats_t*> StationStatsMap;
template <class Rec, class Map>
struct CacFamily;

class WncStatMgr {
  public:
    static constexpr size_t kQueueLimit = 8192;  // queued messages before new ones are dropped
    static constexpr size_t kYieldAbove = 1024;  // the service thread yields above this
    static constexpr uint32_t kReceiveBuffer = 10000000;
    static constexpr int kNameLength = 64;

    static WncStatMgr* Instance();
    // The agent has one manager (Instance); benchmarks make their own.
    WncStatMgr();
    ~WncStatMgr();
    WncStatMgr(const WncStatMgr&) = delete;
    WncStatMgr& operator=(const WncStatMgr&) = delete;

    // Start and stop.
    uint32_t Run();
    void Terminate();
    void TerminateCollector();
    bool StopIt() const { return m_Stop.load(); }
    void LockStats() { pthread_mutex_lock(&m_Lock); }
    void UnlockStats() { pthread_mutex_unlock(&m_Lock); }
    void SetStatsMGRRunning(uint16_t value);
    uint16_t GetStatsMGRRunning() const { return m_StatsMGRRunning.load(); }
    uint32_t GetLastClassType() const { return m_LastClassType; }
    uint32_t GetLastOperationType() const { return m_LastOperationType; }
    uint16_t GetLastMailboxID() const { return m_LastMailboxID; }
    UcommMailBox* GetMailbox() const { return m_pLocalMbx; }
    // Sets the mailbox answers and requests go from (benchmarks, which run no threads).
    void SetMailbox(UcommMailBox* mailbox) { m_pLocalMbx = mailbox; }
    // Where answers go instead of the mailbox when set (benchmarks, which have no mailbox):
    // the written answer and the request it answers; the result stands for the send's.
    typedef int32_t (*AnswerSink)(void* context, const NmsMailboxMsg& request,
                                  _nms_buffer_t& answer);
    void SetAnswerSink(AnswerSink sink, void* context) {
        m_AnswerSink = sink;
        m_AnswerSinkContext = context;
    }

    // The collector's wait and its wake-up.
    uint32_t WaitOnPollingTimeoutSig(uint32_t seconds);
    void ReleasePollingSigWait();
    // A request's header naming a node's class row, under the next transaction id.
    _nms_message_header_t RequestHeader(int16_t nodeType, int16_t nodeId, NmsClassType_t classType,
                                        uint32_t instance, _NmsOperationType_t operation);
    uint32_t SendRequest(int16_t nodeType, int16_t nodeId, int16_t mailbox,
                         NmsClassType_t classType, uint32_t instance,
                         _NmsOperationType_t operation);

    // Called by other components.
    void RemoveInterfaceStatsForNode(int16_t nodeType, int16_t nodeId);
    void RemoveIf802StatsForNode(int16_t nodeId);
    void RemoveRf6DiagStatsForNode(int16_t nodeId);
    void RemoveRN30DiagStatsForNode(int16_t nodeId);
    void RemoveVpnConnStats(const unsigned char* mac);
    void StartPollVpnConnStats(const unsigned char* mac);
    int UpdatePhoneStats(NmsMacAddress_t mac, uint16_t apId);
    int RemoveStationStats(NmsMacAddress_t mac);
    uint64_t GetSystemByteCount();
    uint64_t GetAllAssociatedStations();
    int32_t CreateIfStatsEntry(uint16_t ifIndex, const char* descr, NmsNodeType_t nodeType,
                               uint16_t nodeId);
    int32_t CreateIf80211StatsEntry(uint16_t nodeId, uint16_t ifIndex, const char* name);
    void ClearInterfaceStatistics(uint16_t nodeId);
    int32_t GetIf80211Status(_mib_if_802_11_entry_t& entry);

    // Mailbox 30 and the message thread.
    static void MailboxMsgCallback(void* context, int16_t localMbx, int16_t senderNodeType,
                                   int16_t senderNodeInstance, int16_t senderMbx,
                                   UcommMailBoxMsg* msg);
    static void MailboxEventCallback(void* context, int16_t mbx, EventType_t event,
                                     UserCommStatus_t status);
    void PostMessageToStatMgrThread(NmsMailboxMsg* msg);
    static void* ThreadMain(void* arg);
    void WaitForNewMessage();
    void ProcessMessageQueue();
    // Decodes one message into the handler of its class and operation (m_Lock held).
    void DecodeNmsMsg(NmsMailboxMsg* msg);
    uint64_t GetDroppedCount() const { return m_Dropped.load(); }

    // The collector.
    static void* ThreadCollectorMain(void* arg);
    uint32_t GetStatPollingPeriod();
    // The polling period that the AP samples' rates are worked out with: the database's,
    // read when first needed and again after every change of it (ReleasePollingSigWait)
    // and at the start of every cycle, rather than once a sample.
    uint32_t SamplePollingPeriod();
    bool IsRedundantIfConfigured();
    void PollInterfaceStats();
    void PollStationStats();
    void PollAuthStats();
    void PollQosStats();
    void PollCoordStats();
    void PollAllApRelatedStats(uint32_t& remaining);
    void PollPhoneStats();
    void PollActiveVoiceStats();
    void PollVoiceAccumulativeStats();
    void PollNetworkThroughput();

    // The handlers: (message, header, buffer at the first record) -> status.
    uint32_t ProcessIfStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetIfStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllIfStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetResponseIfStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b);
    uint32_t ProcessResetIfStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessIf80211StatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b);
    uint32_t ProcessGetResponseIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b);
    uint32_t ProcessResetIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessRf6DiagStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessRN30DiagStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    // Station statistics (38, 39, 43).
    uint32_t ProcessStationStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessTopoStaStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetStationStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b);
    uint32_t ProcessGetResponseStation(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b);
    uint32_t ProcessGetResponseStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b);
    uint32_t ProcessNotifStationStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessResetStationStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    static void ResetStationStats(_mib_station_stats_t& row);
    // The collector's rebuild steps, into a table of the collector's own.
    void CollectHandoffStatsFromTopoSta(StationStatsMap& table);
    void CollectDhcpStatsFromStation(StationStatsMap& table);
    // The row of mac, made with mask when there is none; null when memory runs out.
    static _mib_station_stats_t* StationStatsRow(StationStatsMap& table, const NmsMacAddress_t& mac,
                                                 uint64_t mask);
    // The empty answer: the request's header as GET_RESPONSE, NO_SUCH_INSTANCE, no record.
    uint32_t SendNullResponseMessage(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);

    // AP-station statistics (61) and the top-10 lists (63 to 66).
    uint32_t ProcessApStationStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t& b);
    uint32_t ProcessGetResponseApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                              _nms_buffer_t& b);
    uint32_t ProcessResetApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b);
    uint32_t ProcessGetTop10ApStationRxtxStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                               _nms_buffer_t& b);
    uint32_t ProcessGetTop10ApStationProblemStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                  _nms_buffer_t& b);
    uint32_t ProcessGetTop10ApRxtxStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b);
    uint32_t ProcessGetTop10ApProblemStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b);
    // Merges one sample into a station's row and reports it to the station database with the
    // polling period the sample's answer was read under.
    void IncrementApStationStats(_mib_ap_station_stats_t& row, const _mib_ap_station_stats_t& s,
                                 uint32_t period);
    static void ResetApStationStats(_mib_ap_station_stats_t& row);
    static void FreeApStationRow(_mib_ap_station_stats_t* row);
    // One AP sample into the table (m_Lock held); period: the polling period, read once for
    // the answer that holds the sample.
    uint32_t StoreApStationSample(const _mib_ap_station_stats_t& sample, uint32_t period);
    size_t ApStationStatsCount();
    // Copies of one row (zeroed when there is none), for tests (m_Lock taken; the copy's
    // ESS name is the caller's to free).
    _mib_ap_station_stats_t ApStationRow(const NmsMacAddress_t& mac);
    _mib_station_stats_t StationStatsRowCopy(const NmsMacAddress_t& mac);
    // QoS (4) and authentication (0) statistics.
    uint32_t ProcessQosStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetQosStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetResponseQosStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b);
    uint32_t ProcessNotifQosStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessAuthStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAuthStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetResponseAuthStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t& b);
    _mib_qos_stats_t QosStats();

    // Phones (86) and active voice calls (87) that the flow detectors report.
    uint32_t ProcessPhoneStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetPhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllPhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetResponsePhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                          _nms_buffer_t& b);
    uint32_t ProcessDeletePhoneStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    void CleanupPhoneStatsTable(MibQosProtocol_t protocol);
    static void FreePhoneRow(_mib_phone_entry_t* row);
    uint32_t ProcessActiveVoiceStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b);
    uint32_t ProcessGetActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b);
    uint32_t ProcessGetAllActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b);
    uint32_t ProcessGetResponseActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b);
    uint32_t ProcessDeleteActiveVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b);
    void ClearActiveVoiceStatistics();
    void CleanupPhoneCallStatsTable(MibQosProtocol_t protocol);
    static void FreeCallRow(_mib_phone_call_entry_t* row);
    // The per-AP voice counters: the live map and the running period's maxima.  Each AP's
    // phone, pending-call and active-call counts are recounted from the phone and call rows
    // that name the AP whenever those rows change (m_Lock held); the period rows are raised
    // to the live counts; rejected-call counts are left as they are.
    void RecountVoiceCounters();
    // Makes the counter maps that do not exist yet, under m_Lock (the collector's round), and
    // counts the rows stored before them.
    void CreateVoiceCounterMaps();
    void DumpVoiceStatus(const _mib_voice_status_entry_t& row);
    // Copies for tests (m_Lock taken): an AP's live or period counters (zeroed when it has
    // none) and the table sizes.
    _mib_voice_status_entry_t VoiceCounters(uint16_t apId, bool period = false);
    size_t PhoneStatsCount();
    size_t PhoneCallStatsCount();
    // VPN statistics: per client connection (56) and controller-wide (11).
    uint32_t ProcessVpnConnStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetAllVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b);
    uint32_t ProcessGetResponseVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b);
    uint32_t ProcessNotifVpnConnStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessVpnStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetVpnStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessNotifVpnStats(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t CollectAndSendVpnConnStats(const _mib_vpn_conn_stats_t* row, unsigned int ifIndex,
                                        _nms_message_header_t& h, NmsMailboxMsg& m);
    // The six traffic counters of row from the interface (zeroes for index 0); the device
    // read's code, the row unchanged when it failed.
    static uint32_t CollectVpnConnIfStats(_mib_vpn_conn_stats_t& row, unsigned int ifIndex);
    size_t VpnConnStatsCount();

    // Per-AP voice counters over accumulation periods (88).
    uint32_t ProcessVoiceStatusMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessGetHistoryVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t& b);
    uint32_t ProcessGetAllHistoryVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b);
    uint32_t ProcessUpdateRejectVoiceStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                           _nms_buffer_t& b);
    // Closes the running period into the history (m_Lock held).
    void TickVoiceAccumulativeStats();
    // The AP's counters combined over the running period and up to history closed ones (the
    // live row for 0): a new row the caller frees, or null.
    _mib_voice_status_entry_t* VoiceStatusAccumGet(unsigned int history, unsigned short apId);
    static void VoiceStatusMax(_mib_voice_status_entry_t* dst,
                               const _mib_voice_status_entry_t* src);
    static void CleanupVoiceStatusMap(VoiceStatusMap& map);
    size_t VoiceHistoryCount();

    // Call-admission statistics of the coordinator (90, 91).
    typedef std::map<uint16_t, _mib_cac_ap_stats_t> CacApMap;
    typedef std::map<NmsMacAddress_t, _mib_cac_bss_stats_t, _lt_NmsMacAddress_t> CacBssMap;
    uint32_t ProcessCACAPStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    uint32_t ProcessCACBSSStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    size_t CacApStatsCount();

    // Counter arithmetic.
    static void IncrementIfStats(_mib_if_stats_t& row, const _mib_if_stats_t& sample);
    static void ResetIfStats(_mib_if_stats_t& row);
    static void IncrementIf80211Stats(_mib_if_802_11_stats_t& row,
                                      const _mib_if_802_11_stats_t& sample);
    static void ResetIf80211Stats(_mib_if_802_11_stats_t& row);
    // Folds an AP's accepted 802.11 record into its row, or makes the row (m_Lock held).
    uint32_t StoreIf80211Reply(const _mib_if_802_11_stats_t& rec);
    void DumpRf6DiagStats(const _mib_rf6_diag_stats_t& rec);
    void DumpRN30DiagStats(const _mib_rn30_diag_stats_t& rec);

    // The system summary's share of the tables, read under m_Lock (taken here; the caller
    // holds no other owner's lock): the AP-station rows of the associated stations split
    // into data stations and phones by the phone table, the active calls, the 802.11 rows
    // at or above the radio thresholds (none counted without thresholds) and the 802.1X
    // failures.
    struct SummaryCounts {
        uint32_t dataStations = 0, phones = 0, calls = 0;
        uint32_t noiseIfs = 0, lossIfs = 0, stationIfs = 0;
        uint32_t authFailures = 0;
    };
    SummaryCounts CountForSummary(const std::vector<NmsMacAddress_t>& associated,
                                  const _mib_threshold_vars_t* thresholds);

    // Table sizes, for tests and benchmarks (m_Lock taken).
    size_t IfStatsCount();
    size_t If80211StatsCount();

    // Sends a written answer to the request's sender from mailbox 30; the send's code.
    int32_t SendBuffer(const NmsMailboxMsg& request, _nms_buffer_t& buf);
    // An answer without a record to a request (none to anything else).
    void SendStatusAnswer(const NmsMailboxMsg& request, const _nms_message_header_t& header,
                          _NmsOperationStatus_t status);
    // Whether a GET-RESPONSE naming a node of nodeType and nodeId came from that node.
    bool FromNamedNode(const NmsMailboxMsg& msg, uint32_t nodeType, uint32_t nodeId,
                       const char* fn);
    // The name of a node for an answer (null when it has none).
    const char* LookupName(uint32_t nodeType, uint16_t nodeId, char* buffer);

    // The radio diagnostic tables (m_Lock held).
    std::map<AtsIfIndexIdKey, _mib_rf6_diag_stats_t*>& Rf6DiagTable() { return m_rf6DiagStats; }
    std::map<AtsIfIndexIdKey, _mib_rn30_diag_stats_t*>& RN30DiagTable() { return m_RN30DiagStats; }

  private:
    pthread_t m_ThreadId{};
    pthread_t m_CollectorThreadId{};
    bool m_ThreadStarted = false;
    bool m_CollectorStarted = false;
    UcommMailBox* m_pLocalMbx = nullptr;
    AnswerSink m_AnswerSink = nullptr;
    void* m_AnswerSinkContext = nullptr;
    std::deque<NmsMailboxMsg*> m_rcvMbxMsgQueue;
    AgentSignal m_rcvMbxMsgSignal;
    pthread_mutex_t m_rcvMbxMsgQueueMutex;
    pthread_mutex_t m_StatsMGRRunningMutex;
    pthread_mutex_t m_Lock;
    pthread_mutex_t m_CACAPLock;
    pthread_mutex_t m_CACBSSLock;
    std::atomic<uint16_t> m_TransactionId{0};
    std::map<IfKey, _mib_if_stats_t*> m_ifStats;
    std::map<IfKey, _mib_if_802_11_stats_t*> m_if80211Stats;
    StationStatsMap m_stationStats;
    std::map<AtsIfIndexIdKey, _mib_rf6_diag_stats_t*> m_rf6DiagStats;
    std::map<AtsIfIndexIdKey, _mib_rn30_diag_stats_t*> m_RN30DiagStats;
    _mib_qos_stats_t m_qosStats;
    _mib_auth_stats_t m_authStats;
    // One row per station, looked up for every AP sample; the answers order the rows
    // themselves.
    std::unordered_map<ApStationKey, _mib_ap_station_stats_t*, StationKeyHash> m_apStationStats;
    std::map<const uint8_t*, _mib_vpn_conn_stats_t*, lt_statmac> m_vpnConnStats;
    _mib_vpn_global_stats_t m_vpnGlobalStats;
    std::map<const uint8_t*, _mib_phone_entry_t*, lt_statmac> m_phoneStats;
    std::map<PhoneToPhoneKey, _mib_phone_call_entry_t*> m_phoneCallStats;
    // Set by the collector's poll, tested and cleared by the message thread.
    std::atomic<uint8_t> m_phonePollPending{0};
    std::atomic<uint8_t> m_phoneCallPollPending{0};
    VoiceStatusMap* m_pCurrentPhoneAccumulativeStatus = nullptr;
    VoiceStatusMap* m_pCurrentPhoneStatus = nullptr;
    std::list<VoiceStatusMap*> m_voiceStatusHistory;
    AgentSignal m_PollingSignal;
    static constexpr uint32_t kPeriodUnread = UINT32_MAX;
    std::atomic<uint32_t> m_SamplePeriod{kPeriodUnread};
    AgentSignal m_StopSignal;  // cuts the collector's sleeps short when the agent stops
    std::atomic<bool> m_Stop{false};
    bool m_clearCacApStats = true;
    bool m_clearCacBssStats = true;
    CacApMap m_cacApStats;
    CacBssMap m_cacBssStats;
    std::atomic<uint16_t> m_StatsMGRRunning{255};
    // What the manager's thread last received, read by the watchdog's dump.
    std::atomic<uint32_t> m_LastClassType{0};
    std::atomic<uint32_t> m_LastOperationType{0};
    std::atomic<uint16_t> m_LastMailboxID{0};
    uint32_t m_RxMsgCount = 0;
    CommRcvCallBackFunc m_RcvCallback;
    CommEventCallBackFunc m_EventCallback;
    std::atomic<uint64_t> m_Dropped{0};  // messages dropped for a full queue
    uint64_t m_DroppedLogged = 0;        // of them, counted in the last error line
    uint64_t m_LastDropLineMs = 0;

    // Work the message thread does for callers that may not take m_Lock: queued as
    // messages of the internal mailbox id, which no sender can use.
    static constexpr int16_t kInternalMailbox = -1;
    enum InternalKind : uint8_t { kInternalRemoveStation = 1, kInternalPhoneGone = 2 };
    void PostInternal(InternalKind kind, const NmsMacAddress_t& mac, uint16_t apId);
    void ProcessInternal(const NmsMailboxMsg& msg);
    void RemoveApStationRow(const NmsMacAddress_t& mac);
    void RemovePhoneRow(const NmsMacAddress_t& mac);
    // Sends the detectors a GET-ALL of cls, each detector's bit in pending set while its
    // first answer is awaited.
    void PollDetectors(NmsClassType_t cls, std::atomic<uint8_t>& pending, const char* fn);
    // Whether a GET-RESPONSE is a detector's first answer to the last poll (its bit in
    // pending then cleared); protocol is the detector's.
    static bool FirstAnswerAfterPoll(const NmsMailboxMsg& m, std::atomic<uint8_t>& pending,
                                     MibQosProtocol_t& protocol);
    void ResolveCallParties(_mib_phone_call_entry_t& row);
    void FlushActiveVoiceStats();  // the clear and the new poll of a flush of the calls
    void ReportStationSample(const _mib_ap_station_stats_t& sample,
                             const _mib_ap_station_stats_t& totals, uint32_t period);
    void FillApStationAnswer(const _mib_ap_station_stats_t& row, _mib_ap_station_stats_t& out,
                             char* name);
    template <class Row, class Rec, class Fill>
    uint32_t SendTopList(NmsMailboxMsg& m, _nms_message_header_t& h, const std::vector<Row*>& rows,
                         size_t n, bool countDown, Fill fill,
                         int (*write)(_nms_buffer_t*, const Rec*), const char* fn);

    static const CacFamily<_mib_cac_ap_stats_t, CacApMap> kCacAp;
    static const CacFamily<_mib_cac_bss_stats_t, CacBssMap> kCacBss;
    template <class Family>
    uint32_t CacMsg(const Family& f, NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b);
    template <class Family>
    uint32_t CacResponse(const Family& f, _nms_message_header_t& h, _nms_buffer_t& b);
    template <class Family>
    uint32_t CacGetAll(const Family& f, NmsMailboxMsg& m, _nms_message_header_t& h,
                       _nms_buffer_t& b);

    // The collector's sleep of some ticks (cut short by a stop).
    void SleepTicks(uint32_t ticks);
};

}  // namespace Quor

#endif
