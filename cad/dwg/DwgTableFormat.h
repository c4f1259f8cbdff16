#pragma once

// Bits and codes of the table entity's cell data, shared by the reader and the writer.

#include "cad/db/Table.h"

#include <cstdint>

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

} // namespace cad::dwg::dwgtable
