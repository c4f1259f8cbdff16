#pragma once

#include "cad/db/ObjectId.h"
#include "cad/ge/Extents3d.h"

#include <QImage>

#include <memory>
#include <vector>

namespace cad::gi {
class WorldDraw;
}
namespace cad::gs {
class Model;
}

// What the preview of a large selection shows instead of its entities: the box of each
// entity, drawn once into one picture at the view's scale and placed as one raster image,
// so that a cursor move costs one picture drawn through the jig's transform however many
// entities follow it. The picture is made again only when the view's scale changes.
class PreviewStandIn {
public:
    // Previews of more entities than this show the stand-in.
    static constexpr size_t kAbove = 200;
    // Pictures larger than this on a side are drawn at a coarser scale.
    static constexpr int kMaxSide = 2048;

    // The boxes of ids: as the view's model cached them (model may be null), else from
    // the entities.
    PreviewStandIn(const cad::db::ObjectIdArray& ids, const cad::gs::Model* model);

    // The picture placed over the boxes' extents, at the scale the vectorisation's chord
    // deviation tells (a quarter pixel).
    void draw(cad::gi::WorldDraw* wd) const;

    size_t boxCount() const { return m_boxes.size(); }
    const cad::ge::Extents3d& extents() const { return m_extents; }
    // The last picture drawn (null before the first draw).
    std::shared_ptr<const QImage> picture() const { return m_picture; }

    static constexpr uint32_t kColor = 0xFF8CB4FF;

private:
    std::vector<cad::ge::Extents3d> m_boxes;
    cad::ge::Extents3d m_extents;
    mutable std::shared_ptr<const QImage> m_picture;
    mutable double m_pictureScale = 0.0;
};
