#pragma once

#include "cad/db/ObjectId.h"
#include "cad/ge/Matrix3d.h"

#include <cstdint>

namespace cad::gi {

class WorldDraw;
class ViewportDraw;
class DrawableTraits;

// Something the graphics system can draw: database entities and the program's own
// overlays (axis, cursor, grips, snap marks, previews).
class Drawable {
public:
    enum SetAttributesFlags : uint32_t {
        kDrawableNone = 0,
        kDrawableIsAnEntity = 1,
        kDrawableUsesNesting = 2,
        kDrawableIsCompoundObject = 4,
        kDrawableViewIndependentViewportDraw = 8,
        kDrawableIsInvisible = 16,
        kDrawableHasAttributes = 32,
        kDrawableRegenTypeDependantGeometry = 64,
        kDrawableIsDimension = 128,
        // Vectorised again at every draw (grips, marks that follow the cursor); never cached.
        kDrawableRegenDraw = 256,
    };

    virtual ~Drawable() = default;
    // Sets the drawable's traits (layer, colour, ...) before it draws; returns flags.
    virtual uint32_t setAttributes(DrawableTraits* traits) const { return kDrawableNone; }
    // View-independent geometry. Return false to be asked for viewportDraw as well.
    virtual bool worldDraw(WorldDraw* wd) const = 0;
    // View-dependent geometry (pixel-sized marks, text that faces the camera, ...).
    virtual void viewportDraw(ViewportDraw* vd) const {}
    // Database id for entities, null for transient drawables.
    virtual db::ObjectId drawableId() const { return db::ObjectId(); }
    virtual bool isPersistent() const { return false; }
    // Overlays whose geometry only moves (dragged previews): vectorised once and kept while
    // the view's scale stays, drawn through overlayTransform().
    virtual bool keepsOverlayGeometry() const { return false; }
    virtual ge::Matrix3d overlayTransform() const { return ge::Matrix3d(); }
};

} // namespace cad::gi
