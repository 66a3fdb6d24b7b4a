// Fetching files by FTP, SFTP, TFTP and HTTP(S) into the permitted directories, under
// size limits, and unpacking fetched software images.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd_internal.h"
#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

namespace fs = std::filesystem;
using CmdInternal::PendingChildLimits;

constexpr const char* kPrivilegedDirs[] = {
    "/tmp",
    "/opt/quor/ATS/scripts",
    "/opt/quor/etc",
    "/opt/quor/images",
    "/opt/quor/backup",
    "/opt/quor/sip/etc",
    "/opt/quor/sip/log",
    "/opt/quor/var/log",
    "/opt/quor/cert",
};
constexpr const char* kUserDirs[] = {
    "/opt/quor/ATS/scripts",
    "/opt/quor/images",
    "/opt/quor/backup",
    "/opt/quor/cert",
};
constexpr const char kImageDir[] = "/opt/quor/images";
constexpr const char kKnownHosts[] = "/opt/quor/etc/sftp_known_hosts";
constexpr unsigned long kMaxFileSize = 2147483647UL;
constexpr rlim_t kCoreLimit = 7;

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

std::vector<std::string> PermittedDirs(const NmsOutput& out) {
    std::vector<std::string> dirs;
    auto add = [&dirs](const char* d) {
        std::string rooted = QuorPath(d);
        std::string real = RealPath(rooted);
        dirs.push_back(real.empty() ? rooted : real);
    };
    if (out.IsPrivileged()) {
        for (const char* d : kPrivilegedDirs)
            add(d);
    } else {
        for (const char* d : kUserDirs)
            add(d);
    }
    return dirs;
}

// The real path of path, or of its directory when path does not exist.
std::string ResolveForCheck(const std::string& path) {
    std::string real = RealPath(path);
    if (!real.empty())
        return real;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    return RealPath(dir);
}

// Whether path is dir or lies below it, by whole path components.
bool Within(const std::string& path, const std::string& dir) {
    if (path.compare(0, dir.size(), dir) != 0)
        return false;
    return path.size() == dir.size() || path[dir.size()] == '/' || dir == "/";
}

std::string LocalPath(const NmsUrlAccount& account) {
    return account.m_LocalDir.empty() ? account.m_File : account.m_LocalDir + "/" + account.m_File;
}

const char* DirOrNull(const NmsUrlAccount& account) {
    return account.m_LocalDir.empty() ? nullptr : account.m_LocalDir.c_str();
}

bool HasAny(const std::string& s, const char* chars) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f || strchr(chars, c))
            return true;
    }
    return false;
}

bool ValidUser(const std::string& user) {
    if (!user.empty() && user[0] == '-')
        return false;
    for (char c : user) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Fields of an account go into a transfer program's command lines or argument vector:
// each must stay one word of one line there.
bool ValidAccount(NmsOutput& out, const char* operation, const NmsUrlAccount& account) {
    const char* bad = nullptr;
    if (!CmdInternal::ValidHost(account.m_Host.c_str())) {
        bad = "host name";
    } else if (!ValidUser(account.m_User)) {
        bad = "user name";
    } else if (HasAny(account.m_Password, " \t\"'")) {
        bad = "password";
    } else if (account.m_File.empty() || account.m_File[0] == '-' || account.m_File == "." ||
               account.m_File == ".." || HasAny(account.m_File, " \t\"'/")) {
        bad = "file name";
    } else if ((!account.m_RemoteDir.empty() && account.m_RemoteDir[0] == '-') ||
               HasAny(account.m_RemoteDir, " \t\"'")) {
        bad = "remote directory";
    }
    if (bad) {
        out.Print("Error: Invalid character in %s.\n", bad);
        return false;
    }
    if (!operation || !*operation) {
        out.Print("Error: Invalid operation.\n");
        return false;
    }
    for (const char* p = operation; *p; p++) {
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) {
            out.Print("Error: Invalid operation.\n");
            return false;
        }
    }
    return true;
}

// Writes all of text to a program's input; a program that has gone away does not take
// the caller down with SIGPIPE.
void WriteAll(int fd, const std::string& text) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    size_t done = 0;
    bool broken = false;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            broken = errno == EPIPE;
            break;
        }
        done += n;
    }
    if (broken && !sigismember(&old, SIGPIPE)) {
        struct timespec zero = {0, 0};
        sigtimedwait(&pipeSet, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int WaitChild(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return wstatus;
}

// Copies the program's remaining output to out.
void CopyOutput(NmsOutput& out, int fd) {
    int which = 0;
    while (NmsWaitPrompt(out, fd, nullptr, &which)) {
    }
}

int SetLimitsIn(NmsOutput& out, const std::string& dir, const char* name, struct rlimit& savedFsize,
                struct rlimit& savedCore, bool& isImage, bool& inImageDir, unsigned long& maxSize) {
    isImage = NmsIsUpgradeTar(name);
    std::string imageDir = RealPath(QuorPath(kImageDir));
    inImageDir = !imageDir.empty() && RealPath(dir) == imageDir;

    if (isImage && inImageDir) {
        DIR* d = opendir(imageDir.c_str());
        if (!d) {
            out.Print("Error: Internal error: %s\n", strerror(errno));
            return kNmsCmdFailure;
        }
        std::vector<std::string> installed;
        while (struct dirent* e = readdir(d)) {
            std::string entry = e->d_name;
            struct stat st;
            if (entry.compare(0, 5, "quor-") == 0 &&
                stat((imageDir + "/" + entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                access((imageDir + "/" + entry + "/setup.sh").c_str(), F_OK) == 0) {
                installed.push_back(entry);
            }
        }
        closedir(d);
        if (installed.size() >= 2) {
            out.Print(
                "Error: Only two upgrade images allowed.\nRemove '%s' or '%s' using 'sys images "
                "remove'.\n",
                installed[0].c_str(), installed[1].c_str());
            return kNmsCmdFailure;
        }
    }

    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) != 0) {
        out.Print("Error: Internal error: %s\n", strerror(errno));
        return kNmsCmdFailure;
    }
    unsigned long long room = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_bsize / 3;
    maxSize = room > kMaxFileSize ? kMaxFileSize : static_cast<unsigned long>(room);
    out.Print("Max file size allowed is %lu bytes.\n", maxSize);

    if (getrlimit(RLIMIT_FSIZE, &savedFsize) != 0 || getrlimit(RLIMIT_CORE, &savedCore) != 0) {
        out.Print("Error: Set limit: %s\n", strerror(errno));
        return kNmsCmdFailure;
    }
    // The limits apply to the transfer programs only: other threads of the caller go on
    // writing files without them.
    CmdInternal::ChildLimits& limits = PendingChildLimits();
    limits.fsize = savedFsize;
    limits.core = savedCore;
    if (savedFsize.rlim_max == RLIM_INFINITY || maxSize < savedFsize.rlim_max) {
        limits.fsize.rlim_cur = maxSize;
    } else {
        limits.fsize.rlim_cur = savedFsize.rlim_max;
    }
    limits.core.rlim_cur = (savedCore.rlim_max == RLIM_INFINITY || kCoreLimit < savedCore.rlim_max)
                               ? kCoreLimit
                               : savedCore.rlim_max;
    limits.active = true;
    return 0;
}

// A member that would land outside the directory it is unpacked in.
bool UnsafeMember(const std::string& name) {
    if (name.empty())
        return false;
    if (name[0] == '/')
        return true;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(pos, end - pos, "..") == 0 && end - pos == 2)
            return true;
        pos = end + 1;
    }
    return false;
}

// Unpacks an image into a fresh directory beside it, then moves what it holds into place.
int UnpackImage(NmsOutput& out, const std::string& dir, const std::string& file) {
    std::string realDir = RealPath(dir);
    std::string tarPath = realDir + "/" + file;
    std::string listing;
    int wstatus = 0;
    std::string tarArg0 = "tar", tarList = "-tf", tarExtract = "-xf";
    char* listArgv[] = {tarArg0.data(), tarList.data(), tarPath.data(), nullptr};
    bool listed = CmdInternal::CaptureOutput("/bin/tar", listArgv, nullptr, &listing, &wstatus);
    if (!listed || wstatus != 0) {
        out.Print("Error: Could not unpack '%s'.\n", file.c_str());
        unlink(tarPath.c_str());
        return kNmsCmdFailure;
    }
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t end = listing.find('\n', pos);
        if (end == std::string::npos)
            end = listing.size();
        std::string member = listing.substr(pos, end - pos);
        if (UnsafeMember(member)) {
            out.Print("Error: Could not unpack '%s': member '%s' lies outside the image.\n",
                      file.c_str(), member.c_str());
            unlink(tarPath.c_str());
            return kNmsCmdFailure;
        }
        pos = end + 1;
    }

    std::string fresh = realDir + "/.unpack-XXXXXX";
    if (!mkdtemp(fresh.data())) {
        out.Print("Error: Internal error: %s\n", strerror(errno));
        unlink(tarPath.c_str());
        return kNmsCmdFailure;
    }
    char* extractArgv[] = {tarArg0.data(), tarExtract.data(), tarPath.data(), nullptr};
    int rc = NmsForkExecWait(out, "/bin/tar", extractArgv, fresh.c_str());
    std::error_code ec;
    if (rc != 0) {
        fs::remove_all(fresh, ec);
        unlink(tarPath.c_str());
        if (rc != kNmsCmdFailure)
            out.Print("Error: Could not unpack '%s'.\n", file.c_str());
        return kNmsCmdFailure;
    }
    for (const auto& entry : fs::directory_iterator(fresh, ec)) {
        fs::path target = fs::path(realDir) / entry.path().filename();
        fs::remove_all(target, ec);  // a new copy of an image replaces the old one
        fs::rename(entry.path(), target, ec);
        if (ec) {
            out.Print("Error: Internal error: %s\n", ec.message().c_str());
            fs::remove_all(fresh, ec);
            unlink(tarPath.c_str());
            return kNmsCmdFailure;
        }
    }
    fs::remove_all(fresh, ec);
    unlink(tarPath.c_str());
    return 0;
}

using OpRequest = int (*)(NmsOutput&, char*, NmsUrlAccount&);

// The fetch that the three transfer programs share.  *unpacked tells that a fetched
// image was unpacked (and its archive removed).
int FetchWith(NmsOutput& out, NmsUrlAccount& account, OpRequest request, bool* unpacked) {
    if (unpacked)
        *unpacked = false;
    std::string local = LocalPath(account);
    if (LegalDir(out, local.c_str(), true) != 0)
        return kNmsCmdFailure;

    struct rlimit savedFsize, savedCore;
    bool isImage = false, inImageDir = false;
    unsigned long maxSize = 0;
    std::string dir = account.m_LocalDir.empty() ? "." : account.m_LocalDir;
    if (SetLimitsIn(out, dir, account.m_File.c_str(), savedFsize, savedCore, isImage, inImageDir,
                    maxSize) != 0) {
        return kNmsCmdFailure;
    }
    std::string get = "get";
    int rc = request(out, get.data(), account);
    if (rc == 0) {
        if (NmsFileTooLarge(out, local.c_str(), static_cast<long>(maxSize))) {
            rc = kNmsCmdFailure;
        } else if (isImage && inImageDir) {
            rc = UnpackImage(out, dir, account.m_File);
            if (rc == 0 && unpacked)
                *unpacked = true;
        }
    } else if (access(local.c_str(), F_OK) == 0) {
        // A transfer cut at the size limit leaves a part that must not stay.
        NmsFileTooLarge(out, local.c_str(), static_cast<long>(maxSize));
    }
    NmsRestoreRlimits(out, savedFsize, savedCore);
    return rc;
}

// HTTP and HTTPS: wget stores the file as fetched; a password goes to wget in a file
// that only the owner can read, never on its command line.
int HttpGet(NmsOutput& out, const char* url, NmsUrlAccount& account) {
    if (!CmdInternal::ValidHost(account.m_Host.c_str())) {
        out.Print("Error: Invalid character in %s.\n", "host name");
        return kNmsCmdFailure;
    }
    std::string text = url;
    size_t hostStart = text.find("//") + 2;
    size_t pathStart = text.find('/', hostStart);
    std::string clean = text.substr(0, hostStart) + account.m_Host + text.substr(pathStart);

    std::string config;
    if (!account.m_User.empty() || !account.m_Password.empty()) {
        if (HasAny(account.m_User, "") || HasAny(account.m_Password, "")) {
            out.Print("Error: Invalid character in URL.\n");
            return kNmsCmdFailure;
        }
        std::string dir = account.m_LocalDir.empty() ? "." : account.m_LocalDir;
        config = dir + "/.wgetrc-XXXXXX";
        int fd = mkstemp(config.data());  // mode 0600
        if (fd < 0) {
            out.Print("Error: Internal error: %s\n", strerror(errno));
            return kNmsCmdFailure;
        }
        std::string rc = "user = " + account.m_User + "\npassword = " + account.m_Password + "\n";
        bool ok = write(fd, rc.data(), rc.size()) == static_cast<ssize_t>(rc.size());
        close(fd);
        if (!ok) {
            unlink(config.c_str());
            out.Print("Error: Internal error: %s\n", strerror(errno));
            return kNmsCmdFailure;
        }
        config = "--config=" + RealPath(config);
    }
    std::vector<std::string> words{"wget"};
    if (!config.empty())
        words.push_back(config);
    words.insert(words.end(), {"-O", account.m_File, clean});
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    int rc = NmsForkExecWait(out, "/usr/bin/wget", argv.data(), DirOrNull(account));
    if (!config.empty())
        unlink(config.c_str() + strlen("--config="));
    if (rc != 0) {
        unlink(LocalPath(account).c_str());
        if (rc != kNmsCmdFailure)
            out.Print("Error: File '%s' not found.\n", account.m_File.c_str());
        return kNmsCmdFailure;
    }
    return 0;
}

}  // namespace

int NmsSetRlimits(NmsOutput& out, const char* name, struct rlimit& savedFsize,
                  struct rlimit& savedCore, bool& isImage, bool& inImageDir,
                  unsigned long& maxSize) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        out.Print("Error: Cannot determine current directory\n");
        return kNmsCmdFailure;
    }
    return SetLimitsIn(out, cwd, name ? name : "", savedFsize, savedCore, isImage, inImageDir,
                       maxSize);
}

int NmsRestoreRlimits(NmsOutput&, struct rlimit&, struct rlimit&) {
    PendingChildLimits() = CmdInternal::ChildLimits{};
    return 0;
}

int LegalDir(NmsOutput& out, const char* path, bool report) {
    std::string real = path ? ResolveForCheck(path) : std::string();
    if (!real.empty()) {
        for (const std::string& dir : PermittedDirs(out)) {
            if (Within(real, dir))
                return 0;
        }
    }
    if (report)
        out.Print("Error: Invalid path '%s'.\n", path ? path : "");
    return kNmsCmdFailure;
}

int CanRmDir(NmsOutput& out, const char* path) {
    std::string real = path ? RealPath(path) : std::string();
    for (const std::string& dir : PermittedDirs(out)) {
        if (!real.empty() && real == dir) {
            out.Print("Error: Invalid path '%s'.\n", path);
            return kNmsCmdFailure;
        }
    }
    return 0;
}

bool NmsIsUpgradeTar(const char* name) {
    if (!name || strncmp(name, "quor-", 5) != 0)
        return false;
    const char* dot = strrchr(name, '.');
    return dot && strcmp(dot, ".tar") == 0;
}

bool NmsFileTooLarge(NmsOutput& out, const char* path, long limit) {
    struct stat st;
    if (!path || stat(path, &st) != 0) {
        out.Print("Error: File '%s' did not get uploaded.\n", path ? path : "");
        return true;
    }
    if (st.st_size >= limit) {
        out.Print("Error: File '%s' was too large to save.\n", path);
        unlink(path);
        return true;
    }
    return false;
}

int NmsCanUpload(NmsOutput& out, const char* name) {
    if (out.IsPrivileged() || NmsIsUpgradeTar(name))
        return 0;
    out.Print("Error: Only upgrade files with names matching quor-*.tar may be uploaded.\n");
    return kNmsCmdFailure;
}

int NmsFtpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account) {
    if (account.m_Host.empty()) {
        out.Print("Error: Invalid account. Host name must be set.\n");
        return kNmsCmdFailure;
    }
    if (!ValidAccount(out, operation, account))
        return kNmsCmdFailure;
    std::string arg0 = "ftp", arg1 = "-n";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    int outFd = -1, inFd = -1, pid = -1;
    if (NmsForkExecIO(out, "/usr/bin/ftp", argv, &outFd, &inFd, &pid, DirOrNull(account)) != 0) {
        return kNmsCmdFailure;
    }
    std::string script = "open " + account.m_Host + "\nuser " + account.m_User + " " +
                         account.m_Password + "\nbinary\n";
    if (!account.m_RemoteDir.empty())
        script += "cd " + account.m_RemoteDir + "\n";
    if (strcmp(operation, "ls") != 0)
        script += "verbose\n";
    script += std::string(operation) + " " + account.m_File + "\nquit\n";
    WriteAll(inFd, script);
    close(inFd);
    CopyOutput(out, outFd);
    close(outFd);
    return WaitChild(pid);
}

int NmsTftpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account) {
    if (account.m_Host.empty()) {
        out.Print("Error: Host name for tftp server not set.\n");
        return kNmsCmdFailure;
    }
    if (!ValidAccount(out, operation, account))
        return kNmsCmdFailure;
    // The server is named on the command line (as one argument) rather than with a
    // "connect" command: the client resolves a connect line differently and fails on it
    // where only the loopback interface is up.
    std::string arg0 = "tftp";
    std::string host = account.m_Host;
    char* argv[] = {arg0.data(), host.data(), nullptr};
    int outFd = -1, inFd = -1, pid = -1;
    if (NmsForkExecIO(out, "/usr/bin/tftp", argv, &outFd, &inFd, &pid, DirOrNull(account)) != 0) {
        return kNmsCmdFailure;
    }
    WriteAll(inFd,
             std::string("binary\nverbose\n") + operation + " " + account.m_File + "\nquit\n");
    close(inFd);
    CopyOutput(out, outFd);
    close(outFd);
    int status = WaitChild(pid);
    out.Print("\n");
    return status;
}

int NmsSftpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account) {
    if (account.m_Host.empty()) {
        out.Print("Error: Invalid account. Host name must be set.\n");
        return kNmsCmdFailure;
    }
    if (!ValidAccount(out, operation, account))
        return kNmsCmdFailure;
    // Host keys are checked against the controller's own known-hosts file: a new server is
    // recorded on first contact, a changed key is refused.
    std::string knownHosts = QuorPath(kKnownHosts);
    std::error_code ec;
    fs::create_directories(fs::path(knownHosts).parent_path(), ec);
    std::vector<std::string> words{
        "sftp",
        "-o",
        "UserKnownHostsFile=" + knownHosts,
        "-o",
        "StrictHostKeyChecking=accept-new",
        account.m_User.empty() ? account.m_Host : account.m_User + "@" + account.m_Host};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int tty = -1, pid = -1;
    if (NmsForkExecPtyIO(out, "/usr/bin/sftp", argv.data(), &tty, &pid, DirOrNull(account)) != 0) {
        return kNmsCmdFailure;
    }
    std::string yesNo = "(yes/no)? ", yesNoPrint = "(yes/no/[fingerprint])? ",
                password = "assword:", sftpPrompt = "sftp> ";
    char* login[] = {yesNo.data(), yesNoPrint.data(), password.data(), sftpPrompt.data(), nullptr};
    char* ready[] = {sftpPrompt.data(), nullptr};
    int which = -1;
    bool connected = false;
    while (NmsWaitPrompt(out, tty, login, &which)) {
        if (which <= 1) {
            WriteAll(tty, "no\n");  // an unknown key that ssh asks about is not trusted
        } else if (which == 2) {
            WriteAll(tty, account.m_Password + "\n");
        } else {
            connected = true;
            break;
        }
    }
    if (connected) {
        if (!account.m_RemoteDir.empty())
            WriteAll(tty, "cd " + account.m_RemoteDir + "\n");
        WriteAll(tty, std::string(operation) + " " + account.m_File + "\n");
        NmsWaitPrompt(out, tty, ready, &which);
        WriteAll(tty, "quit\n");
        CopyOutput(out, tty);
    }
    close(tty);
    return WaitChild(pid);
}

int NmsFtpGetFile(NmsOutput& out, NmsUrlAccount& account) {
    return FetchWith(out, account, NmsFtpOpRequest, nullptr);
}

int NmsSftpGetFile(NmsOutput& out, NmsUrlAccount& account) {
    return FetchWith(out, account, NmsSftpOpRequest, nullptr);
}

int NmsTftpGetFile(NmsOutput& out, NmsUrlAccount& account) {
    return FetchWith(out, account, NmsTftpOpRequest, nullptr);
}

int NmsGetFile(NmsOutput& out, char* url, NmsUrlAccount& account) {
    if (NmsParseFileUrl(out, url, account) != 0)
        return kNmsCmdFailure;
    std::string local = LocalPath(account);
    // The target is checked before anything is fetched.
    if (LegalDir(out, local.c_str(), true) != 0)
        return kNmsCmdFailure;

    int rc = 0;
    bool unpacked = false;
    bool network = true;
    switch (account.m_Type) {
        case NmsUrlAccount::kFtp:
            rc = FetchWith(out, account, NmsFtpOpRequest, &unpacked);
            break;
        case NmsUrlAccount::kTftp:
            rc = FetchWith(out, account, NmsTftpOpRequest, &unpacked);
            break;
        case NmsUrlAccount::kSftp:
            rc = FetchWith(out, account, NmsSftpOpRequest, &unpacked);
            break;
        case NmsUrlAccount::kHttp:
        case NmsUrlAccount::kHttps:
            rc = HttpGet(out, url, account);
            break;
        default:
            network = false;
            break;
    }
    if (rc != 0)
        return rc;
    if (unpacked)
        return 0;  // the archive is gone: its content is installed
    if (LegalDir(out, local.c_str(), true) != 0)
        return kNmsCmdFailure;
    struct stat st;
    if (stat(local.c_str(), &st) != 0 || (network && st.st_size == 0)) {
        unlink(local.c_str());
        out.Print("Error: File '%s' not found.\n", account.m_File.c_str());
        return kNmsCmdFailure;
    }
    return 0;
}

}  // namespace Quor
