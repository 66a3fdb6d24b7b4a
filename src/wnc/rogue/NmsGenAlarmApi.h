// NmsGenAlarmApi: ALARM_INDICATION messages to the agent's alarm handler (mailbox 31): the
// header named after the alarmed object, one alarm record and an optional extra record of
// the object's class.
#ifndef QUOR_WNC_ROGUE_NMSGENALARMAPI_H
#define QUOR_WNC_ROGUE_NMSGENALARMAPI_H

#include "comm/UcommMailBox.h"
#include "nms/nms_mib.h"

namespace Quor {

class NmsGenAlarmApi {
  public:
    // extra: a record of the name's class (ATS_ENTRY, IF_ENTRY, IF_802_11_ENTRY, TOPO_ASCATS,
    // TOPO_STAATS) or null.
    static int SendAlarmEntry(_mib_alarm_entry_t& alarm, const _nms_naming_type_t& name,
                              UcommMailBox* mailbox, const void* extra);
    static int SendAlarm(QuorAlarmType_t type, AlarmSeverityType_t severity,
                         const _nms_naming_type_t& name, UcommMailBox* mailbox, const void* extra);
    static void EncodeAlarm(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                            const _mib_alarm_entry_t& alarm, NmsClassType_t classType,
                            const void* extra);
    static int SendMsg(_nms_buffer_t& buf, UcommMailBox* mailbox);
};

}  // namespace Quor

#endif
