#include "cad/db/Point.h"

#include "cad/db/Database.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Point, Entity, "AcDbPoint", "POINT")

CAD_DB_SETTER(Point, setPosition, const ge::Point3d&, m_position)
CAD_DB_SETTER(Point, setThickness, double, m_thickness)
CAD_DB_SETTER(Point, setEcsRotation, double, m_ecsRotation)

void Point::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

void Point::displayFigure(int pdmode, double size, std::vector<ge::Point3dArray>& lines,
                          std::vector<std::pair<ge::Point3d, double>>& circles) const
{
    detail::Ocs ocs(m_normal);
    ge::Vector3d x = ocs.x * std::cos(m_ecsRotation) + ocs.y * std::sin(m_ecsRotation);
    ge::Vector3d y = m_normal.crossProduct(x);
    const ge::Point3d& c = m_position;
    double h = 0.5 * size;
    switch (pdmode & 7) {
    case 0: lines.push_back({c, c}); break;
    case 2:
        lines.push_back({c - x * h, c + x * h});
        lines.push_back({c - y * h, c + y * h});
        break;
    case 3:
        lines.push_back({c - x * h - y * h, c + x * h + y * h});
        lines.push_back({c - x * h + y * h, c + x * h - y * h});
        break;
    case 4: lines.push_back({c, c + y * h}); break;
    default: break;
    }
    if (pdmode & 32)
        circles.emplace_back(c, h);
    if (pdmode & 64)
        lines.push_back(
            {c - x * h - y * h, c + x * h - y * h, c + x * h + y * h, c - x * h + y * h, c - x * h - y * h});
}

bool Point::getGeomExtents(ge::Extents3d& extents) const
{
    extents = ge::Extents3d();
    extents.addPoint(m_position);
    if (m_thickness != 0.0)
        extents.addPoint(m_position + m_normal * m_thickness);
    return true;
}

void Point::transformBy(const ge::Matrix3d& x)
{
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    detail::Ocs oldOcs(m_normal), ocs(n);
    ge::Vector3d dir = x * (oldOcs.x * std::cos(m_ecsRotation) + oldOcs.y * std::sin(m_ecsRotation));
    assertWriteEnabled();
    m_thickness = (x * (m_normal * m_thickness)).dotProduct(n);
    m_position = x * m_position;
    m_normal = n;
    if (!dir.isZeroLength())
        m_ecsRotation = ocs.angleOf(dir);
}

void Point::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                           ge::Point3dArray& pts) const
{
    if (mode == kOsModeNode)
        pts.push_back(m_position);
}

void Point::getGripPoints(ge::Point3dArray& g) const { g.push_back(m_position); }

void Point::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    for (int i : indices)
        if (i == 0) {
            assertWriteEnabled();
            m_position += offset;
            return;
        }
}

void Point::drawFigure(gi::WorldDraw* wd, int pdmode, double size) const
{
    std::vector<ge::Point3dArray> lines;
    std::vector<std::pair<ge::Point3d, double>> circles;
    displayFigure(pdmode, size, lines, circles);
    for (const ge::Point3dArray& l : lines)
        wd->geometry().polyline(int(l.size()), l.data(), &m_normal);
    for (const auto& [c, r] : circles)
        wd->geometry().circle(c, r, m_normal);
}

bool Point::worldDraw(gi::WorldDraw* wd) const
{
    Database* db = database();
    if (!db && wd->context())
        db = wd->context()->database();
    int pdmode = db ? db->getPDMODE() : 0;
    double pdsize = db ? db->getPDSIZE() : 0.0;
    bool needsSize = (pdmode & 7) >= 2 || (pdmode & 96) != 0;
    if (pdsize > 0.0 || !needsSize) {
        drawFigure(wd, pdmode, pdsize);
        return true;
    }
    // Sizes relative to the view are drawn per viewport.
    return false;
}

void Point::viewportDraw(gi::ViewportDraw* vd) const
{
    Database* db = database();
    if (!db && vd->context())
        db = vd->context()->database();
    int pdmode = db ? db->getPDMODE() : 0;
    double pdsize = db ? db->getPDSIZE() : 0.0;
    double percent = pdsize < 0.0 ? -pdsize : 5.0;
    // The view height in drawing units: the eye extent of the viewport is not known
    // here, so the height is taken from the pixel density at the point over a view of
    // 1000 pixels.
    ge::Point2d ppu = vd->viewport().getNumPixelsInUnitSquare(m_position);
    double unitsPerPixel = ppu.y > 0.0 ? 1.0 / ppu.y : 1.0;
    double size = percent / 100.0 * 1000.0 * unitsPerPixel;
    drawFigure(vd, pdmode, size);
}

} // namespace cad::db
