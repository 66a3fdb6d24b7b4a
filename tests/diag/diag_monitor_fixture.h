// The monitors in the test's own process: a temporary appliance tree, the daemon's
// tables, rule slots set directly, scripts that print what the test gives them and
// record their arguments, and the findings the monitors send.
#ifndef QUOR_TESTS_DIAG_DIAG_MONITOR_FIXTURE_H
#define QUOR_TESTS_DIAG_DIAG_MONITOR_FIXTURE_H

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "diag_daemon.h"
#include "diag_log.h"
#include "diag_root.h"
#include "diag_types.h"

namespace QuorTest {

struct DiagFinding {
    uint32_t eventType;
    std::string mac;  // "aa:bb:..."
    std::string text;
    uint32_t level;
};

inline std::vector<DiagFinding>& DiagFindings() {
    static std::vector<DiagFinding> findings;
    return findings;
}

class DiagMonitorTest : public DiagRoot {
  protected:
    void SetUp() override {
        DiagRoot::SetUp();
        ASSERT_TRUE(Quor::Diag_allocTables());
        Quor::Diag_setDefaults();
        DiagFindings().clear();
        Quor::g_Diag.findingObserver = [](uint32_t eventType, const uint8_t mac[6],
                                          const char* text, uint32_t level) {
            char m[18];
            snprintf(m, sizeof m, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                     mac[4], mac[5]);
            DiagFindings().push_back({eventType, m, text, level});
        };
        // Scripts that outlive one poll are not waited for longer.
        setenv("DIAGD_DEFUNCT_POLLS", "5", 1);
    }
    void TearDown() override {
        unsetenv("DIAGD_DEFUNCT_POLLS");
        Quor::g_Diag.findingObserver = nullptr;
        Quor::Diag_freeTables();
        DiagRoot::TearDown();
    }

    // A rule slot of (type, subType) with its five thresholds; the type becomes active.
    void SetRule(int type, int subType, std::vector<uint32_t> levels, uint32_t param = 0,
                 uint32_t external = 0) {
        Quor::DiagRuleSlot& s = Quor::g_Diag.rules->rule[type][subType];
        s.inUse = 1;
        s.subType = (uint32_t)subType;
        s.param = param;
        s.external = external;
        for (size_t i = 0; i < 6; ++i)
            s.threshold[i] = i < levels.size() ? levels[i] : 0;
        Quor::DiagWordSet(Quor::DIAG_W_ACTIVE + type, 1);
    }

    // A script at the system path that records its arguments (one line per run, in
    // <name>.args under the root) and prints the file <name>.out of the root.
    void Script(const std::string& sysPath) {
        std::string name = sysPath.substr(sysPath.rfind('/') + 1);
        Write(sysPath, "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done >>\"$QUOR_ROOT/" +
                           name + ".args\"\necho >>\"$QUOR_ROOT/" + name +
                           ".args\"\ncat \"$QUOR_ROOT/" + name + ".out\" 2>/dev/null\nexit 0\n");
        chmod((root + sysPath).c_str(), 0755);
    }
    void Output(const std::string& scriptName, const std::string& text) {
        Write("/" + scriptName + ".out", text);
    }
    std::string Args(const std::string& scriptName) {
        return ReadFile(root + "/" + scriptName + ".args");
    }

    static std::vector<DiagFinding> Take() {
        std::vector<DiagFinding> f = DiagFindings();
        DiagFindings().clear();
        return f;
    }
    static std::vector<std::string> Texts(const std::vector<DiagFinding>& f) {
        std::vector<std::string> t;
        for (const DiagFinding& x : f)
            t.push_back(x.text);
        return t;
    }
};

}  // namespace QuorTest

#endif
