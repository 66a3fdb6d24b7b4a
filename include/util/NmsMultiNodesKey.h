/*
 * Key of a pair of nodes (for example a controller node and an AP), used by the
 * topology module's controller-to-AP map.  The ordering only relates keys of one
 * pair of node types: it orders by first id, then by second id.
 */
#ifndef QUOR_UTIL_NMSMULTINODESKEY_H
#define QUOR_UTIL_NMSMULTINODESKEY_H

#include <cstdint>

namespace Quor {

class NmsMultiNodesKey {
  public:
    // Node types are the management messages' node-type values (1 controller,
    // 2 controller node, 3 AP, 10 station, 11 other, 12 unknown).
    NmsMultiNodesKey(int type1, uint32_t id1, int type2, uint32_t id2);
    NmsMultiNodesKey(int type1, uint16_t id1, int type2, uint16_t id2);
    NmsMultiNodesKey(const NmsMultiNodesKey& other) = default;
    NmsMultiNodesKey& operator=(const NmsMultiNodesKey& other) = default;
    ~NmsMultiNodesKey() = default;

    bool operator==(const NmsMultiNodesKey& other) const;
    bool operator<(const NmsMultiNodesKey& other) const;
    bool operator>=(const NmsMultiNodesKey& other) const;

    uint32_t GetNodeId1() const { return m_NodeId1; }
    uint32_t GetNodeId2() const { return m_NodeId2; }

    int32_t m_NodeType1;
    uint32_t m_NodeId1;
    int32_t m_NodeType2;
    uint32_t m_NodeId2;
};

}  // namespace Quor

#endif
