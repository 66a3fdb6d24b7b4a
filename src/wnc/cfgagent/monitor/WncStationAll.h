// WncStationAll: the station view of class 109 (station_views.h), with the rules by which a
// stored station record takes in new information: registrar records, departures, class-109
// change notifications, and the create and delete notices to the diagnostics daemon.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONALL_H
#define QUOR_WNC_CFGAGENT_MONITOR_WNCSTATIONALL_H

#include "station_views.h"

#endif
