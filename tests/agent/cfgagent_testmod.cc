// cfgagent with the test modules in place (system tests and the benchmark).
#include "CfgAgent.h"
#include "agent_test_modules.h"

int main(int argc, char** argv) {
    QuorTest::InstallTestModules();
    return Quor::CfgAgentMain(argc, argv);
}
