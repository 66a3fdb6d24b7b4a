// WncAtsMgr: the configuration module that owns the APs.  It keeps the AP table (one row
// per AP), creates and updates rows from discovery, answers class-20 requests, passes
// operators' changes on to the APs and relays their answers, and keeps the AP tree.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_MANAGER_H
#define QUOR_WNC_CFGAGENT_NODES_AP_MANAGER_H

#include <pthread.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "WncCmBase.h"
#include "ap_tree.h"
#include "nms/nms_all_mibs.h"

struct kvm;

namespace Quor {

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

    // Rows.
    int GetEntry(_mib_ats_entry_t& record);  // by node id, comm id or serial number
    int SetEntry(_mib_ats_entry_t& record);
    uint16_t FindNmsNodeId(uint16_t commNodeId);
    uint16_t FindCommNodeId(uint16_t nodeId);
    uint16_t FindNodeIdFromSerialNumber(const char* serial, uint16_t* commNodeId = nullptr);
    bool IsNodeInService(uint16_t nodeId);
    bool IsNodeOperated(uint16_t nodeId);
    bool IsNodeOnlined(uint16_t nodeId);
    uint16_t GetParentApId(uint16_t nodeId);
    int GetApRole(uint16_t nodeId);
    // The other radio unit recorded when a two-radio unit's rows were made, 0 for none.
    uint16_t SiblingOf(uint16_t nodeId);

    // Tree.
    void InitAtsTree();
    bool BuildAtsTree(uint16_t nodeId, uint16_t parentId);
    void DeleteAtsFromTree(uint16_t nodeId);
    // The tree changed: its file is rewritten at once, or, when it was written moments
    // ago, once the stream of messages that changes it ends (QueueDrained), so that a
    // burst of AP changes costs one write of the whole tree instead of one per AP.
    void DumpTree();
    void QueueDrained() override;
    const AtsTree& Tree() const { return m_Tree; }

    // Requests to APs (node type 3, the AP's transport id, mailbox 28).
    int SendSetRequest(int16_t commNodeId, _nms_message_header_t& hdr,
                       const _mib_ats_entry_t& record, bool keepPending);
    int SendGetRequestToAts(uint16_t nodeId, uint16_t commNodeId);
    int SendGetResponse(const NmsMailboxMsg& requester, const _nms_message_header_t& hdr,
                        _mib_ats_entry_t* record, _NmsOperationStatus_t status, uint8_t more,
                        _NmsOperationType_t operation);
    // A header-only message of classType/operation to every ONLINE AP; the number sent.
    int BroadcastDifferentClassUpdates(uint32_t classType, _NmsOperationType_t operation);
    // Orders the AP to reboot (a SET of administrative state SHUTTING_DOWN, kept pending).
    int RebootAp(const _mib_ats_entry_t& record);
    // Reboots every ONLINE AP.
    int RebootAll();
    void RemoveOutStdRequests(uint16_t nodeId);
    size_t PendingCount();

  private:
    WncAtsMgr();
    struct Pending {
        NmsMailboxMsg* msg;  // own request as sent, or the requester's request
        bool own;
        uint16_t requesterTxId;  // the requester's own transaction id
        uint16_t nodeId;         // AP the request went to
        uint16_t commNodeId;     // and its transport id
    };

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
    uint16_t NextNodeId();
    void MarkAllAtsToDisable();
    void FillAnswerFields(_mib_ats_entry_t& record);
    // The AP record to the daemons that follow APs, or to the one mailbox given.
    int SendAtsNotification(const _mib_ats_entry_t& record, _NmsOperationType_t operation,
                            int16_t onlyMailbox = 0);
    int SendToAp(int16_t commNodeId, _nms_buffer_t& buf, bool reliable);
    bool FilePending(uint16_t txid, const Pending& entry);
    void AddIdNameToMap(uint16_t nodeId, const char* name);
    void NoteService(uint16_t nodeId, int operState, int availStatus);
    void WriteTreeFile();

    UcommMailBox* m_pLocalMbx = nullptr;
    pthread_mutex_t m_Lock;
    std::map<uint16_t, Pending> m_Pending;    // by the id the AP answers with
    std::map<uint16_t, std::string> m_Names;  // node id -> description
    std::map<uint16_t, uint16_t> m_Siblings;  // two-radio unit pairs, both ways
    // Whether each AP row is in service, kept as the manager writes the rows (it is their
    // only writer) so that the tree file needs no table read per AP.
    std::map<uint16_t, bool> m_InService;
    AtsTree m_Tree;
    // The tree file: a change not written yet, and when (monotonic ms) it was last written.
    bool m_TreeFileStale = false;
    uint64_t m_TreeFileWrittenMs = 0;
    uint8_t m_ResyncFlag = 0;
    uint16_t m_LastNodeId = 0;
};

}  // namespace Quor

#endif
