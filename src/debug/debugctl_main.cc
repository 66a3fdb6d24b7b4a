// debugctl: commands from standard input to the debug daemon.
#include "debugctl.h"

int main() {
    return Quor::DebugctlMain(stdin, stdout);
}
