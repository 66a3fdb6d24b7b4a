// The controller's redundancy role, its reboots, the actions of the file-synchronisation
// and discovery services, and the switches realised by scripts.  Every program runs with
// an argument vector below the root prefix, never through a shell.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "WncCmWncVars.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "monitor/WncLogMgr.h"
#include "nodes/WncAscMgr.h"
#include "nodes/ap_manager.h"
#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char kResyncMarker[] = "/tmp/RSYNC_IN_PROGRESS";
const char kBlackSpot[] = "/opt/quor/etc/black_spot";
const char kHaConfig[] = "/opt/quor/etc/ha.cf";
const char kPeerFile[] = "/opt/quor/etc/serial_db.txt";
const char kFastPath[] = "/opt/quor/bin/fastpath";
const char kBonding[] = "/opt/quor/bin/bonding";
const char kNatMasq[] = "/opt/quor/bin/quor-nat-masq";
const char kReboot[] = "/sbin/reboot";
const char kRsync[] = "/etc/init.d/quor-rsync";
const char kHaPeerConfig[] = "/opt/quor/bin/ha-peer-config.sh";
const char kHighAvailability[] = "/opt/quor/bin/high-availability.sh";
constexpr int16_t kRsyncMailbox = 79;
constexpr unsigned kGlobalRebootPause = 2;  // seconds between the slave's stop and the nodes

// The optimisation script of each setting that has one.
const char* OptimizeScript(int optimisation) {
    switch (optimisation) {
        case OPTIMIZE_PERFORMANCE:
            return "/opt/quor/etc/utils/QuorOptimizePerformanceOfAp.pl";
        case OPTIMIZE_INTEROPERABILITY:
            return "/opt/quor/etc/utils/QuorOptimizeInteroperabilityOfAp.pl";
        case OPTIMIZE_ROGUEAP:
            return "/opt/quor/etc/utils/QuorOptimizeRogueMitigationOfAp.pl";
        default:
            return nullptr;
    }
}

bool Exists(const char* sysPath) {
    return access(QuorPath(sysPath).c_str(), F_OK) == 0;
}

// The header-only messages of the role changes: version, operation, class, transaction
// state (the security module's role) and the naming.
std::string HeaderOnly(_nms_message_header_t h) {
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    return std::string(reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
}

}  // namespace

int WncCmWncVars::RunCommand(const char* path, const char* const* argv) {
    NmsOutput out;
    return NmsForkExecWait(out, path, argv, nullptr);
}

NmsControllerState_t WncCmWncVars::GetControllerState() const {
    int ha = m_HaStatus.load();
    int state = m_ControllerState.load();
    if (state == WNC_MASTER)
        return WNC_MASTER;
    if (ha == WNC_SLAVE && state == WNC_STANDALONE)
        return WNC_SLAVE;
    return WNC_STANDALONE;
}

void WncCmWncVars::SetControllerState(NmsControllerState_t state) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (state == m_ControllerState.load())
        return;
    int ha = m_HaStatus.load();
    if (ha == WNC_MASTER || ha == WNC_SLAVE)
        m_ControllerState = state;
    else
        m_ControllerState = state == WNC_SLAVE ? WNC_STANDALONE : state;
}

void WncCmWncVars::HAStateChange(NmsControllerState_t state) {
    _nms_message_header_t h;
    memset(&h, 0, sizeof h);
    h.m_Version = 4101;
    h.m_OperationType = NMS_OPERATION_TYPE_ACTION;
    h.m_Id.m_ClassType = NMS_CLASS_TYPE_NO_ENTRY;
    h.m_TransactionState = static_cast<TransactionStateType_t>(state == WNC_SLAVE ? 2 : 1);
    std::string bytes = HeaderOnly(h);
    if (SendMsg(0, 0, MBX_SMM, bytes.data(), bytes.size()) != 0)
        CFG_ERROR("WncCmWncVars::%s -> can't tell the security module the role", "HAStateChange");
    std::lock_guard<std::mutex> lock(m_Lock);
    m_HaStatus = state;
}

std::string WncCmWncVars::HaResyncMarkerPath() {
    return QuorPath(kResyncMarker);
}

// The marker lies in a directory every user may write to: only a regular file of root's
// counts.
bool WncCmWncVars::IsHaResyncInProgress() {
    struct stat st;
    return lstat(HaResyncMarkerPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

void WncCmWncVars::Reboot() {
    WncLogMgr::PostLog(LOG_CONTROLLER_ADMINISTRATIVE_REBOOT, 29, LOG_SEV_INFO,
                       "Controller administrative reboot requested");
    const char* const argv[] = {"reboot", "-n", nullptr};
    if (RunCommand(kReboot, argv) != 0)
        CFG_ERROR("WncCmWncVars::%s -> reboot -n failed", "Reboot");
}

void WncCmWncVars::GlobalReboot() {
    const char* const argv[] = {"quor-rsync", "killslave", nullptr};
    if (RunCommand(kRsync, argv) != 0)
        CFG_ERROR("WncCmWncVars: Failed to reboot the slave!");
    sleep(kGlobalRebootPause);
    // The controller goes down next: no answer of the APs will be taken, so every AP's
    // reboot goes out now rather than as answers free transaction ids.
    WncAtsMgr::Instance()->RebootAll();
    WncAtsMgr::Instance()->FlushPacedSets();
    WncAscMgr::Instance()->RebootAll();
    Reboot();
}

void WncCmWncVars::StateChange(int16_t nodeId, NmsOperationalState_t state) {
    _mib_wnc_vars_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_WNC_VARS_NODE_ID | M_WNC_VARS_OPERATIONAL_STATE;
    rec.m_NodeId = static_cast<uint16_t>(nodeId);
    rec.m_OperationalState = state;
    UpdateRowFields(nodeId, rec);
}

void WncCmWncVars::UpdateAlarmState(NmsAlarmState_t state) {
    _mib_wnc_vars_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_WNC_VARS_NODE_ID | M_WNC_VARS_ALARM_STATE;
    rec.m_NodeId = 1;
    rec.m_AlarmState = state;
    UpdateRowFields(1, rec);
}

int WncCmWncVars::ExecuteFastPathOption(NmsOnOff_t mode) {
    const char* const argv[] = {"fastpath", mode == NMS_OFF ? "disable" : "enable", nullptr};
    int r = RunCommand(kFastPath, argv);
    if (r != 0)
        CFG_ERROR("WncCmWncVars::%s - can't execute fastpath. Error = %s", "ExecuteFastPathOption",
                  strerror(errno));
    return r;
}

bool WncCmWncVars::BondingRefused(NmsControllerHwType_t model, NmsBonding_t mode) {
    if (model == WNC_CN08 || model == WNC_CN07 || model == WNC_UNKNOWN_MODEL)
        return false;
    return mode == BONDING_DUAL;
}

int WncCmWncVars::ExecuteBondingOption(NmsBonding_t mode) {
    static const char* kFn = "ExecuteBondingOption";
    NmsControllerHwType_t model = GetControllerHwType();
    if (BondingRefused(model, mode)) {
        CFG_ERROR("WncCmWncVars::%s - can't execute bonding. Error = %s", kFn,
                  "not supported by this platform");
        return QRET_HOST_FAILED;
    }
    if (model != WNC_CN08 && model != WNC_CN07)
        return 0;
    const char* const argv[] = {"bonding", mode == BONDING_SINGLE ? "single" : "dual", nullptr};
    if (RunCommand(kBonding, argv) != 0) {
        CFG_ERROR("WncCmWncVars::%s - can't execute bonding. Error = %s", kFn, strerror(errno));
        return QRET_HOST_FAILED;
    }
    return 0;
}

int WncCmWncVars::ExecuteBootupBondingOption(NmsBonding_t mode) {
    const char* const argv[] = {"bonding", "check", mode == BONDING_SINGLE ? "single" : "dual",
                                nullptr};
    int r = RunCommand(kBonding, argv);
    if (r != 0)
        CFG_ERROR("WncCmWncVars::%s - can't execute bonding. Error = %s",
                  "ExecuteBootupBondingOption", strerror(errno));
    return r;
}

void WncCmWncVars::ExecuteNatOption(unsigned char on) {
    const char* const argv[] = {"quor-nat-masq", on ? "start" : "stop", nullptr};
    if (RunCommand(kNatMasq, argv) != 0 && on)
        CFG_ERROR("WncCmWncVars::%s - can't execute nat. Error = %s", "ExecuteNatOption",
                  strerror(errno));
}

int WncCmWncVars::OptimizeAp(unsigned int apNodeId) {
    NmsWlanOptimize_t optimisation = GetWlanOptimization();
    if (optimisation == OPTIMIZE_NONE || optimisation == OPTIMIZE_HANDOFF ||
        optimisation == OPTIMIZE_COVERAGE)
        return 0;
    const char* script = OptimizeScript(optimisation);
    if (script == nullptr)
        return QRET_FAILED;
    std::string id = std::to_string(apNodeId);
    const char* name = strrchr(script, '/') + 1;
    const char* const argv[] = {name, id.c_str(), nullptr};
    RunCommand(script, argv);
    return 0;
}

int WncCmWncVars::OptimizeWlan(NmsWlanOptimize_t, NmsWlanOptimize_t) {
    return 0;
}

const char* WncCmWncVars::PeerValue(const char* key) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (GetControllerState() == WNC_STANDALONE)
        return nullptr;
    if (!m_PeerLoaded) {
        int r = m_PeerFile.Init(QuorPath(kPeerFile).c_str(), false);
        if (r != 0) {
            CFG_ERROR("WncCmWncVars::%s -> Unable to read the serial_db.txt. retCode = %x",
                      "PeerValue", static_cast<unsigned>(r));
            return nullptr;
        }
        m_PeerLoaded = true;
    }
    return m_PeerFile.GetCfgParmValue(key);
}

bool WncCmWncVars::RemotePeerExist() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_PeerLoaded;
}

// The actions of the file-synchronisation service (a file arrived) and of the discovery
// service (the HA role).  Both change the whole controller, so only a daemon of this node
// may send them.
int WncCmWncVars::ProcessAction(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    static const char* kFn = "ProcessAction";
    int16_t from = msg.GetRemoteMbxId();
    // An action nobody here acts on is answered UNSUPPORTED, so that its sender does not
    // wait; the two services' notices get no answer.
    if (from != kRsyncMailbox && from != MBX_DISCOVERY_CONTROL) {
        WncCmBase::ReplyUnsupported(msg, hdr);
        return 0;
    }
    if (!WncConfigMgr::Instance()->IsLocalSender(msg.GetRemoteNodeType(),
                                                 msg.GetRemoteNodeInstance())) {
        CFG_ERROR("WncCmWncVars::%s -> action from mbx[%s] of node %d:%d refused: not local", kFn,
                  MbxName(from), msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        WncCmBase::ReplyUnsupported(msg, hdr);
        return 0;
    }
    if (from == kRsyncMailbox) {
        if (hdr.m_TransactionState != 1)
            return QRET_FAILED;
        if (Exists(kBlackSpot)) {
            unlink(QuorPath(kBlackSpot).c_str());
            Reboot();
        }
        if (Exists(kHaConfig)) {
            const char* const peer[] = {"ha-peer-config.sh", "replace", nullptr};
            const char* const ha[] = {"high-availability.sh", "start", nullptr};
            if (RunCommand(kHaPeerConfig, peer) != 0)
                CFG_ERROR("WncCmWncVars::%s -> ha-peer-config.sh replace failed", kFn);
            if (RunCommand(kHighAvailability, ha) != 0)
                CFG_ERROR("WncCmWncVars::%s -> high-availability.sh start failed", kFn);
        }
        return 0;
    }
    WncAtsMgr::Instance()->MarkAllAtsToDisable();
    m_HaStatus = hdr.m_TransactionState == 1 ? WNC_MASTER : WNC_SLAVE;
    if (WncConfigMgr::Instance()->RegisterToDiscovery() != 0)
        CFG_ERROR("WncConfigMgr::%s -> Unable to register mailbox to discovery process", kFn);
    // Discovery's answer: "the controller node 1/1 is there", as the discovery service reads it.
    _nms_message_header_t h = ObjectHeader(0, 0, NMS_OPERATION_TYPE_NO_OPERATION, 1, 1,
                                           static_cast<NmsClassType_t>(24), 1);
    h.m_Version = 0;
    h.m_NumOfRecords = 1;
    std::string bytes = HeaderOnly(h);
    return SendMsg(0, 0, MBX_ASC_DISCOVERY_CONTROL, bytes.data(), bytes.size());
}

}  // namespace Quor
