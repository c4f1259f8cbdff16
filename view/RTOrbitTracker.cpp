#include "view/RTOrbitTracker.h"

#include "cad/ge/Extents3d.h"
#include "cad/gs/Device.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"

#include <cmath>

using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace rtorbittracker {

double squaredDistance(const Point3d& a, double x, double y) { return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y); }

// The eye point of a world point, z 0.
Point3d toEye(const cad::gs::View* view, const Point3d& world)
{
    Point3d p = view->viewingMatrix() * world;
    p.z = 0.0;
    return p;
}

} // namespace rtorbittracker

using namespace rtorbittracker;

RTOrbitTracker::RTOrbitTracker() = default;

RTOrbitTracker::~RTOrbitTracker() = default;

void RTOrbitTracker::viewFieldRect(const cad::gs::View* view, Point3d& low, Point3d& high)
{
    const Point3d t = view->viewingMatrix() * view->target();
    const double w = view->fieldWidth() / 2.0, h = view->fieldHeight() / 2.0;
    low = Point3d(t.x - w, t.y - h, 0.0);
    high = Point3d(t.x + w, t.y + h, 0.0);
}

void RTOrbitTracker::init(cad::gs::View* view, const Point3d& point)
{
    m_view = view;
    if (!view)
        return;
    m_position = view->position();
    m_target = view->target();
    m_up = view->upVector();
    m_xAxis = m_up.crossProduct(m_target - m_position).normal();
    m_first = toEye(view, point);
    m_eyeToWorld = view->eyeToWorldMatrix();

    Point3d low, high;
    viewFieldRect(view, low, high);
    const double r = OrbitCtrl::radiusFor(high.x - low.x, high.y - low.y);
    m_diameter = 2.0 * r;
    const Point3d c((low.x + high.x) / 2.0, (low.y + high.y) / 2.0, 0.0);
    const double knob = (r / 20.0) * (r / 20.0);
    if (squaredDistance(m_first, c.x, c.y + r) <= knob || squaredDistance(m_first, c.x, c.y - r) <= knob)
        m_mode = kHorizontalAxis;
    else if (squaredDistance(m_first, c.x + r, c.y) <= knob || squaredDistance(m_first, c.x - r, c.y) <= knob)
        m_mode = kUpAxis;
    else if (squaredDistance(m_first, c.x, c.y) <= r * r)
        m_mode = kFree;
    else
        m_mode = kRoll;

    cad::ge::Extents3d eye;
    if (view->viewExtents(eye) && eye.isValidExtents())
        m_pivot = m_eyeToWorld * eye.center();
    else
        m_pivot = m_target;
}

double RTOrbitTracker::axisAngle(const Point3d& eyePoint) const
{
    const double travel = m_mode == kHorizontalAxis ? eyePoint.y - m_first.y : eyePoint.x - m_first.x;
    return travel * M_PI / m_diameter;
}

double RTOrbitTracker::freeAngle(const Point3d& eyePoint) const
{
    return std::hypot(eyePoint.x - m_first.x, eyePoint.y - m_first.y) * M_PI / m_diameter;
}

double RTOrbitTracker::rollAngle(const Point3d& eyePoint) const
{
    const Point3d p = toEye(m_view, m_pivot);
    const Vector3d from = eyePoint - p, to = m_first - p;
    return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
}

void RTOrbitTracker::setValue(const Point3d& point)
{
    if (!m_view || m_diameter <= 0.0)
        return;
    const Point3d eyePoint = toEye(m_view, point);
    double angle = 0.0;
    Vector3d axis;
    switch (m_mode) {
    case kHorizontalAxis:
        angle = -axisAngle(eyePoint);
        axis = m_xAxis;
        break;
    case kUpAxis:
        angle = -axisAngle(eyePoint);
        axis = m_up;
        break;
    case kFree: {
        Vector3d perp(-(eyePoint.y - m_first.y), eyePoint.x - m_first.x, 0.0);
        if (perp.length() > 1e-300)
            perp = perp / perp.length();
        axis = m_eyeToWorld * perp;
        angle = -freeAngle(eyePoint);
        break;
    }
    default:
        angle = -rollAngle(eyePoint);
        axis = m_target - m_position;
        break;
    }
    Matrix3d rotation;
    if (angle != 0.0 && !axis.isZeroLength())
        rotation = Matrix3d::rotation(angle, axis, m_pivot);
    const Point3d target = rotation * m_target;
    const Point3d turned = rotation * m_position;
    const double distance = m_position.distanceTo(m_target);
    const Point3d position = target + (turned - target).normal() * distance;
    const Vector3d up = rotation * m_up;
    m_view->setView(position, target, up, m_view->fieldWidth(), m_view->fieldHeight(),
                    m_view->isPerspective() ? cad::gs::View::kPerspective : cad::gs::View::kParallel);
}

int RTOrbitTracker::addDrawables(cad::gs::View* view)
{
    // The control shows while a step runs, not while the press is awaited.
    if (!view || !m_view)
        return 0;
    m_ctrl = cad::RefPtr<OrbitCtrl>(new OrbitCtrl);
    if (!m_model && view->device())
        m_model = view->device()->createModel(cad::gs::kDirect);
    view->add(m_ctrl.get(), m_model.get());
    return 1;
}

void RTOrbitTracker::removeDrawables(cad::gs::View* view)
{
    if (view && m_ctrl)
        view->erase(m_ctrl.get());
}
