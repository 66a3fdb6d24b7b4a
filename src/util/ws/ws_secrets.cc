// The fields that hold a secret (keys, passwords, shared secrets, community strings), one
// list for every module and page: a session below the module's change level reads them
// blank, whatever page, stylesheet or raw answer shows the reply.
#include <cstring>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

struct SecretField {
    const char* module;
    const char* field;
};

const SecretField kSecrets[] = {
    {"wnc_snmp_v3_user", "UsmUserAuthKey"},
    {"wnc_snmp_v3_user", "UsmUserPrivKey"},
    {"wnc_snmp_community", "CommunityStr"},
    {"wnc_trap_community", "pCommunityStr"},
    {"guest_user", "GuestPasswd"},
    {"radius_profile", "RadiusSecret"},
    {"security_profile", "PskKey"},
    {"security_profile", "StaticWepKey"},
    {"security_profile", "PrimaryRadiusSecret"},
    {"security_profile", "SecondaryRadiusSecret"},
    {"ess", "PrimaryAccountingRadiusSecret"},
    {"ess", "SecondaryAccountingRadiusSecret"},
    {"auth_mode", "PrimaryRadiusSecret"},
    {"auth_mode", "SecondaryRadiusSecret"},
    {"auth_mode", "PrimaryTacacsSecret"},
    {"auth_mode", "SecondaryTacacsSecret"},
    {"local_user_mgmt", "Password"},
    {"rem_auth", "password"},
    {"acl", "RadiusSecret"},
    {"acl", "SecondaryRadiusSecret"},
    {"auth", "RadiusSecret"},
    {"ess", "EncryptedPskKey"},
    {"service", "StaticWepKey"},
    {"ssl_cert_input", "PfxPassword"},
    {"file_transfer", "Password"},
    {"ssl_vars", "RadiusSecretKey"},
    {"ssl_vars", "SecondaryRadiusSecretKey"},
    {"ssl_vars", "PrimaryAccountingRadiusSecretKey"},
    {"ssl_vars", "SecondaryAccountingRadiusSecretKey"},
};

// A module with secrets but no privilege row of its own is changed at the agent tables'
// level.
constexpr int kDefaultChangeLevel = 6;

bool HasSecrets(const char* module) {
    if (module == nullptr)
        return false;
    for (const SecretField& s : kSecrets)
        if (strcmp(s.module, module) == 0)
            return true;
    return false;
}

}  // namespace

bool SecretsHidden(ServerThread* st, const char* module) {
    if (st == nullptr || !HasSecrets(module))
        return false;
    int level = ChangeLevel(st, module);
    return SessionLevel(st) < (level < 0 ? kDefaultChangeLevel : level);
}

void BlankSecrets(const char* module, std::string& reply) {
    for (const SecretField& s : kSecrets) {
        if (strcmp(s.module, module) != 0)
            continue;
        const std::string open = std::string("<Field name=\"") + s.field + "\">";
        for (size_t at = reply.find(open); at != std::string::npos;
             at = reply.find(open, at + open.size())) {
            size_t from = at + open.size();
            size_t end = reply.find("</Field>", from);
            if (end == std::string::npos)
                break;
            reply.erase(from, end - from);
        }
    }
}

}  // namespace Quor::Ws
