/* The codec headers are plain C as well: kernel modules written in C include them. */
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_mib.h"

int codec_c_api_vlan_size(void) {
    _mib_vlan_t vlan = {0};
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    vlan.m_FieldMask = M_VLAN_TAG | M_VLAN_Name;
    vlan.m_Name = "lab";
    if (!nms_msg_vlan_write(&buf, &vlan)) {
        return -1;
    }
    return (int)NmsBufSize(&buf);
}
