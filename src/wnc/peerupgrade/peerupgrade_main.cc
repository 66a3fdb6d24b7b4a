// PeerUpgrade: the upgrade of an HA pair of controllers and of this controller's APs.
//
//   PeerUpgrade                       the daemon: the command server of the HA pair
//   PeerUpgrade upgrade WORDS...      runs one upgrade command and exits with its result:
//       cluster <mode> <image location> <dest dir>
//       controller <version> [force]
//       system <version> [force]
//       ap <version>|to-same [boot-image] [force] [noreboot] [<AP selection>]
//       images [remove <version>]
//       status [line] [repeat] [<seconds>]
#include <cstdio>
#include <cstring>

#include "kiv.h"
#include "remote_kiv.h"
#include "upgrade_ops.h"

namespace {

using namespace Quor::PeerUpgrade;

struct Command {
    const char* target;
    int (*run)(const Words&);
};

int RunAp(const Words& w) {
    return UpgradeAp(w, false);
}

const Command kCommands[] = {
    {"cluster", UpgradeCluster},
    {"controller", UpgradeController},
    {"system", UpgradeSystem},
    {"ap", RunAp},
    {"images", UpgradeImages},
    {"status", UpgradeStatus},
    {"auto-ap-off", TurnOffAutoApUpgrade},
};

int Usage() {
    fprintf(stderr,
            "usage: PeerUpgrade [upgrade cluster|controller|system|ap|images|status|"
            "auto-ap-off ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1)
        return DaemonMain();
    if (argc < 3 || strcmp(argv[1], "upgrade") != 0)
        return Usage();
    Words words(argv + 1, argv + argc);
    for (const Command& c : kCommands) {
        if (!EqualsNoCase(words[1], c.target))
            continue;
        Quor::KivInit();
        int rc = c.run(words);
        fflush(stdout);
        Quor::KivDestroy();
        return rc == 0 ? 0 : (rc > 0 && rc < 256 ? rc : 1);
    }
    return Usage();
}
