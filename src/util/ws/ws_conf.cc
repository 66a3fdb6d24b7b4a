// Configuration tables: the server configuration and the per-request name/value tables
// are tables of the crypto library's configuration reader, edited through its table API.
#include <openssl/conf_api.h>
#include <openssl/crypto.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ws_server.h"

namespace Quor::Ws {

const char* ConfString(CONF* conf, const char* section, const char* name) {
    if (conf == nullptr || name == nullptr)
        return nullptr;
    // The table's own lookup: the named section, then section "default"; it leaves
    // nothing on the error queue for a missing key.
    return _CONF_get_string(conf, section, name);
}

long ConfNumber(CONF* conf, const char* section, const char* name) {
    const char* s = ConfString(conf, section, name);
    if (s == nullptr)
        return 0;
    errno = 0;
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    if (end == s || errno != 0)
        return 0;
    return v;
}

CONF* NewTable() {
    CONF* conf = NCONF_new(nullptr);
    if (conf != nullptr && _CONF_new_data(conf) == 0) {
        NCONF_free(conf);
        return nullptr;
    }
    return conf;
}

void FreeTable(CONF*& conf) {
    if (conf != nullptr)
        NCONF_free(conf);
    conf = nullptr;
}

CONF_VALUE* get_section(CONF* conf, const char* section) {
    if (conf == nullptr || section == nullptr)
        return nullptr;
    return _CONF_get_section(conf, section);
}

CONF_VALUE* new_section(CONF* conf, const char* section) {
    if (conf == nullptr || section == nullptr)
        return nullptr;
    return _CONF_new_section(conf, section);
}

CONF_VALUE* lhPreInsert(CONF* lh, const char* section, const char* name, const char* value) {
    if (lh == nullptr || section == nullptr)
        return nullptr;
    CONF_VALUE* sect = get_section(lh, section);
    if (sect == nullptr && (sect = new_section(lh, section)) == nullptr) {
        WS_ERROR("lhPreInsert: error=%d.", 1);
        return nullptr;
    }
    if (name == nullptr || value == nullptr) {
        WS_ERROR("lhPreInsert: error=%d.", 0);
        return nullptr;
    }
    auto* v = static_cast<CONF_VALUE*>(OPENSSL_zalloc(sizeof(CONF_VALUE)));
    if (v == nullptr) {
        WS_ERROR("lhPreInsert: error=%d.", 2);
        return nullptr;
    }
    v->name = OPENSSL_strdup(name);
    v->value = OPENSSL_strdup(value);
    if (v->name == nullptr || v->value == nullptr) {
        WS_ERROR("lhPreInsert: error=%d.", v->name == nullptr ? 3 : 4);
        OPENSSL_free(v->name);
        OPENSSL_free(v->value);
        OPENSSL_free(v);
        return nullptr;
    }
    // Appending to the section's list and the hash is one library call (_CONF_add_string);
    // the entry takes the section entry's name there.
    if (_CONF_add_string(lh, sect, v) == 0) {
        WS_ERROR("lhPreInsert: error=%d.", 7);
        OPENSSL_free(v->name);
        OPENSSL_free(v->value);
        OPENSSL_free(v);
        return nullptr;
    }
    return v;
}

int lhInsert(CONF* lh, const char* section, const char* name, const char* value) {
    if (lhPreInsert(lh, section, name, value) == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error lhInsert.");
        return 0;
    }
    return 1;
}

int isComment(const char* s) {
    if (s == nullptr)
        return 0;
    while (*s != '\0' && isspace(static_cast<unsigned char>(*s)))
        ++s;
    return *s == '#' ? 1 : 0;
}

const char* Field(ServerThread* st, const char* name) {
    return st == nullptr ? nullptr : ConfString(st->lh, "default", name);
}

}  // namespace Quor::Ws
