// Building, signing, checking and reading the messages of the command servers.
#include "rkiv_message.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ha_config.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kFieldHead = 8;
constexpr size_t kAuthValue = 8 + kNonceBytes;
constexpr size_t kMaxKeyBytes = 4096;
constexpr uint32_t kMaxFields = 8;

void PutU32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
uint32_t GetU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}
void PutField(std::string& out, uint32_t type, const std::string& value) {
    PutU32(out, type);
    PutU32(out, static_cast<uint32_t>(value.size()));
    out += value;
}

std::string Mac(const std::string& key, const uint8_t* data, size_t length) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, length, mac, &macLen) ==
            nullptr ||
        macLen != kMacBytes)
        return "";
    return std::string(reinterpret_cast<char*>(mac), macLen);
}

}  // namespace

bool LoadRemoteKivKey(std::string* key, std::string* why) {
    std::string path = QuorPath(kRemoteKivKeyPath);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *why = std::string("cannot open ") + kRemoteKivKeyPath + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0) {
        *why = std::string("cannot read ") + kRemoteKivKeyPath + ": " + strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        *why = std::string(kRemoteKivKeyPath) + " is not a regular file";
    } else if ((st.st_mode & 077) != 0 || st.st_uid != geteuid()) {
        *why = std::string(kRemoteKivKeyPath) +
               " must belong to this user and be readable by "
               "the owner only";
    } else if (st.st_size < static_cast<off_t>(kMinKeyBytes) ||
               st.st_size > static_cast<off_t>(kMaxKeyBytes)) {
        *why = std::string(kRemoteKivKeyPath) + " must hold 16 to 4096 bytes";
    } else {
        key->assign(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        while (got < key->size()) {
            ssize_t n = read(fd, &(*key)[got], key->size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        ok = got == key->size();
        if (!ok)
            *why = std::string("cannot read ") + kRemoteKivKeyPath;
    }
    close(fd);
    return ok;
}

std::string BuildRemoteKivMessage(const RemoteKivCmd& cmd, const std::string& key, time_t now,
                                  const std::string& nonce) {
    std::string fields;
    uint32_t count = 1;  // the auth field
    if (cmd.type == RMT_KIVCLI_CMD_RESPONSE) {
        std::string status(reinterpret_cast<const char*>(&cmd.status), sizeof cmd.status);
        PutField(fields, kFieldStatus, status);
        ++count;
    }
    if (cmd.type == RMT_KIVCLI_CMD_COPY || cmd.type == RMT_KIVCLI_CMD_RESPONSE) {
        PutField(fields, kFieldMode, cmd.mode);
        PutField(fields, kFieldLocation, cmd.location);
        count += 2;
    }
    int64_t sent = static_cast<int64_t>(now);
    std::string auth(reinterpret_cast<const char*>(&sent), sizeof sent);
    auth += nonce;
    PutField(fields, kFieldAuth, auth);
    std::string out;
    PutU32(out, count);
    PutU32(out, cmd.type);
    PutU32(out, cmd.hwType);
    PutU32(out, cmd.id);
    out += fields;
    out += '\0';
    if (cmd.mode.size() >= kModeSlot || nonce.size() != kNonceBytes ||
        out.size() + kMacBytes > kMaxMessage)
        return "";
    std::string mac = Mac(key, reinterpret_cast<const uint8_t*>(out.data()), out.size());
    if (mac.empty())
        return "";
    return out + mac;
}

std::string BuildRemoteKivMessage(const RemoteKivCmd& cmd, const std::string& key) {
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return "";
    return BuildRemoteKivMessage(cmd, key, time(nullptr),
                                 std::string(reinterpret_cast<char*>(nonce), sizeof nonce));
}

bool NonceCache::Admit(const std::string& nonce, time_t sent, time_t now) {
    time_t horizon = now - 2 * kMaxClockSkew;
    while (!m_byTime.empty() && m_byTime.begin()->first < horizon) {
        m_seen.erase(m_byTime.begin()->second);
        m_byTime.erase(m_byTime.begin());
    }
    if (m_seen.count(nonce) != 0)
        return false;
    m_seen.emplace(nonce, sent);
    m_byTime.emplace(sent, nonce);
    return true;
}

bool ParseRemoteKivMessage(const uint8_t* data, size_t length, const std::string& key, time_t now,
                           NonceCache& nonces, RemoteKivCmd* cmd, std::string* why) {
    *cmd = RemoteKivCmd();
    if (length < kHeaderBytes + kFieldHead + kAuthValue + 1 + kMacBytes || length > kMaxMessage) {
        *why = "bad length " + std::to_string(length);
        return false;
    }
    size_t signedLen = length - kMacBytes;
    std::string mac = Mac(key, data, signedLen);
    if (mac.size() != kMacBytes || CRYPTO_memcmp(mac.data(), data + signedLen, kMacBytes) != 0) {
        *why = "bad MAC";
        return false;
    }
    if (data[signedLen - 1] != 0) {
        *why = "no end byte";
        return false;
    }
    size_t end = signedLen - 1;  // the fields end here
    uint32_t nFields = GetU32(data);
    cmd->type = GetU32(data + 4);
    cmd->hwType = GetU32(data + 8);
    cmd->id = GetU32(data + 12);
    Debug("nFields = %u\n", nFields);
    Debug("Cmd type = %u\n", cmd->type);
    Debug("inside ParseRemoteKivMessage function\n");
    if (cmd->type > RMT_KIVCLI_CMD_UPGRADE) {
        *why = "unknown command type";
        return false;
    }
    if (nFields == 0 || nFields > kMaxFields) {
        *why = "bad field count";
        return false;
    }
    bool haveMode = false, haveLocation = false, haveStatus = false;
    int64_t sent = 0;
    std::string nonce;
    size_t at = kHeaderBytes;
    for (uint32_t i = 0; i < nFields; ++i) {
        if (end - at < kFieldHead) {
            *why = "field beyond the message";
            return false;
        }
        uint32_t type = GetU32(data + at), len = GetU32(data + at + 4);
        at += kFieldHead;
        Debug("Field type = %u field len = %u\n", type, len);
        if (len > end - at) {
            *why = "field beyond the message";
            return false;
        }
        const char* value = reinterpret_cast<const char*>(data + at);
        bool last = i + 1 == nFields;
        if (type == kFieldAuth) {
            if (!last || len != kAuthValue || at + len != end) {
                *why = "bad auth field";
                return false;
            }
            memcpy(&sent, value, sizeof sent);
            nonce.assign(value + sizeof sent, kNonceBytes);
        } else if (last) {
            *why = "no auth field";
            return false;
        } else if (type == kFieldMode) {
            if (len >= kModeSlot || memchr(value, '\0', len) != nullptr) {
                *why = "bad mode field";
                return false;
            }
            cmd->mode.assign(value, len);
            haveMode = true;
        } else if (type == kFieldLocation) {
            if (memchr(value, '\0', len) != nullptr) {
                *why = "bad location field";
                return false;
            }
            cmd->location.assign(value, len);
            haveLocation = true;
        } else if (type == kFieldStatus) {
            if (len != sizeof cmd->status) {
                *why = "bad status field";
                return false;
            }
            memcpy(&cmd->status, value, sizeof cmd->status);
            haveStatus = true;
        } else if (type == kFieldUnused && len >= kUnusedSlot) {
            *why = "bad text field";
            return false;
        }
        at += len;
    }
    bool needed = cmd->type == RMT_KIVCLI_CMD_UPGRADE ||
                  (haveMode && haveLocation && (cmd->type == RMT_KIVCLI_CMD_COPY || haveStatus));
    if (!needed) {
        *why = "a field of the command is missing";
        return false;
    }
    if (sent < static_cast<int64_t>(now) - kMaxClockSkew ||
        sent > static_cast<int64_t>(now) + kMaxClockSkew) {
        *why = "message time out of range";
        return false;
    }
    if (!nonces.Admit(nonce, static_cast<time_t>(sent), now)) {
        *why = "replayed message";
        return false;
    }
    return true;
}

}  // namespace Quor::PeerUpgrade
