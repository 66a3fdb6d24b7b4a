// The controller's own interface eth0 (10.1.0.5/24, a veth inside the node) and the files
// of the agent's database folder that describe it, which the agent uploads at start-up.
#ifndef QUOR_TESTS_HARNESS_CONTROLLER_INTERFACE_H
#define QUOR_TESTS_HARNESS_CONTROLLER_INTERFACE_H

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "node_fixture.h"

namespace QuorTest {

// Adds eth0 to the node and writes the interface files into db; false when a step failed.
inline bool AddControllerInterface(Node& node, const std::string& db) {
    for (const char* c :
         {"ip link set lo up", "ip link add eth0 type veth peer name eth0p",
          "ip link set eth0 address 02:00:00:00:00:05", "ip addr add 10.1.0.5/24 dev eth0",
          "ip link set eth0 up", "ip link set eth0p up"}) {
        std::vector<std::string> argv = {"/usr/sbin/ip"};
        std::istringstream words(c + 3);
        for (std::string w; words >> w;)
            argv.push_back(w);
        if (node.Run(argv) != 0)
            return false;
    }
    mkdir(db.c_str(), 0755);
    std::ofstream(db + "/quor.conf") << "UDP_IF=eth0\nREAL_IF=eth0\n";
    std::ofstream(db + "/ifcfg-eth0")
        << "DEVICE='eth0'\nONBOOT='yes'\nBOOTPROTO='static'\nIPADDR='10.1.0.5'\n"
           "NETMASK='255.255.255.0'\nGATEWAY='10.1.0.1'\n";
    std::ofstream(db + "/network") << "HOSTNAME=wnc\n";
    std::ofstream(db + "/hosts") << "127.0.0.1\tlocalhost\n10.1.0.5\twnc\t\t#Q_HOSTNAME\n";
    return true;
}

}  // namespace QuorTest

#endif
