// WncCmEss: the ESS profiles (class 26, table NosEss).  One SSID each, with its security
// profile, VLAN or GRE binding, accounting RADIUS servers, beacon, rate and radio-feature
// settings.  The module keeps the ESS numbers 1..64, checks the profiles and the profiles
// they name, drives the AP manager to bind, unbind and re-address each ESS on the APs,
// tells the registrar (6), the authenticator (41) and the SNMP agent (27) of every change,
// and answers the queries of the AP manager and of the other modules.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMESS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMESS_H

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

// GET-ALL order: profiles that overflow from no other (empty name) first, then by the
// name they overflow from; equal names by ESS number.
struct comp_essid_overflow_rule {
    bool operator()(const _mib_ess_t* a, const _mib_ess_t* b) const;
};

class WncCmEss : public WncCmBase {
  public:
    static constexpr uint16_t kMaxEss = 64;

    static WncCmEss* Instance();
    ~WncCmEss() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    // ---- ESS numbers ----
    // The lowest free number, taken; 0 when all 64 are taken.
    uint16_t TakeOpenEssNumber();
    // Frees n: 0, or -1 (nothing changed) outside 1..64.
    int ReleaseEssNumber(uint16_t n);
    bool IsEssNumberTaken(uint16_t n) const { return n >= 1 && n <= kMaxEss && m_Numbers[n - 1]; }

    // ---- notifications ----
    // The record to the observers as CREATE-NOTIF, DELETE-NOTIF or AVC-NOTIF, with its
    // VLAN or GRE index and, when its security profile has a pass phrase, the derived key.
    int SendCreateNotification(const _mib_ess_t& ess);
    int SendDeleteNotification(const _mib_ess_t& ess);
    int SendAvcNotification(const _mib_ess_t& ess);
    // The security profiles an ESS stopped naming (old) or started naming (now) announced
    // to their observers; the result of the last notification sent, else 0.
    int SendProcessSetNotification(const char* oldName, const char* newName);

    // ---- owner rule ----
    // A request naming a stored profile of storedOwner: true to go on (the request then
    // takes the stored owner); false with the text in the module's error text.
    bool ValidateOwner(_mib_ess_t& request, NmsProfileOwner_t storedOwner, bool deletion = false);
    // True when the named profile is stored with that owner.
    bool ValidateOwner(const char* name, NmsProfileOwner_t owner);
    bool Exists(const char* name);

    // Inserts a new profile with a free ESS number and beacons on: 0, 0xFFF50014 (the name
    // is stored), 0xFFF50002 (no free number) or 0xFFF5000A.
    int CreateEssInDb(_mib_ess_t& ess);
    void DumpEss(const _mib_ess_t& ess);

    // ---- rate sets ----
    // Each supported set the record marks and that is not 0 holds a rate of its band.
    static bool ValidateSupportedTxRate(const _mib_ess_t& ess, std::string& error);
    // Each base set is a subset of its supported set, and no non-HT set is empty.
    static bool ValidateSupportedAndBaseTxRate(const _mib_ess_t& ess, std::string& error);

    // ---- accounting servers ----
    // The accounting RADIUS profiles the record marks: their servers copied into it; 0,
    // 0xFFF50007 or 0xFFF5001C with the text.
    int ValidateRadiusAccountingServerInfo(_mib_ess_t& ess, std::string& error);
    // The servers of the named accounting profiles filled in where they exist.  The
    // secrets are heap copies the record owns (DeallocateEntry frees them).
    void FillInRadiusInfo(_mib_ess_t& ess);

    // ---- overflow profiles ----
    bool IsValidOverflowFromEssProfile(const _mib_ess_t& ess, std::string& error);
    // Copies the shared fields of the source into ess (texts owned by the module until
    // the next call) and marks it as overflow profile: 0, 1 (no source) or 15.
    int MakeOverflowedEssProfile(_mib_ess_t& ess);
    static bool IsCommonFieldForOverflowChanged(const _mib_ess_t& request,
                                                const _mib_ess_t& stored);
    bool IsThisEssProfileUsedInOverflowFrom(const _mib_ess_t& ess);
    // True when a field the request marks differs from the stored profile.
    static bool IsEssProfileChanged(const _mib_ess_t& request, const _mib_ess_t& old);

    // ---- service records and masks ----
    // The ESS part of a service record; 0, or -131071 for an AP without a known hardware
    // type or an ESS number without profile.  service.m_SsId becomes a heap string the
    // caller frees.  Safe on any thread: it uses a record and a cursor of its own.
    int FillInService(uint16_t essNumber, NmsAtsIfConfigModeType_t mode, uint16_t nodeId,
                      uint16_t radio, _mib_service_t& service);
    static void MapEssToServiceFieldMask(const _mib_ess_t& change, uint64_t& serviceMask);
    static bool CheckEssToServiceFieldMask(const _mib_ess_t& change);
    static void ResetServiceFieldMask(uint64_t& serviceMask);
    int EvaluateBssIdForService(_mib_service_t& service);

    // ---- look-ups ----
    // The number of the ESS whose name is the length bytes at name; 0 when none.
    uint16_t GetEssIdIndex(const char* name, size_t length);
    // The name of that ESS into buffer when it fits with its terminator; else null.
    char* GetEssId(uint16_t essNumber, char* buffer, uint32_t size);
    // The ESS named by ess.m_EssId (or, without a name, numbered ess.m_EssIdNumber) with
    // owned copies of its texts (DeallocateEntry frees them); 0, or 0xFFF50008.
    int GetEss(_mib_ess_t& ess);
    // One owned record per ESS; 0, 0xFFF50008 when there is none, 0xFFF50002.
    int GetAllEssIds(std::list<_mib_ess_t*>& list);
    void CleanupEssIdList(std::list<_mib_ess_t*>& list);
    static int MakeCopy(_mib_ess_t& ess);
    static void DeallocateEntry(_mib_ess_t& ess);
    // The ESS's base and supported rate sets for a radio mode: 0 (an unknown mode leaves
    // them), 0xFFF50009 for no name, 0xFFF50008 for an unknown ESS.
    int GetBaseAndSupportTxRate(const char* name, size_t length, NmsAtsIfConfigModeType_t mode,
                                NmsBitmask_t* base, NmsBitmask_t* supported);
    uint32_t GetBeaconIntervalForEss(uint32_t essNumber);
    uint32_t GetFirstBeaconInterval();
    NmsEnableDisable_t GetEssState(uint16_t essNumber);

    // ---- is-used tests ----
    bool IsVlanUsed(const char* vlanName);
    bool IsGREUsed(const char* greName);
    bool IsRadiusProfileUsed(const char* name);
    bool IsSecurityProfileUsed(const char* name);
    // The security profile name of every row (copies); 0xFFF50008 for an empty table.
    int GetAllUsedSecProfileName(std::list<std::string>& out);

    // ---- notifications for other modules ----
    // A security profile changed: every ESS that names it has its services sent again and,
    // when the pre-shared key changed, its record with the new key as AVC-NOTIF; 0, or
    // 0xFFF50008 when no ESS names it.
    int NotifySecurityProfileChanges(_mib_security_profile_t& profile);
    // A RADIUS profile changed: the ESS profiles that name it for accounting get its
    // server as AVC-NOTIF.
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t& radius);
    // The VPN clients of every ESS naming the security profile withdrawn: 0, 0xFFF50007,
    // 0xFFF50008, 0xFFF50002.
    int InformCoordToRemoveVpnClient(const char* securityProfileName);

    // ---- the table, for callers that walk every profile themselves ----
    // On the configuration manager's thread (the system summary): FetchAll, then GetFirst
    // and GetNext until null; the module keeps the row the walk is at (GetCurrent).  The
    // rows are views until the caller's commit.
    int FetchAll();
    NosEss* GetFirst() { return m_pCurrentRow = m_Table.GetFirst(); }
    NosEss* GetNext() { return m_pCurrentRow = m_Table.GetNext(); }
    NosEss* GetCurrent() const { return m_pCurrentRow; }

    const char* ErrorText() const { return m_Text; }

  private:
    WncCmEss();

    int SendNotification(const _mib_ess_t& ess, _NmsOperationType_t op);
    int SendEssReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ess_t& ess);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ess_t& ess,
               _NmsOperationStatus_t status, const std::string& text);
    bool ReadRequest(_nms_buffer_t& buf, _mib_ess_t& ess);
    // The merge path of SET and of CREATE-UPDATE of a stored profile.
    int Merge(NmsMailboxMsg& msg, _nms_message_header_t& hdr, bool createUpdate);
    // The VLAN or GRE binding the record's VLAN support asks for (create step): 0, or the
    // refusal's status with its text.
    _NmsOperationStatus_t BindVlan(_mib_ess_t& ess, std::string& error);
    // The overflow profile of source brought up to date after a change of source.
    void UpdateOverflowProfile(const _mib_ess_t& source, bool regenerate);
    // GET and GET-ALL: the accounting servers, the VLAN index and, for the authenticator,
    // the derived key; the record's secrets only to the mailboxes given them. psks, when
    // given, keeps the security profiles' PSKs read for the replies of one request.
    void CompleteForReply(_mib_ess_t& ess, int mailbox,
                          std::unordered_map<std::string, std::string>* psks = nullptr);
    void Audit(_NmsOperationType_t op, _mib_ess_t* ess, const _mib_ess_t* old);
    void ReleaseOverflowSource();

    _mib_ess_t m_Ess{};                       // the current request
    NosEssAction m_Table;                     // the callers' walk of the table
    NosEss* m_pCurrentRow = nullptr;          // the row it is at
    _mib_ess_t m_OverflowSource{};            // the source's texts an overflow profile points at
    std::vector<const char*> m_OwnedSecrets;  // server secrets the current request holds
    bool m_Numbers[kMaxEss] = {};
    char m_Text[200] = "";
};

}  // namespace Quor

#endif
