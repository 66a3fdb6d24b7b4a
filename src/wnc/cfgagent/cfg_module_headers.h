// Headers of the configuration modules that are built (KIND REAL in cfg_modules.def).
#ifndef QUOR_WNC_CFGAGENT_CFG_MODULE_HEADERS_H
#define QUOR_WNC_CFGAGENT_CFG_MODULE_HEADERS_H

#include "nodes/ap_manager.h"
#include "stub_modules.h"
#include "nodes/WncAscMgr.h"
#include "nodes/WncInterfaceMgr.h"
#include "nodes/WncIpAddrMgr.h"

// Stand-ins with lookups that other modules call (KIND SPECIAL).
#include "modules/wlan/gre_lookups.h"
#include "modules/wlan/vlan_lookups.h"

#endif
