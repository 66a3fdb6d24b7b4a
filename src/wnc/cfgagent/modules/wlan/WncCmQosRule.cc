// The QoS rules: validation, the raw rule messages to the QoS daemons, applying the
// classifier's answers to the table, and GET and GET-ALL from the table.
#include "WncCmQosRule.h"

#include <string.h>

#include <type_traits>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "qos_answers.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr short kClassifier = 13;
using QosAnswers::kH323Detector;
using QosAnswers::kSccpDetector;
using QosAnswers::kSipDetector;
constexpr uint64_t kLoggingFrequencyBit = 1ULL << 38;
constexpr uint64_t kRequiredBits = M_QOS_RULE_ID | M_QOS_RULE_DST_IP | M_QOS_RULE_DST_MASK |
                                   M_QOS_RULE_DST_PORT | M_QOS_RULE_SRC_IP | M_QOS_RULE_SRC_MASK |
                                   M_QOS_RULE_SRC_PORT | M_QOS_RULE_L4_PROTOCOL |
                                   M_QOS_RULE_PROTOCOL;

// The raw record's fields after the field mask: name, offset in the rule message, width,
// and whether it is an address (network order).  The filter id's slot (141) holds the
// text handle.
#define QOS_RULE_RAW_FIELDS(X)                  \
    X(m_Id, 64, 4, false)                       \
    X(m_IdFlag, 68, 4, false)                   \
    X(m_IdUfcFlag, 72, 4, false)                \
    X(m_Type, 76, 4, false)                     \
    X(m_DstIp, 80, 4, true)                     \
    X(m_DstIpFlag, 84, 4, false)                \
    X(m_DstIpUfcFlag, 88, 4, false)             \
    X(m_DstMask, 92, 4, true)                   \
    X(m_DstPort, 96, 2, false)                  \
    X(m_DstPortFlag, 98, 4, false)              \
    X(m_DstPortUfcFlag, 102, 4, false)          \
    X(m_SrcIp, 106, 4, true)                    \
    X(m_SrcIpFlag, 110, 4, false)               \
    X(m_SrcIpUfcFlag, 114, 4, false)            \
    X(m_SrcMask, 118, 4, true)                  \
    X(m_SrcPort, 122, 2, false)                 \
    X(m_SrcPortFlag, 124, 4, false)             \
    X(m_SrcPortUfcFlag, 128, 4, false)          \
    X(m_L4Protocol, 132, 1, false)              \
    X(m_L4ProtocolFlag, 133, 4, false)          \
    X(m_L4ProtocolUfcFlag, 137, 4, false)       \
    X(m_FirewallFilterIdFlag, 145, 4, false)    \
    X(m_FirewallFilterIdUfcFlag, 149, 4, false) \
    X(m_PacketMinLength, 153, 4, false)         \
    X(m_PacketMinLengthFlag, 157, 4, false)     \
    X(m_PacketMinLengthUfcFlag, 161, 4, false)  \
    X(m_PacketMaxLength, 165, 4, false)         \
    X(m_Protocol, 169, 4, false)                \
    X(m_VlanId, 173, 4, false)                  \
    X(m_AvgPacketRate, 177, 4, false)           \
    X(m_Action, 181, 4, false)                  \
    X(m_DropPolicy, 185, 4, false)              \
    X(m_TokenBucketRate, 189, 4, false)         \
    X(m_Priority, 193, 2, false)                \
    X(m_TrafficControl, 195, 4, false)          \
    X(m_Dscp, 199, 4, false)                    \
    X(m_QosRuleLogging, 203, 4, false)          \
    X(m_QosRuleLoggingFrequency, 207, 2, false)

constexpr unsigned kMaskAt = 56;
constexpr unsigned kHandleAt = 141;

void PutLe(uint8_t* p, uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetLe(const uint8_t* p, unsigned width) {
    uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}
void PutBe32(uint8_t* p, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

bool NoMatchFlag(const _mib_qos_rule_t& r) {
    return r.m_SrcPortFlag == 0 && r.m_SrcIpFlag == 0 && r.m_PacketMinLengthFlag == 0 &&
           r.m_FirewallFilterIdFlag == 0 && r.m_DstIpFlag == 0 && r.m_DstPortFlag == 0 &&
           r.m_L4ProtocolFlag == 0;
}

bool Reserved(uint16_t port) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    return cm != nullptr && cm->IsReservedTcpPort(port);
}

// The four addresses turned between host and network order (a byte swap on this host).
void SwapAddresses(_mib_qos_rule_t& r) {
    r.m_DstIp = static_cast<NmsIpAddress_t>(__builtin_bswap32(static_cast<uint32_t>(r.m_DstIp)));
    r.m_DstMask =
        static_cast<NmsIpAddress_t>(__builtin_bswap32(static_cast<uint32_t>(r.m_DstMask)));
    r.m_SrcIp = static_cast<NmsIpAddress_t>(__builtin_bswap32(static_cast<uint32_t>(r.m_SrcIp)));
    r.m_SrcMask =
        static_cast<NmsIpAddress_t>(__builtin_bswap32(static_cast<uint32_t>(r.m_SrcMask)));
}

const uint8_t* ReadPos(_nms_buffer_t& buf, uint32_t& left) {
    left = buf.m_Size > buf.m_OutPos ? buf.m_Size - buf.m_OutPos : 0;
    return NmsBufGetData(&buf) + buf.m_OutPos;
}

void BuildAuditLine(_NmsOperationType_t op, const _mib_qos_rule_t& rule,
                    const _mib_qos_rule_t* old) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr)
        return;
    _mib_qos_rule_t copy = rule;
    nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_QOS_RULE, op, &copy, old);
}

}  // namespace

void PutRawQosRule(uint8_t* p, const _mib_qos_rule_t& r, uint32_t handle) {
    memset(p, 0, kQosRuleRawSize);
    PutLe(p, r.m_FieldMask, 8);
#define QOS_PUT(F, AT, W, IP)                                    \
    if (IP)                                                      \
        PutBe32(p + (AT - kMaskAt), static_cast<uint32_t>(r.F)); \
    else                                                         \
        PutLe(p + (AT - kMaskAt), static_cast<uint32_t>(r.F), W);
    QOS_RULE_RAW_FIELDS(QOS_PUT)
#undef QOS_PUT
    PutLe(p + (kHandleAt - kMaskAt), handle, 4);
}

uint32_t GetRawQosRule(const uint8_t* p, _mib_qos_rule_t& r) {
    memset(&r, 0, sizeof r);
    r.m_FieldMask = GetLe(p, 8);
#define QOS_GET(F, AT, W, IP)                                                       \
    r.F = static_cast<std::remove_reference_t<decltype(r.F)>>(static_cast<int32_t>( \
        IP ? GetBe32(p + (AT - kMaskAt)) : static_cast<uint32_t>(GetLe(p + (AT - kMaskAt), W))));
    QOS_RULE_RAW_FIELDS(QOS_GET)
#undef QOS_GET
    return static_cast<uint32_t>(GetLe(p + (kHandleAt - kMaskAt), 4));
}

WncCmQosRule* WncCmQosRule::Instance() {
    static WncCmQosRule instance;
    return &instance;
}

WncCmQosRule::WncCmQosRule() {
    pthread_mutex_init(&m_TextLock, nullptr);
}

WncCmQosRule::~WncCmQosRule() {
    pthread_mutex_destroy(&m_TextLock);
}

int WncCmQosRule::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncQosRuleMgr::%s", "Init");
        return QRET_NOT_INIT;
    }
    m_pLocalMailBox = localMailbox;
    m_RemoteNodeType = 0;
    m_RemoteNodeInstance = 0;
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_FLUSH, NMS_CLASS_TYPE_QOS_RULE, 0);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    int r = 0;
    for (short mbx : {kSipDetector, kClassifier, kH323Detector, kSccpDetector})
        r = SendMsg(0, 0, mbx, reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    return r;
}

size_t WncCmQosRule::KeptTextCount() {
    NmsMutexGuard guard(&m_TextLock);
    return m_Texts.size();
}

uint32_t WncCmQosRule::KeepText(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    NmsMutexGuard guard(&m_TextLock);
    uint32_t handle;
    do {
        handle = m_NextHandle++;
    } while (handle == 0 || m_Texts.count(handle) != 0);
    m_Texts[handle] = text;
    return handle;
}

std::string WncCmQosRule::TextOf(uint32_t handle) {
    NmsMutexGuard guard(&m_TextLock);
    auto it = m_Texts.find(handle);
    return it == m_Texts.end() ? std::string() : it->second;
}

void WncCmQosRule::ForwardEnded(uint16_t txid) {
    NmsMutexGuard guard(&m_TextLock);
    auto it = m_TxHandles.find(txid);
    if (it == m_TxHandles.end())
        return;
    m_Texts.erase(it->second);
    m_TxHandles.erase(it);
}

bool WncCmQosRule::CheckFieldMask(uint64_t mask) {
    return (mask & kRequiredBits) == kRequiredBits;
}

bool WncCmQosRule::IfKeyExists(const _mib_qos_rule_t& rule) {
    NosQosRuleAction a;
    a.SetSearchKey(static_cast<int>(rule.m_Id));
    bool found = a.Fetch() > 0;
    a.Reset();
    Nos::instance().EndRead();
    return found;
}

bool WncCmQosRule::IfExists(const _mib_qos_rule_t& rule) {
    NosQosRuleAction a;
    a.SetRuleForFullQuery(rule);
    bool found = a.FetchUsingFullQuery() > 0;
    a.Reset();
    Nos::instance().EndRead();
    return found;
}

bool WncCmQosRule::FetchRow(uint32_t id, _mib_qos_rule_t& rule, std::string& text) {
    NosQosRuleAction a;
    a.SetSearchKey(static_cast<int>(id));
    bool found = a.Fetch() > 0;
    if (found) {
        uint64_t mask = rule.m_FieldMask;
        memset(&rule, 0, sizeof rule);
        a.GetFirst()->CopyTo(rule);
        rule.m_FieldMask = mask;
        text = rule.m_FirewallFilterId ? rule.m_FirewallFilterId : "";
        rule.m_FirewallFilterId = text.empty() ? nullptr : text.c_str();
    }
    a.Reset();
    Nos::instance().EndRead();
    return found;
}

int WncCmQosRule::SendRule(const _nms_message_header_t& hdr, const _mib_qos_rule_t& rule,
                           NmsMailboxMsg* requester) {
    uint8_t msg[kQosRuleMsgSize];
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    memcpy(msg, NmsBufGetData(&out), NMS_MSG_HDR_SIZE);
    uint32_t handle = KeepText(rule.m_FirewallFilterId);
    PutRawQosRule(msg + NMS_MSG_HDR_SIZE, rule, handle);
    short detector = rule.m_Protocol == 1   ? kSipDetector
                     : rule.m_Protocol == 2 ? kH323Detector
                     : rule.m_Protocol == 3 ? kSccpDetector
                                            : 0;
    if (detector != 0) {
        m_RemoteMbxId = detector;
        ForwardRequest(reinterpret_cast<char*>(msg), kQosRuleMsgSize, nullptr);
    }
    m_RemoteMbxId = kClassifier;
    int r = ForwardRequest(reinterpret_cast<char*>(msg), kQosRuleMsgSize, requester);
    NmsMutexGuard guard(&m_TextLock);
    if (r != 0) {
        m_Texts.erase(handle);
    } else if (handle != 0) {
        uint16_t txid = static_cast<uint16_t>(msg[2] | (msg[3] << 8));
        m_TxHandles[txid] = handle;
    }
    return r;
}

int WncCmQosRule::SendQosReply(NmsMailboxMsg& requester, _nms_message_header_t h,
                               const _mib_qos_rule_t& rule) {
    AnswerCommitFailure(h);
    h.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(h.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    short to = requester.GetRemoteMbxId();
    if (to == kClassifier) {
        uint8_t raw[kQosRuleRawSize];
        PutRawQosRule(raw, rule, 0);
        for (uint8_t b : raw)
            NmsBufPushBackChar(&out, b);
    } else if (to == kH323Detector || to == kSipDetector || to == kSccpDetector) {
        _mib_qos_rule_t swapped = rule;
        SwapAddresses(swapped);
        nms_msg_qos_rule_write(&out, &swapped);
    } else {
        nms_msg_qos_rule_write(&out, &rule);
    }
    int r = SendMsg(requester.GetRemoteNodeType(), requester.GetRemoteNodeInstance(), to,
                    reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - can't send set response", "SendQosReply");
    return r;
}

int WncCmQosRule::Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                         _NmsOperationStatus_t status, const char* text,
                         const _mib_qos_rule_t& rule) {
    return QosAnswers::Refuse(Sender(), msg, hdr, status, text, rule);
}

int WncCmQosRule::ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    _mib_qos_rule_t rule;
    memset(&rule, 0, sizeof rule);
    nms_msg_qos_rule_read(&buf, &rule);
    return Create(msg, hdr, rule);
}

int WncCmQosRule::Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_qos_rule_t& rule) {
    char text[160];
    if (NoMatchFlag(rule))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "No Match Flag selected, this could be a fatal configuration.", rule);
    if (!CheckFieldMask(rule.m_FieldMask))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr, rule);
    if (IfKeyExists(rule))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST,
                      "Error: An entry with the same QoS Rule ID already exists", rule);
    if (IfExists(rule))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_ENTRY_EXIST,
                      "Error: An entry with the same source/destination IP or protocol already "
                      "exists",
                      rule);
    if (Reserved(rule.m_DstPort)) {
        snprintf(text, sizeof text,
                 "Error: Port %d is reserved, please select other port number for the "
                 "destination port.",
                 rule.m_DstPort);
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_PARM_IN_USE, text, rule);
    }
    if (Reserved(rule.m_SrcPort)) {
        snprintf(text, sizeof text,
                 "Error: Port %d is reserved, please select other port number for the source "
                 "port.",
                 rule.m_SrcPort);
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_PARM_IN_USE, text, rule);
    }
    bool lengthsOk =
        (rule.m_PacketMinLength == 0 && rule.m_PacketMaxLength == 0) ||
        (rule.m_PacketMinLength > 0 && rule.m_PacketMinLength <= rule.m_PacketMaxLength);
    if (!lengthsOk)
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "Error: Packet Min Length and Packet Max Length values are invalid.", rule);
    if (!(rule.m_FieldMask & kLoggingFrequencyBit)) {
        rule.m_QosRuleLoggingFrequency = 60;
        rule.m_FieldMask |= kLoggingFrequencyBit;
    }
    if (rule.m_FirewallFilterId != nullptr && rule.m_FirewallFilterId[0] == '\0')
        rule.m_FirewallFilterId = nullptr;
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_CREATE;
    if (SendRule(h, rule, &msg) != 0)
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_SEND_ERROR, nullptr, rule);
    return 0;
}

int WncCmQosRule::Set(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_qos_rule_t rule;
    memset(&rule, 0, sizeof rule);
    nms_msg_qos_rule_read(&buf, &rule);
    uint64_t mask = rule.m_FieldMask;
    if (((mask & M_QOS_RULE_DST_PORT) && Reserved(rule.m_DstPort)) ||
        ((mask & M_QOS_RULE_SRC_PORT) && Reserved(rule.m_SrcPort)))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_PARM_IN_USE, nullptr, rule);
    // The stored row fills every field the request leaves out.
    _mib_qos_rule_t merged;
    memset(&merged, 0, sizeof merged);
    std::string storedText;
    if (FetchRow(rule.m_Id, merged, storedText)) {
        NosQosRule row;
        row.SetFrom(merged);
        row.SetSomeFieldsUsing(rule);
        _mib_qos_rule_t out;
        memset(&out, 0, sizeof out);
        row.CopyTo(out);
        std::string text = out.m_FirewallFilterId ? out.m_FirewallFilterId : "";
        out.m_FieldMask = mask;
        out.m_FirewallFilterId = text.empty() ? nullptr : text.c_str();
        if (NoMatchFlag(out))
            return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                          "No Match Flag selected, this could be a fatal configuration.", out);
        _nms_message_header_t h = hdr;
        h.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
        if (SendRule(h, out, &msg) != 0)
            return Refuse(msg, hdr, NMS_OPERATION_STATUS_SEND_ERROR, nullptr, out);
        return 0;
    }
    if (NoMatchFlag(rule))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER,
                      "No Match Flag selected, this could be a fatal configuration.", rule);
    if (rule.m_FirewallFilterId != nullptr && rule.m_FirewallFilterId[0] == '\0')
        rule.m_FirewallFilterId = nullptr;
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
    if (SendRule(h, rule, &msg) != 0)
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_SEND_ERROR, nullptr, rule);
    return 0;
}

int WncCmQosRule::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    return Set(msg, hdr, buf);
}

int WncCmQosRule::ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    _nms_buffer_t peek = buf;
    _mib_qos_rule_t rule;
    memset(&rule, 0, sizeof rule);
    nms_msg_qos_rule_read(&peek, &rule);
    if (!(rule.m_FieldMask & M_QOS_RULE_ID))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr, rule);
    if (!IfKeyExists(rule)) {
        hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE;
        return Create(msg, hdr, rule);
    }
    return Set(msg, hdr, buf);
}

int WncCmQosRule::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                _nms_buffer_t& buf) {
    _mib_qos_rule_t rule;
    memset(&rule, 0, sizeof rule);
    nms_msg_qos_rule_read(&buf, &rule);
    if (!(rule.m_FieldMask & M_QOS_RULE_ID))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr, rule);
    _mib_qos_rule_t stored;
    memset(&stored, 0, sizeof stored);
    stored.m_FieldMask = rule.m_FieldMask;
    std::string text;
    if (!FetchRow(rule.m_Id, stored, text))
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr, rule);
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_DELETE;
    if (SendRule(h, stored, &msg) != 0)
        return Refuse(msg, hdr, NMS_OPERATION_STATUS_SEND_ERROR, nullptr, rule);
    return 0;
}

int WncCmQosRule::DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf) {
    uint32_t left;
    const uint8_t* p = ReadPos(buf, left);
    uint32_t op = hdr.m_OperationType;
    if (left < 12) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        return QRET_INVALID_PARAM;
    }
    _mib_qos_rule_t answer;
    memset(&answer, 0, sizeof answer);
    std::string text;
    if (op == NMS_OPERATION_TYPE_SET_RESPONSE || op == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
        if (left < kQosRuleRawSize) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
            return QRET_INVALID_PARAM;
        }
        uint32_t handle = GetRawQosRule(p, answer);
        text = TextOf(handle);
        answer.m_FirewallFilterId = text.empty() ? nullptr : text.c_str();
    } else {
        answer.m_FieldMask = GetLe(p, 8);
        answer.m_Id = static_cast<uint32_t>(GetLe(p + 8, 4));
    }
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    NosQosRuleAction a;
    a.SetSearchKey(static_cast<int>(answer.m_Id));
    int found = a.FetchForUpdate();
    if (op == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
        if (found > 0) {
            status = NMS_OPERATION_STATUS_ENTRY_EXIST;
        } else if (!a.Insert(&answer)) {
            status = NMS_OPERATION_STATUS_DB_FAILED;
        } else {
            BuildAuditLine(NMS_OPERATION_TYPE_CREATE, answer, nullptr);
        }
    } else if (op == NMS_OPERATION_TYPE_SET_RESPONSE) {
        if (found <= 0) {
            status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            _mib_qos_rule_t old;
            memset(&old, 0, sizeof old);
            a.GetFirst()->CopyTo(old);
            std::string oldText = old.m_FirewallFilterId ? old.m_FirewallFilterId : "";
            old.m_FirewallFilterId = oldText.empty() ? nullptr : oldText.c_str();
            old.m_FieldMask = answer.m_FieldMask;
            a.GetFirst()->SetSomeFieldsUsing(answer);
            a.UpdateCurrentRow();
            _mib_qos_rule_t merged;
            memset(&merged, 0, sizeof merged);
            a.GetFirst()->CopyTo(merged);
            std::string newText = merged.m_FirewallFilterId ? merged.m_FirewallFilterId : "";
            merged.m_FirewallFilterId = newText.empty() ? nullptr : newText.c_str();
            merged.m_FieldMask = answer.m_FieldMask;
            BuildAuditLine(NMS_OPERATION_TYPE_SET_REQUEST, merged, &old);
        }
    } else if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
        if (found <= 0) {
            status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            _mib_qos_rule_t gone;
            memset(&gone, 0, sizeof gone);
            a.GetFirst()->CopyTo(gone);
            std::string goneText = gone.m_FirewallFilterId ? gone.m_FirewallFilterId : "";
            gone.m_FirewallFilterId = goneText.empty() ? nullptr : goneText.c_str();
            gone.m_FieldMask = answer.m_FieldMask;
            if (a.DeleteSelected() <= 0)
                status = NMS_OPERATION_STATUS_DB_FAILED;
            else
                BuildAuditLine(NMS_OPERATION_TYPE_DELETE, gone, nullptr);
        }
    }
    a.Reset();
    if (!Nos::instance().Commit() && status == NMS_OPERATION_STATUS_SUCCESS)
        status = NMS_OPERATION_STATUS_DB_FAILED;
    hdr.m_OpStatus = status;
    return 0;
}

int WncCmQosRule::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    _mib_qos_rule_t rule;
    memset(&rule, 0, sizeof rule);
    nms_msg_qos_rule_read(&buf, &rule);
    std::string text;
    bool found = FetchRow(rule.m_Id, rule, text);
    return QosAnswers::AnswerGet(Sender(), msg, hdr, found, rule);
}

// The header's record window is honoured; a flow detector gets the rules of its protocol.
int WncCmQosRule::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    return QosAnswers::AnswerGetAll<NosQosRuleAction, _mib_qos_rule_t>(
        Sender(), msg, hdr, true, QosAnswers::DetectorProtocol(msg.GetRemoteMbxId(), true),
        [](const _mib_qos_rule_t& r) { return static_cast<int>(r.m_Protocol); });
}

int WncCmQosRule::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                     _nms_buffer_t& buf) {
    return ProcessResponse(msg, hdr, buf);
}

}  // namespace Quor
