/*
 * Running host programs and fetching files.
 *
 * Programs are started with fork/exec and an argument vector, never through a shell;
 * absolute program paths are resolved through the root prefix.  Operator messages go
 * to an NmsOutput and begin "Error: ".  Results are 0 or kNmsCmdFailure unless said
 * otherwise.
 */
#ifndef QUOR_UTIL_NMSCMDUTILS_H
#define QUOR_UTIL_NMSCMDUTILS_H

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "util/NmsOutput.h"

namespace Quor {

constexpr int kNmsCmdFailure = -131071;  // 0xFFFE0001, the generic failure

// What a parsed file URL yields.  m_Type holds the URL type of the management
// messages: 1 ftp, 2 tftp, 3 sftp, 4 http, 5 https, 7 no scheme (a plain file name).
struct NmsUrlAccount {
    static constexpr int32_t kFtp = 1;
    static constexpr int32_t kTftp = 2;
    static constexpr int32_t kSftp = 3;
    static constexpr int32_t kHttp = 4;
    static constexpr int32_t kHttps = 5;
    static constexpr int32_t kFile = 7;

    int32_t m_Type = 0;
    std::string m_Host;
    std::string m_User;
    std::string m_Password;
    std::string m_File;       // the file name, without directories
    std::string m_RemoteDir;  // changed to on the server before the transfer; empty for none
    std::string m_LocalDir;   // where the file is stored; the transfer program runs there
};

// ---- running programs ----

// Runs a command (split at blanks, each further word expanded as a file-name pattern)
// and returns its standard error when it wrote any (*which = 2), else its standard
// output (*which = 1), in a malloc'ed buffer the caller frees; NULL when the command
// is refused or cannot be started.  *status is the exit code of a program that ended
// normally, else 0.  The program is sent SIGTERM from about 26 s on.
char* NmsOpenCommand(const char* command, int* which, int* status);

// One ping with a 3-second deadline.
bool NmsIsHostReachable(const char* host);

// Copies the program's output lines on fd to out until one of the prompts (a NULL-
// terminated list, or NULL for none) is seen (*which = its index, true); false at the
// end of the output, on Ctrl-C on standard input or when a line does not fit.
bool NmsWaitPrompt(NmsOutput& out, int fd, char** prompts, int* which);

// Starts a program in directory (NULL: the current one) with its standard input on
// *inputPipe (the caller writes) and its standard output and error on *outputPipe.
int NmsForkExecIO(NmsOutput& out, const char* path, char* const* argv, int* outputPipe,
                  int* inputPipe, int* pid, const char* directory);

// Starts a program on a new pseudo-terminal; *terminal is the caller's side.
int NmsForkExecPtyIO(NmsOutput& out, const char* path, char* const* argv, int* terminal, int* pid,
                     const char* directory);

// Runs a program (its standard error joined to its standard output) and waits for it;
// 0 whatever the program's status, kNmsCmdFailure when it cannot be started.
int NmsForkExec(NmsOutput& out, const char* path, char* const* argv, const char* directory);
int NmsForkExec(NmsOutput& out, const char* path, const char* const* argv, const char* directory);

// The same, returning the program's wait status (0 when it exited with 0), or
// kNmsCmdFailure when it cannot be started.
int NmsForkExecWait(NmsOutput& out, const char* path, char* const* argv, const char* directory);
int NmsForkExecWait(NmsOutput& out, const char* path, const char* const* argv,
                    const char* directory);

// ---- file URLs and transfers ----

int NmsParseFileUrl(NmsOutput& out, char* url, NmsUrlAccount& account);
int NmsGetFile(NmsOutput& out, char* url, NmsUrlAccount& account);
int NmsFtpGetFile(NmsOutput& out, NmsUrlAccount& account);
int NmsSftpGetFile(NmsOutput& out, NmsUrlAccount& account);
int NmsTftpGetFile(NmsOutput& out, NmsUrlAccount& account);
// One transfer command ("get", "ls", ...); the transfer program's wait status.
int NmsFtpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account);
int NmsSftpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account);
int NmsTftpOpRequest(NmsOutput& out, char* operation, NmsUrlAccount& account);

// Limits for a download of name into the current directory: the file-size limit (a
// third of the free space) and a core limit of 7 bytes hold for the programs that this
// thread starts until NmsRestoreRlimits; the process's own limits stay unchanged and are
// returned in savedFsize and savedCore.
int NmsSetRlimits(NmsOutput& out, const char* name, struct rlimit& savedFsize,
                  struct rlimit& savedCore, bool& isImage, bool& inImageDir,
                  unsigned long& maxSize);
int NmsRestoreRlimits(NmsOutput& out, struct rlimit& savedFsize, struct rlimit& savedCore);

// 0 when path lies in a directory the caller may write to (by whole path components).
int LegalDir(NmsOutput& out, const char* path, bool report);
// Refuses the permitted directories themselves.
int CanRmDir(NmsOutput& out, const char* path);
// "quor-<anything>.tar"
bool NmsIsUpgradeTar(const char* name);
// True (and reported) when the file is missing, or at least limit bytes (then removed).
bool NmsFileTooLarge(NmsOutput& out, const char* path, long limit);
// Privileged callers may upload anything, others only images.
int NmsCanUpload(NmsOutput& out, const char* name);

}  // namespace Quor

#endif
