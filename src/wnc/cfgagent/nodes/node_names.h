// Checks of interface names: they form the names of the interface files.
#ifndef QUOR_WNC_CFGAGENT_NODES_NODE_NAMES_H
#define QUOR_WNC_CFGAGENT_NODES_NODE_NAMES_H

#include <string>

namespace Quor {

// True for 1 to 15 characters of letters, digits, ".", "_" and "-", other than "." and
// "..", and without "..".
bool IsSafeIfName(const char* name);
// "ifcfg-" + name, or "" when the name is not safe.
std::string IfCfgFileName(const char* name);

}  // namespace Quor

#endif
