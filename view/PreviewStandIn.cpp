/*
 * Takes one bounding box per entity at construction, then paints the boxes as outlines into a
 * single picture that draw() passes on as one raster image. The boxes and their union stay fixed
 * afterwards. Only the picture and its scale change; they are mutable so that the const draw() can
 * keep them between calls.
 */
#include "view/PreviewStandIn.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/Model.h"
#include "cad/gs/detail/ModelScene.h"

#include <QPainter>
#include <QRectF>
#include <QVector>

#include <algorithm>
#include <cmath>

PreviewStandIn::PreviewStandIn(const cad::db::ObjectIdArray& ids, const cad::gs::Model* model)
{
    m_boxes.reserve(ids.size());
    const cad::gs::detail::ModelScene* scene = nullptr;
    if (model && !ids.empty() && ids.front().database())
        scene = model->scene(ids.front().database()->getModelSpaceId());
    for (const cad::db::ObjectId& id : ids) {
        cad::ge::Extents3d box;
        // An id the scene doesn't hold leaves the box invalid, which leads to opening the entity
        // below.
        if (const cad::gs::detail::CachedEntity* cached = scene ? scene->find(id) : nullptr)
            box = cached->geom.box;
        if (!box.isValidExtents()) {
            try {
                if (const auto e = id.tryOpen<cad::db::Entity>(cad::db::kForRead))
                    e->getGeomExtents(box);
            } catch (const cad::Error&) {
                // An entity whose extents throw gets no box, so boxCount() can be lower than the
                // number of ids.
                continue;
            }
        }
        if (!box.isValidExtents())
            continue;
        m_boxes.push_back(box);
        m_extents.addExt(box);
    }
}

void PreviewStandIn::draw(cad::gi::WorldDraw* wd) const
{
    if (m_boxes.empty())
        return;
    const cad::ge::Point3d& lo = m_extents.minPoint();
    const cad::ge::Point3d& hi = m_extents.maxPoint();
    // The vectorisation samples curves to a quarter pixel.
    const double deviation = wd->deviation(lo);
    // Written as a negation so that NaN is turned away too, before the division.
    if (!(deviation > 0.0))
        return;
    const double w = hi.x - lo.x, h = hi.y - lo.y;
    double scale = 0.25 / deviation; // pixels per drawing unit
    // With w = 10000, h = 100 and a deviation of 0.25, the scale drops from 1 to 0.2046, giving
    // about 2047 pixels across. The 1e-300 avoids dividing by zero when the extents are a single
    // point.
    scale = std::min(scale, double(kMaxSide - 2) / std::max({w, h, 1e-300}));
    if (!m_picture || std::abs(scale - m_pictureScale) > 1e-9 * scale) {
        const int pw = std::max(1, int(std::ceil(w * scale)) + 1);
        const int ph = std::max(1, int(std::ceil(h * scale)) + 1);
        auto image = std::make_shared<QImage>(pw, ph, QImage::Format_ARGB32);
        image->fill(Qt::transparent);
        QVector<QRectF> rects;
        rects.reserve(qsizetype(m_boxes.size()));
        for (const cad::ge::Extents3d& b : m_boxes) {
            // Rows run down from the top edge of the extents.
            const double x0 = (b.minPoint().x - lo.x) * scale, x1 = (b.maxPoint().x - lo.x) * scale;
            const double y0 = (hi.y - b.maxPoint().y) * scale, y1 = (hi.y - b.minPoint().y) * scale;
            rects.push_back(QRectF(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)));
        }
        QPainter painter(image.get());
        QPen pen{QColor::fromRgba(kColor)};
        pen.setCosmetic(true);
        pen.setWidth(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRects(rects);
        painter.end();
        // A new image replaces the pointer, so whoever holds the earlier picture keeps it
        // unchanged.
        m_picture = std::move(image);
        m_pictureScale = scale;
    }
    cad::gi::RasterImage raster;
    raster.picture = m_picture;
    // One pixel past the extents on each side holds the right and bottom edges.
    const double pw = double(m_picture->width()) / m_pictureScale, ph = double(m_picture->height()) / m_pictureScale;
    // The top row stays on hi.y and the spare pixel falls below: h = 10 at scale 2 gives 21 rows,
    // 10.5 units, so the origin lies 0.5 under lo.y.
    raster.origin = cad::ge::Point3d(lo.x, hi.y - ph, lo.z);
    raster.u = cad::ge::Vector3d(pw, 0, 0);
    raster.v = cad::ge::Vector3d(0, ph, 0);
    wd->geometry().rasterImage(raster);
}
