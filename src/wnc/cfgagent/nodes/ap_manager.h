// WncAtsMgr: the configuration module that owns the APs.  It keeps the AP table (one row
// per AP), creates and updates rows from discovery, answers class-20 requests, passes
// operators' changes on to the APs and relays their answers, and keeps the AP tree.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_MANAGER_H
#define QUOR_WNC_CFGAGENT_NODES_AP_MANAGER_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "WncCmBase.h"
#include "ap_tree.h"
#include "nms/nms_all_mibs.h"

struct kvm;

namespace Quor {

// The MAC of a new AP's wired interface: its serial number read as a MAC text.  A serial
// number that is none (operators may name an AP by any serial) gives six zero bytes, which
// discovery replaces later, and the warning "<fn> -> Serial number ... is not a MAC address"
// says so; the AP is created all the same.
void SerialNumberMac(const char* serial, uint8_t mac[6], const char* fn);

class AtsSwap;

class WncAtsMgr : public WncCmBase {
  public:
    static WncAtsMgr* Instance();
    ~WncAtsMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    void CleanupOutStdRequests() override;
    void SendTimeoutResponse(const NmsMailboxMsg& request) override;

    // Discovery (one update at a time, on the configuration manager's thread).
    void StateChange(int16_t commNodeId, int16_t boundCommNodeId, int state, int kind, kvm* list);
    void NotifyApplnsOfAllAtsState();
    // Re-asks every online, disabled AP for its record, then asks discovery to announce
    // every node again (on the audit thread).
    void Audit();
    // True when the list's SWVERSION differs from the controller's version (whole texts).
    static bool CheckForSoftwareVersionMismatch(kvm* list, const char* controllerVersion);
    int Upload(const _mib_ats_entry_t& record);
    // Asks an AP that reported a failed start for its record again.
    void ReportAtsInitFailure(_mib_ats_entry_t& record);
    // Uploads every AP.
    void GetApStateAfterUpgrade();

    // Radios and antennas from a discovery list, and AP swaps (ap_radios.cc).
    int PopulateInterfacePerRf(kvm* list, int numIf, uint16_t nodeId, const uint8_t* mac,
                               const char* essName, uint16_t commNodeId, bool existing,
                               bool renewMode, AtsSwap* swap);
    int SetInterfaceCapability(uint16_t nodeId, uint16_t ifIndex, NmsAtsRfType_t rfType,
                               int numAntennas, kvm* list, int& count, NmsAtsHwType_t hwType);
    int CheckAndFindApSwap(const char* newSerial, std::string& oldSerial, uint16_t& oldNodeId);

    // Rows.
    // The row by node id, comm id or serial number, into a record that owns copies of its
    // texts (hold it with AtsEntryTexts, which releases them).
    int GetEntry(_mib_ats_entry_t& record);
    // Own and release the fifteen stored texts of a record; MakeCopy gives the first
    // failure (the text that failed null).
    static int MakeCopy(_mib_ats_entry_t& record);
    static void DeallocateEntry(_mib_ats_entry_t& record);
    int SetEntry(_mib_ats_entry_t& record);
    uint16_t FindNmsNodeId(uint16_t commNodeId);
    uint16_t FindCommNodeId(uint16_t nodeId);
    uint16_t FindNodeIdFromSerialNumber(const char* serial, uint16_t* commNodeId = nullptr);
    bool IsNodeInService(uint16_t nodeId);
    bool IsNodeOperated(uint16_t nodeId);
    bool IsNodeOnlined(uint16_t nodeId);
    uint16_t GetParentApId(uint16_t nodeId);
    int GetApRole(uint16_t nodeId);
    // The other half of a two-radio unit: the neighbouring id whose row has the other
    // half's hardware type (SK02_AP1 below SK02_AP2), 0 for none.
    uint16_t SiblingOf(uint16_t nodeId);

    // Tree.
    void InitAtsTree();
    bool BuildAtsTree(uint16_t nodeId, uint16_t parentId);
    void DeleteAtsFromTree(uint16_t nodeId);
    // A radio's entry was stored: the APs that name its backhaul BSSID (its address with
    // the last byte increased by 3) as their parent's move below its AP, in the tree and
    // their rows, and the tree file is rewritten when any moved.
    void UpdateChildNodes(const _mib_if_802_11_entry_t& radio);
    // The tree changed: its file is rewritten at once, or, when it was written moments
    // ago, once the stream of messages that changes it ends (QueueDrained) and that moment
    // has passed, so that a burst of AP changes costs one write of the whole tree instead
    // of one per AP, and a stream of changes with pauses between them (APs discovered one
    // by one) a write of the whole tree per gap rather than per pause.
    void DumpTree();
    uint32_t QueueDrained() override;
    const AtsTree& Tree() const { return m_Tree; }

    // Requests to APs (node type 3, the AP's transport id, mailbox 28).
    int SendSetRequest(int16_t commNodeId, _nms_message_header_t& hdr,
                       const _mib_ats_entry_t& record, bool keepPending);
    int SendGetRequestToAts(uint16_t nodeId, uint16_t commNodeId);
    int SendGetResponse(const NmsMailboxMsg& requester, const _nms_message_header_t& hdr,
                        _mib_ats_entry_t* record, _NmsOperationStatus_t status, uint8_t more,
                        _NmsOperationType_t operation);
    // The record (written with its class's writer) to every online AP, reliably, each under
    // a fresh transaction id; 0.
    int BroadcastDifferentClassUpdates(const void* record, uint32_t classType,
                                       _NmsOperationType_t operation);
    // The record (written with its class's writer) to one AP, reliably, paced with the
    // broadcasts' SETs; 0, or 0xFFF5000F when it cannot be written or the AP has no id.
    int SendClassUpdateToAp(const void* record, uint32_t classType, _NmsOperationType_t operation,
                            uint16_t nodeId, uint16_t commNodeId);
    // A packet-capture profile to mailbox 28 of each AP its list names ("all", or AP ids
    // separated by commas, in its first 255 characters) that is operationally enabled or
    // online, reliably, all under one fresh transaction id; 0.
    int BroadcastPacketCaptureUpdate(const _mib_packet_capture_profile_t& profile,
                                     _NmsOperationType_t operation);
    // Every online AP gets a SET of its node ids and the radio-wide values (b/g radio mode,
    // SIFS, DFS) that the controller settings' mask marks; 0.
    int SendSetRequestToAllAps(_mib_wnc_vars_t vars);
    // A rogue-detection, allowed or blocked AP, air-firewall or IDS/IPS record (class 6,
    // 45, 46, 96 or 95) to every ONLINE AP, each under a fresh transaction id; failures are
    // logged per AP.  0, or 0xFFF50009 without the configuration manager.
    int BroadcastRogueApUpdate(const void* record, NmsClassType_t classType,
                               _NmsOperationType_t operation);
    // Every AP that is online or operationally enabled gets a SET of its node id and, when
    // the SSL settings mark it, the controller's address (m_WncIpAddr), kept pending, each
    // under a fresh transaction id; failures are logged per AP.  0, or 0xFFF50009 without
    // the configuration manager.
    int BroadcastSslIpChanges(const _mib_ssl_vars_t& ssl);
    // The record to one AP, reliably; an IDS/IPS record's AP selection reads "1" for an AP
    // in the selection list and "0" for the others.  0, or 0xFFF5000F when it can't go.
    int SendRogueApUpdate(const void* record, NmsClassType_t classType,
                          _NmsOperationType_t operation, uint16_t nodeId, uint16_t commNodeId);
    // The daily out-of-service window: its start withdraws every service from the APs and
    // puts the bindings that were up or disabled into the no-service mode; its end gives
    // each binding its mode back and the services of those that are up again.
    void StopAllServicesByOffHoursStart();
    void StartAllServicesByOffHoursEnd();
    // Orders the AP to reboot (a SET of administrative state SHUTTING_DOWN, kept pending),
    // paced with the broadcasts' SETs (see m_Paced); once sent, the system log gets the
    // line "<description> (<node id>) - <reason>" ("is rebooting" without a reason).
    int RebootAp(const _mib_ats_entry_t& record, const char* reason = nullptr);
    // Reboots every AP of the table.
    int RebootAll();
    // The SETs of broadcasts still waiting for a free transaction id go out at once, not
    // kept pending, and so do the notifications waiting for their turn: for a controller
    // that goes down next, whose answers nobody takes.
    void FlushPacedSets();
    // Broadcast SETs still waiting to go.
    size_t PacedWaiting();
    // Whether a broadcast goes on: SETs of it wait to go or are unanswered, and an answer
    // (or the broadcast's start) came within kBroadcastQuietMs. One that only silent APs
    // hold up, until their requests time out, goes on no longer.
    bool BroadcastGoing();
    // An AP's answer to one of the broadcast class updates (not AP records) still pending:
    // its id and its place in the window are freed, the next waiting SETs go, and true (the
    // answer needs nothing more).  False for any other message.
    bool TakeClassUpdateAnswer(const NmsMailboxMsg& msg, const _nms_message_header_t& hdr);
    // Broadcast notifications due by their send rate go (see m_Notices): called by the
    // configuration manager for every message it takes, and when its queue is drained.
    void SendPacedNotices();
    // Before the configuration manager handles any message but an answer to an AP's SET:
    // the rows of the broadcast answers set aside are written and committed first, so the
    // message finds them as if each had been written when its answer came.
    void BeforeOtherMessage();
    // Forgets the requests of the agent's own to the AP that went away, here and in the
    // interface, radio and connectivity modules; relayed requests stay for their answer or
    // their time-out.
    void RemoveOutStdRequests(uint16_t nodeId);
    size_t PendingCount();
    // The next transaction id that no outstanding request to an AP holds (see
    // WncCmBase::FreeTransactionId).
    uint16_t FreeTransactionId();

    // ESS-AP bindings (class 27), services (class 37) and edited BSSIDs (class 107).
    // Handlers: each answers the requester itself.
    int ProcessEssAtsGet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessEssAtsAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessEssAtsSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessEssAtsCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                  _nms_buffer_t& buf);
    int ProcessJoinEss(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessLeaveEss(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessServiceAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessEditedBssIdGetReq(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf);
    int ProcessEditedBssIdGetAll(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf);
    int ProcessEditedBssIdSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessEditedBssIdCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf);
    int ProcessEditedBssIdDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf);
    int SendEssAtsResponse(const NmsMailboxMsg& requester, const _nms_message_header_t& hdr,
                           _mib_ess_ats_t* record, _NmsOperationStatus_t status, uint8_t more,
                           _NmsOperationType_t operation);

    // Joining and leaving.
    int SetEssAtsAttributes(_mib_ess_ats_t& request, _mib_service_t& service,
                            std::string& errorText);
    void JoinAllEssIds(uint16_t nodeId, uint16_t channel, uint16_t radio,
                       NmsAtsIfConfigModeType_t mode, bool apSwap);
    // Every binding of every radio of the AP, its services deleted.
    int LeaveEss(uint16_t nodeId);
    // The bindings of one radio; allowed-AP entries that no other binding uses go too.
    int LeaveEss(uint16_t nodeId, uint16_t radio);
    _NmsOperationStatus_t CheckEssAndAtsJoined(const char* essName, uint16_t nodeId, uint16_t radio,
                                               NmsAtsIfConfigModeType_t mode,
                                               _mib_service_t& service);
    int CreateEssAtsAndSendServices(const _nms_message_header_t& hdr, _mib_service_t& service,
                                    std::string& errorText);

    // The ESS profile module's operations on all APs.  JoinAllAts binds an ESS that joins
    // on discovery to every AP radio and sends the new services (nothing outside CLI
    // execution mode 0); DisjoinAllAts withdraws its services and removes its bindings (0
    // also when it has none); SetBssidForEssProfile gives its bindings new BSSIDs when
    // asked and sends its services again, with the fields ess's mask marks.  0 or an
    // agent code.
    int JoinAllAts(const _mib_ess_t& ess);
    int DisjoinAllAts(const _mib_ess_t& ess);
    int SetBssidForEssProfile(const _mib_ess_t& ess, bool regenerate);

    // Asks the station database to have the coordinator withdraw the VPN clients on the
    // ESS's bindings (called without this manager's lock held).  0.
    int InformCoordToRemoveVpnClient(const _mib_ess_t& ess);

    // BSSID queries.
    bool EssAtsExists(uint16_t essNumber, uint16_t nodeId, uint16_t radio);
    bool BssExists(const uint8_t* bssid);
    bool BssExistsInOtherChannelOrEss(uint16_t channel, uint16_t essNumber, const uint8_t* bssid);
    bool BssExistsInEss(uint16_t essNumber, uint16_t nodeId, uint16_t radio, NmsMacAddress_t bssid);

    // Service records: heap records owned by the list (CleanupServices frees them).
    using ServiceList = std::list<_mib_service_t*>;
    int CreateAtsServices(uint16_t essNumber, uint16_t nodeId, ServiceList& list);
    int CreateAtsInterfaceServices(uint16_t essNumber, uint16_t nodeId, uint16_t radio,
                                   ServiceList& list);
    static void CleanupServices(ServiceList& list);
    // The AP's services (transport id 0: looked up); 0xFFF50012 when it serves no ESS.
    int MakeServices(uint16_t nodeId, uint16_t commNodeId, ServiceList& list);
    // The AP's services to the service observers: created when state is ENABLED, else
    // deleted.  The result of building them.
    int MakeAndSendServices(NmsOperationalState_t state, const _mib_ats_entry_t& record);
    int SendAtsChangeService(_mib_service_t& service, _NmsOperationType_t operation);
    // The services of one ESS built again and sent to its APs as changes, each with only
    // the security fields the profile's mask marks: 0 (also when the ESS has no binding),
    // or the first failure.
    int SendAtsServices(uint16_t essNumber, const _mib_security_profile_t& profile);
    int SendServiceNotification(_mib_service_t& service, _NmsOperationType_t operation);
    int SendServiceCreateNotification(_mib_service_t& service);
    int SendServiceDeleteNotification(_mib_service_t& service);
    void DumpService(const _mib_service_t& service);

    // Service observers (the manager's own list; the base's is not used).
    int RegisterForUpdate(int16_t nodeType, int16_t instance, uint16_t mailbox,
                          NmsClassType_t classType, _NmsOperationType_t operation, uint64_t mask);
    int BroadcastUpdate(_nms_buffer_t& buf, const _nms_message_header_t& hdr, uint64_t mask);

    // Controller-wide settings the AP records and services carry.
    void tokenize(const char* text, const char* delimiters);
    const std::vector<int32_t>& SelectedAps() const { return m_SelectedAps; }
    bool IsSelectedAp(uint16_t nodeId) const;
    // Every AP row disabled (the discovery service's HA role change).
    void MarkAllAtsToDisable();
    void SetBGRadioMode(NmsBgRadioMode_t mode) { m_BgRadioMode = mode; }
    void SetAthSifs(uint32_t sifs) { m_AthSifs = sifs; }
    void SetDFS(NmsEnableDisable_t dfs) { m_DFS = dfs; }
    NmsBgRadioMode_t GetBGRadioMode() const { return m_BgRadioMode; }
    uint32_t GetAthSifs() const { return m_AthSifs; }
    NmsEnableDisable_t GetDFS() const { return m_DFS; }
    // New BSSIDs for the bindings after a change of the B-zone mode or the controller index.
    void UpdateBssIdByRN03BZoneMode();
    void UpdateBssIdByControllerIndex();

    // AP attribute changes: the AP's own notifications, the notification of a row to the
    // SNMP agent (0xFFFE0001 when the AP has no row), and the two small state setters.
    int ForwardAvcNotif(int16_t origin, int16_t platformType, uint16_t platformNumber,
                        uint32_t sessionId, uint32_t transactionId, uint16_t instanceId,
                        _NmsOperationType_t operation, const _mib_ats_entry_t& record);
    void MarkEntryAvail(uint16_t nodeId, NmsAvailabilityStatus_t availability);
    void UpdateAlarmState(uint16_t nodeId, NmsAlarmState_t state);
    // AP records to discovery control (mailbox 37).
    int SendNotification(const _mib_ats_entry_t& record, _NmsOperationType_t operation);
    int SendCreateNotification(const _mib_ats_entry_t& record);
    int SendDeleteNotification(const _mib_ats_entry_t& record);
    // The AP's name into buffer (at most size - 1 characters); null when unknown or empty.
    char* GetNameDescr(uint16_t nodeId, char* buffer, int size);
    void RemoveIdNameFromMap(uint16_t nodeId);
    bool IfAtsEntryExists(uint16_t nodeId);
    uint32_t GetAtsHwType(uint16_t nodeId);  // ATS_UNKNOWN_MODEL when there is no row
    // Why the record's texts can't be kept ("Location: text longer than 127 characters"),
    // "" when they can.
    static std::string AtsInputError(const _mib_ats_entry_t& record);

    // Hardware types from a discovery update's key-value list.
    static uint32_t FindApHwType(kvm* list);
    static uint32_t FindApRfType(kvm* list, uint16_t radio);
    int UpdateVersion2HwType(_mib_ats_entry_t& record, uint16_t numIf, const char* aphw);
    int UpdateVersion4HwType(_mib_ats_entry_t& record);
    int UpdateVersion5HwType(_mib_ats_entry_t& record);
    int UpdateVersion6HwType(_mib_ats_entry_t& record);
    int UpdateVersionSK2HwType(_mib_ats_entry_t& record);
    int UpdateVersionRN20HwType(_mib_ats_entry_t& record, kvm* list, bool existing, bool& renew);
    int UpdateVersionRN30HwType(_mib_ats_entry_t& record, kvm* list);
    // The update of the row's type and label that the update's APHW value chooses; renew
    // tells that the radios' mode is to be renewed (RN20 family).
    void UpdateHwTypeFromDiscovery(_mib_ats_entry_t& record, kvm* list, bool existing, bool& renew);
    // Whether the AP must get the controller's software (target): its version differs, or
    // for the oldest types their FPGA versions do.
    static bool IsUpgradeNeeded(const char* target, const _mib_ats_entry_t& record);
    static bool IsUpgradeNeeded(const char* target, const _mib_ats_entry_t& record, kvm* list);
    static bool IsOUIValid(const uint8_t* mac);

    // Software audit and automatic upgrade.
    int AuditApSoftware();
    void AuditApSoftware(const _mib_ats_entry_t& record, const char* version);
    bool CheckForSoftwareVersionMismatch(kvm* list);
    int CheckForAutomaticUpgrade(const _mib_ats_entry_t* record, kvm* list);
    // What an AP announced by discovery means for its software: the upgrade status, the
    // mismatch alarm and, outside a re-synchronisation, the automatic upgrade.
    void CheckDiscoveredApSoftware(const _mib_ats_entry_t& record, kvm* list, bool enabled);
    void SetAscAtsTopo(int16_t ascId, int16_t ascCommNodeId);
    uint8_t ResyncFlag() const { return m_ResyncFlag; }

  private:
    // An AP row's record with its own copies of the texts the software checks read.
    struct SoftwareRecord;
    bool ReadSoftwareRecord(uint16_t nodeId, SoftwareRecord& out);
    // The checks of a change of an existing AP; the operator text of a refusal in text.
    _NmsOperationStatus_t CheckAtsChange(const _mib_ats_entry_t& request,
                                         const _mib_ats_entry_t& stored, std::string& text,
                                         bool& setResponse);
    // An operator-created AP (MakePreconfiguredAp), stored by one commit; the answer goes to
    // the requester, and the notification and audit line follow a stored AP only.
    int CreatePreconfiguredAp(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                              _mib_ats_entry_t& request, _NmsOperationType_t answerOp,
                              bool createRequest);
    // Its rows: the AP's (CreateAtsEntry), then its radios, wired interface, connectivity,
    // antenna capabilities and ESS bindings; each failure undoes what the creation made and
    // deletes the row. 0 or the failing step's code.
    int MakePreconfiguredAp(_mib_ats_entry_t& request, bool createRequest);
    int CreateEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // The other half of a two-radio unit: its row, two radios, wired interface, connectivity,
    // antenna capabilities and ESS bindings; a failure undoes them and deletes the row.
    int CreateSK2SiblingEntry(_mib_ats_entry_t& record);
    // Removes that half with everything it owns; 0 or the failing step's code.
    int DeleteSK2SiblingEntry(uint16_t nodeId);
    // Deletes the row of an AP that is down: 0, 0xFFF50008 (no row), 0xFFF50016 (enabled or
    // on line), 0xFFF5000E (nothing deleted).
    int DeleteAtsEntry(uint16_t nodeId);
    // Drops what the manager keeps of an AP beside its row: its name, service state and
    // place in the tree.
    void ForgetAts(uint16_t nodeId);
    // Removes what an AP owns beside its row, its AP-down and version-mismatch alarms
    // cleared first (name: the AP's, for the clear's text); the first removal failure
    // (0: all done).
    int RemoveApParts(uint16_t nodeId, const char* name);
    std::string m_CreatedName;  // the default name of the AP created last
    // The audit line of a change the AP confirmed, committed when the XML CLI asked.
    // The audit line of a change the AP confirmed, built from the stored row before store()
    // writes the change, and written only when store() gives true.
    void WriteConfirmedAuditLine(const NmsMailboxMsg& request, const _mib_ats_entry_t& asked,
                                 const std::function<bool()>& store);

  private:
    // Sends a service record to the AP: encrypted when its route has a session key.
    int SendServiceToAp(uint16_t nodeId, uint16_t commNodeId, _nms_buffer_t& buf);
    void RegisterServiceObservers();
    // New BSSIDs for the bindings (of one ESS, or of all for 0; anew: made anew rather
    // than the binding's own); the bindings whose BSSID changed, with their former one, in
    // replaced.  The number changed.
    struct ReplacedBssid {
        uint16_t node, radio;
        NmsMacAddress_t old;
    };
    int RegenerateBssIds(bool onlyBzoneEss, uint16_t essNumber = 0, bool anew = false,
                         std::vector<ReplacedBssid>* replaced = nullptr);
    // Binds the ESS to one radio (a new binding, or the existing one moved to the radio's
    // mode and channel), with its BSSID in the allowed-AP list once anything changed
    // (changedAny); true when the binding changed.
    bool BindEssToRadio(const _mib_ess_t& ess, uint16_t nodeId, uint16_t radio, uint16_t channel,
                        NmsAtsIfConfigModeType_t mode, NmsEssAtsAdminMode_t admin, bool apSwap,
                        bool& changedAny);
    // A new binding in two steps, so that a request can check every radio before it
    // changes any: the checks (and the BSSID it will get), then the insert and its service.
    int CheckEssAtsCreate(_mib_service_t& service, std::string& errorText, NmsMacAddress_t& bssid);
    int ApplyEssAtsCreate(_mib_service_t& service, const NmsMacAddress_t& bssid);
    // Removes the matching bindings (0: any ESS, any radio) with their services.
    int LeaveBindings(uint16_t essNumber, uint16_t nodeId, uint16_t radio);
    // The checks of a change of one existing binding (nothing is changed).
    int CheckEssAtsSet(const _mib_ess_ats_t& request, const _mib_service_t& service,
                       std::string& errorText);
    int JoinRadios(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                   bool createOnly);
    std::list<_nms_update_observer_t*> m_ServiceObservers;
    std::set<uint16_t> m_ClearKeyLogged;  // APs already logged for a route without a key
    NmsBgRadioMode_t m_BgRadioMode = VIRTUAL_MODE;
    uint32_t m_AthSifs = 0;
    NmsEnableDisable_t m_DFS = NMS_DISABLE;
    std::vector<int32_t> m_SelectedAps;

  private:
    WncAtsMgr();
    struct Pending {
        NmsMailboxMsg* msg;  // own request as sent, or the requester's request
        bool own;
        uint16_t requesterTxId;  // the requester's own transaction id
        uint16_t nodeId;         // AP the request went to
        uint16_t commNodeId;     // and its transport id
        bool paced = false;      // one of a broadcast's SETs (counted in m_PacedOutstanding)
        // The class of the request: an AP record's, or a class update's (paced; its answer
        // only frees the id, see TakeClassUpdateAnswer).
        uint32_t classType = NMS_CLASS_TYPE_ATS_ENTRY;
    };
    using PendingMap = std::map<uint16_t, Pending>;
    // Removes an entry (under m_Lock), keeping the count of broadcast SETs; the next one.
    PendingMap::iterator ErasePending(PendingMap::iterator it);

    // A broadcast's SET to one AP, waiting to be sent.
    struct PacedSet {
        _mib_ats_entry_t record;  // node ids and the fields set; no texts
        uint16_t commNodeId;
        const char* fn;  // the broadcast, for the error line of a failed send
        // A reboot's system-log line once it has gone; empty for other SETs.  A reboot's SET
        // has a header without a record count and its own error line.
        std::string rebootLog;
        // A class update instead of an AP-record SET: the record's bytes behind the header,
        // shared by every AP of the broadcast, with its class and operation.
        std::shared_ptr<const std::string> body;
        uint32_t classType = 0;
        _NmsOperationType_t operation = NMS_OPERATION_TYPE_SET_REQUEST;
        bool reboot() const { return !rebootLog.empty(); }
    };
    // A broadcast's notification to one AP, which the AP does not answer, waiting for its
    // turn by the send rate: the record's bytes behind the AP's own header.
    struct PacedNotice {
        uint16_t nodeId = 0;
        uint16_t commNodeId = 0;
        uint16_t txid = 0;  // the broadcast's one transaction id
        uint32_t classType = 0;
        _NmsOperationType_t operation = NMS_OPERATION_TYPE_NO_OPERATION;
        std::shared_ptr<const std::string> body;
        const char* fn = "";
    };
    void QueueNotice(uint16_t nodeId, uint16_t commNodeId, uint16_t txid, uint32_t classType,
                     _NmsOperationType_t operation, std::shared_ptr<const std::string> body,
                     const char* fn);
    int SendNotice(const PacedNotice& notice);
    // QueueDrained's part for them: what is due goes; 1 (ms) while some wait, else 0.
    uint32_t NoticesDrained();
    // An AP that went away is told nothing more.
    void DropNoticesTo(uint16_t nodeId);
    // Those still waiting go at once (see FlushPacedSets).
    void FlushNotices();
    // A class update to one AP, paced with the broadcasts' SETs.
    void QueueClassUpdate(uint16_t nodeId, uint16_t commNodeId, uint32_t classType,
                          _NmsOperationType_t operation, std::shared_ptr<const std::string> body,
                          const char* fn);
    // Sends a queued class update; kept pending (as an own request of its class), its
    // answer frees its id and its place in the window.  0, or the failure's code.
    int SendPacedClassUpdate(const PacedSet& set, bool keepPending);
    // rebootLog: the SET is a reboot, with that system-log line.
    void QueuePacedSet(const _mib_ats_entry_t& record, uint16_t commNodeId, const char* fn,
                       const char* rebootLog = nullptr);
    // Sends waiting SETs while a transaction id is free and fewer than m_PacedWindow sent
    // ones are unanswered (on the configuration manager's thread).
    void SendPacedSets();
    // A broadcast's answer was taken: the window follows the length of the manager's queue.
    void SizePacedWindow();
    // The first window for a broadcast when none is going (under m_Lock).
    void StartPacingIfIdle();
    void SendPacedSet(const PacedSet& set, bool keepPending);
    // QueueDrained's part for them: what may go, and when to look again (ms, 0: never) while
    // some still wait.
    uint32_t PacedSetsDrained();
    // The rows that answers to a broadcast's SETs changed are committed once per run of such
    // answers: when the next message is not one (or the run reached its bound), or, with
    // always, now.
    void CommitHeldAnswers(bool always);
    // An answer to a broadcast's SET, matched (its id free again) and set aside for its row
    // work (see m_AnsweredPaced).
    struct AnsweredPaced {
        Pending entry;
        NmsMailboxMsg* saved;  // the request as sent (the answer's to delete)
        _nms_message_header_t hdr;
    };
    // The row work of an answer: the row, the notification to the SNMP agent, the relay to
    // a requester; answered is the AP's record (unread for a broadcast's SET).
    int FinishAnswer(const Pending& entry, NmsMailboxMsg* saved, _nms_message_header_t& hdr,
                     _mib_ats_entry_t& answered);
    // Sets an answer aside and sends the SETs its id lets go; once none waits, the rows.
    void SetAnswerAside(const Pending& entry, NmsMailboxMsg* saved,
                        const _nms_message_header_t& hdr);
    // The row work of the answers set aside, in the order they came.
    void FinishAnsweredPaced();

    int GetEntryRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int GetAllEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr);
    int CreateUpdateEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // The client registrar asks for an AP record again; an enabled, online AP's record
    // goes to it as an AVC_NOTIF, and no answer goes back.
    int ResyncEntryWithWncreg(_nms_buffer_t& buf);
    int DeleteEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                        _nms_buffer_t& buf) override;
    int ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf);
    int CreateAtsEntry(_mib_ats_entry_t& record);
    // The answer's derived fields: up time, discovery orders and, when given, the SSL
    // server's (the controller's south-bound) address.
    void FillAnswerFields(_mib_ats_entry_t& record, const uint32_t* sslAddress);
    // The SSL server address from the SSL settings; false (logged) when there is none.
    bool SslServerAddress(uint32_t& address);
    // The AP record to the daemons that follow APs, or to the one mailbox given.
    int SendAtsNotification(const _mib_ats_entry_t& record, _NmsOperationType_t operation,
                            int16_t onlyMailbox = 0);
    int SendToAp(int16_t commNodeId, _nms_buffer_t& buf, bool reliable);
    bool FilePending(uint16_t txid, const Pending& entry);
    void AddIdNameToMap(uint16_t nodeId, const char* name);
    void NoteService(uint16_t nodeId, int operState, int availStatus);
    // Writes the tree file and times the write, which sets the gap before the next one.
    void WriteTreeFile();
    void WriteTreeFileNow();
    uint64_t TreeFileGap() const;

    UcommMailBox* m_pLocalMbx = nullptr;
    pthread_mutex_t m_Lock;
    // Held through each discovery update of an AP and by the audit around its software
    // check of one AP: a row being made or updated (created with a placeholder hardware
    // type, its real one and its versions stored after) is never judged half-written.
    std::mutex m_DiscoveryLock;
    std::map<uint16_t, Pending> m_Pending;  // by the id the AP answers with
    // Broadcasts to more APs than there are transaction ids (4,096): the SETs beyond what
    // may be outstanding wait here and go out as answers free ids, so every AP gets its SET
    // under an id of its own, every answer finds its request and its row records the
    // change.  At most m_PacedWindow are unanswered at a time, so that their answers also
    // fit the configuration manager's queue beside other traffic.  Guarded by m_Lock.
    std::deque<PacedSet> m_Paced;
    size_t m_PacedOutstanding = 0;
    // Notifications of broadcasts that no answer paces, in the order they were made (a
    // profile's removal before its new form), sent at most a burst at once and then at a
    // bounded rate: the tokens of that bucket and when they were last counted (monotonic
    // ms).  Guarded by m_Lock; m_NoticesWaiting their number, read without it.
    std::deque<PacedNotice> m_Notices;
    double m_NoticeTokens = 0;
    uint64_t m_NoticeRefillMs = 0;
    std::atomic<size_t> m_NoticesWaiting{0};
    // How many may be unanswered now (see SizePacedWindow), and when the last answer to
    // one came or the broadcast began (monotonic ms).  Guarded by m_Lock.
    size_t m_PacedWindow = 64;
    uint64_t m_PacedAnsweredMs = 0;
    // When the broadcast began or its last answer came (ms), for BroadcastGoing.
    uint64_t m_PacedHeardMs = 0;
    // Answers to them whose row changes are not committed yet (the manager thread's own).
    size_t m_HeldAnswers = 0;
    // Answers to them whose row work waits while SETs still wait to go: their ids are free
    // at once and the next SETs go out first, so the broadcast reaches every AP without
    // waiting for rows and their commits.  Done, in order, once the last SET is out, before
    // any other message is handled, or when no answer came for a short idle wait (the
    // manager thread's own).
    std::vector<AnsweredPaced> m_AnsweredPaced;
    std::map<uint16_t, std::string> m_Names;  // node id -> description
    // Whether each AP row is in service, kept as the manager writes the rows (it is their
    // only writer) so that the tree file needs no table read per AP.
    std::map<uint16_t, bool> m_InService;
    AtsTree m_Tree;
    // The tree file: a change not written yet, and when (monotonic ms) it was last written.
    bool m_TreeFileStale = false;
    uint64_t m_TreeFileWrittenMs = 0;
    // Ten times what the last write of the tree file cost (TreeFileGap takes at least 200 ms).
    uint64_t m_TreeFileGapMs = 0;
    uint8_t m_ResyncFlag = 0;
};

// Releases, as it goes, the texts that GetEntry gave a record: those the record held when
// the holder was made, whatever the record's text fields point to later.
class AtsEntryTexts {
  public:
    static constexpr size_t kCount = 15;
    explicit AtsEntryTexts(const _mib_ats_entry_t& record);
    ~AtsEntryTexts();
    AtsEntryTexts(const AtsEntryTexts&) = delete;
    AtsEntryTexts& operator=(const AtsEntryTexts&) = delete;

  private:
    char* m_Texts[kCount];
};

}  // namespace Quor

#endif
