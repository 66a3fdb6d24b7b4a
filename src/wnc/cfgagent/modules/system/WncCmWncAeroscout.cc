// The location engine's settings and their notices to the location agent.
#include "WncCmWncAeroscout.h"

#include <string.h>

namespace Quor {

namespace {

constexpr int16_t kLocationAgentMbx = 95;
constexpr uint16_t kDefaultPort = 12092;

}  // namespace

void WncAeroscoutTraits::Defaults(Record& r) {
    memset(&r, 0, sizeof r);
    r.m_Mode = NMS_DISABLE;
    r.m_IpAddr = 0;
    r.m_Port = kDefaultPort;
}

void WncAeroscoutTraits::Dump(const Record& r) {
    CFG_TRACE(NMS_DEBUG_TRFLG, "------------- AEROSCOUT GLOBAL VARIABLES------------ ");
    CFG_TRACE(NMS_DEBUG_TRFLG, "FieldMask = %llx", static_cast<unsigned long long>(r.m_FieldMask));
    CFG_TRACE(NMS_DEBUG_TRFLG, "Mode      = %s", r.m_Mode == NMS_ENABLE ? "Enabled" : "Disabled");
    CFG_TRACE(NMS_DEBUG_TRFLG, "IpAddr    = %u.%u.%u.%u", r.m_IpAddr >> 24,
              (r.m_IpAddr >> 16) & 0xFF, (r.m_IpAddr >> 8) & 0xFF, r.m_IpAddr & 0xFF);
    CFG_TRACE(NMS_DEBUG_TRFLG, "Port      = %u", static_cast<unsigned>(r.m_Port));
}

WncCmWncAeroscout* WncCmWncAeroscout::Instance() {
    static WncCmWncAeroscout instance;
    return &instance;
}

void WncCmWncAeroscout::Changing(const _mib_aeroscout_t& req, const _mib_aeroscout_t& old) {
    uint64_t m = req.m_FieldMask;
    if (((m & M_AEROSCOUT_MODE) && req.m_Mode != old.m_Mode) ||
        ((m & M_AEROSCOUT_IP_ADDR) && req.m_IpAddr != old.m_IpAddr) ||
        ((m & M_AEROSCOUT_PORT) && req.m_Port != old.m_Port))
        InformAeroscoutAgent();  // a failed notice is its error line only
}

int WncCmWncAeroscout::InformAeroscoutAgent() {
    _nms_message_header_t h =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_AVC_NOTIF, static_cast<CommNodeType_t>(1), 1,
                     NMS_CLASS_TYPE_AEROSCOUT, 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    bool written = nms_msg_hdr_write(&out, &h) && nms_msg_aeroscout_write(&out, &m_Record);
    if (!written || SendMsg(0, 0, kLocationAgentMbx, reinterpret_cast<char*>(NmsBufGetData(&out)),
                            NmsBufSize(&out)) != 0) {
        CFG_ERROR(
            "WncCmWncAeroscout::%s -> Can't send configuration changes to Aeroscout Agent, "
            "FieldMask = %x",
            "InformAeroscoutAgent", static_cast<unsigned>(m_Record.m_FieldMask));
        return QRET_FAILED;
    }
    return 0;
}

void WncCmWncAeroscout::ResetAeroscoutToDefault() {
    WncAeroscoutTraits::Defaults(m_Record);
    m_Record.m_FieldMask = M_AEROSCOUT_MODE | M_AEROSCOUT_IP_ADDR | M_AEROSCOUT_PORT;
    Nos::instance().Attach();
    NosWncAeroscoutAction a;
    if (a.FetchAllForUpdate() > 0) {
        a.GetFirst()->SetSomeFieldsUsing(m_Record);
        a.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
}

}  // namespace Quor
