// One live VPN connection: its record, its template name and its trace.
#include <time.h>

#include "WncCmVpnConn.h"
#include "agent_common.h"

namespace Quor {

VpnConnData::VpnConnData(const _mib_vpn_connection_t& rec) : m_Rec(rec) {
    m_Rec.m_LocalVirtualIfName = nullptr;
    m_Rec.m_IpSecConnTemplateName = nullptr;
    m_Rec.m_PUserName[sizeof m_Rec.m_PUserName - 1] = '\0';
    m_Rec.m_ConnectionTime = static_cast<NmsAbsTime_t>(time(nullptr));
}

_mib_vpn_connection_t VpnConnData::GetConnectionData() const {
    _mib_vpn_connection_t r = m_Rec;
    r.m_IpSecConnTemplateName = m_TemplateName.empty() ? nullptr : m_TemplateName.c_str();
    return r;
}

void VpnConnData::SetTemplateName(const char* name) {
    if (name == nullptr) {
        CFG_ERROR("WncCmVpnConn::%s -> Input pTemplateName %x = NULL", "SetTemplateName", 0u);
        return;
    }
    m_TemplateName = name;
}

void VpnConnData::UpdateConnData(const _mib_vpn_connection_t& rec) {
    uint64_t m = rec.m_FieldMask;
    if (m & M_VPN_CONNECTION_MAC_ADDRESS)
        m_Rec.m_MacAddress = rec.m_MacAddress;
    if (m & M_VPN_CONNECTION_CLIENT_IP_ADDR)
        m_Rec.m_ClientIpAddr = rec.m_ClientIpAddr;
    if (m & M_VPN_CONNECTION_LOCAL_VIRTUAL_IF_INDEX)
        m_Rec.m_LocalVirtualIfIndex = rec.m_LocalVirtualIfIndex;
    if (m & M_VPN_CONNECTION_IP_SEC_CONN_TEMPLATE_ID)
        m_Rec.m_IpSecConnTemplateId = rec.m_IpSecConnTemplateId;
    if (m & M_VPN_CONNECTION_CONNECTION_TIME)
        m_Rec.m_ConnectionTime = rec.m_ConnectionTime;
    if (m & M_VPN_CONNECTION_P_USER_NAME) {
        memcpy(m_Rec.m_PUserName, rec.m_PUserName, sizeof m_Rec.m_PUserName);
        m_Rec.m_PUserName[sizeof m_Rec.m_PUserName - 1] = '\0';
    }
}

void VpnConnData::Dump() const {
    if (!mtrflag(&NMS_CONFIGMGR_TRFLG, 0))
        return;
    const uint8_t* m = m_Rec.m_MacAddress.data;
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "%s", "--------------- VPN Connection ---------------------");
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "MAC          : %02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2],
              m[3], m[4], m[5]);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "IP           : %08x", m_Rec.m_ClientIpAddr);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "IfIndex      : %u", m_Rec.m_LocalVirtualIfIndex);
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "Template     : %u %s", m_Rec.m_IpSecConnTemplateId,
              m_TemplateName.c_str());
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "User         : %s", m_Rec.m_PUserName);
}

}  // namespace Quor
