#include "ap_tree.h"

#include <algorithm>

namespace Quor {

bool AtsTree::Place(uint16_t node, uint16_t parent) {
    if (node == 0 || parent == node)
        return false;
    // The whole ancestor chain of the parent must stay clear of the node.
    if (Contains(node) && Contains(parent)) {
        for (uint16_t up = parent; up != 0; up = m_Nodes[up].parent)
            if (up == node)
                return false;
    }
    if (!Contains(parent)) {
        m_Nodes[parent] = Node{0, {}};
        m_Nodes[0].children.push_back(parent);
    }
    if (Contains(node))
        Detach(node);
    else
        m_Nodes[node] = Node{};
    m_Nodes[node].parent = parent;
    m_Nodes[parent].children.push_back(node);
    return true;
}

void AtsTree::Detach(uint16_t node) {
    auto& siblings = m_Nodes[m_Nodes[node].parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
}

bool AtsTree::Erase(uint16_t node) {
    if (node == 0 || !Contains(node))
        return false;
    std::vector<uint16_t> gone;
    Subtree(node, gone);
    Detach(node);
    for (uint16_t id : gone)
        m_Nodes.erase(id);
    return true;
}

void AtsTree::Subtree(uint16_t node, std::vector<uint16_t>& out) const {
    if (!Contains(node))
        return;
    WalkFrom(node, 0, [&](uint16_t id, int) { out.push_back(id); });
}

void AtsTree::Walk(const std::function<void(uint16_t, int)>& visit) const {
    WalkFrom(0, 0, visit);
}

void AtsTree::WalkFrom(uint16_t node, int depth,
                       const std::function<void(uint16_t, int)>& visit) const {
    visit(node, depth);
    auto it = m_Nodes.find(node);
    if (it == m_Nodes.end())
        return;
    for (uint16_t child : it->second.children)
        WalkFrom(child, depth + 1, visit);
}

uint16_t AtsTree::ParentOf(uint16_t node) const {
    auto it = m_Nodes.find(node);
    return it == m_Nodes.end() ? 0 : it->second.parent;
}

}  // namespace Quor
