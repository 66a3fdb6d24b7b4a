// The certificate directory's files and name rules.
#include "cert_dir.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "util/quor_root.h"

namespace Quor {

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CertPathOf(const std::string& name) {
    return name.find('/') != std::string::npos ? name : kCertDir + name;
}

bool HasExtension(const std::string& name, const char* ext) {
    size_t dot = name.find('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot, ext) == 0;
}

bool CertDirFiles(std::vector<std::string>& names) {
    names.clear();
    std::string dir = QuorPath(kCertDir);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        if (stat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

CertFileCheck CheckCertDirFile(const std::string& path) {
    std::string name = BaseName(path);
    if (name.empty() || name == "." || name == "..")
        return CertFileCheck::kRefused;
    for (size_t at = 0; (at = path.find("..", at)) != std::string::npos; at += 2) {
        bool startsPart = at == 0 || path[at - 1] == '/';
        bool endsPart = at + 2 == path.size() || path[at + 2] == '/';
        if (startsPart && endsPart)
            return CertFileCheck::kRefused;
    }
    std::string real = QuorPath(path);
    char folder[PATH_MAX], dir[PATH_MAX];
    std::string parent = real.substr(0, real.size() - name.size());
    if (realpath(parent.c_str(), folder) == nullptr ||
        realpath(QuorPath(kCertDir).c_str(), dir) == nullptr || strcmp(folder, dir) != 0)
        return CertFileCheck::kRefused;
    struct stat st;
    if (lstat(real.c_str(), &st) != 0)
        return errno == ENOENT ? CertFileCheck::kMissing : CertFileCheck::kRefused;
    return S_ISREG(st.st_mode) ? CertFileCheck::kFile : CertFileCheck::kRefused;
}

bool SameCertFile(const std::string& a, const std::string& b) {
    char realA[PATH_MAX], realB[PATH_MAX];
    if (realpath(QuorPath(a).c_str(), realA) != nullptr &&
        realpath(QuorPath(b).c_str(), realB) != nullptr)
        return strcmp(realA, realB) == 0;
    return a == b;
}

}  // namespace Quor
