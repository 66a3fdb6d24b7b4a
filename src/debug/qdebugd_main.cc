// qdebugd [cleanup]
#include "debug_cli.h"
#include "qdebugd.h"

int main(int argc, char** argv) {
    // The daemon's commands are served by the process's CLI core.
    static Quor::CoreDebugCli cli;
    Quor::DebugCliSet(&cli);
    return Quor::QdebugdMain(argc, argv);
}
