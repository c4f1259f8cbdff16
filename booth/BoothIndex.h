#pragma once

#include "cad/ge/BoxIndex.h"
#include "cad/ge/Extents3d.h"

#include <QList>
#include <vector>

class ExhEntity;
class PolygonTool;

// The world outlines of a list of booths prepared once for many questions: a box index of
// their boxes finds the booths near a box, and outlines that are upright rectangles are
// answered from their box alone. Anything else, and every case within the tolerance of a
// touch, goes to PolygonTool, so the answers are PolygonTool's.
class BoothIndex {
public:
    explicit BoothIndex(const QList<ExhEntity>& booths);

    int size() const { return int(m_boxes.size()); }
    // Indices of the booths whose box meets the box (closed, in plan), ascending.
    void candidates(const cad::ge::Extents3d& box, std::vector<int>& out) const;

    // PolygonTool::overlaps(outline i, outline j).
    bool overlaps(PolygonTool& tool, int i, int j) const;
    // PolygonTool::overlapsExtents(outline i, box).
    bool overlapsBox(PolygonTool& tool, int i, const cad::ge::Extents3d& box) const;
    // PolygonTool::meets(outline i, outline j).
    bool meets(PolygonTool& tool, int i, int j) const;

    const cad::ge::Extents3d& box(int i) const { return m_boxes[size_t(i)]; }
    // Entries held by the index: at most two per booth, whatever the sizes.
    size_t entryCount() const { return m_index.nodeCount(); }

private:
    // Sure answers from two boxes of which the first is the outline's: 1 the interiors
    // overlap, 0 they do not, -1 unsure (near a touch, or the outline is no rectangle).
    int boxOverlap(int i, const cad::ge::Extents3d& other, bool otherIsRect) const;

    const QList<ExhEntity>& m_booths;
    std::vector<cad::ge::Extents3d> m_boxes;
    std::vector<char> m_isRect;
    cad::ge::BoxIndex m_index;
};
