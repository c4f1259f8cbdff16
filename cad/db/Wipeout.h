#pragma once

#include "cad/db/Entity.h"
#include "cad/ge/Point2d.h"

namespace cad::db {

// Wipeout: an area that hides what lies behind it, drawn in the background colour, laid
// out like a raster image: an origin (lower left), the vectors of one pixel along u and
// v, the size in pixels and a clip boundary in pixel coordinates (y down from the top,
// the centre of pixel (0, 0) at 0,0).
class Wipeout : public Entity {
    CAD_DB_DECLARE_MEMBERS(Wipeout)
public:
    enum DisplayOpt { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };
    enum ClipBoundaryType { kInvalid = 0, kRect = 1, kPoly = 2 };

    Wipeout() = default;

    int classVersion() const { return m_classVersion; }
    void setClassVersion(int v);
    ge::Point3d origin() const { return m_origin; }
    ge::Vector3d uVector() const { return m_u; }
    ge::Vector3d vVector() const { return m_v; }
    void setOrientation(const ge::Point3d& origin, const ge::Vector3d& u, const ge::Vector3d& v);
    ge::Point2d imageSize() const { return m_size; }
    void setImageSize(const ge::Point2d& size);
    int displayOptions() const { return m_display; }
    void setDisplayOptions(int flags);
    bool isClipped() const { return m_clipped; }
    void setClipped(bool on);
    bool isClipInverted() const { return m_clipInverted; }
    void setClipInverted(bool on);
    int brightness() const { return m_brightness; }
    int contrast() const { return m_contrast; }
    int fade() const { return m_fade; }
    void setBrightness(int v);
    void setContrast(int v);
    void setFade(int v);
    ClipBoundaryType clipBoundaryType() const { return m_clipType; }
    const std::vector<ge::Point2d>& clipBoundary() const { return m_clip; }
    void setClipBoundary(ClipBoundaryType type, const std::vector<ge::Point2d>& points);
    ObjectId imageDefId() const { return m_imageDef; }
    void setImageDefId(const ObjectId& id);
    ObjectId reactorId() const { return m_reactor; }
    void setReactorId(const ObjectId& id);

    // Places a wipeout over a closed outline in a plane (world points; the first point
    // may be repeated at the end).
    void setFromOutline(const ge::Point3dArray& outline, const ge::Vector3d& normal = ge::Vector3d(0.0, 0.0, 1.0));
    // World point of a pixel coordinate.
    ge::Point3d pixelToWorld(const ge::Point2d& p) const;
    // The hidden area's outline in world coordinates (closed: the first point again last).
    ge::Point3dArray boundary() const;
    // Whether frames of wipeouts are shown (the drawing's wipeout variables; shown when
    // the drawing has none).
    bool frameShown() const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grips: the boundary's corners.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

private:
    int m_classVersion = 0;
    ge::Point3d m_origin;
    ge::Vector3d m_u{1.0, 0.0, 0.0};
    ge::Vector3d m_v{0.0, 1.0, 0.0};
    ge::Point2d m_size{1.0, 1.0};
    int m_display = kShow | kShowUnAligned | kClip;
    bool m_clipped = true;
    bool m_clipInverted = false;
    int m_brightness = 50;
    int m_contrast = 50;
    int m_fade = 0;
    ClipBoundaryType m_clipType = kRect;
    std::vector<ge::Point2d> m_clip{ge::Point2d(-0.5, -0.5), ge::Point2d(0.5, 0.5)};
    ObjectId m_imageDef;
    ObjectId m_reactor;
};

// Drawing-wide settings of wipeouts (named object "ACAD_WIPEOUT_VARS").
class WipeoutVariables : public Object {
    CAD_DB_DECLARE_MEMBERS(WipeoutVariables)
public:
    WipeoutVariables() = default;

    bool showFrame() const { return m_displayFrame != 0; }
    int displayFrame() const { return m_displayFrame; }
    void setDisplayFrame(int v);

private:
    int m_displayFrame = 1;
};

} // namespace cad::db
