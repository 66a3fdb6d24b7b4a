#include "node_names.h"

#include <ctype.h>
#include <string.h>

namespace Quor {

bool IsSafeIfName(const char* name) {
    if (name == nullptr)
        return false;
    size_t n = strlen(name);
    if (n == 0 || n > 15 || strstr(name, "..") != nullptr || strcmp(name, ".") == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!isalnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

std::string IfCfgFileName(const char* name) {
    if (!IsSafeIfName(name))
        return std::string();
    return std::string("ifcfg-") + name;
}

}  // namespace Quor
