#pragma once

#include "cad/db/Object.h"

#include <QString>

namespace cad::db {

// A named annotation scale of the drawing's scale list ("ACAD_SCALELIST"): so many paper
// units show so many drawing units.
class Scale : public Object {
    CAD_DB_DECLARE_MEMBERS(Scale)
public:
    Scale() = default;

    const QString& scaleName() const { return m_name; }
    void setScaleName(const QString& name);
    double paperUnits() const { return m_paperUnits; }
    void setPaperUnits(double units);
    double drawingUnits() const { return m_drawingUnits; }
    void setDrawingUnits(double units);
    // Paper units over drawing units; 0 when the drawing units are 0.
    double scale() const { return m_drawingUnits != 0.0 ? m_paperUnits / m_drawingUnits : 0.0; }
    bool isUnitScale() const { return m_unitScale; }
    void setIsUnitScale(bool unit);
    // The stored flag word (bit 1: a temporary scale).
    int flags() const { return m_flags; }
    void setFlags(int flags);
    bool isTemporaryScale() const { return m_flags & 1; }

private:
    QString m_name;
    double m_paperUnits = 1.0;
    double m_drawingUnits = 1.0;
    bool m_unitScale = false;
    int m_flags = 0;
};

} // namespace cad::db
