// The senders, the receiving side and the actions of the HA pair's upgrade.
#include "remote_kiv.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ha_config.h"
#include "rkiv_message.h"
#include "rkiv_net.h"
#include "upgrade_ops.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

uint32_t g_ControllerHwType = 0;
bool g_upgradeSlave = true;

namespace {

// The response last received from the peer, kept for its upgrade message.
struct KeptResponse {
    bool valid = false;
    RemoteKivCmd cmd;
} g_RmtCmdCb;

// The last command sent.
struct SentCommand {
    uint32_t id = 0;
    uint32_t type = 0;
    std::string mode, location;
} g_sentCmd;

NonceCache g_nonces;

bool ReadUpgradeSlave() {
    std::string value;
    if (ReadHaConfig(kHaConfigPath, kHaConfigParamUpgradeSlave, &value) != 0) {
        Debug("RemoteKivInit::Config file read failed\n");
        return true;
    }
    return value == "true";
}

uint32_t CommandId() {
    return static_cast<uint32_t>(rand());
}

// Sends cmd to the peer from sourcePort; 0, or -1 with the failing step in *why.
int SendCmd(const RemoteKivCmd& cmd, in_addr peer, uint16_t port, uint16_t sourcePort,
            std::string* why) {
    if (peer.s_addr == 0 || port == 0) {
        *why = "peer address";
        return -1;
    }
    std::string key;
    if (!LoadRemoteKivKey(&key, why))
        return -1;
    std::string bytes = BuildRemoteKivMessage(cmd, key);
    if (bytes.empty()) {
        *why = "message too long";
        return -1;
    }
    in_addr self;
    if (!OwnAddress(&self, why))
        return -1;
    char text[INET_ADDRSTRLEN];
    Debug("Sending command to Remote IP = %s Remote Port= %d\n",
          inet_ntop(AF_INET, &peer, text, sizeof text), port);
    return SendOneMessage(self, sourcePort, peer, port, bytes, why);
}

// Whether a process named "heartbeat" of this system (the same root prefix) is running.
bool HeartbeatRunning() {
    std::string procDir = HostProcPath("/proc");
    DIR* d = opendir(procDir.c_str());
    if (d == nullptr)
        return false;
    std::string root = quor_root();
    bool found = false;
    while (!found) {
        dirent* e = readdir(d);
        if (e == nullptr)
            break;
        if (strspn(e->d_name, "0123456789") != strlen(e->d_name))
            continue;
        std::string base = procDir + "/" + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        if (!std::getline(comm, name) || name != "heartbeat")
            continue;
        std::ifstream env(base + "/environ", std::ios::binary);
        if (!env)
            continue;
        std::stringstream s;
        s << env.rdbuf();
        std::string theirs, all = s.str(), var;
        std::istringstream vars(all);
        while (std::getline(vars, var, '\0'))
            if (var.compare(0, 10, "QUOR_ROOT=") == 0)
                theirs = var.substr(10);
        while (!theirs.empty() && theirs.back() == '/')
            theirs.pop_back();
        found = theirs == root;
    }
    closedir(d);
    return found;
}

void Pause(long ms) {
    timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

int PerformCopyOp(const std::string& location) {
    if (!ValidLocation(location))
        return 1;
    return RunProgram(kKivcliPath, {kKivcliPath, "-c", "copy " + location + " ."}, kImagesDir);
}

int HaStop() {
    RunProgram(kHeartbeatInit, {kHeartbeatInit, "stop"});
    for (int waited = 0; HeartbeatRunning(); ++waited) {
        if (waited == 0)
            fprintf(stderr, "Waiting for the heartbeat to end...\n");
        if (waited >= kHeartbeatStopSeconds) {
            fprintf(stderr,
                    "Error: the heartbeat did not stop within %d seconds; the upgrade "
                    "does not proceed.\n",
                    kHeartbeatStopSeconds);
            return 1;
        }
        Pause(1000);
    }
    std::string marker = QuorPath(kClusterMarker);
    mkdir(marker.substr(0, marker.rfind('/')).c_str(), 0755);
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fprintf(stderr, "Failed to create the file %s: %s\n", kClusterMarker, strerror(errno));
    else
        close(fd);
    return 0;
}

int PerformUpgradeOp(const std::string& mode, const std::string& location, bool notify) {
    if (mode.empty()) {
        Debug("RemoteKiv::Invalid parameters to upgrade command \n");
        return 1;
    }
    Debug("inside PerformUpgradeOp function\n");
    std::string version = VersionOfLocation(location);
    if (version.empty()) {
        Debug("Remote KivCli: Image format invalid\n");
        return 6;
    }
    Words words = {"upgrade", mode, version, "force"};
    in_addr peer;
    if (!RemoteKivPeerAddress(&peer)) {
        Debug("RemoteKiv::HA service not configured on host...upgrade failed\n");
        return -1;
    }
    // A mode that cannot be carried out is refused before the heartbeat stops.
    bool system = mode == "system";
    if (!system && mode != "controller") {
        Debug("upgrade refused due to incorrect mode\n");
        return 4;
    }
    Debug("before HaStop\n");
    if (HaStop() != 0)
        return 1;
    Debug("after HaStop\n");
    if (notify)
        WriteHaConfig(kRemoteKivConfigPath, "notify_master y");
    if (system) {
        if (notify)
            UpgradeController(words);
        else
            UpgradeSystem(words);
        return 0;
    }
    Debug("before upgrade controller function call \n");
    return UpgradeController(words);
}

int ProcessRemoteKivCmd(const uint8_t* data, size_t length) {
    if (data == nullptr) {
        Debug("Invalid Message received \n");
        return -1;
    }
    std::string key, why;
    RemoteKivCmd cmd;
    if (!LoadRemoteKivKey(&key, &why) ||
        !ParseRemoteKivMessage(data, length, key, time(nullptr), g_nonces, &cmd, &why)) {
        Debug("RemoteKiv::ParseRemoteKivMessage failed \n");
        fprintf(stderr, "PeerUpgrade: message dropped: %s\n", why.c_str());
        return -1;
    }
    if (cmd.type == RMT_KIVCLI_CMD_COPY) {
        int rc = PerformCopyOp(cmd.location);
        Debug("Return value from PerformCopyOp = %d\n", rc);
        in_addr peer{};
        uint16_t port = 0;
        if (!RemoteKivPeerAddress(&peer) ||
            !RemoteKivGetPort(kHaConfigParamRemoteKivPeerPort, &port))
            peer.s_addr = 0;
        SendRemoteKivResponse(peer, port, rc == 0 ? 0 : 1, cmd.mode, cmd.location);
        if (rc == 0)
            return PerformUpgradeOp(cmd.mode, cmd.location, true);
        Debug("PerformCopyOp failure ret code = %d\n", rc);
        return rc;
    }
    if (cmd.type == RMT_KIVCLI_CMD_RESPONSE) {
        g_RmtCmdCb.valid = true;
        g_RmtCmdCb.cmd = cmd;
        Debug("Inside ProcessRemoteKivMessage::RMT_KIVCLI_CMD_RESPONSE\n");
        if (cmd.status != 0)
            fprintf(stderr, "PeerUpgrade failed at peer controller \n");
        return 0;
    }
    // The upgrade message: only after the peer reported a successful copy.
    if (g_RmtCmdCb.valid && g_RmtCmdCb.cmd.status != 0) {
        fprintf(stderr, "PeerUpgrade: the peer's copy failed; no upgrade\n");
        return 0;
    }
    PerformUpgradeOp(g_RmtCmdCb.cmd.mode, g_RmtCmdCb.cmd.location, false);
    return 0;
}

int SendRemoteCopyCmd(in_addr peer, uint16_t port, const Words& w) {
    if (peer.s_addr == 0 || port == 0)
        return -1;
    if (w[2] == "ap") {
        Debug(
            "RemoteKiv: cant execute upgrade ap command ...\n Please use <upgrade> <ap> "
            "<flash> command\n ");
        return -1;
    }
    RemoteKivCmd cmd;
    cmd.type = RMT_KIVCLI_CMD_COPY;
    cmd.hwType = g_ControllerHwType;
    cmd.id = CommandId();
    cmd.mode = w[2];
    cmd.location = w[3];
    std::string why;
    if (SendCmd(cmd, peer, port, kCopySourcePort, &why) != 0) {
        if (why == "connect")
            fprintf(stderr,
                    "HA is active and slave node unreachable. Upgrade will not proceed.\n"
                    " Please stop HA to perform stand-alone upgrade or re-enable slave "
                    "node\n");
        else
            fprintf(stderr, "Peer Upgrade failure:: %s: %s\n", why.c_str(), strerror(errno));
        return -1;
    }
    g_sentCmd = SentCommand{cmd.id, cmd.type, cmd.mode, cmd.location};
    return 0;
}

int SendRemoteKivUpgradeCmd(in_addr peer, uint16_t port) {
    RemoteKivCmd cmd;
    cmd.type = RMT_KIVCLI_CMD_UPGRADE;
    cmd.hwType = g_ControllerHwType;
    std::string why;
    Debug("RemoteKivUpgradeCmd :: nFields= %d\n", 1);
    if (SendCmd(cmd, peer, port, kCopySourcePort, &why) != 0) {
        Debug("RemoteKiv: RemoteKivSendMsg failed\n");
        fprintf(stderr, "PeerUpgrade: cannot notify the peer (%s): %s\n", why.c_str(),
                strerror(errno));
        return -1;
    }
    return 0;
}

int SendRemoteKivResponse(in_addr peer, uint16_t port, uint32_t status, const std::string& mode,
                          const std::string& location) {
    Debug("RemoteKiv::inside RemoteSendResponse func\n");
    if (peer.s_addr == 0 || port == 0) {
        Debug("RemoteKiv::Invalid peer address. Please configure HA on local host\n");
        return -1;
    }
    RemoteKivCmd cmd;
    cmd.type = RMT_KIVCLI_CMD_RESPONSE;
    cmd.hwType = g_ControllerHwType;
    cmd.id = CommandId();
    cmd.status = status;
    cmd.mode = mode;
    cmd.location = location;
    std::string why;
    if (SendCmd(cmd, peer, port, kResponseSourcePort, &why) != 0) {
        fprintf(stderr, "SendRemoteKivResponse:: Send response failed (%s): %s\n", why.c_str(),
                strerror(errno));
        return -1;
    }
    return 0;
}

int UpgradeCluster(const Words& w) {
    ReadDebugFlag();
    if (w.size() < 5) {
        printf(
            "Insufficient argument\n upgrade cluster <mode> <remote image -location> <dest "
            "dir>\n");
        return 1;
    }
    g_upgradeSlave = ReadUpgradeSlave();
    const std::string& mode = w[2];
    const std::string& location = w[3];
    if (!ValidLocation(location))
        return 1;
    uint16_t port = 0;
    if (!RemoteKivGetPort(kHaConfigParamRemoteKivPeerPort, &port)) {
        fprintf(stderr, "Error: invalid port in %s key %s\n", kHaConfigPath,
                kHaConfigParamRemoteKivPeerPort);
        return 1;
    }
    if (g_upgradeSlave && mode != "ap") {
        std::string key, why;
        if (!LoadRemoteKivKey(&key, &why)) {
            fprintf(stderr, "Error: %s\n", why.c_str());
            return 1;
        }
        // The copy and the peer's answer carry mode and location whole, or not at all.
        RemoteKivCmd copy;
        copy.mode = mode;
        copy.location = location;
        RemoteKivCmd response = copy;
        response.type = RMT_KIVCLI_CMD_RESPONSE;
        if (BuildRemoteKivMessage(copy, key).empty() ||
            BuildRemoteKivMessage(response, key).empty()) {
            fprintf(stderr,
                    "Error: the mode and image location are too long for the peer "
                    "message.\n");
            return 1;
        }
    }
    int rc = PerformCopyOp(location);
    if (rc != 0) {
        Debug("Peer Upgrade::Copy operation at local host failed\n");
        return rc;
    }
    in_addr peer;
    if (!RemoteKivPeerAddress(&peer)) {
        Debug(
            "High-availability service not config on your host..please configure before "
            "performing peer upgrade\n");
        return -1;
    }
    if (g_upgradeSlave)
        return SendRemoteCopyCmd(peer, port, w);
    std::string version = VersionOfLocation(location);
    if (version.empty()) {
        printf("Error: Image format invalid: %s\n", location.c_str());
        return 6;
    }
    return UpgradeController({"upgrade", mode, version, "force"});
}

}  // namespace Quor::PeerUpgrade
