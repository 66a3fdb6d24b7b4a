// The reachability monitors: the default gateway, the VLAN gateways, the RADIUS servers,
// the default DHCP server and the VLAN DHCP servers, all probed by diag_util.sh.  An
// outage is reported once when it begins, at every level switched on in its rule, and
// its end once at level Info with its length in clock seconds.
#ifndef QUOR_WNC_DIAG_DIAG_REACH_H
#define QUOR_WNC_DIAG_DIAG_REACH_H

namespace Quor {

// One line of the VLAN list, "<name> <tag> <gateway>", into vlanTable[index]; one line
// of the RADIUS list, the server's address, into radiusTable[index].  0, or -1 when the
// index is 512 or more or a field is missing (the list ends there).
int Diag_noteVlan(int index, char* line);
int Diag_noteRadiusServer(int index, char* line);

}  // namespace Quor

#endif
