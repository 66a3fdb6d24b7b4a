// qelfgen, the station event generator: for a configured number of seconds it sends,
// every second, a configured number of new events of each type to the event-log
// daemon, then prints how many it sent and stops itself.
#ifndef QUOR_QELF_QELFGEN_H
#define QUOR_QELF_QELFGEN_H

#include <stdint.h>

#include "comm/UcommMailBox.h"
#include "qelf_message.h"

namespace Quor {

// The event types whose rate can be configured: type, configuration key, and the
// status display's format of name and number (each 28 characters wide).
#define QELFGEN_RATE_KEYS(X)                                     \
    X(1, "IP_ADDRESS_DISCOVERY_DETAIL_RULE_MON", "%s    %3d ")   \
    X(2, "DHCP_DETAIL_RULE_MON", "%s    %20d ")                  \
    X(3, "STATION_ASSIGN_DETAIL_RULE_MON", "%s    %10d ")        \
    X(4, "802_11_STATE_DETAIL_RULE_MON", "%s    %12d ")          \
    X(5, "CP_USER_AUTHENTICATION_DETAIL_RULE_MON", "%s     %d ") \
    X(6, "1X_AUTHENTICATION_DETAIL_RULE_MON", "%s    %7d ")      \
    X(7, "ENCRYPTION_DETAIL_RULE_MON", "%s    %14d ")            \
    X(8, "MAC_FILTERING_DETAIL_RULE_MON", "%s    %11d ")         \
    X(11, "SIP_DETAIL_RULE_MON", "%s    %21d ")

struct QelfGenRateKey {
    uint32_t type;
    const char* key;
    const char* status_format;
};
extern const QelfGenRateKey kQelfGenRateKeys[];
extern const int kQelfGenRateKeyCount;

constexpr uint32_t kQelfGenDefaultDuration = 60;
constexpr uint32_t kQelfGenMaxDuration = 3600;
constexpr uint32_t kQelfGenMaxRate = 1000;
constexpr int kQelfGenTypes = 12;  // rates and counts of types 0-11

struct QelfGenState {
    int config_read;
    uint32_t duration;
    uint32_t rate[kQelfGenTypes];
    uint32_t sent[kQelfGenTypes];
};

// qelfgen_main
void QelfGenRun();
// Ends the generator named by the pid file: removes the file and kills that process
// when it is a qelfgen.  False when there was no pid file with a number.
bool QelfGenStop();
void QelfGenDaemonize();

// qelfgen_dispatch
void QelfGenLoadConfigFile(QelfGenState* state);
void QelfGenReadConfig(QelfGenState* state, char* line);

// qelfgen_monitor
void QelfGenStartThread(QelfGenState* state, UcommMailBox* mailbox);
void QelfGenSendBurst(QelfGenState* state, UcommMailBox* mailbox);
void QelfGenSummary(const QelfGenState* state);

// qelfgen_show
void QelfGenStatus();

}  // namespace Quor

#endif
