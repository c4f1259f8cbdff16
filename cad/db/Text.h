#pragma once

#include "cad/db/Entity.h"
#include "cad/db/detail/TextFrame.h"
#include "cad/text/TextLayout.h"

namespace cad::db {

enum TextHorzMode { kTextLeft = 0, kTextCenter = 1, kTextRight = 2, kTextAlign = 3, kTextMid = 4, kTextFit = 5 };
enum TextVertMode { kTextBase = 0, kTextBottom = 1, kTextVertMid = 2, kTextTop = 3 };

// Single-line text. With the default alignment (left, baseline) the position is the
// insertion point; otherwise the alignment point is, and the position follows from it
// (adjustAlignment); aligned and fitted texts run from the position to the alignment
// point. The string keeps its %% codes.
class Text : public Entity {
    CAD_DB_DECLARE_MEMBERS(Text)
public:
    Text() = default;

    ge::Point3d position() const { return m_position; }
    void setPosition(const ge::Point3d& p);
    ge::Point3d alignmentPoint() const { return m_alignmentPoint; }
    void setAlignmentPoint(const ge::Point3d& p);
    TextHorzMode horizontalMode() const { return m_horzMode; }
    void setHorizontalMode(TextHorzMode mode);
    TextVertMode verticalMode() const { return m_vertMode; }
    void setVerticalMode(TextVertMode mode);
    bool isDefaultAlignment() const { return m_horzMode == kTextLeft && m_vertMode == kTextBase; }
    // The point the text hangs on: the position for the default alignment, otherwise
    // the alignment point.
    ge::Point3d anchorPoint() const;

    const QString& textString() const { return m_text; }
    void setTextString(const QString& text);
    double height() const { return m_height; }
    // Raises cad::Error for a height that is not above 0.
    void setHeight(double h);
    double widthFactor() const { return m_widthFactor; }
    void setWidthFactor(double f);
    double oblique() const { return m_oblique; }
    void setOblique(double angle);
    double rotation() const { return m_rotation; }
    void setRotation(double angle);
    ObjectId textStyle() const { return m_textStyle; }
    void setTextStyle(const ObjectId& style);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    double thickness() const { return m_thickness; }
    void setThickness(double t);
    // Generation flags: 2 backwards (mirrored in x), 4 upside down (mirrored in y).
    int generationFlags() const { return m_generation; }
    void setGenerationFlags(int flags);
    bool isMirroredInX() const { return m_generation & 2; }
    void mirrorInX(bool on);
    bool isMirroredInY() const { return m_generation & 4; }
    void mirrorInY(bool on);

    // Baseline direction in world coordinates.
    ge::Vector3d direction() const;
    // Sets the position from the alignment point (and the height or width factor of
    // aligned and fitted texts) with the text's real width.
    void adjustAlignment();

    // The laid-out text in world coordinates.
    text::TextLayout layout() const;
    // Box of the text in its own plane relative to the anchor (x along the baseline,
    // width factor included; y up from the baseline), from the cap height down to the
    // baseline (the frame), or what the glyphs cover (ink).
    ge::Extents2d localFrame() const;

    void setDatabaseDefaults(Database* db) override;
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    // A text that joined a database without a style takes the current one.
    void subClose() override;
    // Copies the text's own data (not the object's identity, owner or entity properties).
    void copyTextDataFrom(const Text& other);
    // Whether a mirror keeps the text readable (MIRRTEXT 0).
    virtual bool keepsReadableUnderMirror() const;
    // The string that is drawn (attribute definitions draw their tag).
    virtual QString displayString() const { return m_text; }

private:
    struct Placed {
        text::TextLayout layout;   // in the local frame, before the anchor offset
        ge::Matrix3d localToWorld; // layout coordinates -> world
        ge::Extents2d frame;       // local frame box relative to the anchor
    };
    Placed place() const;
    // The text's frame: anchor, the axes the glyphs are laid along (before mirroring
    // flags), normal.
    detail::TextFrame textFrame() const;

    ge::Point3d m_position;
    ge::Point3d m_alignmentPoint;
    TextHorzMode m_horzMode = kTextLeft;
    TextVertMode m_vertMode = kTextBase;
    QString m_text;
    double m_height = 1.0;
    double m_widthFactor = 1.0;
    double m_oblique = 0.0;
    double m_rotation = 0.0;
    ObjectId m_textStyle;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    double m_thickness = 0.0;
    int m_generation = 0;
};

namespace detail {
// The text style of an entity's style id, or the database's current style when null.
ObjectId effectiveTextStyle(const ObjectId& style, const Database* db);
} // namespace detail

} // namespace cad::db
