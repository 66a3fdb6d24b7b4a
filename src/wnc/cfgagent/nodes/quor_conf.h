// The few keys of the controller template file "quor.conf" (in the agent's working
// directory) that node management reads and writes: UDP_IF, REAL_IF and
// SECOND_INTERFACE_MODE.  Each call opens the file afresh, so a value is never stale.
#ifndef QUOR_WNC_CFGAGENT_NODES_QUOR_CONF_H
#define QUOR_WNC_CFGAGENT_NODES_QUOR_CONF_H

#include <string>

namespace Quor {

// The key's value; false when the file or the key is missing.
bool QuorConfValue(const char* key, std::string& value);
// Sets the key and writes the file (the previous one kept as quor.conf.bak); 0 or the
// editor's code.
int SetQuorConfValue(const char* key, const char* value);

}  // namespace Quor

#endif
