#include "util/NmsCfgFileBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "util_diag.h"

namespace Quor {

namespace {

constexpr size_t kLineMax = 1023;  // longest logical line kept

bool IsLeadingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\'' || c == '\n';
}

// Text that would change the meaning of a shell-sourced KEY=value file.
bool HasUnsafeChar(const char* s, size_t n) {
    for (size_t i = 0; i < n && s[i]; i++) {
        if (s[i] == '\'' || s[i] == '"' || s[i] == '\n' || s[i] == '\r')
            return true;
    }
    return false;
}

bool ValidName(const char* name) {
    if (!name || !*name)
        return false;
    size_t n = strlen(name);
    if (n > _NmsConfigParm_t::kNameMax)
        return false;
    return !HasUnsafeChar(name, n) && !strchr(name, '=');
}

std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncDir(const std::string& path) {
    int fd = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string UniqueSibling(const std::string& path, const char* what) {
    static std::atomic<unsigned> counter{0};
    return path + "." + what + "." + std::to_string(getpid()) + "." +
           std::to_string(counter.fetch_add(1));
}

}  // namespace

NmsCfgFileBase::NmsCfgFileBase() : m_Modified(false), m_BackupDone(false), m_Valid(false) {}

NmsCfgFileBase::~NmsCfgFileBase() {
    Cleanup();
}

void NmsCfgFileBase::Cleanup() {
    // The list holds a subset of the map's records (RemoveCfgParmFromList keeps them
    // in the map), so the map owns them.
    for (auto& [name, parm] : m_ParmMap)
        delete parm;
    m_ParmMap.clear();
    m_ParmList.clear();
}

char* NmsCfgFileBase::StripLeadingBlank(char* text) {
    if (!text)
        return nullptr;
    while (*text && IsLeadingBlank(*text))
        text++;
    return *text ? text : nullptr;
}

_NmsConfigParm_t* NmsCfgFileBase::NewParm(const char* name, size_t nameLen, const char* value,
                                          size_t valueLen, const char* allocFailure) {
    if (nameLen > _NmsConfigParm_t::kNameMax || valueLen > _NmsConfigParm_t::kValueMax) {
        UtilDiag::Error("Line dropped, key or value too long: %.*s",
                        static_cast<int>(nameLen < 64 ? nameLen : 64), name);
        return nullptr;
    }
    auto* parm = new (std::nothrow) _NmsConfigParm_t;
    if (!parm) {
        UtilDiag::Error("%s", allocFailure);
        return nullptr;
    }
    memcpy(parm->parm_name, name, nameLen);
    parm->parm_name[nameLen] = '\0';
    memcpy(parm->parm_value, value, valueLen);
    parm->parm_value[valueLen] = '\0';
    return parm;
}

_NmsConfigParm_t* NmsCfgFileBase::ParseCommandLine(char* line) {
    if (!line || line[0] == '#' || line[0] == '\n' || line[0] == '\0')
        return nullptr;
    while (*line == '=')
        line++;
    char* eq = strchr(line, '=');
    if (!eq)
        return nullptr;

    char* name = line;
    while (name < eq && IsLeadingBlank(*name))
        name++;
    if (name == eq)
        return nullptr;

    char* value = eq + 1;
    while (*value == '\'' || *value == '\n')
        value++;
    char* end = value;
    while (*end && *end != '\'' && *end != '\n')
        end++;
    while (value < end && (*value == ' ' || *value == '\t' || *value == '\''))
        value++;
    if (value == end)
        return nullptr;

    return NewParm(name, eq - name, value, end - value,
                   "NmsCfgFileBase::ParseCommandLine -> Can't allocate memory NmsConfigParm_t");
}

void NmsCfgFileBase::AddParsed(_NmsConfigParm_t* parm) {
    if (!parm)
        return;
    if (m_ParmMap.count(parm->parm_name)) {  // the first occurrence of a key wins
        delete parm;
        return;
    }
    m_ParmMap.emplace(parm->parm_name, parm);
    m_ParmList.push_back(parm);
}

int NmsCfgFileBase::Init(const char* path, bool create) {
    if (!path)
        return kInvalidArgument;
    m_Valid = false;
    m_FileName = path;

    FILE* fp = fopen(path, "r");
    if (!fp && errno == ENOENT && create)
        fp = fopen(path, "w+");
    if (!fp) {
        UtilDiag::Error("NmsCfgFileBase::Init -> Can't open file for read: %s, Error = %s", path,
                        strerror(errno));
        return kFileFailure;
    }
    Cleanup();

    char chunk[kLineMax + 1];
    std::string logical;
    bool pending = false;
    while (fgets(chunk, sizeof chunk, fp)) {
        size_t n = strlen(chunk);
        size_t body = (n && chunk[n - 1] == '\n') ? n - 1 : n;
        pending = true;
        if (body && chunk[body - 1] == '\\') {
            logical += ' ';
            logical.append(chunk, body - 1);
            if (logical.size() > kLineMax)
                logical.resize(kLineMax);
            continue;
        }
        logical.append(chunk, n);
        if (logical.size() > kLineMax)
            logical.resize(kLineMax);
        AddParsed(ParseCommandLine(logical.data()));
        logical.clear();
        pending = false;
    }
    if (pending)
        AddParsed(ParseCommandLine(logical.data()));  // continued last line
    fclose(fp);
    m_Valid = true;
    return 0;
}

_NmsConfigParm_t* NmsCfgFileBase::GetParmHandle(const char* name, bool create) {
    if (!name)
        return nullptr;
    auto it = m_ParmMap.find(name);
    if (it != m_ParmMap.end())
        return it->second;
    if (!create || !*name || strlen(name) > _NmsConfigParm_t::kNameMax)
        return nullptr;
    auto* parm = new (std::nothrow) _NmsConfigParm_t;
    if (!parm) {
        UtilDiag::Error("NmsCfgFileBase::GetParmHandle -> Can't allocate memory");
        return nullptr;
    }
    strcpy(parm->parm_name, name);
    parm->parm_value[0] = '\0';
    m_ParmMap.emplace(parm->parm_name, parm);
    m_ParmList.push_back(parm);
    return parm;
}

const char* NmsCfgFileBase::GetCfgParmValue(const char* name) {
    _NmsConfigParm_t* parm = GetParmHandle(name, false);
    return parm ? parm->parm_value : nullptr;
}

int NmsCfgFileBase::UpdateCfgParmString(const char* name, const char* text, int length) {
    if (!ValidName(name))
        return kInvalidArgument;
    _NmsConfigParm_t* parm = GetParmHandle(name, true);
    if (!parm)
        return kResourceFailure;
    if (!text || length <= 0 || length > _NmsConfigParm_t::kValueMax)
        return kInvalidArgument;
    size_t n = strnlen(text, length);
    if (n == 0 || HasUnsafeChar(text, n))
        return kInvalidArgument;
    memcpy(parm->parm_value, text, n);
    parm->parm_value[n] = '\0';
    m_Modified = true;
    return 0;
}

int NmsCfgFileBase::CheckedUpdate(const char* name, const char* value) {
    return UpdateCfgParmString(name, value, static_cast<int>(strlen(value)));
}

int NmsCfgFileBase::UpdateCfgParmIp(const char* name, uint32_t hostOrderAddr) {
    struct in_addr a = {htonl(hostOrderAddr)};
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a, text, sizeof text);
    return CheckedUpdate(name, text);
}

int NmsCfgFileBase::UpdateCfgParmInt(const char* name, uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
    return CheckedUpdate(name, text);
}

int NmsCfgFileBase::UpdateCfgParmBool(const char* name, bool value) {
    return CheckedUpdate(name, value ? "true" : "false");
}

int NmsCfgFileBase::UpdateCfgParmMac(const char* name, const unsigned char* mac) {
    if (!ValidName(name))
        return kInvalidArgument;
    if (!GetParmHandle(name, true) || !mac)
        return kResourceFailure;
    char text[18];
    snprintf(text, sizeof text, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", mac[0], mac[1], mac[2],
             mac[3], mac[4], mac[5]);
    return CheckedUpdate(name, text);
}

void NmsCfgFileBase::RemoveCfgParmFromList(const char* name) {
    if (!name) {
        UtilDiag::Error("NmsCfgFileBase::%s -> pParmName == NULL", "RemoveCfgParmFromList");
        return;
    }
    for (auto it = m_ParmList.begin(); it != m_ParmList.end(); ++it) {
        if (strcmp((*it)->parm_name, name) == 0) {
            m_ParmList.erase(it);
            return;
        }
    }
}

void NmsCfgFileBase::DeleteCfgParm(const char* name) {
    RemoveCfgParmFromList(name);
    if (!name)
        return;
    auto it = m_ParmMap.find(name);
    if (it == m_ParmMap.end())
        return;
    _NmsConfigParm_t* parm = it->second;
    m_ParmMap.erase(it);
    delete parm;
    m_Modified = true;
}

int NmsCfgFileBase::UpdateChangesToCfg(FILE* fp) {
    for (const _NmsConfigParm_t* parm : m_ParmList) {
        if (fprintf(fp, "%s=%s\n", parm->parm_name, parm->parm_value) < 0)
            return kFileFailure;
    }
    return 0;
}

int NmsCfgFileBase::RenameToBackupCfgFile() {
    if (m_FileName.empty())
        return kInvalidArgument;
    std::string backup = m_FileName + ".bak";
    if (rename(m_FileName.c_str(), backup.c_str()) != 0) {
        UtilDiag::Error(
            "NmsCfgFileBase::RenameToBackupCfgFile -> Can't rename file %s to %s.bak. "
            "Error = %s",
            m_FileName.c_str(), m_FileName.c_str(), strerror(errno));
        return kFileFailure;
    }
    return 0;
}

// Makes <path>.bak hold the current file while the file itself stays in place, so that
// a crash at any moment leaves both the file and its backup whole.
int NmsCfgFileBase::KeepBackup() {
    std::string backup = m_FileName + ".bak";
    std::string link_name = UniqueSibling(m_FileName, "bak");
    if (link(m_FileName.c_str(), link_name.c_str()) != 0) {
        if (errno == ENOENT)
            return 0;  // nothing to keep yet
        UtilDiag::Error(
            "NmsCfgFileBase::RenameToBackupCfgFile -> Can't rename file %s to %s.bak. "
            "Error = %s",
            m_FileName.c_str(), m_FileName.c_str(), strerror(errno));
        return kFileFailure;
    }
    if (rename(link_name.c_str(), backup.c_str()) != 0) {
        UtilDiag::Error(
            "NmsCfgFileBase::RenameToBackupCfgFile -> Can't rename file %s to %s.bak. "
            "Error = %s",
            m_FileName.c_str(), m_FileName.c_str(), strerror(errno));
        unlink(link_name.c_str());
        return kFileFailure;
    }
    return 0;
}

// The new content goes to a temporary file beside the file, is flushed to disk and then
// renamed over the file: a crash or a full disk leaves the old file or the new one,
// never a part of either.
int NmsCfgFileBase::GenerateNewCfgFile() {
    if (!m_Modified)
        return 0;
    if (m_FileName.empty())
        return kInvalidArgument;

    std::string temp = UniqueSibling(m_FileName, "new");
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    FILE* fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!fp) {
        UtilDiag::Error(
            "NmsCfgFileBase::GenerateNewCfgFile -> Can't open file %s for write. "
            "Error = %s",
            m_FileName.c_str(), strerror(errno));
        if (fd >= 0)
            close(fd);
        unlink(temp.c_str());
        return kFileFailure;
    }
    struct stat old;
    if (stat(m_FileName.c_str(), &old) == 0) {
        // The rewritten file keeps the owner and permissions of the one it replaces.
        // Both are best effort: a caller that may not give the file away still writes it.
        (void)!fchown(fd, old.st_uid, old.st_gid);
        (void)!fchmod(fd, old.st_mode & 07777);
    }

    int result = UpdateChangesToCfg(fp);
    bool written = fflush(fp) == 0 && !ferror(fp) && fsync(fd) == 0;
    int saved = errno;
    written = (fclose(fp) == 0) && written;
    if (result != 0 || !written) {
        if (!written) {
            UtilDiag::Error(
                "NmsCfgFileBase::GenerateNewCfgFile -> Can't write file %s. "
                "Error = %s",
                m_FileName.c_str(), strerror(saved));
        }
        unlink(temp.c_str());
        return result != 0 ? result : kFileFailure;
    }

    if (!m_BackupDone) {
        KeepBackup();
        m_BackupDone = true;  // whatever the outcome, as a later write keeps the first backup
    }
    if (rename(temp.c_str(), m_FileName.c_str()) != 0) {
        UtilDiag::Error(
            "NmsCfgFileBase::GenerateNewCfgFile -> Can't open file %s for write. "
            "Error = %s",
            m_FileName.c_str(), strerror(errno));
        unlink(temp.c_str());
        return kFileFailure;
    }
    SyncDir(m_FileName);
    m_Modified = false;
    return 0;
}

}  // namespace Quor
