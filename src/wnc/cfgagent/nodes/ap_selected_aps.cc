// The APs selected in the external IDS/IPS settings, kept as a list of node ids.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ap_manager.h"

namespace Quor {

void WncAtsMgr::tokenize(const char* text, const char* delimiters) {
    m_SelectedAps.clear();
    if (text == nullptr)
        return;
    std::string s(text);
    const char* d = delimiters ? delimiters : "";
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find_first_of(d, pos);
        if (end == std::string::npos)
            end = s.size();
        if (end > pos)
            m_SelectedAps.push_back(
                static_cast<int32_t>(strtol(s.substr(pos, end - pos).c_str(), nullptr, 10)));
        pos = end + 1;
    }
}

}  // namespace Quor
