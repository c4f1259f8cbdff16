#include "view/RTZoomTracker.h"

#include "cad/ge/Matrix3d.h"
#include "cad/gs/View.h"

#include <cmath>

namespace rtzoomtracker {

double projectedY(const cad::gs::View* view, const cad::ge::Point3d& point)
{
    return ((view->projectionMatrix() * view->viewingMatrix()) * point).y;
}

} // namespace rtzoomtracker

void RTZoomTracker::init(cad::gs::View* view, const cad::ge::Point3d& point)
{
    m_view = view;
    if (!view)
        return;
    m_baseHeight = rtzoomtracker::projectedY(view, point);
    m_width = view->fieldWidth();
    m_height = view->fieldHeight();
}

void RTZoomTracker::setValue(const cad::ge::Point3d& point)
{
    if (!m_view)
        return;
    const double y = rtzoomtracker::projectedY(m_view, point);
    double f = std::fabs(y - m_baseHeight) * 1.5 + 1.0;
    if (m_baseHeight < y)
        f = 1.0 / f;
    m_view->setView(m_view->position(), m_view->target(), m_view->upVector(), m_width * f, m_height * f,
                    m_view->isPerspective() ? cad::gs::View::kPerspective : cad::gs::View::kParallel);
}
