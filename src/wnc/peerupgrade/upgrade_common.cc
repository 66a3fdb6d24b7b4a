// Checks of versions and locations, and the program runner.
#include "upgrade_common.h"

#include <strings.h>
#include <sys/wait.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

void StderrOutput::Print(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

bool ValidVersion(const std::string& version) {
    if (version.empty() || version.size() > kMaxVersion)
        return false;
    for (unsigned char c : version)
        if (!isalnum(c) && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

bool ValidLocation(const std::string& location) {
    if (location.empty()) {
        fprintf(stderr, "Error: An image location must be supplied.\n");
        return false;
    }
    for (unsigned char c : location) {
        if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '`' || c == '\\') {
            fprintf(stderr, "Error: Invalid character in the image location.\n");
            return false;
        }
    }
    size_t colon = location.find(':');
    if (colon != std::string::npos && location.find('/') == std::string::npos) {
        fprintf(stderr, "invalid image path\n");
        return false;
    }
    StderrOutput out;
    std::string copy = location;
    NmsUrlAccount account;
    return NmsParseFileUrl(out, copy.data(), account) == 0;
}

std::string VersionOfLocation(const std::string& location) {
    size_t slash = location.rfind('/');
    std::string last = slash == std::string::npos ? location : location.substr(slash + 1);
    size_t at = last.find(kImagePrefix);
    if (at == std::string::npos)
        return "";
    std::string rest = last.substr(at + strlen(kImagePrefix));
    size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 >= rest.size())
        return "";
    size_t end = rest.find('-', dash + 1);
    std::string version = rest.substr(0, end);
    if (end == dash + 1)
        return "";
    return ValidVersion(version) ? version : "";
}

int RunProgram(const std::string& path, const Words& argv, const std::string& directory) {
    std::vector<const char*> av;
    for (const auto& a : argv)
        av.push_back(a.c_str());
    av.push_back(nullptr);
    StderrOutput out;
    std::string dir = directory.empty() ? "" : QuorPath(directory);
    int ws = NmsForkExecWait(out, path.c_str(), av.data(), dir.empty() ? nullptr : dir.c_str());
    if (ws == kNmsCmdFailure)
        return 127;
    if (WIFEXITED(ws))
        return WEXITSTATUS(ws);
    if (WIFSIGNALED(ws))
        return 128 + WTERMSIG(ws);
    return 127;
}

bool ReadRunningVersion(std::string* version) {
    std::ifstream in(QuorPath(kVersionFile));
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    if (line.size() > 49)
        line.resize(49);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *version = line;
    return true;
}

}  // namespace Quor::PeerUpgrade
