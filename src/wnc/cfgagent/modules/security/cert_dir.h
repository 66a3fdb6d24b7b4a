// The certificate directory /opt/quor/cert/ (through the root prefix): its file names, the
// name rules of certificate files, and the check that keeps removals inside it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_CERT_DIR_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_CERT_DIR_H

#include <string>
#include <vector>

namespace Quor {

constexpr const char* kCertDir = "/opt/quor/cert/";
constexpr const char* kDefaultCertName = "controller.pem";

// The part after the last "/" (the whole text without one).
std::string BaseName(const std::string& path);
// A name without "/" is a file of the certificate directory; a name with one a path.
std::string CertPathOf(const std::string& name);
// The text from the first "." of the name equals ext, ignoring case.
bool HasExtension(const std::string& name, const char* ext);

// The names of the regular files in the certificate directory that do not begin with a
// dot, sorted as ls sorts them in the C locale; false (errno set) when the directory
// can't be read.
bool CertDirFiles(std::vector<std::string>& names);

// Whether path (a system path) may be removed as a certificate file: kFile when it names
// a regular file (not a symbolic link) directly inside the certificate directory, without
// a ".." part, its folder resolving to the directory itself; kMissing when such a path
// names nothing; kRefused for every other path.
enum class CertFileCheck { kFile, kMissing, kRefused };
CertFileCheck CheckCertDirFile(const std::string& path);

// Whether two system paths name the same file however they are spelled ("//", "/./", a
// folder through a link): their canonical paths are equal, or, where one does not
// resolve, their texts.
bool SameCertFile(const std::string& a, const std::string& b);

}  // namespace Quor

#endif
