// WncStationSecurity: the station view of class 113 and the security states of the station
// database (declared with the other views in station_views.h).
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONSECURITY_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONSECURITY_H

#include "station_views.h"

#endif
