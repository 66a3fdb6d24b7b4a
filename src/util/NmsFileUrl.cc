// Parsing of the file URLs that the controller fetches files from.
#include <strings.h>

#include <cstring>
#include <string>

#include "util/NmsCmdUtils.h"

namespace Quor {

namespace {

bool HasControlChar(const char* s) {
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

std::string AfterLastSlash(const std::string& s) {
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The part before the first "/" of an authority: [user[:password]@]host.
void SplitLogin(const std::string& login, NmsUrlAccount& account) {
    size_t at = login.rfind('@');
    if (at == std::string::npos) {
        account.m_Host = login;
        return;
    }
    account.m_Host = login.substr(at + 1);
    std::string user = login.substr(0, at);
    size_t colon = user.find(':');
    account.m_User = user.substr(0, colon);
    if (colon != std::string::npos)
        account.m_Password = user.substr(colon + 1);
}

}  // namespace

int NmsParseFileUrl(NmsOutput& out, char* url, NmsUrlAccount& account) {
    if (!url) {
        out.Print("Error: A file name must be supplied.\n");
        return kNmsCmdFailure;
    }
    // Every field ends up as one argument or one line of a transfer program's commands.
    if (HasControlChar(url)) {
        out.Print("Error: Invalid character in URL.\n");
        return kNmsCmdFailure;
    }
    struct Scheme {
        const char* prefix;
        int32_t type;
    };
    static const Scheme kSchemes[] = {
        {"https:", NmsUrlAccount::kHttps}, {"http:", NmsUrlAccount::kHttp},
        {"sftp:", NmsUrlAccount::kSftp},   {"tftp:", NmsUrlAccount::kTftp},
        {"ftp:", NmsUrlAccount::kFtp},
    };
    account.m_Type = NmsUrlAccount::kFile;
    account.m_Host.clear();
    account.m_User.clear();
    account.m_Password.clear();
    account.m_File.clear();

    std::string rest = url;
    for (const Scheme& s : kSchemes) {
        size_t n = strlen(s.prefix);
        if (strncasecmp(url, s.prefix, n) == 0) {
            account.m_Type = s.type;
            rest = url + n;
            break;
        }
    }

    const int32_t type = account.m_Type;
    const bool slashes = rest.compare(0, 2, "//") == 0;
    if (type == NmsUrlAccount::kHttp && !slashes) {
        out.Print("Error: Missing '//' after 'http:'.\n");
        return kNmsCmdFailure;
    }
    if (type == NmsUrlAccount::kHttps && !slashes)
        return kNmsCmdFailure;

    if (type == NmsUrlAccount::kFile || !slashes) {
        account.m_File = AfterLastSlash(rest);
    } else {
        std::string authority = rest.substr(2);
        size_t slash = authority.find('/');
        if (slash == std::string::npos) {
            if (type == NmsUrlAccount::kFtp || type == NmsUrlAccount::kSftp) {
                out.Print("Error: Missing login account information after '//'.\n");
            } else {
                out.Print("Error: Missing file or host name after '//'.\n");
            }
            return kNmsCmdFailure;
        }
        account.m_File = AfterLastSlash(authority);
        std::string login = authority.substr(0, slash);
        if (type == NmsUrlAccount::kTftp) {
            account.m_Host = login;
        } else {
            SplitLogin(login, account);
            bool needsPassword = type == NmsUrlAccount::kFtp || type == NmsUrlAccount::kSftp;
            if (needsPassword && login.find('@') != std::string::npos &&
                account.m_Password.empty()) {
                out.Print("Error: Missing password.\n");
                return kNmsCmdFailure;
            }
        }
    }
    if (account.m_File.empty() || account.m_File == "." || account.m_File == "..") {
        out.Print("Error: A file name must be supplied.\n");
        return kNmsCmdFailure;
    }
    return 0;
}

}  // namespace Quor
