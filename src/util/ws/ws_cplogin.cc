// Captive-portal login: a station's user name and password go to the security manager
// (73) from mailbox 77; an accepted login tells the client registrar (6) that the station
// may pass, with the session and idle times granted, and gets the success page, anything
// else the retry page.  Also the two captive-portal questions no page asks today: the
// station's captive-portal mode (registrar) and the encryption device (agent, 29).
#include <arpa/inet.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

// Nothing sets it: modes that need the encryption device stay disabled.
int encryptiondevice = 0;

namespace {

constexpr int16_t kSecurityManager = 73;
constexpr int16_t kRegistrar = 6;
constexpr int16_t kConfigManager = 29;
constexpr uint32_t SEC_WS_RADIUS_AUTHENTICATE_REQ = 2;
constexpr int SEC_RADIUS_AUTH_SUCCESS_RSP = 5;
constexpr int SEC_RADIUS_AUTH_FAIL_RSP = 6;
constexpr int SEC_RADIUS_AUTH_TIMEOUT = 7;
constexpr int QRET_UCOMM_SELECT_TIMEOUT = -327667;
constexpr uint32_t WNCREG_IPADDR_LOOKUP_AND_REGISTER = 4;
constexpr uint32_t WNCREG_VPN_STATE_SET = 12;
constexpr const char* kFallbackPages = "/opt/quor/etc/ws/html.vpn";
// Marks the blank record of an encryption-device question on the waiting list.
constexpr int kEncryptionWait = -29;

#pragma pack(push, 1)
struct RadiusMessage {
    uint32_t msg_type;
    uint16_t SessionId;
    uint16_t TransactionId;
    uint16_t userid_len;
    uint16_t password_len;
    uint32_t ClientIp;
    uint16_t session_time;
    uint16_t idle_time;
};
struct LookupAndRegister {
    uint32_t type;
    uint32_t ipaddr;
    uint32_t arg;
    uint32_t register_flag;
    uint8_t client[6];
    int16_t ats;
    uint32_t vlan;
    uint32_t captive_portal_mode;
    uint32_t vlan_ip;
    uint8_t bssid[6];
};
struct VpnState {
    uint32_t type;
    uint32_t client_ip;
    uint8_t vpn_state;
    uint32_t arg;
};
#pragma pack(pop)
static_assert(sizeof(RadiusMessage) == 20 && sizeof(LookupAndRegister) == 42 &&
                  sizeof(VpnState) == 13,
              "message layouts");

void ToNet(LookupAndRegister& m, bool out) {
    auto c32 = [out](uint32_t v) { return out ? htonl(v) : ntohl(v); };
    m.type = c32(m.type);
    m.arg = c32(m.arg);
    m.register_flag = c32(m.register_flag);
    m.ats = static_cast<int16_t>(out ? htons(static_cast<uint16_t>(m.ats))
                                     : ntohs(static_cast<uint16_t>(m.ats)));
    m.vlan = c32(m.vlan);
    m.captive_portal_mode = c32(m.captive_portal_mode);
}

// The station's address from the Station line, as a socket address holds it.
bool StationIp(ServerThread* st, uint32_t* ip, char* text = nullptr) {
    char t[128] = {0};
    int port = 0;
    in_addr a{};
    if (!getStation(st, t, &port) || inet_pton(AF_INET, t, &a) != 1)
        return false;
    *ip = a.s_addr;
    if (text != nullptr)
        snprintf(text, 128, "%s", t);
    return true;
}

void Prof(const char* what) {
    if (Profile() && mtrflag(&WS_AUTH_TRFLAG, 0))
        qtrace_uncond(&WS_AUTH_TRFLAG, 0, "PROF====== %s do_LoginUser.", what);
}

bool Set(ServerThread* st, const char* name, const char* value) {
    if (st->lh == nullptr && (st->lh = NewTable()) == nullptr)
        return false;
    return lhInsert(st->lh, "default", name, value) != 0;
}

// The success page name: the word after the first ";" of the station's entry, else
// auth_web_ok.html.
std::string SuccessPage(const ServerThread* st) {
    if (st->updata != nullptr) {
        const char* semi = strchr(st->updata, ';');
        char word[1025] = {0};
        if (semi != nullptr && sscanf(semi + 1, "%1024s", word) == 1)
            return word;
    }
    return "auth_web_ok.html";
}

// A page of the captive-portal folder; the file name may not leave it.
int SendPageFile(ServerThread* st, const char* folder, const std::string& page) {
    if (!SafeName(page.c_str()))
        return 0;
    char path[1200];
    snprintf(path, sizeof path, "%.*s/%.*s", 100, folder, 1024, page.c_str());
    return putfileContent(QuorPath(path).c_str(), st);
}

}  // namespace

void CpExpect(ServerThread* st) {
    st->cp_answered = 0;
}

bool CpAnswered(const ServerThread* st) {
    return st->cp_answered != 0;
}

bool CpMatch(ServerThread* st, int16_t from, const char* data, uint32_t len) {
    if (st->cp_answered)
        return false;
    if (from == kSecurityManager) {
        if (st->other == kEncryptionWait || st->username == nullptr || st->password == nullptr ||
            len < sizeof(RadiusMessage))
            return false;
        RadiusMessage m;
        memcpy(&m, data, sizeof m);
        size_t u = strlen(st->username), p = strlen(st->password);
        size_t n = static_cast<size_t>(m.userid_len) + m.password_len;
        // The echoed credentials name exactly this user name and password.
        if (m.userid_len != u || m.password_len != p || sizeof m + n > len)
            return false;
        const char* creds = data + sizeof m;
        if (memcmp(creds, st->username, u) != 0 || memcmp(creds + u, st->password, p) != 0)
            return false;
        st->authenticated = static_cast<int>(m.msg_type);
        st->session_time = m.session_time;
        st->idle_time = m.idle_time;
    } else if (from == kRegistrar) {
        if (st->other == kEncryptionWait || st->wsrv == nullptr || st->wsrv->state != NEW ||
            len < sizeof(LookupAndRegister))
            return false;
        LookupAndRegister m;
        memcpy(&m, data, sizeof m);
        if (m.ipaddr != st->staip)
            return false;
        ToNet(m, false);
        st->authenticated = static_cast<int>(m.captive_portal_mode);
        in_addr a{};
        a.s_addr = m.vlan_ip;
        inet_ntop(AF_INET, &a, st->vlan_ip, sizeof st->vlan_ip);
    } else if (from == kConfigManager) {
        if (st->other != kEncryptionWait || len < 280)
            return false;
        uint32_t op = 0, dev = 0;
        memcpy(&op, data + 4, 4);
        memcpy(&dev, data + 276, 4);
        st->authenticated = (op == 3 || op == 10) && dev == 3 ? 1 : 0;
    } else {
        return false;
    }
    st->cp_answered = 1;
    return true;
}

int do_LoginUser(ServerThread* st, CGI_T*) {
    Prof("Begin");
    int err = -1;
    const char* htmlLoc = ConfString(lh_def, "vpn", "HTML_LOC");
    std::string pages = FollowSystemLink(htmlLoc);
    const char* folder = htmlLoc != nullptr ? pages.c_str() : nullptr;
    const char* user = Field(st, "userid");
    const char* password = Field(st, "password");
    bool retry = true;
    if (st->cpauth_cv == nullptr) {
        // Only the captive-portal listeners wait for the security manager's answer.
        SimpleAnswer(st, 403, "Forbidden", ResultPage("Login refused on this port."));
        WS_ERROR("do_LoginUser: error=%d.", 0);
        Prof("End");
        return 0;
    }
    if (user == nullptr || password == nullptr || *user == '\0' || *password == '\0') {
        WS_TRACE(WS_AUTH_TRFLAG, "error !username || !password");
    } else {
        size_t u = strlen(user), p = strlen(password);
        uint32_t ip = 0;
        if (u > 255 || p > 255) {
            err = 1;
        } else if (!StationIp(st, &ip)) {
            err = HeaderLine(st, st->station_ix) == nullptr ? 2 : 3;
        } else {
            std::string msg(sizeof(RadiusMessage) + u + p, '\0');
            RadiusMessage m{};
            m.msg_type = SEC_WS_RADIUS_AUTHENTICATE_REQ;
            m.SessionId = 6;
            m.userid_len = static_cast<uint16_t>(u);
            m.password_len = static_cast<uint16_t>(p);
            m.ClientIp = ip;
            memcpy(msg.data(), &m, sizeof m);
            memcpy(msg.data() + sizeof m, user, u);
            memcpy(msg.data() + sizeof m + u, password, p);
            st->username = user;
            st->password = password;
            st->authenticated = 0;
            const auto* o = reinterpret_cast<const unsigned char*>(&ip);
            SendSysLog("security", "info", "CAP",
                       "Captive Portal User(%s@%d.%d.%d.%d) login Request Received.", user, o[0],
                       o[1], o[2], o[3]);
            int r = CpAsk(st, kSecurityManager, msg.data(), static_cast<uint32_t>(msg.size()));
            memset(msg.data(), 0, msg.size());
            st->username = st->password = nullptr;
            WS_TRACE(WS_AUTH_TRFLAG, "SendMsg user=%s sent.", user);
            if (r < 0) {
                WS_TRACE(WS_AUTH_TRFLAG, "wsMailBox->SendMsg failed. ret(%d)", r);
            } else {
                if (r == 0)
                    st->authenticated = QRET_UCOMM_SELECT_TIMEOUT;
                switch (st->authenticated) {
                    case SEC_RADIUS_AUTH_SUCCESS_RSP:
                        retry = false;
                        break;
                    case SEC_RADIUS_AUTH_FAIL_RSP:
                        WS_TRACE(WS_AUTH_TRFLAG,
                                 "pAuthMsg->msg_hdr.msg_type == SEC_RADIUS_AUTH_FAIL_RSP.");
                        Set(st, "error", "cred");
                        break;
                    case QRET_UCOMM_SELECT_TIMEOUT:
                        WS_TRACE(WS_AUTH_TRFLAG,
                                 "pAuthMsg->msg_hdr.msg_type == QRET_UCOMM_SELECT_TIMEOUT.");
                        Set(st, "error", "timeout");
                        break;
                    case SEC_RADIUS_AUTH_TIMEOUT:
                        // The security manager had no answer from the RADIUS server.
                        WS_TRACE(WS_AUTH_TRFLAG,
                                 "pAuthMsg->msg_hdr.msg_type == SEC_RADIUS_AUTH_TIMEOUT.");
                        Set(st, "error", "timeout");
                        break;
                    default:
                        // Neither acceptance, refusal nor time-out: not let through, and
                        // the station still gets a page to try again from.
                        WS_TRACE(WS_AUTH_TRFLAG, "pAuthMsg->msg_hdr.msg_type == %d.",
                                 st->authenticated);
                        break;
                }
            }
        }
        if (err > 0) {
            WS_ERROR("do_LoginUser: error=%d.", err);
            Prof("End");
            return 0;
        }
    }
    if (!retry) {
        uint32_t ip = 0;
        if (!StationIp(st, &ip)) {
            WS_ERROR("do_LoginUser: error=%d.", HeaderLine(st, st->station_ix) == nullptr ? 4 : 5);
            return 0;
        }
        WS_TRACE(WS_AUTH_TRFLAG, "pAuthMsg->msg_hdr.msg_type == SEC_RADIUS_AUTH_SUCCESS_RSP.");
        VpnState v{};
        v.type = htonl(WNCREG_VPN_STATE_SET);
        v.client_ip = htonl(ip);
        v.vpn_state = 4;
        v.arg = htonl(static_cast<uint32_t>(st->session_time) * 65536u + st->idle_time);
        if (scaletestflag) {
            WS_TRACE(WS_AUTH_TRFLAG,
                     "WEBMGR: Updating WNCREG TABLE : SendMsg COMM_MBXID_IP_WNCREG Skipped "
                     "scaletestflag is Enabled.");
        } else if (int r = CpSend(kRegistrar, &v, sizeof v); r < 0) {
            WS_TRACE(WS_AUTH_TRFLAG, "wsMailBox->SendMsg COMM_MBXID_IP_WNCREG ret=%d.", r);
            retry = true;
        } else {
            WS_TRACE(WS_AUTH_TRFLAG, "SendMsg COMM_MBXID_IP_WNCREG sent.");
        }
    }
    int code = 0;
    if (!retry) {
        if (folder == nullptr)
            code = 6;
        else if (htmlStatusLine(st->sock, st) == -1)
            code = 7;
        else if (st->html = WEBAUTH, !SendPageFile(st, folder, SuccessPage(st)))
            code = 8;
    } else {
        if (folder == nullptr)
            code = 9;
        else if (htmlStatusLine(st->sock, st) == -1)
            code = 10;
        else if (st->html = WEBAUTH,
                 !SendPageFile(st, folder, "loginformWebAuthRetry.html") &&
                     !SendPageFile(st, kFallbackPages, "loginformWebAuthRetry.html"))
            code = 11;
    }
    Prof("End");
    if (code != 0) {
        WS_ERROR("do_LoginUser: error=%d.", code);
        return 0;
    }
    return 1;
}

CPORTAL getCaptivePortal(ServerThread* st) {
    if (Profile())
        WS_TRACE(WS_AUTH_TRFLAG, "PROF====== Begin getCaptivePortal.");
    CPORTAL result = DISABLED;
    int err = -1;
    uint32_t ip = 0;
    char text[128] = {0};
    if (HeaderLine(st, st->station_ix) == nullptr) {
        err = 1;
    } else if (!StationIp(st, &ip, text)) {
        err = 2;
    } else if (st->wsrv == nullptr) {
        err = 0;
    } else {
        WS_TRACE(WS_AUTH_TRFLAG, "host=%s", text);
        st->staip = ip;
        LookupAndRegister m{};
        m.type = WNCREG_IPADDR_LOOKUP_AND_REGISTER;
        m.ipaddr = ip;
        ToNet(m, true);
        st->wsrv->state = NEW;
        int r = CpAsk(st, kRegistrar, &m, sizeof m);
        st->wsrv->state = AUTHORIZED;
        if (r <= 0) {
            err = 0;
        } else {
            WS_TRACE(WS_AUTH_TRFLAG, "SendMsg COMM_MBXID_IP_WNCREG sent.");
            switch (st->authenticated) {
                case 0:
                    WS_TRACE(WS_AUTH_TRFLAG, "CAPTIVE_PORTAL_DISABLED.");
                    break;
                case 1:
                    result = encryptiondevice ? VPN : DISABLED;
                    break;
                case 2:
                    WS_TRACE(WS_AUTH_TRFLAG, "CAPTIVE_PORTAL_MODE_WEBAUTH.");
                    result = WEB;
                    break;
                case 3:
                    WS_TRACE(WS_AUTH_TRFLAG, "CAPTIVE_PORTAL_MODE_ALL.");
                    result = encryptiondevice ? VPNWEB : DISABLED;
                    break;
                default:
                    WS_TRACE(WS_AUTH_TRFLAG, "default.");
                    break;
            }
        }
    }
    if (Profile())
        WS_TRACE(WS_AUTH_TRFLAG, "PROF====== End getCaptivePortal.");
    if (err >= 0) {
        WS_ERROR("getCaptivePortal: error=%d.", err);
        return ERR;
    }
    return result;
}

int do_getEncryptionDevice() {
    WS_TRACE(WS_DEBUG_TRFLAG, "PROF======= do_getEncryptionDevice.");
    // A blank record on the waiting list stands for the question.
    ServerThread blank{};
    std::condition_variable cv;
    blank.cpauth_cv = &cv;
    blank.other = kEncryptionWait;
    unsigned char q[56] = {0};
    uint32_t op = 2, cls = 57;
    uint16_t version = 4101;
    memcpy(q + 4, &op, 4);
    memcpy(q + 16, &version, 2);
    memcpy(q + 22, &cls, 4);
    int r = CpAsk(&blank, kConfigManager, q, sizeof q);
    int result = 0;
    if (r < 0)
        WS_TRACE(WS_DEBUG_TRFLAG, "wsMailBox->SendMsg failed. ret=%d.", r);
    else if (r == 0)
        WS_TRACE(WS_DEBUG_TRFLAG, "Dispatcher timeout. ret=%d.", r);
    else
        result = blank.authenticated;
    if (r <= 0)
        WS_TRACE(WS_DEBUG_TRFLAG, "error do_getEncryptionDevice.");
    WS_TRACE(WS_DEBUG_TRFLAG, "PROF======= END do_getEncryptionDevice ret=%d.", result);
    return result;
}

}  // namespace Quor::Ws
