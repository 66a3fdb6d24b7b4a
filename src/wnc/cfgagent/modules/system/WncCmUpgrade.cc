// The APs' upgrade acknowledgements and progress reports (class 48).
#include "WncCmUpgrade.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "WncCmUpgradeReq.h"
#include "WncCmUpgradeStatus.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"

namespace Quor {

namespace {

constexpr uint32_t kLastOldRecord = 27;  // APs up to it write the 32-bit-mask record
constexpr uint32_t kMinFullLength = 76;  // 56-byte header and the smallest full record
constexpr uint64_t kStatusMask = 0x00000000FFFFFFFFULL;
constexpr uint16_t kStatesPerFile = 13;
constexpr uint16_t kProgressDone = 1000;
constexpr int32_t kBadMessage = static_cast<int32_t>(0xFFF50005);

// The states every file goes through, in order (w and W come twice).
const char kStateSeq[] = "sorcdeEwWvhwW";

const struct {
    char letter;
    const char* text;
} kStateTexts[] = {
    {'s', "Getting File Size"},
    {'a', "Gathering Buffers"},
    {'A', "Gathered Buffers"},
    {'o', "Opening File"},
    {'r', "Reading File"},
    {'c', "Getting Remote Checksum"},
    {'d', "Verifying Checksum"},
    {'x', "Starting Execute"},
    {'e', "Erasing Flash"},
    {'E', "Erasing Flash Done"},
    {'w', "Writing Flash"},
    {'W', "Writing Flash Done"},
    {'v', "Verifying Write"},
    {'h', "Writing Header"},
    {'S', "Success"},
    {'F', "Failed"},
};

// The fields of a progress text "V1 %c %u %u %d %u %u %s %s" that the controller uses.
struct ProgressReport {
    char letter = ' ';
    unsigned steps = 0, stepsDone = 0;
    int result = 0;
};

ProgressReport ParseProgress(const char* text) {
    ProgressReport p;
    unsigned extra1 = 0, extra2 = 0;
    char word1[128] = "", word2[128] = "";
    sscanf(text, "V1 %c %u %u %d %u %u %127s %127s", &p.letter, &p.steps, &p.stepsDone, &p.result,
           &extra1, &extra2, word1, word2);
    return p;
}

}  // namespace

WncCmUpgrade* WncCmUpgrade::Instance() {
    static WncCmUpgrade instance;
    return &instance;
}

const char* WncCmUpgrade::GetStateDesc(char letter) {
    for (const auto& s : kStateTexts)
        if (s.letter == letter)
            return s.text;
    return "";
}

void WncCmUpgrade::NextStateSeq(uint16_t& index, char letter) {
    for (uint16_t i = index; i < sizeof kStateSeq - 1; ++i)
        if (kStateSeq[i] == letter) {
            index = i;
            return;
        }
}

uint16_t WncCmUpgrade::Progress(const _mib_upgrade_status_t& e) {
    auto atLeastOne = [](float v) { return v == 0.0f ? 1.0f : v; };
    float p = ((static_cast<float>(e.m_StepsDone) / atLeastOne(static_cast<float>(e.m_Steps)) +
                static_cast<float>(e.m_StatesDone)) /
                   atLeastOne(static_cast<float>(e.m_States)) +
               static_cast<float>(e.m_FilesDone)) /
              atLeastOne(static_cast<float>(e.m_Files)) * 1000.0f;
    if (!(p < static_cast<float>(kProgressDone)))
        return kProgressDone;
    return p <= 0.0f ? 0 : static_cast<uint16_t>(p);
}

bool WncCmUpgrade::ReadRecord(const _nms_message_header_t& hdr, _nms_buffer_t& buf,
                              _mib_upgrade_t& rec) {
    memset(&rec, 0, sizeof rec);
    if (hdr.m_Version <= kLastOldRecord) {
        rec.m_FieldMask = NmsBufReadLong(&buf);
        rec.m_NodeId = NmsBufReadShort(&buf);
        rec.m_NodeType = NmsBufReadShort(&buf);
        rec.m_Script = NmsBufReadString(&buf);
        rec.m_UpgradeProgress = NmsBufReadString(&buf);
    } else {
        nms_msg_upgrade_read(&buf, &rec);
    }
    if (NmsBufOverrun(buf)) {
        memset(&rec, 0, sizeof rec);
        return false;
    }
    return true;
}

bool WncCmUpgrade::FromNamedAp(const NmsMailboxMsg& msg, const _mib_upgrade_t& rec,
                               const char* fn) {
    uint16_t sender = 0;
    if (msg.GetRemoteNodeType() == NMS_NODE_TYPE_AP)
        sender = WncAtsMgr::Instance()->FindNmsNodeId(
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()));
    if (sender != 0 && sender == rec.m_NodeId)
        return true;
    CFG_ERROR("WncCmUpgrade::%s -> AP %d reported by node %d:%d, which is not that AP", fn,
              rec.m_NodeId, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
    return false;
}

int WncCmUpgrade::ProcessActionResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                        _nms_buffer_t& buf) {
    static const char* kFn = "ProcessActionResponse";
    _mib_upgrade_t rec;
    if (!ReadRecord(hdr, buf, rec)) {
        CFG_ERROR("WncCmUpgrade::%s -> Invalid UPGRADE message received", kFn);
        return kBadMessage;
    }
    DumpUpgrade(rec);
    if (!FromNamedAp(msg, rec, kFn))
        return kBadMessage;
    WncCmUpgradeReq::Instance()->SetAtsMsgVersion(rec.m_NodeId, hdr.m_Version);
    WncCmUpgradeStatus::Instance()->SetActionInProgress(rec.m_NodeId);
    return 0;
}

int WncCmUpgrade::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    static const char* kFn = "ProcessAvcNotif";
    if (hdr.m_Version > kLastOldRecord && msg.GetPayloadLen() < kMinFullLength) {
        CFG_ERROR(
            "WncCmUpgrade::%s -> Invalid length UPGRADE message received len=%d, expected len=%d",
            kFn, static_cast<int>(msg.GetPayloadLen()), static_cast<int>(kMinFullLength));
        return kBadMessage;
    }
    _mib_upgrade_t rec;
    if (!ReadRecord(hdr, buf, rec)) {
        CFG_ERROR("WncCmUpgrade::%s -> Invalid UPGRADE message received", kFn);
        return kBadMessage;
    }
    DumpUpgrade(rec);
    // The AP table is read before the upgrade lock is taken (see WncCmUpgradeStatus.h).
    if (!WncAtsMgr::Instance()->IsNodeInService(rec.m_NodeId)) {
        CFG_ERROR("WncCmUpgrade::%s -> Node Id %d is not in service", kFn, rec.m_NodeId);
        return kBadMessage;
    }
    if (!FromNamedAp(msg, rec, kFn))
        return kBadMessage;
    WncCmUpgradeStatus* table = WncCmUpgradeStatus::Instance();
    WncCmUpgradeReq* req = WncCmUpgradeReq::Instance();
    std::lock_guard<std::recursive_mutex> guard(table->Lock());
    req->SetAtsMsgVersion(rec.m_NodeId, hdr.m_Version);
    if (rec.m_UpgradeProgress == nullptr || strncmp(rec.m_UpgradeProgress, "V1", 2) != 0)
        return 0;
    ProgressReport p = ParseProgress(rec.m_UpgradeProgress);
    _mib_upgrade_status_t* e = table->FindNode(rec.m_NodeId, rec.m_NodeType);
    if (e == nullptr)
        return 0;
    ++e->m_ActivityCount;
    if (p.letter == 'F') {
        CFG_TRACE(NMS_TRFLG, "Failed Upgrade: %c %u %u %d", p.letter, p.steps, p.stepsDone,
                  p.result);
        WncCmUpgradeStatus::SetStateDesc(*e, "Failed");
        e->m_FieldMask = kStatusMask;
        e->m_NodeType = NMS_NODE_TYPE_AP;
        e->m_States = kStatesPerFile;
        uint16_t index = e->m_StatesDone;  // F is not in the sequence: it stays
        NextStateSeq(index, p.letter);
        e->m_StatesDone = index;
        e->m_Steps = p.steps;
        e->m_StepsDone = p.stepsDone;
        return 0;
    }
    WncCmUpgradeStatus::SetStateDesc(*e, GetStateDesc(p.letter));
    e->m_Steps = p.steps;
    e->m_StepsDone = p.stepsDone;
    uint16_t index = e->m_StatesDone;
    NextStateSeq(index, p.letter);
    e->m_StatesDone = index;
    if (p.letter == 'S') {
        ++e->m_FilesDone;
        e->m_StatesDone = 0;
        if (table->RebootRequired() && e->m_FilesDone == e->m_Files &&
            req->SendAtsRebootReq(rec.m_NodeId,
                                  static_cast<uint16_t>(msg.GetRemoteNodeInstance())) == 0)
            table->InformAtsRebooting(rec.m_NodeId, "Reboot Requested");
    }
    e->m_Progress = Progress(*e);
    return 0;
}

void WncCmUpgrade::DumpUpgrade(const _mib_upgrade_t& rec) const {
    CFG_TRACE(NMS_TRFLG,
              "WncCmUpgrade: NodeId = %d, NodeType = %d, Script = %.255s, Progress = %.255s",
              rec.m_NodeId, rec.m_NodeType, rec.m_Script ? rec.m_Script : "",
              rec.m_UpgradeProgress ? rec.m_UpgradeProgress : "");
}

}  // namespace Quor
