// Both sides of the upgrade of an HA pair: the senders of the copy, response and upgrade
// messages, and the command server that receives them, fetches the image with kivcli,
// stops the heartbeat and upgrades this controller.
//
// A cluster upgrade started on A: A fetches the image and sends B a copy message; B
// fetches it, answers A with a response (the copy's status), stops its heartbeat, marks
// the cluster upgrade, writes "notify_master y" to rkiv.cf and upgrades its controller.
// When PeerUpgrade next starts on B it sends A the upgrade message and writes
// "notify_master n"; A's server upgrades A from the response it kept.
#ifndef QUOR_WNC_PEERUPGRADE_REMOTE_KIV_H
#define QUOR_WNC_PEERUPGRADE_REMOTE_KIV_H

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "upgrade_common.h"

namespace Quor::PeerUpgrade {

constexpr const char* kPidFile = "/opt/wlan/var/run/PeerUpgrade.pid";
constexpr const char* kClusterMarker = "/opt/quor/images/.upgrade/CLUSTER_UPGRADE_IN_PROGRESS";
constexpr const char* kHeartbeatInit = "/etc/init.d/heartbeat";
constexpr int kHeartbeatStopSeconds = 60;

// "upgrade cluster <mode> <image location> <dest dir>".
int UpgradeCluster(const Words& w);

// kivcli's copy of the location into the images folder; its exit code.
int PerformCopyOp(const std::string& location);
// Stops the heartbeat (waiting at most kHeartbeatStopSeconds for its end) and marks the
// cluster upgrade; nonzero when the heartbeat did not end.
int HaStop();
// Upgrades this controller to the version of the location in mode "system" or
// "controller"; notify: write "notify_master y" first.
int PerformUpgradeOp(const std::string& mode, const std::string& location, bool notify);
// One received message (already read from its connection).
int ProcessRemoteKivCmd(const uint8_t* data, size_t length);

int SendRemoteCopyCmd(in_addr peer, uint16_t port, const Words& w);
int SendRemoteKivUpgradeCmd(in_addr peer, uint16_t port);
int SendRemoteKivResponse(in_addr peer, uint16_t port, uint32_t status, const std::string& mode,
                          const std::string& location);

// The daemon: pid file, the pending notification of the peer, the listener, the command
// server in a child process; the exit status.
int DaemonMain();

}  // namespace Quor::PeerUpgrade

#endif
