// The channel table's requests: a channel/ESS pair read, its BSSID assigned (which makes the
// pair when it has no row yet), the pair removed while no ESS binding uses its BSSID.  A
// pair's row is found by its ESS number and channel number whatever its band and card type.
#include <string.h>

#include "WncChannelMgr.h"
#include "agent_common.h"
#include "modules/security/module_replies.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {

// The band and card type of the stored pair; false when there is none.
bool FindPair(uint8_t essNumber, uint8_t channel, int16_t& band, int16_t& rfType) {
    NosChannelAction all;
    bool found = false;
    if (all.FetchAll() > 0)
        for (NosChannelMib* r = all.GetFirst(); r != nullptr && !found; r = all.GetNext())
            if (r->m_EssidNum == essNumber && r->m_ChannelNumber == channel) {
                band = r->m_ChannelBand;
                rfType = r->m_RfType;
                found = true;
            }
    Nos::instance().EndRead();
    return found;
}

bool AllZero(const NmsMacAddress_t& mac) {
    for (uint8_t b : mac.data)
        if (b != 0)
            return false;
    return true;
}

// Whether an ESS binding has the BSSID.
bool BoundBssId(const uint8_t* bssid) {
    NosEssAtsAction bindings;
    bindings.SetSearchKeyByBssId(reinterpret_cast<const char*>(bssid));
    int n = bindings.FetchBssKey();
    Nos::instance().EndRead();
    return n > 0;
}

}  // namespace

int WncChannelMgr::Handle(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                          _NmsOperationType_t reply) {
    _mib_channel_t rec{};
    nms_msg_channel_read(&buf, &rec);
    if (NmsBufOverrun(buf))
        return SendHeaderAnswer(m_pLocalMailBox, msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA,
                                ChannelTableTraits::kRules.who);
    const char* text = nullptr;
    hdr.m_OperationType = reply;
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus = Apply(reply, rec, text);
    hdr.pm_ErrorDescr = text;
    if (reply == NMS_OPERATION_TYPE_GET_RESPONSE)
        hdr.m_NumOfRecords = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS ? 1 : 0;
    int r = SendTableReply(m_pLocalMailBox, msg, hdr, rec, ChannelTableTraits::Write,
                           ChannelTableTraits::kRules);
    Nos::instance().EndRead();
    return r;
}

_NmsOperationStatus_t WncChannelMgr::Apply(uint32_t op, _mib_channel_t& rec, const char*& text) {
    static const char* kFn = "DbOperation";
    constexpr uint64_t kKey = M_CHANNEL_ESSID_NUM | M_CHANNEL_CHANNEL_NUMBER;
    if ((rec.m_FieldMask & kKey) != kKey) {
        CFG_ERROR("WncChannelMgr::%s -> Field Mask %llx not set properly", kFn,
                  static_cast<unsigned long long>(rec.m_FieldMask));
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    int16_t band = 0, rfType = 0;
    const bool found = FindPair(rec.m_EssidNum, rec.m_ChannelNumber, band, rfType);
    NosChannelAction act;
    act.SetSearchKey(rec.m_EssidNum, rec.m_ChannelNumber, band, rfType);
    if (op == NMS_OPERATION_TYPE_GET_RESPONSE) {
        if (!found || act.Fetch() <= 0 || act.GetFirst() == nullptr)
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        Load(*act.GetFirst(), rec);
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    if (op == NMS_OPERATION_TYPE_DELETE_RESPONSE) {
        if (!found || act.FetchForUpdate() <= 0 || act.GetFirst() == nullptr)
            return NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        _mib_channel_t old{};
        Load(*act.GetFirst(), old);
        if (BoundBssId(old.m_BssId.data))
            return NMS_OPERATION_STATUS_PARM_IN_USE;
        if (act.DeleteSelected() <= 0) {
            CFG_ERROR("WncChannelMgr::%s -> delete of the entry from database failed", kFn);
            return NMS_OPERATION_STATUS_DEL_DB_FAILED;
        }
        AuditChange(NMS_CLASS_TYPE_CHANNEL, NMS_OPERATION_TYPE_DELETE, old,
                    static_cast<_mib_channel_t*>(nullptr));
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    if (op != NMS_OPERATION_TYPE_SET_RESPONSE && op != NMS_OPERATION_TYPE_CREATE_RESPONSE &&
        op != NMS_OPERATION_TYPE_CREATE_UPDATE_RESP)
        return NMS_OPERATION_STATUS_UNSUPPORTED;
    // A pair is active with a BSSID of its own: non-zero and used by nothing else.
    if (!(rec.m_FieldMask & M_CHANNEL_BSS_ID))
        return NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG;
    if (AllZero(rec.m_BssId))
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    if (found && op == NMS_OPERATION_TYPE_CREATE_RESPONSE) {
        text = "Error: Entry already exists.";
        return NMS_OPERATION_STATUS_ENTRY_EXIST;
    }
    _mib_channel_t old{};
    if (found && act.FetchForUpdate() > 0 && act.GetFirst() != nullptr)
        Load(*act.GetFirst(), old);
    const bool same = found && memcmp(old.m_BssId.data, rec.m_BssId.data, 6) == 0;
    if (!same && !IsBssIdUnused(rec.m_BssId.data))
        return NMS_OPERATION_STATUS_PARM_DUPLICATED;
    if (found) {
        rec.m_FieldMask = M_CHANNEL_ESSID_NUM | M_CHANNEL_CHANNEL_NUMBER | M_CHANNEL_BSS_ID;
        act.GetFirst()->SetSomeFieldsUsing(rec);
        act.UpdateCurrentRow();
        AuditChange(NMS_CLASS_TYPE_CHANNEL, NMS_OPERATION_TYPE_SET_REQUEST, rec, &old);
        return NMS_OPERATION_STATUS_SUCCESS;
    }
    // A new pair: its band follows the channel (2.4 GHz up to channel 14, 5 GHz above).
    rec.m_BandType = rec.m_ChannelNumber <= 14 ? CHANNEL_BG_MODE : CHANNEL_A_MODE;
    rec.m_RfType = ATS_RF_UNKNOWN_MODEL;
    rec.m_FieldMask = ChannelTableTraits::kAllBits;
    NosChannelAction insert;
    insert.SetSearchKey(rec.m_EssidNum, rec.m_ChannelNumber, static_cast<short>(rec.m_BandType),
                        static_cast<short>(rec.m_RfType));
    if (insert.InsertUnique(&rec) != 1) {
        CFG_ERROR("WncChannelMgr::%s -> Failed to insert new entry in database.", kFn);
        return NMS_OPERATION_STATUS_DB_FAILED;
    }
    AuditChange(NMS_CLASS_TYPE_CHANNEL, NMS_OPERATION_TYPE_CREATE, rec,
                static_cast<_mib_channel_t*>(nullptr));
    return NMS_OPERATION_STATUS_SUCCESS;
}

}  // namespace Quor
