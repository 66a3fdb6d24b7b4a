// Headers of the configuration modules that are built (KIND REAL in cfg_modules.def).
#ifndef QUOR_WNC_CFGAGENT_CFG_MODULE_HEADERS_H
#define QUOR_WNC_CFGAGENT_CFG_MODULE_HEADERS_H

#include "modules/security/WncCmAuthMode.h"
#include "modules/security/WncCmRemAuth.h"
#include "modules/security/WncSnmpCommunity.h"
#include "modules/security/WncTrapCommunity.h"
#include "modules/system/WncCmApSwap.h"
#include "modules/system/WncCmBackup.h"
#include "modules/system/WncCmDnsServer.h"
#include "modules/system/WncCmIcr.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "modules/system/WncCmUpgradeStatus.h"
#include "modules/system/WncCmWncAeroscout.h"
#include "modules/system/WncCmWncMisc.h"
#include "modules/wlan/WncCmEss.h"
#include "modules/wlan/WncCmRogueApAclEntry.h"
#include "modules/wlan/WncCmSecurityProfile.h"
#include "monitor/WncStationAll.h"
#include "monitor/WncStationMain.h"
#include "monitor/WncStationSecurity.h"
#include "nodes/WncAscMgr.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/WncIpAddrMgr.h"
#include "nodes/ap_manager.h"
#include "radio/WncApReportMgr.h"
#include "radio/WncChannelMgr.h"
#include "radio/WncCmApConnectivity.h"
#include "radio/WncCmCountryProfile.h"
#include "radio/WncCmLumo.h"
#include "radio/WncCmThresholdVars.h"
#include "radio/WncCmTopo.h"
#include "radio/WncDfsMgr.h"
#include "radio/WncIf802Cap.h"
#include "radio/WncIf802Mgr.h"
#include "stub_modules.h"

// Stand-ins with lookups that other modules call (KIND SPECIAL).
#include "modules/wlan/gre_lookups.h"
#include "modules/wlan/vlan_lookups.h"

#endif
