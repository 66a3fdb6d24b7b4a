/* The ssl table: the controller's SSL server settings (class 57) and the certificates in
 * the certificate directory: view (class 9), activate (class 10), list and remove
 * (class 59), and import from a file server. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "ClidCliOut.h"
#include "ClidRecords.h"
#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"
#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"

namespace {

using Rec = _mib_ssl_vars_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_SSL_VARS, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr ClidRow kCertRow{NMS_CLASS_TYPE_SSL_CERT, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr ClidRow kInputRow{NMS_CLASS_TYPE_SSL_CERT_INPUT, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr ClidRow kListRow{NMS_CLASS_TYPE_SSL_CERT_LIST, COMM_MBXID_NMS_CONFIG_MANAGER};

const char kCertDir[] = "/opt/quor/cert";
/* The longest certificate name the settings record holds. */
constexpr size_t kNameMax = sizeof(((Rec*)nullptr)->m_CertificateFileName) - 1;

constexpr int kBitPort = 2;
constexpr ClidField kPort = CLID_FIELD(Rec, m_SslServerPort, kBitPort, 0, 65535);
constexpr ClidField kAuth = CLID_FIELD(Rec, m_SslUserAuthProtocol);
constexpr ClidField kIp = CLID_FIELD(Rec, m_WncIpAddr);
constexpr ClidField kProfile = CLID_FIELD(Rec, m_RadiusProfileName, 17, 1, 64);
constexpr ClidField kMaxConns = CLID_FIELD(Rec, m_MaxConnsPerUser, 16, 1, 1000);
constexpr ClidWord kAuthWords[] = {{"chap", 2, "CHAP"}, {"none", 1, "None"}, {}};
constexpr ClidField kAuthShown =
    CLID_FIELD(Rec, m_SslUserAuthProtocol, -1, 0, 0, kAuthWords, nullptr, "Unknown");

int ShowCert(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Rec*>(row)->m_CertificateFileName);
    return 0;
}

int SetSsl(_cli_context_t* ctx, void** row, char**) {
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_SET_REQUEST, *row, nullptr, &reply);
    if (status == NMS_OPERATION_STATUS_PARM_IN_USE)
        return ClidRefusedWith(
            ctx, reply,
            "Error: Port is being used, please select other port range from 1024 to 65535\n");
    if (status == NMS_OPERATION_STATUS_INVALID_PARAMETER && ClidHasBit(*row, kBitPort))
        return ClidRefusedWith(ctx, reply,
                               "Error: Well-known port is not accepted. Please use other port "
                               "range fom 1024 to 65535.\n");
    return ClidRefused(ctx, reply, status);
}

/* The certificate commands */

bool CertWord(int argc, char** argv) {
    return argc >= 2 && (!strcasecmp(argv[1], "certificate") || !strcasecmp(argv[1], "cert"));
}

bool NameFits(_cli_context_t* ctx, const char* name) {
    if (strlen(name) <= kNameMax)
        return true;
    cli_printf(ctx, "Error: Certificate file name is longer than %d characters.\n", int(kNameMax));
    return false;
}

/* The active certificate's name into name (kNameMax + 1 bytes); 0 or a failure. */
int ActiveCert(_cli_context_t* ctx, char* name, bool report) {
    Rec v;
    memset(&v, 0, sizeof v);
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_GET_REQUEST, &v, &v, &reply);
    if (status != 0 && status != CLID_CAUGHT && report) {
        cli_print_nms_err(ctx, status);
        ClidPrintAgentError(ctx, reply);
    }
    ClidDropReply(ctx);
    if (status != 0)
        return QRET_FAILED;
    v.m_CertificateFileName[kNameMax] = '\0';
    memcpy(name, v.m_CertificateFileName, kNameMax + 1);
    return 0;
}

int View(_cli_context_t* ctx, int argc, char** argv) {
    CliOut out(ctx);
    if (!CertWord(argc, argv)) {
        cli_printf(
            ctx, "Error: Expected format {certificate | cert} [[<file_path>]/<cert_file_name>].\n");
        return QRET_FAILED;
    }
    char active[kNameMax + 1] = "";
    const char* name = active;
    if (argc >= 3) {
        name = argv[2];
        if (!NameFits(ctx, name))
            return QRET_FAILED;
        if (strchr(name, '/') && Quor::LegalDir(out, name, true) != 0)
            return QRET_FAILED;
    } else {
        if (ActiveCert(ctx, active, true) != 0)
            return QRET_FAILED;
        if (!active[0]) {
            cli_printf(ctx, "No Certificate.\n");
            return QRET_FAILED;
        }
        /* The request names no certificate: the agent shows the active one. */
        name = "";
    }
    _mib_ssl_cert_t c;
    memset(&c, 0, sizeof c);
    c.m_CertificateName = name;
    c.m_CertFormType = NmsCertificateFormType_t(1); /* the long form */
    ClidSetBit(&c, 0);
    ClidSetBit(&c, 3);
    if (ClidSendRequest(ctx, kCertRow.mailbox, NMS_OPERATION_TYPE_GET_REQUEST, kCertRow.cls, &c) !=
        0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    ClidReplyMsg* reply = ClidWaitReply(s, ctx, &c);
    if (!reply->IsOk()) {
        s->DropFront();
        return QRET_FAILED;
    }
    int status = reply->GetOpStatus();
    if (status != 0) {
        switch (status) {
            case NMS_OPERATION_STATUS_NO_SUCH_INSTANCE:
                cli_printf(ctx, "Error: Certificate doesn't exist.\n");
                break;
            case NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG:
                cli_printf(ctx, "Error: No active Certificate configured.\n");
                break;
            case NMS_OPERATION_STATUS_CORRUPTED_DATA:
                cli_printf(ctx, "Error: Corrupted certificate.\n");
                break;
            case NMS_OPERATION_STATUS_INVALID_PARAMETER:
                cli_printf(
                    ctx, "Error: Unsupported certificate. The certificate must be a PEM format.\n");
                break;
            default:
                cli_print_nms_err(ctx, status);
        }
        ClidPrintAgentError(ctx, reply);
        s->DropFront();
        return QRET_FAILED;
    }
    if (!ClidHasBit(&c, 1) || !c.m_CertFormattedText || !c.m_CertFormattedText[0]) {
        cli_printf(ctx, "Error: Unable to format the certificate.\n");
        s->DropFront();
        return QRET_FAILED;
    }
    std::string shown = c.m_CertificateName ? c.m_CertificateName : "";
    cli_printf(ctx, "\n------------ BEGIN CERTIFICATE '%s' ------------\n", shown.c_str());
    cli_printf(ctx, "\n");
    cli_write_string(ctx, c.m_CertFormattedText);
    bool more = reply->IsMore();
    s->DropFront();
    while (more) {
        memset(&c, 0, sizeof c);
        reply = ClidWaitReply(s, ctx, &c);
        more = reply->IsMore();
        if (!reply->IsOk()) {
            s->DropFront();
            return QRET_FAILED;
        }
        if (reply->GetOpStatus() == 0)
            cli_write_string(ctx, c.m_CertFormattedText ? c.m_CertFormattedText : "");
        else
            cli_print_nms_err(ctx, reply->GetOpStatus());
        s->DropFront();
    }
    cli_printf(ctx, "\n------------ END CERTIFICATE '%s' -----------\n", shown.c_str());
    return 0;
}

/* The extension of a file name: the text from its first '.' ("" without one). */
const char* Extension(const char* name) {
    const char* dot = strchr(name, '.');
    return dot ? dot : "";
}

bool PemOrPfx(const char* ext) {
    return !strcasecmp(ext, ".pem") || !strcasecmp(ext, ".pfx");
}

int Activate(_cli_context_t* ctx, int argc, char** argv) {
    if (argc < 3 || !CertWord(argc, argv)) {
        cli_printf(ctx,
                   "Error: Expected format {certificate | cert} [<file_path>]/<cert_file_name> "
                   "[<password>].\n");
        return QRET_FAILED;
    }
    const char* name = argv[2];
    if (!NameFits(ctx, name))
        return QRET_FAILED;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (!*base) {
        cli_printf(ctx, "Error: Remote certificate file name must be specified.\n");
        return QRET_FAILED;
    }
    const char* ext = Extension(base);
    if (!PemOrPfx(ext)) {
        cli_printf(ctx, "Error: Invalid certificate file. Must be a .pem or a .pfx file type.\n");
        return QRET_FAILED;
    }
    _mib_ssl_cert_input_t in;
    memset(&in, 0, sizeof in);
    in.m_CertificateName = name;
    ClidSetBit(&in, 0);
    if (!strcasecmp(ext, ".pfx")) {
        if (argc < 4) {
            cli_printf(ctx, "Error: Password is required for .pfx certificate.\n");
            return QRET_FAILED;
        }
        in.m_PfxPassword = argv[3];
        ClidSetBit(&in, 1);
    }
    ClidReplyMsg* reply;
    int status =
        ClidRowRequest(ctx, kInputRow, NMS_OPERATION_TYPE_SET_REQUEST, &in, nullptr, &reply);
    if (status == CLID_CAUGHT && (!reply || !reply->IsOk())) {
        ClidDropReply(ctx);
        return QRET_FAILED;
    }
    if (status != 0) {
        if (status == NMS_OPERATION_STATUS_CERT_EXPIRED)
            cli_printf(ctx, "Error: Certificate issue date has expired.\n");
        else if (status == NMS_OPERATION_STATUS_CORRUPTED_DATA)
            cli_printf(ctx, "Error: Corrupted Certificate.\n");
        else if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
            cli_printf(ctx, "Error: Certificate %s does not exist\n", name);
        else
            cli_print_nms_err(ctx, status);
        ClidPrintAgentError(ctx, reply);
    }
    ClidDropReply(ctx);
    return status == 0 ? 0 : QRET_FAILED;
}

void PrintListRow(_cli_context_t* ctx, const _mib_ssl_cert_list_t& r) {
    auto t = [](const char* s) { return s ? s : ""; };
    cli_printf(ctx, "%-31s %-31s %-31s %-24s %-24s\n", t(r.m_CertificateName), t(r.m_IssuerCn),
               t(r.m_SubjectCn), t(r.m_CertExpireBeforeDate), t(r.m_CertExpireAfterDate));
}

int List(_cli_context_t* ctx, int argc, char** argv) {
    if (!CertWord(argc, argv)) {
        cli_printf(ctx, "Error: Expected format {certificate | cert}.\n");
        return QRET_FAILED;
    }
    _mib_ssl_cert_list_t r;
    memset(&r, 0, sizeof r);
    if (ClidSendRequest(ctx, kListRow.mailbox, NMS_OPERATION_TYPE_GET_ALL_REQUEST, kListRow.cls,
                        &r) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    for (bool first = true;; first = false) {
        ClidReplyMsg* reply = ClidWaitReply(s, ctx, nullptr);
        bool more = reply->IsMore();
        int status = reply->GetOpStatus();
        if (!reply->IsOk()) {
            result = QRET_FAILED;
        } else if (status == 0) {
            if (first) {
                cli_printf(ctx,
                           "   Certificate File                Issuer CN                        "
                           "Object CN                 Start Date               End Date\n");
                cli_printf(ctx, "%s\n", std::string(141, '-').c_str());
            }
            ClidEachRecord(reply, &r, [&] { PrintListRow(ctx, r); });
        } else if (first) {
            if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
                cli_printf(ctx, "No entries.\n");
            } else {
                if (status == NMS_OPERATION_STATUS_CORRUPTED_DATA)
                    cli_printf(ctx, "Error: The certificates are corrupted.\n");
                else
                    cli_print_nms_err(ctx, status);
                ClidPrintAgentError(ctx, reply);
                result = QRET_FAILED;
            }
        }
        s->DropFront();
        if (!more || result != 0)
            break;
    }
    return result;
}

int Remove(_cli_context_t* ctx, int argc, char** argv) {
    CliOut out(ctx);
    if (argc < 3 || !CertWord(argc, argv)) {
        cli_printf(ctx,
                   "Error: Expected format {certificate | cert} [[<file_path>]/<cert_file_name> | "
                   "pem | pfx].\n");
        return QRET_FAILED;
    }
    _mib_ssl_cert_list_t r;
    memset(&r, 0, sizeof r);
    const char* word = argv[2];
    if (!strcasecmp(word, "pem") || !strcasecmp(word, "pfx")) {
        r.m_CertFileType = NmsCertFileType_t(!strcasecmp(word, "pem") ? 1 : 2);
        ClidSetBit(&r, 5);
    } else {
        if (strchr(word, '/') && Quor::LegalDir(out, word, true) != 0)
            return QRET_FAILED;
        r.m_CertificateName = word;
        ClidSetBit(&r, 0);
    }
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kListRow, NMS_OPERATION_TYPE_DELETE, &r, nullptr, &reply);
    if (status != 0 && status != CLID_CAUGHT) {
        if (status == NMS_OPERATION_STATUS_PARM_IN_USE)
            cli_printf(ctx,
                       "Error: Certificate is currently used by SSL Server. Operation not "
                       "permitted.\n");
        else
            cli_print_nms_err(ctx, status);
        ClidPrintAgentError(ctx, reply);
    }
    ClidDropReply(ctx);
    return status == 0 ? 0 : QRET_FAILED;
}

/* import */

const char kImportFormat[] =
    "Error: Expected format {certificate | cert} {pem | pfx} {ftp | sftp | http | "
    "https}://<username>:<password>@<hostname>/<remoteDir>/<pem-formatted-filename>.\n";

/* Splits scheme://user:password@host/dir/name into the account; false when it does not
 * read so. */
bool ParseImportUrl(const std::string& url, Quor::NmsUrlAccount* a) {
    static const struct {
        const char* scheme;
        int32_t type;
    } kSchemes[] = {{"ftp", 1}, {"tftp", 2}, {"sftp", 3}, {"http", 4}, {"https", 5}};
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    a->m_Type = 0;
    for (const auto& s : kSchemes)
        if (!strcasecmp(scheme.c_str(), s.scheme))
            a->m_Type = s.type;
    size_t slash = url.find('/');
    if (a->m_Type == 0 || slash == std::string::npos || url.compare(slash, 2, "//") != 0)
        return false;
    size_t user = slash + 2;
    size_t pass = url.find(':', user);
    if (pass == std::string::npos)
        return false;
    size_t at = url.find('@', pass + 1);
    if (at == std::string::npos)
        return false;
    size_t host = at + 1;
    size_t rest = url.find('/', host);
    if (rest == std::string::npos)
        return false;
    std::string path = url.substr(rest + 1);
    size_t last = path.rfind('/');
    if (last == std::string::npos || last + 1 >= path.size())
        return false;
    a->m_User = url.substr(user, pass - user);
    a->m_Password = url.substr(pass + 1, at - pass - 1);
    a->m_Host = url.substr(host, rest - host);
    a->m_RemoteDir = path.substr(0, last);
    a->m_File = path.substr(last + 1);
    return !a->m_Host.empty();
}

/* The certificate directory as a real path (the path checks compare real paths). */
std::string CertDir() {
    std::string dir = Quor::QuorPath(kCertDir);
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real))
        dir = real;
    return dir + "/";
}

int Import(_cli_context_t* ctx, int argc, char** argv) {
    CliOut out(ctx);
    if (argc < 4 || !CertWord(argc, argv) ||
        (strcasecmp(argv[2], "pem") != 0 && strcasecmp(argv[2], "pfx") != 0)) {
        cli_write_string(ctx, kImportFormat);
        return QRET_FAILED;
    }
    const char* type = argv[2];
    Quor::NmsUrlAccount a;
    if (!ParseImportUrl(argv[3], &a)) {
        cli_write_string(ctx, kImportFormat);
        return QRET_FAILED;
    }
    if (!PemOrPfx(Extension(a.m_File.c_str())))
        a.m_File += std::string(".") + type;
    a.m_LocalDir = CertDir();

    char active[kNameMax + 1];
    if (ActiveCert(ctx, active, false) != 0) {
        cli_printf(ctx, "Error: Internal communication problem.\n%s file import failed.\n", type);
        return QRET_FAILED;
    }
    if (a.m_File == active) {
        cli_printf(ctx,
                   "Error: Not allow to replace the active certificate.\n%s file import failed.\n",
                   type);
        return QRET_FAILED;
    }

    std::string local = a.m_LocalDir + a.m_File;
    std::string backup = local + ".bak";
    bool saved = access(local.c_str(), F_OK) == 0;
    /* Without its backup the earlier file would be lost to a failed transfer. */
    if (saved && rename(local.c_str(), backup.c_str()) != 0) {
        cli_printf(ctx, "%s file import failed.\n", type);
        return QRET_FAILED;
    }
    int rc;
    switch (a.m_Type) {
        case Quor::NmsUrlAccount::kFtp:
            rc = Quor::NmsFtpGetFile(out, a);
            break;
        case Quor::NmsUrlAccount::kTftp:
            rc = Quor::NmsTftpGetFile(out, a);
            break;
        case Quor::NmsUrlAccount::kSftp:
            rc = Quor::NmsSftpGetFile(out, a);
            break;
        default: {
            std::string url =
                std::string(a.m_Type == Quor::NmsUrlAccount::kHttps ? "https://" : "http://") +
                a.m_User + ":" + a.m_Password + "@" + a.m_Host + "/" + a.m_RemoteDir + "/" +
                a.m_File;
            rc = Quor::NmsGetFile(out, url.data(), a);
            break;
        }
    }
    if (rc != 0) {
        if (saved)
            rename(backup.c_str(), local.c_str());
        cli_printf(ctx, "%s file import failed.\n", type);
        return QRET_FAILED;
    }
    cli_printf(ctx, "%s file import succeed.\n", type);
    return 0;
}

cli_command_t kCommands[] = {
    {"view", nullptr, "{certificate | cert} [[<file_path>]/<cert_file_name>]",
     "Display the certificate content.",
     "Display the certificate content. If no certificate pathname specified, the current active "
     "certificate is displayed",
     View, 2},
    {"activate", nullptr, "{certificate | cert} [<file_path>]/<cert_file_name> [<password>]",
     "activate certificate.",
     "Activate the specified certificate. If the certificate is pfx file, password is required.",
     Activate, 2},
    {"list", nullptr, "{certificate | cert}",
     "Display the certificates installed in the controller.",
     "Display all the certificates that have been installed in the controller.", List, 2},
    {"remove", nullptr, "{certificate | cert} [[<file_path>]/<cert_file_name> | pem | pfx]",
     "Delete the specified certificate or the certificates with the specified "
     "(Privacy-Enhanced-Mail) PEM or (Personal Information Exchange) PFX formatted file "
     "extension.",
     "Delete the specified certificates or all certificates with the specified pem or pfx file "
     "extension from the controller.",
     Remove, 2},
    {"import", nullptr,
     "{certificate | cert} {pem | pfx} \n{ftp | sftp | http | "
     "https}://<username>:<password>@<hostname>/<remoteDir>/<filename>",
     "Import the certificate in a PEM or PFX format.",
     "Import the certificate in a PEM or PFX format.", Import, 2},
};

cli_column_t kColumns[] = {
    {"port", nullptr, "SSL Server Port", "SSL Server Port", nullptr, 2, nullptr, ClidColUInt<kPort>,
     1, ClidShowInt<kPort>},
    {"auth", nullptr, "User Authentication Protocol", "SSL User authentication protocol type",
     nullptr, 2, nullptr, nullptr, 1, ClidShowChoice<kAuthShown>},
    {"ip", nullptr, "SSL IP Address", "SSL IP Addres", nullptr, 2, nullptr, nullptr, 1,
     ClidShowIp<kIp>},
    {"certificate", "cert", "Certificate", "SSL Certificate.", nullptr, 2, nullptr, nullptr, 1,
     ShowCert},
    {"radius-profile", "profile", "Radius Profile Name",
     "RADIUS profile name to select the radius ip and secret key.", nullptr, 2, nullptr,
     ClidColText<kProfile>, 1, ClidShowText<kProfile>},
    {"maxconns", "maxconns", "Maximum Connections Per User",
     "Maximum number of connections allow per user login", nullptr, 2, nullptr,
     ClidColUInt<kMaxConns>, 1, ClidShowInt<kMaxConns>},
};

}  // namespace

cli_table_t gClidGroup_ssl = {
    .name = "ssl",
    .num_ids = 0,
    .short_help = "View and change SSL settings.",
    .long_help = "These commands allow administrator to manage the global SSL parameters.",
    .ids_auth = 2,
    .set_auth = 2,
    .set_prep = ClidRowNew<kRow>,
    .set_func = SetSsl,
    .get_auth = 1,
    .get_func = ClidRowGet<kRow>,
    .release = ClidRowRelease,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
