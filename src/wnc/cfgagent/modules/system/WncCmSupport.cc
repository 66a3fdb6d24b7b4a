// The feature-support record, read from and set in the modules that hold its values.
#include "WncCmSupport.h"

#include "agent_common.h"
#include "modules/wlan/WncCmQosVars.h"
#include "radio/WncCmCountryProfile.h"
#include "record_reply.h"

namespace Quor {

WncCmSupport* WncCmSupport::Instance() {
    static WncCmSupport instance;
    return &instance;
}

_mib_support_t WncCmSupport::Current() {
    _mib_support_t rec{};
    rec.m_FieldMask = ~0ULL;
    rec.m_ChannelDomainCheck =
        WncCmCountryProfile::Instance()->IsDomainCheckEnabled() ? NMS_ON : NMS_OFF;
    rec.m_SipProxy = static_cast<NmsIpProxyType_t>(WncCmQosVars::Instance()->GetIpProxyType());
    return rec;
}

int WncCmSupport::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    // The request's record is read and not used.
    _mib_support_t request;
    ReadRequestRecord(buf, hdr, nms_msg_support_read, request);
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_NumOfRecords = 1;
    hdr.m_MoreFlag = 0;
    _mib_support_t rec = Current();
    return SendReply(msg, hdr, &rec);
}

int WncCmSupport::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                _nms_buffer_t& buf) {
    return ProcessGet(hdr, msg, buf);
}

int WncCmSupport::ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
    hdr.m_MoreFlag = 0;
    _mib_support_t rec;
    if (!ReadRequestRecord(buf, hdr, nms_msg_support_read, rec)) {
        CFG_ERROR("WncCmSupport::%s -> the request's record runs past the message", "ProcessSet");
        hdr.m_OpStatus = NMS_OPERATION_STATUS_CORRUPTED_DATA;
        hdr.m_NumOfRecords = 0;
        SendReply(msg, hdr, nullptr);
        return QRET_NOT_INIT;
    }
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    bool hasRecord = hdr.m_NumOfRecords != 0;
    if (hasRecord && (rec.m_FieldMask & M_SUPPORT_CHANNEL_DOMAIN_CHECK) != 0) {
        WncCmCountryProfile* country = WncCmCountryProfile::Instance();
        if (rec.m_ChannelDomainCheck == 1)
            country->EnableChannelDomainCheck();
        else
            country->DisableChannelDomainCheck();
    }
    hdr.m_NumOfRecords = hasRecord ? 1 : 0;
    return SendReply(msg, hdr, hasRecord ? &rec : nullptr);
}

int WncCmSupport::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            const _mib_support_t* record) {
    static const char* kFn = "SendReply";
    UcommMailBox* mailbox = GetLocalMailBox();
    if (mailbox == nullptr) {
        CFG_ERROR("WncCmSupport::%s -> WncCmSupport handler not initialized, no mailbox assigned",
                  kFn);
        return QRET_NOT_INIT;
    }
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (!nms_msg_hdr_write(&out, &hdr) ||
        (record != nullptr && !nms_msg_support_write(&out, record))) {
        CFG_ERROR("WncCmSupport::%s -> the answer does not fit in one message", kFn);
        return QRET_FAILED;
    }
    UcommMailBoxMsg answer(NmsBufSize(&out));
    answer.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    int r = mailbox->SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                             msg.GetRemoteMbxId(), &answer, UnreliableOptions(), false);
    if (r != 0)
        CFG_ERROR("WncCmSupport::%s -> Failed to send response to originator. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
    return r;
}

}  // namespace Quor
