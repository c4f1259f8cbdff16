#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// Feature control frame (geometric tolerance): rows of framed fields, "%%v" between the
// fields and a line break between the rows; "{\Fgdt;x}" writes the symbol x of the tolerance
// font. Its text height and gap come from its dimension style.
class Fcf : public Entity {
    CAD_DB_DECLARE_MEMBERS(Fcf)
public:
    Fcf() = default;

    QString text() const { return m_text; }
    void setText(const QString& text);
    ge::Point3d location() const { return m_location; }
    void setLocation(const ge::Point3d& p);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    ge::Vector3d direction() const { return m_direction; }
    void setDirection(const ge::Vector3d& d);
    ObjectId dimensionStyle() const { return m_dimStyle; }
    void setDimensionStyle(const ObjectId& id);

    // Height of the text and gap around it: the style's DIMTXT and DIMGAP times DIMSCALE.
    double textHeight() const;
    double gap() const;

    // The laid-out frame in world coordinates: boxes (four corners each) and the text of
    // each box with the start of its baseline.
    struct Field {
        ge::Point3d corners[4];
        QString text;
        ge::Point3d textOrigin;
    };
    std::vector<Field> fields() const;
    // Readable text of a field: tolerance-font symbols as Unicode, format codes dropped.
    static QString fieldText(const QString& raw);

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    void getOsnapPoints(OsnapMode mode, int64_t gsSelectionMark, const ge::Point3d& pickPoint,
                        const ge::Point3d& lastPoint, const ge::Matrix3d& viewXform,
                        ge::Point3dArray& snapPoints) const override;
    // Grip: the location.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

private:
    QString m_text;
    ge::Point3d m_location;
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    ge::Vector3d m_direction{1.0, 0.0, 0.0};
    ObjectId m_dimStyle;
};

} // namespace cad::db
