// WncCmWncVars: the module of the controller-wide settings, class 8 (one settings row:
// identity, timers, radio-wide switches, HA-related actions, build information) and the
// pseudo-class 7 (host name and DNS domain, kept in system files).  Besides answering
// requests it is where the rest of the agent reads controller-wide values, where the
// settings are pushed to the daemons that depend on them, where the controller's HA role is
// kept and where the node-id counters live.
//
// Files: WncCmWncVars.cc (start-up, requests, notifications), wnc_vars_getters.cc (the
// values other modules read), wnc_vars_ha.cc (role, reboots, actions, option scripts),
// node_ids.cc (the node-id counters).
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCVARS_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMWNCVARS_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

#include "WncCmBase.h"
#include "WncQuorCfgFile.h"
#include "hw_info_files.h"
#include "nms/nms_mib.h"

namespace Quor {

// A settings record whose texts it owns (a row's or a message's texts live only as long
// as their action or buffer).
struct WncVarsRecord {
    _mib_wnc_vars_t rec;
    WncVarsRecord();
    WncVarsRecord(const WncVarsRecord& other) { *this = other; }
    WncVarsRecord& operator=(const WncVarsRecord& other);
    // Takes a copy of every text of rec.
    void Own();

  private:
    std::string m_Texts[13];
};

// The success of a change that needs no reboot (the value was already set).
constexpr int32_t QRET_NO_REBOOT_REQUIRED = static_cast<int32_t>(0xFFF5001E);
// A reboot refused while the HA peers resynchronise.
constexpr int32_t QRET_NODE_IN_SERVICE = static_cast<int32_t>(0xFFF50016);

class WncCmWncVars : public WncCmBase {
  public:
    static WncCmWncVars* Instance();
    // The agent uses the one instance; tests make their own.
    WncCmWncVars();

    // ---- start-up and requests (WncCmWncVars.cc) ----
    int Init(UcommMailBox* localMailbox) override;
    int ModifyRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) override;
    int ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // The row for GET and GET-ALL (a SET through here writes the marked fields).
    virtual int DbOperation(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf);
    void Audit() {}

    // Tells the local daemons of a change by the record's field mask (always discovery).
    int InformProtoApplns(const _nms_message_header_t& hdr, const _mib_wnc_vars_t& rec);
    // Notifies the SNMP agent of a class-7 or class-8 change (record of hdr's class).
    void ForwardAvcNotif(int16_t mailbox, int16_t nodeType, int16_t nodeInstance,
                         const _nms_message_header_t& hdr, _NmsOperationType_t operation,
                         const void* record);
    static void DumpVars(const _mib_wnc_vars_t& rec);

    // ---- values read by the rest of the agent (wnc_vars_getters.cc) ----
    // Each reads the settings row through its own table action and commits; none touches
    // the module's working records, so they may be called from any thread.
    static uint32_t systemUpTime();
    const char* GetNameDescr() const;
    uint32_t GetStatPollingPeriod() const;
    uint32_t GetAuditPeriod() const;
    char* GetSoftwareVersion(char* buffer, size_t size);
    char* GetSerialNumber(char* buffer, size_t size);
    bool IsAutoApUpgradeEnabled();
    bool IsTopoUpdateEnabled();
    NmsWlanOptimize_t GetWlanOptimization();
    // A heap copy (caller frees) of the AP init script; null when empty or missing.
    char* GetAtsDefaultInitScriptPath();
    // The identity MAC into mac: bridging the northbound MAC, else QUOR_MAC of the template;
    // null when there is none.
    unsigned char* GetOneQuorMac(unsigned char* mac);
    uint32_t GetVirtualSubnet(uint32_t& mask);
    uint32_t GetDhcpServerIp();
    NmsControllerHwType_t GetControllerHwType() const;
    NmsBonding_t GetControllerBondingState() const;
    uint8_t GetControllerIndex() const;
    uint32_t GetStationAgingOutPeriod() const;
    NmsBgRadioMode_t GetBgRadioMode() const;
    uint32_t GetAthSifs() const;
    NmsEnableDisable_t GetDFS() const;
    char* GetCountryCodeFromDb(char* buffer, unsigned size);
    void UpdateCountryCodeInDb();
    const char* GetEssId();
    uint32_t GetRadiusIp();
    uint32_t GetRadiusPort();
    const char* GetRadiusSecret();
    NmsAvailabilityStatus_t GetEncryptionModuleStatus();
    const char* GetRealIfName();
    const char* GetSecondRealIfName() const;

    // ---- role, reboots, actions and option scripts (wnc_vars_ha.cc) ----
    void SetControllerState(NmsControllerState_t state);
    NmsControllerState_t GetControllerState() const;
    void HAStateChange(NmsControllerState_t state);
    NmsControllerState_t GetHAStatus() const {
        return static_cast<NmsControllerState_t>(m_HaStatus.load());
    }
    void SetHAStatus(NmsControllerState_t state) { m_HaStatus = state; }
    // The resynchronisation marker is there (honoured only as a root-owned regular file).
    static bool IsHaResyncInProgress();
    static std::string HaResyncMarkerPath();
    void Reboot();
    void GlobalReboot();
    void StateChange(int16_t nodeId, NmsOperationalState_t state);
    void UpdateAlarmState(NmsAlarmState_t state);
    int ExecuteFastPathOption(NmsOnOff_t mode);
    int ExecuteBondingOption(NmsBonding_t mode);
    int ExecuteBootupBondingOption(NmsBonding_t mode);
    void ExecuteNatOption(unsigned char on);
    // Whether ExecuteBondingOption would refuse mode without running anything.
    static bool BondingRefused(NmsControllerHwType_t model, NmsBonding_t mode);
    int OptimizeAp(unsigned int apNodeId);
    int OptimizeWlan(NmsWlanOptimize_t current, NmsWlanOptimize_t wanted);
    bool RemotePeerExist();
    const char* GetRemotePeerHostName() { return PeerValue("HOSTNAME"); }
    const char* GetRemotePeerSerialMac() { return PeerValue("SERIAL_MAC"); }
    const char* GetRemotePeerHwType() { return PeerValue("HW_TYPE"); }
    const char* GetRemotePeerVersion() { return PeerValue("VERSION"); }

    // ---- node-id counters (node_ids.cc) ----
    // The counter row, every counter 1, when there is none: 0, or 0xFFF5000A.
    static int32_t CreateNodeIdCounters();
    // The next id of an AP (1..9999, skipping ids of existing APs), controller node or
    // VPN row; 0 when the counter row is missing, every AP id is taken or the class is not
    // one of those.
    uint16_t RequestNewId(NmsClassType_t classType);
    // Moves the class's counter past an id taken elsewhere: 0; 0xFFF50007 for a
    // controller id below the counter; 0xFFF50009 without the row or for another class.
    int32_t ReserveNodeId(NmsClassType_t classType, unsigned short id);

  private:
    int SendWncReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const void* record);
    int ModifySystemVarsRequest(_nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ProcessGetSystemVars(_nms_message_header_t& hdr, NmsMailboxMsg& msg);
    // ModifyRequest's checks, before anything is applied: 0 or the refusal.
    int CheckRequest(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req,
                     const _mib_wnc_vars_t& stored);
    // The template, interface and script steps; the template is written when all of them
    // succeeded.
    int ApplyTemplateAndScripts(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req);
    int ApplySteps(_nms_message_header_t& hdr, const _mib_wnc_vars_t& req);
    void ResetVarsToDefault(const unsigned char* mac, uint32_t address, uint32_t mask);
    // The identity MAC, virtual address and mask by bridging mode into the working record.
    void TakeIdentity(const unsigned char* northMac, uint32_t address, uint32_t mask, bool keep);
    void SetDescription(const char* text);
    const char* PeerValue(const char* key);
    static std::string ManufacturingSerialNumber();
    static int RunCommand(const char* path, const char* const* argv);
    // Writes the fields rec marks into the settings row nodeId, in a transaction of its
    // own; false when there is no such row.
    static bool UpdateRowFields(int16_t nodeId, _mib_wnc_vars_t& rec);

    WncVarsRecord m_Vars;   // the working record
    WncVarsRecord m_Reply;  // GET answers
    WncQuorCfgFile m_QuorCfgFile;
    WncPciCfgFile m_PciCfgFile;
    std::string m_Descr;  // the controller's description (configuration manager's thread)
    std::atomic<int> m_ControllerState{WNC_STANDALONE};
    std::mutex m_Lock;  // the role changes and the HA peer file
    NmsCfgFileBase m_PeerFile;
    bool m_PeerLoaded = false;
    std::atomic<int> m_HaStatus{WNC_STANDALONE};
    std::string m_XmlVersion;
};

}  // namespace Quor

#endif
