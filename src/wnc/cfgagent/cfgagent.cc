// cfgagent: the management agent of the controller.
#include "CfgAgent.h"

int main(int argc, char** argv) {
    return Quor::CfgAgentMain(argc, argv);
}
