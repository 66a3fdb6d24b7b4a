// The module tables of the agent, built from cfg_modules.def: the start-up order, the
// class-to-module dispatch of the configuration, station and state managers, and the
// modules whose saved requests the audit thread ages.
#ifndef QUOR_WNC_CFGAGENT_CFG_MODULES_H
#define QUOR_WNC_CFGAGENT_CFG_MODULES_H

#include <stdint.h>

#include <vector>

#include "WncCmBase.h"

namespace Quor {

struct ModuleEntry {
    WncCmBase* module;
    const char* name;
    const char* tail;  // of the start-up failure text
    int16_t mailbox;   // 29, 115 or 98
};

// In start-up order.
std::vector<ModuleEntry>& ConfigModules();
std::vector<ModuleEntry>& StateModules();
// The module of a class, or null.
WncCmBase* ConfigModuleForClass(uint32_t classType);
WncCmBase* StationModuleForClass(uint32_t classType);
WncCmBase* StateModuleForClass(uint32_t classType);
std::vector<WncCmBase*>& CleanupModules();

// Puts replacement in old's place in every table (before the agent starts): how a test
// module takes the place of a module.
void ReplaceModule(WncCmBase* old, WncCmBase* replacement);

}  // namespace Quor

#endif
