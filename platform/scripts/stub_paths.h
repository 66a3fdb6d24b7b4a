// The appliance scripts and programs that the system starts by name and that tests play
// with the script stand-in.
#ifndef QUOR_SCRIPTS_STUB_PATHS_H
#define QUOR_SCRIPTS_STUB_PATHS_H

#include <span>

namespace Quor::Scripts {

std::span<const char* const> DefaultStubPaths();

}  // namespace Quor::Scripts

#endif
