#include "cad/gs/Device.h"

#include "cad/gs/Canvas.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"

#include <algorithm>

namespace cad::gs {

Device::Device() : m_palette(darkBackgroundPalette()) {}

Device::~Device()
{
    for (auto& v : m_views)
        v->setDevice(nullptr);
}

RefPtr<View> Device::createView() { return View::create(); }

void Device::addView(View* view) { insertView(numViews(), view); }

void Device::insertView(int index, View* view)
{
    if (!view)
        return;
    eraseView(view);
    index = std::clamp(index, 0, numViews());
    m_views.insert(m_views.begin() + index, RefPtr<View>(view));
    view->setDevice(this);
}

bool Device::eraseView(View* view)
{
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (it->get() == view) {
            RefPtr<View> keep = *it;
            m_views.erase(it);
            keep->setDevice(nullptr);
            invalidate();
            return true;
        }
    }
    return false;
}

bool Device::eraseView(int index)
{
    if (index < 0 || index >= numViews())
        return false;
    return eraseView(m_views[size_t(index)].get());
}

void Device::eraseAllViews()
{
    while (!m_views.empty())
        eraseView(m_views.back().get());
}

View* Device::viewAt(int index) const
{
    return index >= 0 && index < numViews() ? m_views[size_t(index)].get() : nullptr;
}

RefPtr<Model> Device::createModel(RenderType type) { return Model::create(type); }

void Device::onSize(const DCRect& rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    invalidate();
}

void Device::setBackgroundColor(ColorRef color)
{
    m_background = color & 0xFFFFFF;
    if (!m_paletteSet)
        m_palette = paletteForBackground(m_background);
    invalidate();
}

void Device::setLogicalPalette(const ColorRef* palette, int numColors)
{
    m_palette = paletteForBackground(m_background);
    for (int i = 0; palette && i < numColors && i < 256; ++i)
        m_palette[size_t(i)] = palette[i] & 0xFFFFFF;
    m_paletteSet = true;
    invalidate();
}

void Device::invalidate()
{
    m_invalid = true;
    for (auto& v : m_views)
        v->invalidate();
    requestRedraw();
}

void Device::invalidate(const DCRect& rect)
{
    for (auto& v : m_views)
        v->invalidate(rect);
    requestRedraw();
}

bool Device::isValid() const
{
    if (m_invalid)
        return false;
    return std::all_of(m_views.begin(), m_views.end(), [](const RefPtr<View>& v) { return v->isValid(); });
}

void Device::requestRedraw()
{
    if (m_redrawRequest)
        m_redrawRequest();
}

void Device::setSceneHeld(bool held)
{
    if (held == m_sceneHeld)
        return;
    m_sceneHeld = held;
    if (!held)
        requestRedraw();
}

bool Device::hasProperty(const QString& name) const
{
    return name == QLatin1String("RegenCoef") || name == QLatin1String("DPI") || m_properties.contains(name);
}

QVariant Device::property(const QString& name) const
{
    if (name == QLatin1String("RegenCoef")) {
        double coef = 0.0;
        for (const auto& v : m_views)
            for (Model* m : v->models())
                coef = std::max(coef, m->regenCoefficient(v.get()));
        return QVariant(coef);
    }
    return m_properties.value(name);
}

void Device::setProperty(const QString& name, const QVariant& value)
{
    if (name == QLatin1String("RegenCoef"))
        return;
    m_properties.insert(name, value);
    if (name == QLatin1String("DPI"))
        invalidate();
}

double Device::dpi() const
{
    bool ok = false;
    double d = m_properties.value(QStringLiteral("DPI")).toDouble(&ok);
    return ok && d > 0.0 ? d : 96.0;
}

bool Device::hasOverlays() const
{
    return std::any_of(m_views.begin(), m_views.end(), [](const RefPtr<View>& v) { return v->hasOverlays(); });
}

void Device::prepareViews()
{
    for (auto& v : m_views)
        v->prepareFrame();
}

std::vector<QRect> Device::collectInvalid(bool& full)
{
    std::vector<QRect> rects;
    full = m_invalid;
    for (auto& v : m_views)
        v->takeInvalid(rects);
    if (full) {
        rects.clear();
        rects.push_back(QRect(int(m_rect.left()), int(m_rect.top()), int(m_rect.width()), int(m_rect.height())));
    }
    m_invalid = false;
    return rects;
}

std::vector<QRect> Device::renderViews(Canvas* sceneCanvas, Canvas* overlayCanvas, bool full)
{
    // Held: the kept pixels stay, and so does what is invalid in them.
    if (m_sceneHeld && !full && !m_invalid) {
        if (overlayCanvas)
            for (auto& v : m_views)
                v->renderOverlays(*overlayCanvas);
        return {};
    }
    if (sceneCanvas) {
        prepareViews();
        // A single view whose camera only moved by whole pixels: its kept pixels move.
        if (!full && !m_invalid && m_views.size() == 1) {
            View* v = m_views.front().get();
            QPoint shift;
            if (v->takeScroll(shift) && !scrollScene(v->deviceRect(), shift))
                v->invalidate();
        }
    }
    bool wholeDevice = false;
    std::vector<QRect> rects = collectInvalid(wholeDevice);
    if (full || wholeDevice) {
        rects.clear();
        rects.push_back(QRect(int(m_rect.left()), int(m_rect.top()), int(m_rect.width()), int(m_rect.height())));
    }
    if (sceneCanvas) {
        bool whole = wholeDevice || full;
        for (const QRect& r : rects) {
            if (whole)
                sceneCanvas->clearRect(r, m_background);
            for (auto& v : m_views)
                v->renderScene(*sceneCanvas, r, whole);
        }
    }
    if (overlayCanvas)
        for (auto& v : m_views)
            v->renderOverlays(*overlayCanvas);
    return rects;
}

} // namespace cad::gs
