#include "util/host_names.h"

#include <ctype.h>
#include <string.h>

namespace Quor {

namespace {

// Labels of letters, digits and "-" separated by single dots, none beginning or ending
// with "-", each at most maxLabel characters, maxTotal in all.
bool IsDottedLabels(const char* name, size_t maxLabel, size_t maxTotal) {
    if (name == nullptr)
        return false;
    size_t n = strlen(name);
    if (n < 1 || n > maxTotal)
        return false;
    size_t label = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '.') {
            if (label == 0 || name[i - 1] == '-')
                return false;
            label = 0;
            continue;
        }
        if (!isalnum(c) && c != '-')
            return false;
        if ((c == '-' && label == 0) || ++label > maxLabel)
            return false;
    }
    return label > 0 && name[n - 1] != '-';
}

}  // namespace

bool IsValidHostName(const char* name) {
    return IsDottedLabels(name, 32, 32);
}

bool IsValidDomainName(const char* name) {
    return IsDottedLabels(name, 63, 72);
}

}  // namespace Quor
