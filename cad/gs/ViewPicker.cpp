#include "cad/gs/ViewPicker.h"

#include "cad/gs/SelectionReactor.h"

#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace cad::gs {

namespace viewpicker_impl {

// Collects the paths of database geometry, each once.
class PathCollector final : public SelectionReactor {
public:
    uint32_t selected(const gi::PathNode& node, const gi::Viewport&) override
    {
        ed::SelectionPath path;
        for (const gi::PathNode* n = &node; n; n = n->parent()) {
            if (n->persistentDrawableId().isNull())
                return kContinue; // transient drawables are not picked
            path.ids.push_back(n->persistentDrawableId());
        }
        path.marker = node.selectionMarker();
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
        return kContinue;
    }
    std::vector<ed::SelectionPath> paths;
};

} // namespace viewpicker_impl

using namespace viewpicker_impl;

ViewPicker::ViewPicker(View* view, Model* model) : m_view(view), m_model(model) {}

ViewPicker::~ViewPicker()
{
    if (m_view)
        for (const gi::Drawable* d : m_transients)
            m_view->erase(d);
}

Model* ViewPicker::highlightModel() const
{
    if (m_model)
        return m_model.get();
    if (!m_view)
        return nullptr;
    for (Model* m : m_view->models())
        if (m->database())
            return m;
    return nullptr;
}

std::vector<ed::SelectionPath> ViewPicker::pickRect(const DCPoint& a, const DCPoint& b, SelectionMode mode)
{
    PathCollector collector;
    if (m_view) {
        DCPoint pts[2] = {a, b};
        m_view->select(pts, 2, &collector, mode);
    }
    return std::move(collector.paths);
}

std::vector<ed::SelectionPath> ViewPicker::pickAt(const ge::Point3d& point)
{
    const auto pickBoxAt = [this](const ge::Point2d& s) {
        const long x = std::lround(s.x), y = std::lround(s.y);
        return pickRect(DCPoint(x - m_pickBox, y - m_pickBox), DCPoint(x + m_pickBox, y + m_pickBox),
                        SelectionMode::kCrossing);
    };
    const ge::Point2d s = toScreen(point);
    if (!m_view || m_view->deviceRect().contains(QPoint(int(std::lround(s.x)), int(std::lround(s.y)))))
        return pickBoxAt(s);
    // A point off the screen (typed coordinates) is picked with the view panned over it for
    // the time of the pick, at the same scale: what it hits does not depend on the part of
    // the drawing on show.
    const ge::Point3d position = m_view->position(), target = m_view->target();
    const ge::Vector3d up = m_view->upVector();
    const double width = m_view->fieldWidth(), height = m_view->fieldHeight();
    const View::Projection projection = m_view->isPerspective() ? View::kPerspective : View::kParallel;
    const ge::Matrix3d toEye = m_view->viewingMatrix();
    const ge::Point3d eye = toEye * point, centre = toEye * target;
    m_view->dolly(eye.x - centre.x, eye.y - centre.y, 0.0);
    std::vector<ed::SelectionPath> hits = pickBoxAt(toScreen(point));
    m_view->setView(position, target, up, width, height, projection);
    return hits;
}

std::vector<ed::SelectionPath> ViewPicker::pickWindow(const ge::Point3d& corner1, const ge::Point3d& corner2,
                                                      WindowMode mode)
{
    ge::Point2d a = toScreen(corner1), b = toScreen(corner2);
    return pickRect(DCPoint(std::lround(a.x), std::lround(a.y)), DCPoint(std::lround(b.x), std::lround(b.y)),
                    mode == ed::Picker::kWindow ? SelectionMode::kWindow : SelectionMode::kCrossing);
}

ge::Point2d ViewPicker::toScreen(const ge::Point3d& point) const
{
    if (!m_view)
        return ge::Point2d();
    ge::Point3d d = m_view->worldToDevice(point);
    return ge::Point2d(d.x, d.y);
}

void ViewPicker::highlight(const ed::SelectionPath& path, bool on)
{
    if (Model* m = highlightModel())
        m->highlight(path.ids, on);
}

void ViewPicker::addTransient(const gi::Drawable* drawable)
{
    if (!m_view || !drawable)
        return;
    if (!m_overlay)
        m_overlay = Model::create(kDirect);
    if (m_view->add(drawable, m_overlay.get()))
        m_transients.push_back(drawable);
}

void ViewPicker::removeTransient(const gi::Drawable* drawable)
{
    auto it = std::find(m_transients.begin(), m_transients.end(), drawable);
    if (it == m_transients.end())
        return;
    m_transients.erase(it);
    if (m_view)
        m_view->erase(drawable);
}

void ViewPicker::transientChanged(const gi::Drawable* drawable)
{
    if (m_overlay)
        m_overlay->onModified(drawable);
    if (m_view)
        m_view->requestRedraw();
}

} // namespace cad::gs
