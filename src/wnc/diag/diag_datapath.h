// The controller data-path and table monitors: the fast path, the transport's
// mailboxes, the registrar's tables, the AP counts of registrar, transport and
// discovery, the interfaces' error counters, the client density and the APs that miss
// keep-alives.  Most script lines are blank-separated key=value pairs; each parser takes
// one line (a writable copy), compares it with the previous sample and sends what it
// finds.
#ifndef QUOR_WNC_DIAG_DIAG_DATAPATH_H
#define QUOR_WNC_DIAG_DIAG_DATAPATH_H

namespace Quor {

// 22 pairs: state, upEntry, downEntry, qos, activeEntry, cache add, three unused,
// cache flush, unused, totalPkt, eligiblePkt, hashUp trials and hits, hashDown trials
// and hits, four unused, Error.
void Diag_parseFastpathLine(char* line);
// 8 pairs: node, instance, mbxId, rxTotal, rxErr, txTotal, txErr, readQlen.
void Diag_parseMailboxLine(char* line);
// 5 pairs: vlan, bss-ap, bss, ess, sec-policy.
void Diag_parseWncregLine(char* line);
// A name pair, then 12 counter pairs.
void Diag_parseInterfaceLine(char* line);
// A registrar table line: the AP number and the client from its 91st character.
void Diag_countClientLine(const char* line);
void Diag_checkClientDensity();
// A keep-alive line of the discovery log: "... P<x><17-character AP name> ... no:<AP
// number>) ... kplv<n>s ...".
void Diag_parseKeepaliveLine(char* line);
// Appends the discovery log's lines newer than the marker to the scratch file; true
// when the scratch file holds lines to parse.
bool Diag_tailDiscoveryLog();

}  // namespace Quor

#endif
