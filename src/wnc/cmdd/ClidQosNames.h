/* The QoS protocol names the qosrule and qoscodec groups share, by protocol index. */
#ifndef QUOR_CMDD_CLIDQOSNAMES_H
#define QUOR_CMDD_CLIDQOSNAMES_H

#include <stdint.h>

constexpr int kClidQosProtocols = 7;
extern const char kClidQosProtocolName[kClidQosProtocols][8];

/* The name of a protocol index; fallback for an index without one. */
inline const char* ClidQosProtocol(uint32_t index, const char* fallback) {
    return index < uint32_t(kClidQosProtocols) ? kClidQosProtocolName[index] : fallback;
}

#endif
