// Keys of the statistics manager's tables: interfaces and radios (IfKey), radio
// diagnostics (AtsIfIndexIdKey), stations by MAC (StationKey, ApStationKey), calls
// (PhoneToPhoneKey) and the orderings of MAC-keyed maps.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_KEYS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_KEYS_H

#include <stdint.h>
#include <string.h>

#include <functional>
#include <tuple>

#include "nms/nms_mib.h"
#include "util/MacAddr.h"

namespace Quor {

// (node id, node type, interface index), compared in that order.
class IfKey {
  public:
    IfKey(uint16_t nodeId, uint16_t nodeType, uint16_t ifIndex)
        : m_NodeId(nodeId), m_NodeType(nodeType), m_IfIndex(ifIndex) {}
    IfKey(const IfKey&) = default;
    IfKey& operator=(const IfKey&) = default;
    uint16_t GetNodeId() const { return m_NodeId; }
    uint16_t GetNodeType() const { return m_NodeType; }
    uint16_t GetIfIndex() const { return m_IfIndex; }
    bool operator<(const IfKey& o) const {
        return std::tie(m_NodeId, m_NodeType, m_IfIndex) <
               std::tie(o.m_NodeId, o.m_NodeType, o.m_IfIndex);
    }

  private:
    uint16_t m_NodeId;
    uint16_t m_NodeType;
    uint16_t m_IfIndex;
};

// (AP node id, interface index), compared in that order.
class AtsIfIndexIdKey {
  public:
    AtsIfIndexIdKey(uint16_t nodeId, uint16_t ifIndex) : m_NodeId(nodeId), m_IfIndex(ifIndex) {}
    AtsIfIndexIdKey(const AtsIfIndexIdKey&) = default;
    AtsIfIndexIdKey& operator=(const AtsIfIndexIdKey&) = default;
    uint16_t GetNodeId() const { return m_NodeId; }
    uint16_t GetIfIndex() const { return m_IfIndex; }
    bool operator<(const AtsIfIndexIdKey& o) const {
        return std::tie(m_NodeId, m_IfIndex) < std::tie(o.m_NodeId, o.m_IfIndex);
    }

  private:
    uint16_t m_NodeId;
    uint16_t m_IfIndex;
};

// A station's 6-byte MAC, held as its MacKey: ordered as the bytes compared as unsigned
// values.
class StationKey {
  public:
    explicit StationKey(const NmsMacAddress_t& mac) : m_Key(MacKey(mac.data)) {}
    bool operator<(const StationKey& o) const { return m_Key < o.m_Key; }
    bool operator==(const StationKey& o) const { return m_Key == o.m_Key; }
    uint64_t Value() const { return m_Key; }

  private:
    uint64_t m_Key;
};
typedef StationKey ApStationKey;
// The hash of a station key, for the tables that are looked up for every sample and
// walked in no particular order.
struct StationKeyHash {
    size_t operator()(const StationKey& k) const { return std::hash<uint64_t>()(k.Value()); }
};

// (caller IP, callee IP) of an active call.
struct PhoneToPhoneKey {
    uint32_t m_CallerIp;
    uint32_t m_CalleeIp;
    bool operator<(const PhoneToPhoneKey& o) const {
        return std::tie(m_CallerIp, m_CalleeIp) < std::tie(o.m_CallerIp, o.m_CalleeIp);
    }
};

// Map keys that point at a row's own 6-byte MAC.
struct lt_statmac {
    bool operator()(const uint8_t* a, const uint8_t* b) const { return MacKey(a) < MacKey(b); }
};
// MAC addresses held by value.
struct _lt_NmsMacAddress_t {
    bool operator()(const NmsMacAddress_t& a, const NmsMacAddress_t& b) const {
        return MacKey(a.data) < MacKey(b.data);
    }
};

}  // namespace Quor

#endif
