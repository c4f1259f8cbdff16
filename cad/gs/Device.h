#pragma once

#include "cad/RefPtr.h"
#include "cad/gs/GsDefs.h"
#include "cad/gs/Palette.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace cad::gs {

class Canvas;
class Model;
class View;

// A render device: an output rectangle in pixels, a background colour and the palette of
// index colours, and the views it shows. Back ends (QPainter, OpenGL) derive from it and
// draw in update().
//
// Properties: "RegenCoef" (read only): above 1 when the cached curves of the active
// view's models look coarse at its scale and a regeneration would help; "DPI" (int) the
// resolution lineweights are converted with (96 unless set). Others are kept as given.
class Device : public RefCounted {
public:
    ~Device() override;

    // --- views ---
    RefPtr<View> createView();
    void addView(View* view);
    void insertView(int index, View* view);
    bool eraseView(View* view);
    bool eraseView(int index);
    void eraseAllViews();
    int numViews() const { return int(m_views.size()); }
    View* viewAt(int index) const;
    // A new, empty model (for the drawables of a tool: grips, snap marks, trackers).
    RefPtr<Model> createModel(RenderType type = kMain);

    // --- output ---
    // The output rectangle: lower left m_min (0, height), upper right m_max (width, 0).
    void onSize(const DCRect& outputRect);
    const DCRect& outputRect() const { return m_rect; }
    int width() const { return int(m_rect.width()); }
    int height() const { return int(m_rect.height()); }
    void setBackgroundColor(ColorRef color);
    ColorRef getBackgroundColor() const { return m_background; }
    // The palette of index colours (256 entries; fewer keep the standard ones after them).
    void setLogicalPalette(const ColorRef* palette, int numColors);
    const Palette& logicalPalette() const { return m_palette; }

    // --- redrawing ---
    void invalidate();
    void invalidate(const DCRect& rect);
    bool isValid() const;
    // Draws what is invalid, then the overlays.
    virtual void update() = 0;
    // Called when something the device shows changed and a repaint is due (the window
    // back end schedules one).
    void setRedrawRequest(std::function<void()> request) { m_redrawRequest = std::move(request); }
    void requestRedraw();
    // A held scene keeps the pixels it shows: updates draw the overlays only, and what
    // changed meanwhile is drawn once the hold ends (many entities changed under a
    // progress dialog). Where the kept pixels are lost (a new size) the scene is drawn.
    void setSceneHeld(bool held);
    bool isSceneHeld() const { return m_sceneHeld; }

    // --- properties ---
    bool hasProperty(const QString& name) const;
    QVariant property(const QString& name) const;
    void setProperty(const QString& name, const QVariant& value);
    // Pixels per inch lineweights are drawn with.
    double dpi() const;

protected:
    Device();
    // Renders the views: the scene of the invalid rectangles into sceneCanvas (all of it when
    // full), then, when overlayCanvas is given, the overlays. Answers the rectangles drawn.
    std::vector<QRect> renderViews(Canvas* sceneCanvas, Canvas* overlayCanvas, bool full);
    // For back ends: gathers the invalid rectangles of all views (after their models are prepared).
    std::vector<QRect> collectInvalid(bool& full);
    void prepareViews();
    // True when a view draws drawables over its scene.
    bool hasOverlays() const;
    // Moves the kept pixels of the scene within area by shift (pixels); false when the back
    // end keeps no scene or cannot (the area is then drawn again).
    virtual bool scrollScene(const QRect& area, const QPoint& shift) { return false; }

private:
    std::vector<RefPtr<View>> m_views;
    DCRect m_rect;
    ColorRef m_background = 0;
    Palette m_palette;
    bool m_paletteSet = false;
    bool m_invalid = true;
    bool m_sceneHeld = false;
    QVariantMap m_properties;
    std::function<void()> m_redrawRequest;
};

} // namespace cad::gs
