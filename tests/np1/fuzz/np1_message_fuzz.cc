// Fuzz target: what reaches the N+1 standby from outside: masters' advertisements (the
// datagram checked as the standby checks it, its sender the advertised address, then
// the member table's state machine) and sparecli's requests (checked and executed on
// the member table), with the one-second tick between them.  The input is a run of
// records: a kind byte and that kind's fixed-size bytes.  Settings, saved
// configurations and the scripts live under a temporary root that holds no scripts, so
// nothing the state machine would run is found.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "np1_mirror.h"
#include "np1_types.h"
#include "np1common.h"
#include "np1config.h"
#include "np1ka.h"
#include "np1srv_active.h"
#include "np1srv_cli.h"
#include "util/quor_root.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/np1-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        abort();
    static std::string made = dir;
    atexit([] { std::filesystem::remove_all(made); });
    setenv("QUOR_ROOT", dir, 1);
    quor_root_reload();
    np1_config_reset_defaults();
    np1_daemon_proc = 0;
    np1_mirror_set_inline(true);
    np1SystemStabilize = 0;
    np1ka_initialize();
    memset(np1_sw_version, 0, sizeof np1_sw_version);
    strcpy(np1_sw_version, "4.1-61");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts from an empty member table.
    np1ka_initialize();
    for (size_t at = 0; at < size;) {
        uint8_t kind = data[at++] % 3;
        if (kind == 0) {
            if (size - at < sizeof(NP1MSG_t))
                break;
            NP1MSG_t adv;
            memcpy(&adv, data + at, sizeof adv);
            at += sizeof adv;
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr = adv.msg.adv.ip4;
            in_addr who;
            if (np1_is_advert_from(data + at - sizeof adv, sizeof adv, &from, &who)) {
                uint32_t result;
                np1ka_handleAdvertisement(&adv, 1, &result);
            }
        } else if (kind == 1) {
            if (size - at < sizeof(SPARECLI_t))
                break;
            SPARECLI_t req;
            memcpy(&req, data + at, sizeof req);
            at += sizeof req;
            SPARECLI_RESP_t resp;
            sparecli_process_msg(&req, &resp);
        } else {
            uint16_t count = 0;
            NP1_MEM_INFO_t failed[NP1_MAX_MEMBERS];
            np1ka_handleTimeout(&count, failed);
        }
    }
    return 0;
}
