#include "cad/ge/BoxIndex.h"

#include <algorithm>

namespace cad::ge {

namespace {

Extents3d merged(const Extents3d& a, const Extents3d& b)
{
    const Point3d &amn = a.minPoint(), &amx = a.maxPoint(), &bmn = b.minPoint(), &bmx = b.maxPoint();
    return {Point3d(std::min(amn.x, bmn.x), std::min(amn.y, bmn.y), std::min(amn.z, bmn.z)),
            Point3d(std::max(amx.x, bmx.x), std::max(amx.y, bmx.y), std::max(amx.z, bmx.z))};
}

// Half the surface area: the cost measure of the tree (with a little of the edge length, so
// that flat and point boxes still compare).
double halfArea(const Extents3d& b)
{
    const double dx = b.maxPoint().x - b.minPoint().x, dy = b.maxPoint().y - b.minPoint().y,
                 dz = b.maxPoint().z - b.minPoint().z;
    return dx * dy + dy * dz + dz * dx + 1e-12 * (dx + dy + dz);
}

double centre(const Extents3d& b, int axis)
{
    const Point3d &mn = b.minPoint(), &mx = b.maxPoint();
    return axis == 0 ? mn.x + mx.x : axis == 1 ? mn.y + mx.y : mn.z + mx.z;
}

bool meets(const Extents3d& a, const Extents3d& b)
{
    const Point3d &amn = a.minPoint(), &amx = a.maxPoint(), &bmn = b.minPoint(), &bmx = b.maxPoint();
    return amn.x <= bmx.x && bmn.x <= amx.x && amn.y <= bmx.y && bmn.y <= amx.y && amn.z <= bmx.z && bmn.z <= amx.z;
}

} // namespace

void BoxIndex::clear()
{
    m_nodes.clear();
    m_free.clear();
    m_root = kNull;
    m_leafCount = 0;
    m_changesSinceBuild = 0;
}

int BoxIndex::allocNode()
{
    if (!m_free.empty()) {
        int n = m_free.back();
        m_free.pop_back();
        m_nodes[size_t(n)] = Node();
        return n;
    }
    m_nodes.emplace_back();
    return int(m_nodes.size()) - 1;
}

void BoxIndex::freeNode(int n)
{
    m_nodes[size_t(n)].left = m_nodes[size_t(n)].right = m_nodes[size_t(n)].parent = kNull;
    m_free.push_back(n);
}

void BoxIndex::build(const std::vector<Extents3d>& boxes, const std::vector<uint32_t>& items, std::vector<int>& handles)
{
    clear();
    handles.assign(items.size(), kNull);
    m_nodes.reserve(items.size() * 2);
    std::vector<int> leaves;
    leaves.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!boxes[i].isValidExtents())
            continue;
        int n = allocNode();
        m_nodes[size_t(n)].box = boxes[i];
        m_nodes[size_t(n)].item = items[i];
        leaves.push_back(n);
        handles[i] = n;
    }
    m_leafCount = int(leaves.size());
    if (!leaves.empty())
        m_root = buildRange(leaves, 0, leaves.size(), kNull);
}

int BoxIndex::buildRange(std::vector<int>& leaves, size_t begin, size_t end, int parent)
{
    if (end - begin == 1) {
        m_nodes[size_t(leaves[begin])].parent = parent;
        return leaves[begin];
    }
    // Split at the median of the centres along the longest axis of the centres' box.
    Extents3d centres;
    for (size_t i = begin; i < end; ++i)
        centres.addPoint(m_nodes[size_t(leaves[i])].box.center());
    const Vector3d size = centres.diagonal();
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    size_t mid = begin + (end - begin) / 2;
    std::nth_element(
        leaves.begin() + long(begin), leaves.begin() + long(mid), leaves.begin() + long(end),
        [&](int a, int b) { return centre(m_nodes[size_t(a)].box, axis) < centre(m_nodes[size_t(b)].box, axis); });
    int node = allocNode();
    int left = buildRange(leaves, begin, mid, node);
    int right = buildRange(leaves, mid, end, node);
    Node& n = m_nodes[size_t(node)];
    n.parent = parent;
    n.left = left;
    n.right = right;
    n.box = merged(m_nodes[size_t(left)].box, m_nodes[size_t(right)].box);
    return node;
}

void BoxIndex::refit(int n)
{
    while (n != kNull) {
        Node& node = m_nodes[size_t(n)];
        node.box = merged(m_nodes[size_t(node.left)].box, m_nodes[size_t(node.right)].box);
        n = node.parent;
    }
}

int BoxIndex::insert(const Extents3d& box, uint32_t item)
{
    if (!box.isValidExtents())
        return kNull;
    int leaf = allocNode();
    m_nodes[size_t(leaf)].box = box;
    m_nodes[size_t(leaf)].item = item;
    ++m_leafCount;
    ++m_changesSinceBuild;
    attach(leaf);
    return leaf;
}

void BoxIndex::attach(int leaf)
{
    if (m_root == kNull) {
        m_root = leaf;
        m_nodes[size_t(leaf)].parent = kNull;
        return;
    }
    const Extents3d box = m_nodes[size_t(leaf)].box;
    // Walk down to the sibling that costs least (surface-area heuristic).
    int index = m_root;
    while (m_nodes[size_t(index)].left != kNull) {
        const Node& n = m_nodes[size_t(index)];
        double area = halfArea(n.box);
        double combined = halfArea(merged(n.box, box));
        double cost = 2.0 * combined;
        double inherit = 2.0 * (combined - area);
        auto childCost = [&](int c) {
            const Node& cn = m_nodes[size_t(c)];
            double mergedArea = halfArea(merged(cn.box, box));
            return cn.left == kNull ? mergedArea + inherit : mergedArea - halfArea(cn.box) + inherit;
        };
        double c1 = childCost(n.left), c2 = childCost(n.right);
        if (cost < c1 && cost < c2)
            break;
        index = c1 < c2 ? n.left : n.right;
    }
    int sibling = index;
    int oldParent = m_nodes[size_t(sibling)].parent;
    int parent = allocNode();
    m_nodes[size_t(parent)].parent = oldParent;
    m_nodes[size_t(parent)].left = sibling;
    m_nodes[size_t(parent)].right = leaf;
    m_nodes[size_t(sibling)].parent = parent;
    m_nodes[size_t(leaf)].parent = parent;
    if (oldParent == kNull)
        m_root = parent;
    else if (m_nodes[size_t(oldParent)].left == sibling)
        m_nodes[size_t(oldParent)].left = parent;
    else
        m_nodes[size_t(oldParent)].right = parent;
    refit(parent);
}

void BoxIndex::detach(int leaf)
{
    if (leaf == m_root) {
        m_root = kNull;
        return;
    }
    int parent = m_nodes[size_t(leaf)].parent;
    int grand = m_nodes[size_t(parent)].parent;
    int sibling = m_nodes[size_t(parent)].left == leaf ? m_nodes[size_t(parent)].right : m_nodes[size_t(parent)].left;
    if (grand == kNull) {
        m_root = sibling;
        m_nodes[size_t(sibling)].parent = kNull;
    } else {
        if (m_nodes[size_t(grand)].left == parent)
            m_nodes[size_t(grand)].left = sibling;
        else
            m_nodes[size_t(grand)].right = sibling;
        m_nodes[size_t(sibling)].parent = grand;
        refit(grand);
    }
    freeNode(parent);
    m_nodes[size_t(leaf)].parent = kNull;
}

void BoxIndex::remove(int leaf)
{
    if (leaf == kNull)
        return;
    --m_leafCount;
    detach(leaf);
    freeNode(leaf);
}

int BoxIndex::update(int leaf, const Extents3d& box)
{
    if (!box.isValidExtents()) {
        remove(leaf);
        return kNull;
    }
    if (m_nodes[size_t(leaf)].box == box)
        return leaf;
    detach(leaf);
    m_nodes[size_t(leaf)].box = box;
    ++m_changesSinceBuild;
    attach(leaf);
    return leaf;
}

void BoxIndex::query(const Extents3d& box, std::vector<uint32_t>& out) const
{
    if (!box.isValidExtents())
        return;
    visit([&](const Extents3d& b) { return meets(b, box); }, [&](uint32_t item) { out.push_back(item); });
}

void BoxIndex::query(const Point3d& point, std::vector<uint32_t>& out) const { query(Extents3d(point, point), out); }

} // namespace cad::ge
