// ws-cpquery: asks the two captive-portal questions no page of webmgr asks, from mailbox
// 77 as webmgr would, and prints the answers (for the tests, run inside a node).
//
//   ws-cpquery mode STATION     the station's captive-portal mode (the CPORTAL value)
//   ws-cpquery encryption       1 when the encryption device is online, else 0
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ws_server.h"

using namespace Quor::Ws;

int main(int argc, char** argv) {
    ws_qtrace_init();
    if (argc == 3 && strcmp(argv[1], "mode") == 0) {
        std::string line = std::string("Station: ") + argv[2] + ":40001";
        std::vector<char*> headers = {line.data()};
        std::condition_variable cv;
        WServerThread listener;
        ServerThread st{};
        st.headers = &headers;
        st.station_ix = 0;
        st.cpauth_cv = &cv;
        st.wsrv = &listener;
        printf("answer: %d %s\n", static_cast<int>(getCaptivePortal(&st)), st.vlan_ip);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "encryption") == 0) {
        printf("answer: %d\n", do_getEncryptionDevice());
        return 0;
    }
    fprintf(stderr, "usage: ws-cpquery mode STATION | ws-cpquery encryption\n");
    return 2;
}
