// The AP tree: APs below their parent APs, below one root (id 0) that stands for the
// controller.  A node that names a parent not yet placed hangs below a stand-in node for
// that parent under the root until the parent itself is placed.  Every id is held by one
// node at most: placing a placed AP moves it with everything below it.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_TREE_H
#define QUOR_WNC_CFGAGENT_NODES_AP_TREE_H

#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

namespace Quor {

class AtsTree {
  public:
    AtsTree() { m_Nodes[0] = Node{}; }

    // Places node below parent.  Refused (false, tree unchanged) when the parent is the
    // node itself or lies anywhere below it, which would cut the subtree off the root.
    bool Place(uint16_t node, uint16_t parent);
    // Removes the node and everything below it; false when it is not in the tree.
    bool Erase(uint16_t node);
    bool Contains(uint16_t node) const { return m_Nodes.count(node) != 0; }
    // The node itself, then every node below it in pre-order; nothing when absent.
    void Subtree(uint16_t node, std::vector<uint16_t>& out) const;
    // Every node from the root in pre-order with its depth (the root has depth 0).
    void Walk(const std::function<void(uint16_t id, int depth)>& visit) const;
    // The parent of a placed node (0 for the root and absent nodes).
    uint16_t ParentOf(uint16_t node) const;
    void Clear() {
        m_Nodes.clear();
        m_Nodes[0] = Node{};
    }

  private:
    struct Node {
        uint16_t parent = 0;
        std::vector<uint16_t> children;
    };
    void Detach(uint16_t node);
    void WalkFrom(uint16_t node, int depth, const std::function<void(uint16_t, int)>& visit) const;
    std::map<uint16_t, Node> m_Nodes;
};

}  // namespace Quor

#endif
