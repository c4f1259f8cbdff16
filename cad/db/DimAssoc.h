#pragma once

#include "cad/db/Object.h"
#include "cad/ge/Point3d.h"

#include <QString>
#include <array>
#include <vector>

namespace cad::db {

// Where one definition point of an associative dimension snaps to: the geometry, the
// snap mode and the point it gave.
struct OsnapPointRef {
    int osnapType = 0;      // 1 end point, 2 mid point, 3 centre, ... 13 start point
    ObjectIdArray mainIds;  // the geometry, outermost reference first
    int mainSubentType = 0; // 1 face, 2 edge, 3 vertex
    int mainGsMarker = 0;
    double geomParameter = 0.0; // parameter of the point on the geometry
    ge::Point3d point;          // the snapped point (WCS)
    bool operator==(const OsnapPointRef&) const = default;
};

// Ties a dimension to the geometry it measures, one point reference per definition point
// (first to fourth); kept in the dimension's extension dictionary under "ACAD_DIMASSOC".
class DimAssoc : public Object {
    CAD_DB_DECLARE_MEMBERS(DimAssoc)
public:
    static constexpr int kMaxPoints = 4;

    DimAssoc() = default;

    ObjectId dimensionId() const { return m_dimension; }
    void setDimensionId(const ObjectId& id);
    // Bit i set: the (i+1)-th definition point has a reference.
    int associativity() const;
    bool transSpace() const { return m_transSpace; }
    void setTransSpace(bool transSpace);
    int rotatedType() const { return m_rotatedType; }
    void setRotatedType(int type);

    bool hasPointRef(int index) const;
    // The reference of a definition point (0..3); throws for a point without one.
    const OsnapPointRef& pointRef(int index) const;
    void setPointRef(int index, const OsnapPointRef& ref);
    void removePointRef(int index);

    void visitReferences(ReferenceVisitor& visitor) override;

private:
    ObjectId m_dimension;
    bool m_transSpace = false;
    int m_rotatedType = 0;
    std::array<bool, kMaxPoints> m_has{};
    std::array<OsnapPointRef, kMaxPoints> m_refs{};
};

} // namespace cad::db
