// Checks of names that reach file paths and files: interface names (they form the names
// of the interface files) and host names (they are written into the network and hosts
// files).
#ifndef QUOR_WNC_CFGAGENT_NODES_NODE_NAMES_H
#define QUOR_WNC_CFGAGENT_NODES_NODE_NAMES_H

#include <string>

namespace Quor {

// True for 1 to 15 characters of letters, digits, ".", "_" and "-", other than "." and
// "..", and without "..".
bool IsSafeIfName(const char* name);
// True for a host name as RFC 1123 allows it, at most 32 characters: labels of letters,
// digits and "-" separated by single dots, no label beginning or ending with "-".
bool IsValidHostName(const char* name);
// "ifcfg-" + name, or "" when the name is not safe.
std::string IfCfgFileName(const char* name);

}  // namespace Quor

#endif
