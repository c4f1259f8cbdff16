#pragma once

// Bits and codes of the table entity's cell data, shared by the reader and the writer.

#include "cad/Error.h"
#include "cad/db/Table.h"

#include <cstdint>
#include <vector>

namespace cad::dwg::dwgtable {

// Cell overrides.
constexpr uint32_t kCellAlignment = 0x01;
constexpr uint32_t kCellFillNone = 0x02;
constexpr uint32_t kCellBackground = 0x04;
constexpr uint32_t kCellContentColor = 0x08;
constexpr uint32_t kCellTextStyle = 0x10;
constexpr uint32_t kCellTextHeight = 0x20;
// Per edge, shifted by the edge's place in kEdgeOrder.
constexpr uint32_t kCellTopColor = 0x40;
constexpr uint32_t kCellTopLineWeight = 0x400;
constexpr uint32_t kCellTopVisibility = 0x4000;
constexpr db::Table::CellEdge kEdgeOrder[4] = {db::Table::kTopEdge, db::Table::kRightEdge, db::Table::kBottomEdge,
                                               db::Table::kLeftEdge};

// Table overrides.
constexpr uint32_t kTableTitleSuppressed = 0x01;
constexpr uint32_t kTableHeaderSuppressed = 0x02;
constexpr uint32_t kTableFlow = 0x04;
constexpr uint32_t kTableHorzMargin = 0x08;
constexpr uint32_t kTableVertMargin = 0x10;
constexpr uint32_t kTableTitleColor = 0x20;
constexpr uint32_t kTableDataColor = 0x80;
constexpr uint32_t kTableTitleFillNone = 0x100;
constexpr uint32_t kTableDataFillNone = 0x400;
constexpr uint32_t kTableTitleFill = 0x800;
constexpr uint32_t kTableDataFill = 0x2000;
constexpr uint32_t kTableTitleAlign = 0x4000;
constexpr uint32_t kTableDataAlign = 0x10000;
constexpr uint32_t kTableTitleStyle = 0x20000;
constexpr uint32_t kTableDataStyle = 0x80000;
constexpr uint32_t kTableTitleHeight = 0x100000;
constexpr uint32_t kTableDataHeight = 0x400000;

// Types of a cell value.
constexpr uint32_t kValueLong = 1;
constexpr uint32_t kValueDouble = 2;
constexpr uint32_t kValueString = 4;
constexpr uint32_t kValueDate = 8;
constexpr uint32_t kValuePoint2d = 16;
constexpr uint32_t kValuePoint3d = 32;
constexpr uint32_t kValueObject = 64;

// Puts a table's placement, column widths, row heights and cells (cellAt(row * columns +
// column)) as read into the table; a direction the table refuses is left as it is.
template <class CellAt>
void setGrid(db::Table* e, const ge::Vector3d& normal, const ge::Vector3d& direction, const ge::Point3d& position,
             const std::vector<double>& widths, const std::vector<double>& heights, CellAt cellAt)
{
    e->setNormal(normal.isZeroLength() ? ge::Vector3d(0, 0, 1) : normal);
    if (!direction.isZeroLength()) {
        try {
            e->setDirection(direction);
        } catch (const Error&) {
        }
    }
    const size_t cols = widths.size(), rows = heights.size();
    e->setPosition(position);
    e->setNumColumns(int(cols));
    e->setNumRows(int(rows));
    for (size_t c = 0; c < cols; ++c)
        if (widths[c] > 0.0)
            e->setColumnWidth(int(c), widths[c]);
    for (size_t r = 0; r < rows; ++r)
        if (heights[r] > 0.0)
            e->setRowHeight(int(r), heights[r]);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            e->setCell(int(r), int(c), cellAt(r * cols + c));
}

} // namespace cad::dwg::dwgtable
