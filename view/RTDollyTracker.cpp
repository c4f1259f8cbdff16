#include "view/RTDollyTracker.h"

#include "cad/ge/Matrix3d.h"
#include "cad/gs/View.h"

void RTDollyTracker::init(cad::gs::View* view, const cad::ge::Point3d& point)
{
    m_view = view;
    if (!view)
        return;
    m_position = view->position();
    m_pointer = point - m_position;
}

void RTDollyTracker::setValue(const cad::ge::Point3d& point)
{
    if (!m_view)
        return;
    const cad::ge::Vector3d v = point - m_position;
    const cad::ge::Vector3d step = m_view->viewingMatrix() * (m_pointer - v);
    m_pointer = v;
    m_view->dolly(step);
    m_position = m_view->position();
}
