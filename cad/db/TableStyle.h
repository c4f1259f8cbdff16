#pragma once

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"
#include "cad/db/Object.h"

#include <array>

namespace cad::db {

// The formats tables take unless they set their own: flow, margins, and a row style for
// each kind of row (data, header, title) with text, fill and the six grid lines.
class TableStyle : public Object {
    CAD_DB_DECLARE_MEMBERS(TableStyle)
public:
    // Row styles in the order files keep them.
    enum RowType { kDataRow = 0, kTitleRow = 1, kHeaderRow = 2 };
    // Grid lines of a row style, in the order files keep them.
    enum GridLine {
        kTopLine = 0,
        kInsideHorzLine = 1,
        kBottomLine = 2,
        kLeftLine = 3,
        kInsideVertLine = 4,
        kRightLine = 5
    };

    struct Grid {
        LineWeight lineWeight = kLnWtByBlock;
        bool visible = true;
        cm::Color color = cm::Color::byBlock();
        bool operator==(const Grid&) const = default;
    };
    struct RowStyle {
        ObjectId textStyle;
        double textHeight = 0.18;
        int alignment = 2; // as a table cell's alignment (1 top left .. 9 bottom right)
        cm::Color textColor = cm::Color::byBlock();
        cm::Color fillColor = cm::Color::fromIndex(7);
        bool fillEnabled = false;
        std::array<Grid, 6> grid;
        int dataType = 512; // general
        int unitType = 0;
        QString format;
        bool operator==(const RowStyle&) const = default;
    };
    struct Data {
        QString description;
        int flowDirection = 0; // 0 downwards, 1 upwards
        int flags = 0;
        double horzMargin = 0.06;
        double vertMargin = 0.06;
        bool titleSuppressed = false;
        bool headerSuppressed = false;
        std::array<RowStyle, 3> rows;
        bool operator==(const Data&) const = default;
    };

    const Data& data() const { return m_data; }
    void setData(const Data& d);
    QString description() const { return m_data.description; }
    void setDescription(const QString& text);
    const RowStyle& rowStyle(RowType row) const { return m_data.rows[size_t(row)]; }
    // Raises cad::Error for a text height that is not above 0.
    void setRowStyle(RowType row, const RowStyle& style);

    void visitReferences(ReferenceVisitor& v) override;

private:
    Data m_data;
};

} // namespace cad::db
