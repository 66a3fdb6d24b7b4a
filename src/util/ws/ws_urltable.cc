// The URL table: which handler serves a request, and the session check of management
// requests by the controller's cluster role, with its reroutes to the sign-on handlers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

// The table, in its fixed order; null port: every listener, else only that port.
const CGI_T uris[] = {
    {"ViewRow.jsp", "ems", &sslport, do_tableEdit},
    {"cgi", "ems", &sslport, do_getHTMLfromWNC},
    {"poll", "ems", &sslport, do_Poll},
    {"logout", "ems", &sslport, do_Logout},
    {"authenticateUser", "ems", &sslport, do_authenticateUser},
    {"authenticateSlaveByPasssport", "ems", &sslport, do_authenticateSlaveByPasssport},
    {"multiControlller", "ems", &sslport, do_multiControlller},
    {"requestSlaveAuthenticationByMaster", "ems", &sslport, do_requestSlaveAuthenticationByMaster},
    {"remlogin", "ems", &sslport, do_remLogin},
    {"authenticateRemoteUser", "ems", &sslport, do_authenticateRemoteUser},
    {"redirect", "ems", &sslport, do_redirect},
    {"clusterNode", "ems", &sslport, do_clusterNode},
    {"postAction", "ems", &sslport, do_postAction},
    {"EMS.html", "ems", &sslport, do_Content},
    {"Top.html", "ems", &sslport, do_Content},
    {"HTMLMenuTree.html", "ems", &sslport, do_Content},
    {"RVmarg.html", "ems", &sslport, do_Content},
    {"Styles", "ems", &sslport, do_Content},
    {"Images", "ems", &sslport, do_Content},
    {"Jscript", "ems", &sslport, do_Content},
    {"save", "ems", &sslport, do_Save},
    {"timeout", "ems", &sslport, do_Timeout},
    {"upload", "ems", nullptr, do_Upload},
    {"dwnload", "ems", nullptr, do_Dwnload},
    {"Help", "ems", nullptr, do_Content},
    {"default", "any", nullptr, do_Default},
    {"setID", "any", nullptr, do_setID},
    {"avail", "any", nullptr, do_MonitAvailability},
    {"setclusterID", "any", nullptr, do_setclusterID},
    {"loginUser", "vpn", nullptr, do_LoginUser},
    {"resetstat", "ems", &sslport, do_Resetstat},
    {"", nullptr, nullptr, nullptr},
};

// The rows a failed check reroutes to: reachable without a session.
const char* const kSignOnRows[] = {"authenticateUser", "authenticateSlaveByPasssport",
                                   "multiControlller", "requestSlaveAuthenticationByMaster",
                                   "remlogin",         "authenticateRemoteUser",
                                   "redirect"};

bool url_name_cmp(const CGI_T* a, const CGI_T* b) {
    return strcmp(a->name, b->name) < 0;
}

const std::vector<const CGI_T*>& UrlStack() {
    static const std::vector<const CGI_T*> url = [] {
        std::vector<const CGI_T*> v;
        for (const CGI_T* r = uris; r->cgi != nullptr; ++r)
            v.push_back(r);
        std::sort(v.begin(), v.end(), url_name_cmp);
        return v;
    }();
    return url;
}

bool IsSignOn(const char* name) {
    for (const char* s : kSignOnRows)
        if (strcmp(name, s) == 0)
            return true;
    return false;
}

void Reroute(const char* name, CGI_T* row, ServerThread* st) {
    copyCGI(name, row, st);
}

// A sign-on refused because its question could not be asked is answered as unavailable.
void RefuseSignOn(const char* name, CGI_T* row, ServerThread* st) {
    if (st->signon_unasked) {
        *row = CGI_T{};
        snprintf(row->name, sizeof row->name, "%s", "systemUnavailable");
        row->cgi = do_systemUnavailable;
        return;
    }
    Reroute(name, row, st);
}

void CheckSession(CGI_T* row, ServerThread* st) {
    bool hasAuth = st->authorization >= 0;
    st->signon_unasked = 0;
    switch (ctype) {
        case MASTER:
            if (Field(st, "node") != nullptr && row->cgi == do_clusterNode) {
                // The browser comes from a slave's page: the session cookie of this
                // server stays behind (SameSite), the Basic credentials come along.
                if (!hasAuth || !BindBasicCredentials(st) ||
                    !(st->authenticated = emsAuthenticateMaster(st)))
                    RefuseSignOn("authenticateRemoteUser", row, st);
            } else if (!hasAuth || !(st->authenticated = emsAuthenticateMaster(st))) {
                RefuseSignOn("authenticateUser", row, st);
            } else if (Field(st, "passtoken") != nullptr) {
                Reroute("multiControlller", row, st);
            }
            break;
        case SLAVE:
        case CLUSTER:
            // A passport from the master, or a request whose passport cookie still holds;
            // anything else goes to the master for authentication.
            if (Field(st, "passtoken") != nullptr)
                Reroute("authenticateSlaveByPasssport", row, st);
            else if (ConfString(st->lhc, "default", "CLUSTERSESSION") == nullptr ||
                     !(st->authenticated = emsAuthenticateSlave(st)))
                Reroute("requestSlaveAuthenticationByMaster", row, st);
            break;
        default:
            // A stand-alone controller, and one whose role is not configured.
            if (!(st->authenticated = emsAuthenticateUserStandAlone(st)))
                RefuseSignOn("authenticateUser", row, st);
            break;
    }
}

}  // namespace

void copyCGI(const char* name, CGI_T* row, ServerThread*) {
    const auto& url = UrlStack();
    CGI_T key{};
    snprintf(key.name, sizeof key.name, "%s", name);
    auto it = std::lower_bound(url.begin(), url.end(), &key, url_name_cmp);
    if (it != url.end() && strcmp((*it)->name, key.name) == 0)
        *row = **it;
    else
        *row = CGI_T{};
}

int getCGI(CGI_T* row, ServerThread* st) {
    char line[1400];
    snprintf(line, sizeof line, "%s /%s %s", st->method, st->url, st->protocol);
    char* save = nullptr;
    char* word = strtok_r(line, " /", &save);
    if (word == nullptr) {
        WS_ERROR("getCGI: error=%d.", 1);
        return 0;
    }
    if (strstr(word, "GET") == nullptr && strstr(word, "POST") == nullptr) {
        WS_ERROR("getCGI: error=%d.", 2);
        return 0;
    }
    char* key = strtok_r(nullptr, " /?\r\n", &save);
    if (key == nullptr) {
        WS_ERROR("getCGI: error=%d.", 3);
        return 0;
    }
    copyCGI(key, row, st);
    if (row->cgi == nullptr) {
        snprintf(row->name, sizeof row->name, "%s", key);
        row->cgi = do_Content;
    }
    // The plain port answers the probe and sends the root to the start page over HTTPS;
    // everything else goes to the same path over HTTPS, so no credentials and no cookie
    // ever travel in the clear.
    if (st->port == httpport) {
        bool root = row->cgi == do_Default && strcmp(st->context, "default") == 0;
        if (!root && row->cgi != do_MonitAvailability)
            *row = CGI_T{"tlsRedirect", "any", nullptr, do_TlsRedirect};
        return 1;
    }
    if (row->port != nullptr && *row->port != st->port) {
        WS_ERROR("getCGI: error=%d.", 4);
        return 0;
    }
    bool management = strcmp(st->context, "ems") == 0 ||
                      (row->owner != nullptr && strcmp(row->owner, "ems") == 0);
    if (management && !IsSignOn(row->name) && strcmp(st->url, "remlogin") != 0)
        CheckSession(row, st);
    return 1;
}

}  // namespace Quor::Ws
