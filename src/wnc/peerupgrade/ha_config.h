// The heartbeat's configuration file as this program reads it, the program's own flag
// file, and the pair's addresses and ports taken from them.
#ifndef QUOR_WNC_PEERUPGRADE_HA_CONFIG_H
#define QUOR_WNC_PEERUPGRADE_HA_CONFIG_H

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace Quor::PeerUpgrade {

constexpr const char* kHaConfigPath = "/etc/ha.d/ha.cf";
constexpr const char* kRemoteKivConfigPath = "/etc/ha.d/rkiv.cf";
constexpr const char* kRemoteKivKeyPath = "/etc/ha.d/rkiv.key";

constexpr const char* kHaConfigParamDebug = "debug";
constexpr const char* kHaConfigParamUpgradeSlave = "upgrade_slave";
constexpr const char* kHaConfigParamUcast = "ucast";
constexpr const char* kHaConfigParamNotifyMaster = "notify_master";
constexpr const char* kHaConfigParamRemoteKivLocalPort = "remote_kiv_local_port";
constexpr const char* kHaConfigParamRemoteKivPeerPort = "remote_kiv_peer_port";

constexpr uint16_t kDefaultRemoteKivPort = 8167;

// Nonzero: the diagnostic lines on standard error are on.
extern int g_debug;
void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// g_debug from the key "debug" of ha.cf (0 when missing).
void ReadDebugFlag();

// The value of key in the file at the system path: the second word after the key when
// there is one, else the first.  0 when found; 1 when not found or when the file cannot be
// opened.
int ReadHaConfig(const char* sysPath, const char* key, std::string* value);
// Replaces the whole file (a system path) with text; 0, or 1 when it cannot be written.
int WriteHaConfig(const char* sysPath, const std::string& text);

// The port of key in ha.cf (kDefaultRemoteKivPort when missing), in host order; false
// when the value is not a number from 1 to 65535.
bool RemoteKivGetPort(const char* key, uint16_t* port);
// The peer's address of the "ucast" line; false when there is none, it does not parse or
// it is 0.0.0.0 (HA is not configured).
bool RemoteKivPeerAddress(in_addr* peer);

}  // namespace Quor::PeerUpgrade

#endif
