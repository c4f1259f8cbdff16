#pragma once

#include "cad/ge/Extents3d.h"

#include <cstdint>
#include <vector>

namespace cad::ge {

// A bounding-volume tree over items, each a 32-bit number with a box. Built in bulk, then
// kept by inserting, removing and moving leaves; memory is two nodes per item whatever the
// box sizes. A handle names an item's leaf until the item is removed.
//
// Empty boxes (not isValidExtents) are not held: insert answers kNull. Boxes are closed:
// boxes that only touch, and points on a box's edge, are found.
class BoxIndex {
public:
    static constexpr int kNull = -1;

    void clear();
    // Replaces the contents with the items; handles[i] receives the handle of items[i]
    // (kNull where boxes[i] is empty).
    void build(const std::vector<Extents3d>& boxes, const std::vector<uint32_t>& items, std::vector<int>& handles);
    int insert(const Extents3d& box, uint32_t item);
    // kNull is ignored.
    void remove(int handle);
    // Gives the item a new box and answers its handle (the same one), or kNull when the box is
    // empty and the item was removed.
    int update(int handle, const Extents3d& box);

    int size() const { return m_leafCount; }
    bool empty() const { return m_leafCount == 0; }
    // Nodes in use, leaves and inner ones: 2 * size() - 1.
    size_t nodeCount() const { return m_nodes.size() - m_free.size(); }
    const Extents3d& box(int handle) const { return m_nodes[size_t(handle)].box; }
    uint32_t item(int handle) const { return m_nodes[size_t(handle)].item; }
    // The box of everything held; the empty box when nothing is.
    Extents3d bounds() const { return m_root == kNull ? Extents3d() : m_nodes[size_t(m_root)].box; }
    // Items inserted or moved since the last build (the tree's balance degrades with them).
    int changesSinceBuild() const { return m_changesSinceBuild; }

    // Appends the items whose box meets the box, in no particular order.
    void query(const Extents3d& box, std::vector<uint32_t>& out) const;
    // Appends the items whose box holds the point.
    void query(const Point3d& point, std::vector<uint32_t>& out) const;

    // Calls onItem(item) for every leaf whose box passes test(box); an inner node that fails
    // the test cuts off everything below it, so the test must pass every box holding one that
    // passes.
    template <class Test, class OnItem>
    void visit(Test&& test, OnItem&& onItem) const
    {
        if (m_root == kNull)
            return;
        int stackBuf[128];
        std::vector<int> big;
        int* stack = stackBuf;
        int cap = 128, top = 0;
        stack[top++] = m_root;
        while (top > 0) {
            const Node& n = m_nodes[size_t(stack[--top])];
            if (!test(n.box))
                continue;
            if (n.left == kNull) {
                onItem(n.item);
                continue;
            }
            if (top + 2 > cap) {
                big.assign(stack, stack + top);
                big.resize(size_t(cap) * 2);
                cap *= 2;
                stack = big.data();
            }
            stack[top++] = n.right;
            stack[top++] = n.left;
        }
    }

private:
    struct Node {
        Extents3d box;
        int parent = kNull;
        int left = kNull;
        int right = kNull;
        uint32_t item = 0;
    };
    int allocNode();
    void freeNode(int n);
    void refit(int n);
    int buildRange(std::vector<int>& leaves, size_t begin, size_t end, int parent);
    void attach(int leaf);
    void detach(int leaf);

    std::vector<Node> m_nodes;
    std::vector<int> m_free;
    int m_root = kNull;
    int m_leafCount = 0;
    int m_changesSinceBuild = 0;
};

} // namespace cad::ge
