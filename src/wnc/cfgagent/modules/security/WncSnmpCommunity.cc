// The SNMP community module's instance, trace dump and stored-community query.
#include "WncSnmpCommunity.h"

namespace Quor {

WncSnmpCommunity* WncSnmpCommunity::Instance() {
    static WncSnmpCommunity instance;
    return &instance;
}

void SnmpCommunityTraits::Dump(const Rec& rec) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "----------------- Snmp Community --------------");
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "   Community String = %s", Hidden(rec.m_CommunityStr));
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "   Access Priviledge = %d", static_cast<int>(rec.m_Priviledge));
}

bool WncSnmpCommunity::AnyConfigured() {
    Action act;
    bool any = act.FetchAll() > 0;
    Nos::instance().EndRead();
    return any;
}

}  // namespace Quor
