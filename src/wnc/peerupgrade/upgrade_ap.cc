// The APs' upgrade through the agent and the display of their progress.
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kiv.h"
#include "nms/nms_enums.h"
#include "nms/nms_registry.h"
#include "upgrade_log.h"
#include "upgrade_ops.h"

namespace Quor::PeerUpgrade {

namespace {

constexpr size_t kMaxSelection = 200;  // an AP selection ("1-5,7") as the agent takes it
constexpr size_t kMaxStateDesc = 30;   // the agent's StateDesc field
constexpr size_t kMaxNodeName = 64;
constexpr int kBarWidth = 25;

struct ApRow {
    uint16_t nodeId = 0;
    std::string idText;  // the node id as logged
    int progress = 0;
    std::string state, name;
    uint16_t activity = 0;
};

unsigned long Number(const std::string& text) {
    return strtoul(text.c_str(), nullptr, 10);
}

ApRow ReadRow(const KivDBBodyEntry& e) {
    ApRow r;
    r.nodeId = static_cast<uint16_t>(Number(e.KivDBBodyEntryValueGet("NodeId")));
    r.idText = std::to_string(r.nodeId);
    r.progress =
        static_cast<int>(static_cast<uint16_t>(Number(e.KivDBBodyEntryValueGet("Progress"))));
    r.state = e.KivDBBodyEntryValueGet("StateDesc").substr(0, kMaxStateDesc);
    r.name = e.KivDBBodyEntryValueGet("NodeName").substr(0, kMaxNodeName);
    r.activity = static_cast<uint16_t>(Number(e.KivDBBodyEntryValueGet("ActivityCount")));
    return r;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// A reply of the agent: null when none came (the library's time-out and send error).
KivDBBody* Ask(const std::string& xml, const char* action) {
    if (session == nullptr)
        return nullptr;
    std::string response;
    KivDBBody* body = nullptr;
    KivDBBodyEntry* entry = nullptr;
    session->KivSessionDoRequestXML(xml, action, response, nullptr, &body, &entry, 30, -1, false);
    if (body != nullptr && (body->KivDBBodyStatusGet() == NMS_OPERATION_STATUS_TIMEOUT ||
                            body->KivDBBodyStatusGet() == NMS_OPERATION_STATUS_SEND_ERROR)) {
        delete body;
        body = nullptr;
    }
    return body;
}

void Pause(long seconds) {
    timespec ts = {seconds, 0};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

void SetApStatus(ApStatusMap& map, uint16_t nodeId, uint16_t activityCount) {
    auto it = map.find(nodeId);
    if (it == map.end()) {
        map[nodeId] = ApStatusInfo{nodeId, activityCount, 0};
        return;
    }
    ApStatusInfo& ap = it->second;
    if (ap.m_ActivityCount == activityCount) {
        if (ap.m_IdlePolls < UINT16_MAX)
            ++ap.m_IdlePolls;
    } else {
        ap.m_IdlePolls = 0;
    }
    ap.m_ActivityCount = activityCount;
}

bool ApUpgradeTimeout(const ApStatusMap& map) {
    if (map.empty())
        return false;
    for (const auto& [id, ap] : map)
        if (ap.m_IdlePolls < kApIdlePollLimit)
            return false;
    return true;
}

int ShowStatus(bool line, bool repeat, long seconds) {
    const std::string request = "<Table name=\"upgrade_status\" action=\"read\"></Table>";
    UpgradeLog& log = TheUpgradeLog();
    time_t start = time(nullptr);
    int result = 1;
    bool header = true, timedOut = false;
    ApStatusMap map;
    for (int poll = 0;; ++poll) {
        if (poll > 0 && seconds > 0)
            Pause(seconds);
        KivDBBody* body = Ask(request, "read");
        if (body == nullptr) {
            result = 1;
            break;
        }
        log.Reload();
        std::vector<ApRow> rows;
        rows.reserve(body->m_entries.size());
        for (const KivDBBodyEntry* e : body->m_entries)
            rows.push_back(ReadRow(*e));
        delete body;
        const char* word = g_upgDng != 0 ? "Upgrade" : "Downgrade";
        bool upgrade = g_upgDng != 0;
        if (line) {
            if (header) {
                printf("Upgrading APs\nTime ");
                for (const ApRow& r : rows)
                    printf("%2d ", r.nodeId);
                printf("\n---- ");
                for (size_t i = 0; i < rows.size(); ++i)
                    printf("-- ");
                printf("\n");
                header = false;
            }
            printf("\r%4d", static_cast<int>(time(nullptr) - start));
        } else if (!rows.empty()) {
            printf("\33[2J\33[0;0HUpgrading APs\n");
            for (const ApRow& r : rows) {
                printf("%2d ", r.nodeId);
                if (!log.Contains("Upgrade AP " + r.idText + " START") &&
                    !log.Contains("Downgrade AP " + r.idText + " START"))
                    log.Log(upgrade, std::string(word) + " AP " + r.idText + " START ");
            }
            printf("\n");
            result = 0;
        }
        bool pending = false;
        for (const ApRow& r : rows) {
            bool ok = StartsWith(r.state, "Success") || StartsWith(r.state, "Rebooting");
            bool failed = StartsWith(r.state, "Failed");
            std::string text = std::string(word) + " AP " + r.idText + " " + r.state;
            if (!ok && !failed)
                pending = true;
            if ((ok || failed || !line) && !log.Contains(text))
                log.Log(upgrade, text);
            if (line) {
                if (ok)
                    printf(" ok");
                else if (failed)
                    printf(" er");
                else
                    printf("%3d", r.progress / 10);
            } else {
                char bar[kBarWidth + 1];
                int fill = r.progress >= 1000 ? kBarWidth : r.progress / 40;
                for (int i = 0; i < kBarWidth; ++i)
                    bar[i] = i < fill ? '=' : ' ';
                bar[kBarWidth] = '\0';
                printf("%3d %-16.16s |%s| %-30.30s\n", r.nodeId, r.name.c_str(), bar,
                       r.state.c_str());
            }
            SetApStatus(map, r.nodeId, r.activity);
        }
        fflush(stdout);
        timedOut = ApUpgradeTimeout(map);
        if (!repeat || !pending || timedOut)
            break;
    }
    if (timedOut && repeat)
        printf("AP(s) upgrade is timed out so exiting from the AP upgrade loop.\n");
    fflush(stdout);
    return result;
}

int UpgradeAp(const Words& w, bool systemUpgrade) {
    if (w.size() < 3) {
        printf("Must supply at least a version number.\n");
        return 1;
    }
    bool toSame = EqualsNoCase(w[2], "to-same");
    std::string version = toSame ? "" : w[2];
    if (!toSame && !ValidVersion(version)) {
        printf("Error: Invalid image version.\n");
        return 1;
    }
    int bootImage = 0, force = 0, reboot = 1;
    std::string selection = "-1";
    for (size_t i = 3; i < w.size(); ++i) {
        if (EqualsNoCase(w[i], "boot-image")) {
            bootImage = 1;
        } else if (EqualsNoCase(w[i], "force")) {
            force = 1;
        } else if (EqualsNoCase(w[i], "noreboot")) {
            reboot = 0;
        } else {
            selection = w[i];
            break;
        }
    }
    if (selection.empty() || selection.size() > kMaxSelection ||
        selection.find_first_of("\r\n\t") != std::string::npos) {
        printf("Error: Invalid AP selection.\n");
        return 1;
    }
    std::string running;
    if (!ReadRunningVersion(&running) || !ValidVersion(running)) {
        printf("Current Version is not present. Exiting...\n");
        return 1;
    }
    std::string xml = "<Form name=\"upgrade_req\" action=\"update\"><Body><Field name=\"NodeId\">" +
                      Nms::XmlEscape(selection) + "</Field><Field name=\"NodeType\">3</Field>" +
                      "<Field name=\"Force\">" + std::to_string(force) + "</Field>" +
                      "<Field name=\"UpgradeBootImage\">" + std::to_string(bootImage) + "</Field>" +
                      "<Field name=\"Reboot\">" + std::to_string(reboot) + "</Field>" +
                      "<Field name=\"Version\">" + version + "</Field>" +
                      "<Field name=\"SystemUpgrade\">" + (systemUpgrade ? "1" : "0") +
                      "</Field></Body></Form>";
    KivDBBody* body = Ask(xml, "update");
    std::string judge = std::string(kImagesDir) + kImagePrefix + running + "/is_downgrade.pl";
    g_upgDng = RunProgram(judge, {judge, toSame ? running : version});
    TheUpgradeLog().Log(g_upgDng != 0, std::string(g_upgDng != 0 ? "Upgrade" : "Downgrade") +
                                           " AP(s) to:" + (toSame ? "same" : version));
    if (ShowStatus(false, true, 1) != 0 && body != nullptr) {
        const std::string& descr = body->KivDBBodyStatusDescriptionGet();
        if (!descr.empty())
            printf("%s.\n", descr.c_str());
        else
            printf("No APs were found that needed to be upgraded.\n");
    }
    delete body;
    return 0;
}

int UpgradeStatus(const Words& w) {
    bool line = false, repeat = false;
    long seconds = 1;
    size_t i = 2;
    if (i < w.size() && EqualsNoCase(w[i], "line")) {
        line = true;
        ++i;
    }
    if (i < w.size() && EqualsNoCase(w[i], "repeat")) {
        repeat = true;
        ++i;
    }
    if (i < w.size()) {
        char* end = nullptr;
        errno = 0;
        seconds = strtol(w[i].c_str(), &end, 10);
        if (w[i].empty() || *end != '\0' || errno != 0 || seconds < 0 || seconds > 3600) {
            printf("Error: Invalid number of seconds '%s'.\n", w[i].c_str());
            return 1;
        }
    }
    return ShowStatus(line, repeat, seconds);
}

int TurnOffAutoApUpgrade(const Words&) {
    // What the CLI answers is not this command's: the setting is asked for, and that is all.
    RunProgram(kKivcliPath, {kKivcliPath, "-c", "auto-ap-upgrade disable"});
    return 0;
}

}  // namespace Quor::PeerUpgrade
