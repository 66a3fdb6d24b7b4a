#include "util/NmsMultiNodesKey.h"

namespace Quor {

NmsMultiNodesKey::NmsMultiNodesKey(int type1, uint32_t id1, int type2, uint32_t id2)
    : m_NodeType1(type1), m_NodeId1(id1), m_NodeType2(type2), m_NodeId2(id2) {}

NmsMultiNodesKey::NmsMultiNodesKey(int type1, uint16_t id1, int type2, uint16_t id2)
    : NmsMultiNodesKey(type1, static_cast<uint32_t>(id1), type2, static_cast<uint32_t>(id2)) {}

bool NmsMultiNodesKey::operator==(const NmsMultiNodesKey& o) const {
    return m_NodeType1 == o.m_NodeType1 && m_NodeId1 == o.m_NodeId1 &&
           m_NodeType2 == o.m_NodeType2 && m_NodeId2 == o.m_NodeId2;
}

// Keys of different node types are unordered: neither is less than the other.
bool NmsMultiNodesKey::operator<(const NmsMultiNodesKey& o) const {
    if (m_NodeType1 != o.m_NodeType1)
        return false;
    if (m_NodeId1 != o.m_NodeId1)
        return m_NodeId1 < o.m_NodeId1;
    return m_NodeType2 == o.m_NodeType2 && m_NodeId2 < o.m_NodeId2;
}

bool NmsMultiNodesKey::operator>=(const NmsMultiNodesKey& o) const {
    if (m_NodeType1 != o.m_NodeType1)
        return false;
    if (m_NodeId1 != o.m_NodeId1)
        return m_NodeId1 > o.m_NodeId1;
    return m_NodeType2 == o.m_NodeType2 && m_NodeId2 >= o.m_NodeId2;
}

}  // namespace Quor
