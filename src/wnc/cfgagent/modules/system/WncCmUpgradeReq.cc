// Operator and automatic AP software upgrades: the AP list, the per-AP checks, the setup
// script of each hardware type, the commands in each AP's header form and the reply.
#include "WncCmUpgradeReq.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "WncCmUpgradeStatus.h"
#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"
#include "monitor/WncLogMgr.h"
#include "nms/nms_all_mibs.h"
#include "nodes/ap_manager.h"
#include "record_reply.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr uint32_t kNoMsgVersion = 25;
constexpr uint32_t kFirstNewHeader = 26;   // APs below it read the 40-byte header
constexpr uint32_t kFirstFullRecord = 28;  // APs below it read the 32-bit-mask record
constexpr uint64_t kCommandMask = 7;
constexpr uint64_t kStatusMask = 0x00000000FFFFFFFFULL;
constexpr uint16_t kStatesPerFile = 13;
constexpr size_t kTokenMax = 15;
constexpr size_t kVersionMax = 60;
constexpr size_t kApTextMax = 64;
constexpr int kScriptMissing = -1;
constexpr int kScriptOutside = -2;
const char kImageDir[] = "/opt/quor/images";
const char kDownload[] = "file download";
const char kRebootScript[] = "sys reboot cold \"controller\"\n";

// The setup scripts of the hardware types (appended to the image directory of the
// version, ".cli" follows); boot is the boot-only script where the type has one.
struct SetupScript {
    uint32_t hwType;
    const char* script;
    const char* boot;
};
const SetupScript kSetupScripts[] = {
    {ATS_RN02, "/ppc/ats/atssetup", "/ppc/ats/atsbootonly"},
    {ATS_RN09, "/ppc/ats/atssetup_ATS2", "/ppc/ats/atsbootonly"},
    {ATS_RN10, "/ppc/ats/atssetup_ATS2", "/ppc/ats/atsbootonly"},
    {ATS_RN08, "/ppc/ats/atssetup_ATS2", "/ppc/ats/atsbootonly"},
    {ATS_RN03, "/mips/ats/atssetup", "/mips/ats/atssetup"},
    {SK02_AP1, "/mips/ats/atssetup", "/mips/ats/atssetup"},
    {SK02_AP2, "/mips/ats/atssetup", "/mips/ats/atssetup"},
    {ATS_RN06, "/mips/rn07/atssetup", "/mips/rn07/atssetup"},
    {RN_20, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_23, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_24, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_25, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_21, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_22, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_21i, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_23i, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_22i, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {RN_25i, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {SK01x, "/ppc/rn40/atssetup", "/ppc/rn40/atsbootonly"},
    {ATS_RN04, "/mips/rn05/atssetup", "/mips/rn05/atssetup"},
    {RN_31, "/mips/rn30/atssetup", "/mips/rn30/atsbootonly"},
    {RN_32, "/mips/rn30/atssetup", "/mips/rn30/atsbootonly"},
};

// The decimal value of the leading digits (0 when there are none); false when the value
// is no node id.
bool LeadingValue(const char* text, size_t length, int& value) {
    long v = 0;
    for (size_t i = 0; i < length && isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > UINT16_MAX)
            return false;
    }
    value = static_cast<int>(v);
    return true;
}

// One range token ("4", "1-5", "-3") appended to the ids.
int AppendToken(const char* token, size_t length, uint16_t ids[], int& count) {
    if (length > kTokenMax)
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    char text[kTokenMax + 1];
    memcpy(text, token, length);
    text[length] = '\0';
    int low = 0, high = 0;
    if (WncCmUpgradeReq::parseHyphentok(text, low, high) != 0)
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    return WncCmUpgradeReq::updateApIdList(low, high, count, ids);
}

// Drops ids of value 0 and repeats, keeping each id at its first place.
void Compact(uint16_t ids[], int& count) {
    std::vector<bool> seen(UINT16_MAX + 1, false);
    int out = 0;
    for (int i = 0; i < count; ++i) {
        if (ids[i] == 0 || seen[ids[i]])
            continue;
        seen[ids[i]] = true;
        ids[out++] = ids[i];
    }
    count = out;
}

// What the checks read of an AP row, with its texts held.
struct ApCopy {
    _mib_ats_entry_t rec;
    std::string runtime, label;

    explicit ApCopy(NosAts* row) {
        memset(&rec, 0, sizeof rec);
        row->CopyTo(rec);
        auto keep = [](std::string& s, const char* v) {
            s.assign(v ? v : "", v ? strnlen(v, kApTextMax) : 0);
        };
        keep(runtime, rec.m_RuntimeVersion);
        keep(label, rec.m_ApInternalLabel);
        memset(&rec, 0, sizeof rec);
        rec.m_NodeId = row->id;
        rec.m_CommNodeId = row->commNodeId;
        rec.m_AvailabilityStatus = static_cast<NmsAvailabilityStatus_t>(row->availStatus);
        rec.m_ApHwType = static_cast<NmsAtsHwType_t>(row->apHwType);
    }
    ApCopy(const ApCopy& o) : rec(o.rec), runtime(o.runtime), label(o.label) { Point(); }
    ApCopy& operator=(const ApCopy&) = delete;
    void Point() {
        rec.m_RuntimeVersion = runtime.c_str();
        rec.m_ApInternalLabel = label.c_str();
    }
};

void PostUpgradeLog(const std::string& text) {
    WncLogMgr::PostLog(LOG_SW_UPGRADE, 29, LOG_SEV_INFO, text.c_str());
}

// The download lines of a setup script, or kScriptMissing / kScriptOutside.
int CountDownloads(const std::string& systemPath) {
    std::string file = QuorPath(systemPath);
    char* real = realpath(file.c_str(), nullptr);
    if (real == nullptr)
        return kScriptMissing;
    std::string resolved = real;
    free(real);
    char* base = realpath(QuorPath(kImageDir).c_str(), nullptr);
    std::string images = base ? std::string(base) + "/" : std::string();
    free(base);
    if (images.empty() || resolved.compare(0, images.size(), images) != 0)
        return kScriptOutside;
    FILE* f = fopen(resolved.c_str(), "r");
    if (f == nullptr)
        return kScriptMissing;
    int count = 0;
    char line[256];
    while (fgets(line, sizeof line, f) != nullptr)
        if (strncmp(line, kDownload, sizeof kDownload - 1) == 0)
            ++count;
    fclose(f);
    return count;
}

}  // namespace

WncCmUpgradeReq* WncCmUpgradeReq::Instance() {
    static WncCmUpgradeReq instance;
    return &instance;
}

bool WncCmUpgradeReq::IsValidVersion(const char* version) {
    size_t n = version ? strnlen(version, kVersionMax + 1) : 0;
    if (n == 0 || n > kVersionMax)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(version[i]);
        if (!isalnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string WncCmUpgradeReq::UpgradeScript(const char* version, const char* label) {
    static const struct {
        const char* label;
        const char* dir;
    } kDirs[] = {{"ATS4", "/mips/ats/atssetup"},
                 {"RN20", "/ppc/rn40/atssetup"},
                 {"ATS5", "/mips/rn07/atssetup"},
                 {"ATS6", "/mips/rn05/atssetup"},
                 {"RN30", "/mips/rn30/atssetup"}};
    std::string dir;
    for (const auto& d : kDirs)
        if (label != nullptr && strcmp(label, d.label) == 0)
            dir = d.dir;
    if (dir.empty()) {
        dir = "/ppc/ats/atssetup";
        if (label != nullptr && (strcmp(label, "ATS2") == 0 || strcmp(label, "ATS3") == 0))
            dir += std::string("_") + label;
    }
    return std::string("file source ") + kImageDir + "/quor-" + (version ? version : "") + dir +
           ".cli \n";
}

std::string WncCmUpgradeReq::SetupScriptPath(const char* version, uint32_t hwType, bool bootImage) {
    for (const SetupScript& s : kSetupScripts)
        if (s.hwType == hwType)
            return std::string(kImageDir) + "/quor-" + (version ? version : "") +
                   (bootImage ? s.boot : s.script) + ".cli";
    return "";
}

int WncCmUpgradeReq::parseHyphentok(const char* token, int& low, int& high) {
    const char* hyphen = strchr(token, '-');
    size_t n = strlen(token);
    if (hyphen == nullptr) {
        if (!LeadingValue(token, n, low))
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        high = low;
        return 0;
    }
    size_t before = static_cast<size_t>(hyphen - token);
    if (!LeadingValue(token, before, low) || !LeadingValue(hyphen + 1, n - before - 1, high))
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    return 0;
}

int WncCmUpgradeReq::updateApIdList(int low, int high, int& count, uint16_t ids[]) {
    if (low > high)
        return 0;
    if (high - low + 1 > kMaxApIds - count)
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    for (int id = low; id <= high; ++id)
        ids[count++] = static_cast<uint16_t>(id);
    return 0;
}

int WncCmUpgradeReq::parseApInputStr(const char* text, uint16_t ids[], int& count) {
    count = 0;
    if (text == nullptr)
        return 0;
    size_t n = strlen(text);
    size_t commas = 0, hyphens = 0;
    for (size_t i = 0; i < n; ++i) {
        commas += text[i] == ',';
        hyphens += text[i] == '-';
    }
    int r = 0;
    if (commas == 0 && hyphens == 0 && strcmp(text, "all") == 0) {
        printf("%s: AP list specified is all!\n", "parseApInputStr");
        return -1;
    }
    if (commas == 0) {
        r = AppendToken(text, n, ids, count);
    } else {
        for (size_t at = 0; at <= n && r == 0;) {
            size_t end = at;
            while (end < n && text[end] != ',')
                ++end;
            if (end > at)
                r = AppendToken(text + at, end - at, ids, count);
            at = end + 1;
        }
    }
    if (r != 0) {
        count = 0;
        return r;
    }
    Compact(ids, count);
    return 0;
}

uint32_t WncCmUpgradeReq::GetAtsMsgVersion(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(WncCmUpgradeStatus::Instance()->Lock());
    auto it = m_MsgVersions.find(nodeId);
    return it == m_MsgVersions.end() ? kNoMsgVersion : it->second;
}

void WncCmUpgradeReq::SetAtsMsgVersion(uint16_t nodeId, uint32_t version) {
    std::lock_guard<std::recursive_mutex> guard(WncCmUpgradeStatus::Instance()->Lock());
    m_MsgVersions[nodeId] = version;
}

void WncCmUpgradeReq::RemoveAtsMsgVersion(uint16_t nodeId) {
    std::lock_guard<std::recursive_mutex> guard(WncCmUpgradeStatus::Instance()->Lock());
    m_MsgVersions.erase(nodeId);
}

int WncCmUpgradeReq::SendAtsUpgradeReq(uint16_t commNodeId, const _mib_upgrade_t& rec) {
    uint32_t v = GetAtsMsgVersion(rec.m_NodeId);
    _nms_naming_type_t name{};
    name.m_PlatformType = NMS_NODE_TYPE_AP;
    name.m_PlatformNumber = rec.m_NodeId;
    name.m_ClassType = NMS_CLASS_TYPE_UPGRADE;
    name.m_InstanceId = 0;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (v < kFirstNewHeader) {
        _nms_old_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_ACTION;
        h.m_Id = name;
        h.m_NumOfRecords = 1;
        nms_old_msg_hdr_write(&buf, &h);
    } else {
        _nms_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_ACTION;
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_Id = name;
        h.m_NumOfRecords = 1;
        nms_msg_hdr_write(&buf, &h);
    }
    if (v < kFirstFullRecord) {
        NmsBufPushBackLong(&buf, static_cast<uint32_t>(rec.m_FieldMask));
        NmsBufPushBackShort(&buf, rec.m_NodeId);
        NmsBufPushBackShort(&buf, rec.m_NodeType);
        NmsBufPushBackString(&buf, rec.m_Script);
        NmsBufPushBackString(&buf, rec.m_UpgradeProgress);
    } else {
        nms_msg_upgrade_write(&buf, &rec);
    }
    int r = SendMsg(NMS_NODE_TYPE_AP, static_cast<short>(commNodeId), MBX_AP_AGENT,
                    reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    if (r != 0)
        CFG_ERROR("%s - AP %d can't send upgrade request. retCode=%u", "SendAtsUpgradeReq",
                  rec.m_NodeId, static_cast<unsigned>(r));
    return r;
}

int WncCmUpgradeReq::SendAtsRebootReq(uint16_t nodeId, uint16_t commNodeId) {
    _mib_upgrade_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = kCommandMask;
    rec.m_NodeId = nodeId;
    rec.m_NodeType = NMS_NODE_TYPE_AP;
    rec.m_Script = kRebootScript;
    return SendAtsUpgradeReq(commNodeId, rec);
}

int WncCmUpgradeReq::AutomaticApUpgrade(uint32_t commNodeId, uint32_t nodeId, const char* version,
                                        const char* label) {
    WncCmUpgradeStatus* status = WncCmUpgradeStatus::Instance();
    uint16_t id = static_cast<uint16_t>(nodeId);
    status->Reset();
    // One upgrade at a time: the check and the note are one step, so that the audit
    // thread and the discovery handling never both send.
    if (!status->BeginAutomaticUpgrade(id))
        return NMS_OPERATION_STATUS_NODE_IN_SERVICE;
    std::string script = UpgradeScript(version, label);
    _mib_upgrade_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = kCommandMask;
    rec.m_NodeId = id;
    rec.m_NodeType = NMS_NODE_TYPE_AP;
    rec.m_Script = script.c_str();
    int r = SendAtsUpgradeReq(static_cast<uint16_t>(commNodeId), rec);
    if (r != 0) {
        status->EndAutomaticUpgrade(id);
        CFG_ERROR("%s - failed to upgrade AP %d", "AutomaticApUpgrade", id);
        PostUpgradeLog("Failed to send software upgrade request to AP " + std::to_string(id));
    }
    return r;
}

_NmsOperationStatus_t WncCmUpgradeReq::HandleNewUpgradeReq(_mib_upgrade_status_t& st,
                                                           const _mib_upgrade_req_t& req,
                                                           const _mib_ats_entry_t& ap,
                                                           ScriptCounts& scripts) {
    static const char* kFn = "HandleNewUpgradeReq";
    WncCmUpgradeStatus* table = WncCmUpgradeStatus::Instance();
    std::lock_guard<std::recursive_mutex> guard(table->Lock());
    uint16_t id = static_cast<uint16_t>(ap.m_NodeId);
    const char* running = ap.m_RuntimeVersion ? ap.m_RuntimeVersion : "";
    auto fail = [&](const char* text, _NmsOperationStatus_t result) {
        WncCmUpgradeStatus::SetStateDesc(st, text);
        table->UpdateNode(st);
        return result;
    };
    if (table->FindNode(id, NMS_NODE_TYPE_AP) != nullptr)
        return fail("Upgrade already in progress", NMS_OPERATION_STATUS_NODE_IN_SERVICE);
    if (req.m_Force == 0 && strcmp(req.m_Version, running) == 0)
        return NMS_OPERATION_STATUS_SUCCESS;
    if (ap.m_AvailabilityStatus != AVAIL_STATUS_ONLINE)
        return fail("Failed: Not online", NMS_OPERATION_STATUS_NODE_IN_SERVICE);
    st.m_NodeId = id;
    st.m_ActionInProgress = 0;
    std::string path = SetupScriptPath(req.m_Version, ap.m_ApHwType, req.m_UpgradeBootImage != 0);
    if (path.empty()) {
        CFG_ERROR("%s - AP HW Type '%d' not found.", kFn, static_cast<int>(ap.m_ApHwType));
        return fail("Failed: Unknown Hardware type", NMS_OPERATION_STATUS_INVALID_PARAMETER);
    }
    auto known = scripts.find(path);
    int downloads = known != scripts.end() ? known->second : (scripts[path] = CountDownloads(path));
    if (downloads == kScriptOutside) {
        CFG_ERROR("%s - File '%s' lies outside the image directory.", kFn, path.c_str());
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    if (downloads == kScriptMissing) {
        CFG_ERROR("%s - File '%s' not found.", kFn, path.c_str());
        return fail("Failed: upgrade script not found", NMS_OPERATION_STATUS_INVALID_PARAMETER);
    }
    if (downloads == 0) {
        CFG_ERROR("%s - File '%s' contains no downloads.", kFn, path.c_str());
        return fail("Failed: upgrade script contains no downloads",
                    NMS_OPERATION_STATUS_INVALID_PARAMETER);
    }
    st.m_Files = static_cast<uint16_t>(downloads > UINT16_MAX ? UINT16_MAX : downloads);
    std::string script = "file source " + path + "\n";
    _mib_upgrade_t cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.m_FieldMask = kCommandMask;
    cmd.m_NodeId = id;
    cmd.m_NodeType = NMS_NODE_TYPE_AP;
    cmd.m_Script = script.c_str();
    int r = SendAtsUpgradeReq(static_cast<uint16_t>(ap.m_CommNodeId), cmd);
    PostUpgradeLog("Software version of AP " + std::to_string(id) + " is being changed from " +
                   running + " to " + req.m_Version);
    if (r != 0)
        return MapqretToOpStatus(r);
    return fail("Upgrade Requested", NMS_OPERATION_STATUS_SUCCESS);
}

int WncCmUpgradeReq::SendUpgradeReqReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         const _mib_upgrade_req_t& rec) {
    AnswerCommitFailure(hdr);
    SwapToResponse(hdr);
    hdr.m_NumOfRecords = 1;
    hdr.m_MoreFlag = 0;
    return SendRecordAnswer(*this, msg, hdr, nms_msg_upgrade_req_write, &rec, "SendUpgradeReqReply",
                            "can't send set response");
}

int WncCmUpgradeReq::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessSet";
    WncCmUpgradeStatus* table = WncCmUpgradeStatus::Instance();
    table->Reset();
    _mib_upgrade_req_t req;
    if (!ReadRequestRecord(buf, hdr, nms_msg_upgrade_req_read, req) || hdr.m_NumOfRecords == 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return SendUpgradeReqReply(msg, hdr, req);
    }
    // The list text points into the request; the version is made a text of its own.
    req.m_Version[sizeof req.m_Version - 1] = '\0';
    if (req.m_Version[0] == '\0') {
        char own[sizeof req.m_Version];
        const char* v = WncCmWncVars::Instance()->GetSoftwareVersion(own, sizeof own);
        snprintf(req.m_Version, sizeof req.m_Version, "%s", v ? v : "");
    }
    DumpUpgradeReq(req);
    // The version names a directory the agent opens and a path the AP runs.
    if (!IsValidVersion(req.m_Version)) {
        CFG_ERROR("WncCmUpgradeReq::%s -> invalid version", kFn);
        hdr.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
        return SendUpgradeReqReply(msg, hdr, req);
    }
    table->SetSystemUpgradeFlag(req.m_SystemUpgrade != 0);
    table->RebootFlag(req.m_Reboot != 0);

    _mib_upgrade_status_t st;
    memset(&st, 0, sizeof st);
    st.m_FieldMask = kStatusMask;
    st.m_NodeType = NMS_NODE_TYPE_AP;
    WncCmUpgradeStatus::SetStateDesc(st, "Upgrade Requested");
    st.m_States = kStatesPerFile;
    st.m_Steps = 1;

    const bool all = req.m_NodeType == 0xFFFF || (req.m_NodeId && strcmp(req.m_NodeId, "-1") == 0);
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    ScriptCounts scripts;
    if (!all && req.m_NodeType != NMS_NODE_TYPE_AP) {
        CFG_ERROR("WncCmUpgradeReq::%s -> invalid upgrade request", kFn);
        status = NMS_OPERATION_STATUS_OTHER_ERROR;
    } else if (all) {
        // The rows are copied first: no transaction stays open while the APs are handled.
        std::vector<ApCopy> aps;
        {
            NosAtsAction action;
            action.FetchAll();
            for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
                aps.emplace_back(row);
            Nos::instance().EndRead();
        }
        for (ApCopy& ap : aps) {
            ap.Point();
            st.m_NodeId = static_cast<uint16_t>(ap.rec.m_NodeId);
            if (HandleNewUpgradeReq(st, req, ap.rec, scripts) != NMS_OPERATION_STATUS_SUCCESS)
                CFG_ERROR("WncCmUpgradeReq::%s -> Failed to handle upgrade request for AP %d", kFn,
                          static_cast<int>(ap.rec.m_NodeId));
        }
    } else {
        std::vector<uint16_t> ids(kMaxApIds);
        int count = 0;
        if (parseApInputStr(req.m_NodeId, ids.data(), count) > 0) {
            CFG_ERROR("WncCmUpgradeReq::%s -> invalid AP list", kFn);
            status = NMS_OPERATION_STATUS_INVALID_PARAMETER;
            count = 0;
        }
        std::vector<std::pair<uint16_t, std::vector<ApCopy>>> rows;
        rows.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            NosAtsAction action;
            action.SetSearchKey(ids[i]);
            rows.emplace_back(ids[i], std::vector<ApCopy>());
            if (action.Fetch() > 0)
                rows.back().second.emplace_back(action.GetFirst());
            Nos::instance().EndRead();
        }
        for (auto& [id, found] : rows) {
            if (found.empty()) {
                CFG_ERROR("Unknown AP %d", id);
                status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
                continue;
            }
            found[0].Point();
            st.m_NodeId = id;
            status = HandleNewUpgradeReq(st, req, found[0].rec, scripts);
        }
        if (count > 1)
            status = NMS_OPERATION_STATUS_SUCCESS;
    }
    Nos::instance().EndRead();
    hdr.m_OpStatus = status;
    return SendUpgradeReqReply(msg, hdr, req);
}

void WncCmUpgradeReq::DumpUpgradeReq(const _mib_upgrade_req_t& rec) const {
    CFG_TRACE(NMS_TRFLG,
              "WncCmUpgradeReq: NodeId = %.64s, NodeType = %d, Force = %d, BootImage = %d, "
              "Version = %.60s, Reboot = %d, SystemUpgrade = %d",
              rec.m_NodeId ? rec.m_NodeId : "", rec.m_NodeType, rec.m_Force, rec.m_UpgradeBootImage,
              rec.m_Version, rec.m_Reboot, rec.m_SystemUpgrade);
}

}  // namespace Quor
