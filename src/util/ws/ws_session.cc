// Operator sessions and cookies.  A session enters the table only after its credentials
// passed the security manager's check, under a new random key; idle sessions expire,
// the table is capped, and logout removes the session.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "ws_server.h"

namespace Quor::Ws {

namespace {

std::map<std::string, SESSION_T>& Sessions() {
    static std::map<std::string, SESSION_T> sessions;
    return sessions;
}

constexpr long kDefaultIdleSeconds = 1800;

long IdleLimit() {
    return sesTimeout > 0 ? sesTimeout : kDefaultIdleSeconds;
}

void Copy39(char* to, const char* from) {
    snprintf(to, 40, "%s", from != nullptr ? from : "");
}

bool SameCredentials(const SESSION_T& a, const SESSION_T& b) {
    return CRYPTO_memcmp(a.username, b.username, sizeof a.username) == 0 &&
           CRYPTO_memcmp(a.password, b.password, sizeof a.password) == 0;
}

// A new key: 128 random bits in hexadecimal.
bool NewKey(char out[40]) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    for (int i = 0; i < 16; ++i)
        snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    return true;
}

// The key record of the request's Basic credentials under name; false when they are
// missing or not usable.
bool BasicKey(ServerThread* st, const char* name, SESSION_T* key) {
    const char* auth = HeaderLine(st, st->authorization);
    char c = 0, b64[1024] = {0};
    if (auth == nullptr || sscanf(auth, "Authorization%c%*[ ]Basic%*[ ]%1023s", &c, b64) != 2 ||
        c != ':')
        return false;
    char *pemName = nullptr, *header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (!pem2der(b64, &pemName, &header, &data, &len))
        return false;
    std::string creds(reinterpret_cast<char*>(data), static_cast<size_t>(len));
    OPENSSL_cleanse(data, static_cast<size_t>(len));
    OPENSSL_free(pemName);
    OPENSSL_free(header);
    OPENSSL_free(data);
    size_t colon = creds.find(':');
    bool usable = colon != std::string::npos && colon > 0 && colon + 1 < creds.size() &&
                  creds.find('\0') == std::string::npos;
    if (usable) {
        Copy39(key->name, name);
        Copy39(key->username, creds.substr(0, colon).c_str());
        Copy39(key->password, creds.substr(colon + 1).c_str());
    }
    OPENSSL_cleanse(creds.data(), creds.size());
    return usable;
}

// A remote login's token: 32 hexadecimal digits.
bool Token(const char* v) {
    if (strlen(v) != 32)
        return false;
    for (const char* p = v; *p; ++p)
        if (!isxdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

}  // namespace

bool BindBasicCredentials(ServerThread* st) {
    if (st->sesp != nullptr)
        return true;
    SESSION_T key{};
    if (!BasicKey(st, "", &key))
        return false;
    key.state = NEW;
    st->key = key;
    OPENSSL_cleanse(&key, sizeof key);
    st->sesp = &st->key;
    return true;
}

bool SessionFind(const char* name, SESSION_T* out) {
    SlotGuard g(SLOT_GENERAL);
    auto& s = Sessions();
    auto it = s.find(name);
    if (it == s.end())
        return false;
    long now = time(nullptr);
    if (now - it->second.time > IdleLimit()) {
        s.erase(it);
        return false;
    }
    it->second.time = now;
    *out = it->second;
    return true;
}

void SessionPut(const SESSION_T& in) {
    SESSION_T rec = in;
    rec.time = time(nullptr);
    SlotGuard g(SLOT_GENERAL);
    auto& s = Sessions();
    long now = rec.time;
    for (auto it = s.begin(); it != s.end();)
        it = now - it->second.time > IdleLimit() ? s.erase(it) : std::next(it);
    if (s.size() >= kMaxSessions && s.count(rec.name) == 0) {
        auto oldest = s.begin();
        for (auto it = s.begin(); it != s.end(); ++it)
            if (it->second.time < oldest->second.time)
                oldest = it;
        s.erase(oldest);
    }
    s[rec.name] = rec;
}

void SessionAdmit(ServerThread* st) {
    char key[40] = {0};
    if (!NewKey(key))
        return;
    SESSION_T rec = st->key;
    Copy39(rec.name, key);
    rec.time = time(nullptr);
    SessionPut(rec);
    st->key = rec;
    Copy39(st->newsession, key);
    snprintf(st->sessionid, sizeof st->sessionid, "%s", key);
}

void SessionSetLevel(const char* name, short lvl) {
    SlotGuard g(SLOT_GENERAL);
    auto it = Sessions().find(name);
    if (it != Sessions().end())
        it->second.groupNum = lvl;
}

size_t SessionCount() {
    SlotGuard g(SLOT_GENERAL);
    return Sessions().size();
}

int setCookie(ServerThread* st) {
    const char* line = HeaderLine(st, st->cookie);
    if (line == nullptr)
        return 0;
    std::string text(line + 7);
    FreeTable(st->lhc);
    st->lhc = request2hash(text.data(), st, "; ");
    if (st->lhc == nullptr)
        return 1;
    SESSION_T key{};
    const char* rem = ConfString(st->lhc, "default", "remlogin");
    const char* ws = ConfString(st->lhc, "default", "WSSESSION");
    if (rem != nullptr) {
        // A remote login's token names its session, which passed its check at the login
        // and keeps no password (a session of Basic credentials always has one, and is
        // not let in by its key alone).
        SESSION_T found{};
        if (!Token(rem) || !SessionFind(rem, &found) || found.state != AUTHENTICATED ||
            found.password[0] != '\0')
            return 0;
        snprintf(st->sessionid, sizeof st->sessionid, "%s", "5807");
        st->key = found;
        st->sesp = &st->key;
        WS_TRACE(WS_AUTH_TRFLAG, "stserv->sesp->username=%s", st->sesp->username);
        return 1;
    } else if (ws != nullptr) {
        if (!BasicKey(st, ws, &key))
            return 0;
        snprintf(st->sessionid, sizeof st->sessionid, "%s", ws);
    } else {
        return 1;
    }
    // A known session with the same credentials is bound as it is; anything else is a
    // key to check, which enters the table only once the check succeeds.
    SESSION_T found{};
    if (SessionFind(key.name, &found) && SameCredentials(found, key)) {
        st->key = found;
    } else {
        key.state = NEW;
        st->key = key;
    }
    OPENSSL_cleanse(&key, sizeof key);
    st->sesp = &st->key;
    return 1;
}

int emsAuthenticateMaster(ServerThread* st) {
    if (st->sesp == nullptr)
        return 0;
    if (st->sesp->state == AUTHENTICATED)
        return 1;
    st->authenticated = validate_pass(st, st->sesp->username, st->sesp->password, 1);
    if (!st->authenticated)
        return 0;
    st->sesp->groupNum = static_cast<short>(st->authlevel);
    st->sesp->state = AUTHENTICATED;
    st->sesp->time = time(nullptr);
    if (level != 0)
        st->sesp->groupNum = static_cast<short>(level);
    SessionAdmit(st);
    return 1;
}

int emsAuthenticateUserStandAlone(ServerThread* st) {
    int ok = emsAuthenticateMaster(st);
    if (!ok)
        WS_TRACE(WS_DEBUG_TRFLAG, "error emsAuthenticateUserStandAlone.");
    return ok;
}

int deleteSess(ServerThread* st) {
    // The session of the WSSESSION cookie, else of a remote login's token.
    const char* ws = ConfString(st->lhc, "default", "WSSESSION");
    if (ws == nullptr)
        ws = ConfString(st->lhc, "default", "remlogin");
    if (ws == nullptr) {
        WS_ERROR("deleteSess: error=%d.", 1);
        return 0;
    }
    char name[40];
    Copy39(name, ws);
    SlotGuard g(SLOT_GENERAL);
    if (Sessions().erase(name) == 0) {
        WS_ERROR("deleteSess: error=%d.", 2);
        return 0;
    }
    return 1;
}

int do_Logout(ServerThread* st, CGI_T*) {
    deleteSess(st);
    st->sesp = nullptr;
    // The browser's cookie ends with the session.
    std::string expire = SessionCookieLine(st, "");
    expire.insert(expire.size() - 2, "; Max-Age=0");
    return SimpleAnswer(st, 200, "OK", ResultPage("You have logged out.", 0), expire) < 0 ? 0 : 1;
}

}  // namespace Quor::Ws
