#pragma once

#include "cad/db/Entity.h"
#include "cad/db/ResBuf.h"

#include <array>

namespace cad::db {

// A table: rows and columns of cells holding text or a block. The position is the
// table's top left corner (bottom left when the rows flow upwards); columns run along
// the direction, rows away from it across. The table draws itself from its data; the
// anonymous block files keep with it is held for round trips only.
class Table : public Entity {
    CAD_DB_DECLARE_MEMBERS(Table)
public:
    enum CellType { kUnknownCell = 0, kTextCell = 1, kBlockCell = 2 };
    enum CellAlignment {
        kTopLeft = 1,
        kTopCenter = 2,
        kTopRight = 3,
        kMiddleLeft = 4,
        kMiddleCenter = 5,
        kMiddleRight = 6,
        kBottomLeft = 7,
        kBottomCenter = 8,
        kBottomRight = 9,
    };
    enum FlowDirection { kTtoB = 0, kBtoT = 1 };
    enum CellEdge { kTopEdge = 0, kRightEdge = 1, kBottomEdge = 2, kLeftEdge = 3 };

    struct Border {
        bool visible = true;
        cm::Color color = cm::Color::byBlock();
        LineWeight lineWeight = kLnWtByBlock;
        bool operator==(const Border&) const = default;
    };
    // A block's attribute value shown in a block cell.
    struct AttributeValue {
        ObjectId definition;
        QString value;
        bool operator==(const AttributeValue&) const = default;
    };
    struct Cell {
        CellType type = kTextCell;
        QString text; // multi-line text contents
        CellAlignment alignment = kTopLeft;
        ObjectId textStyle;      // null: the table's
        double textHeight = 0.0; // 0: the table's
        double rotation = 0.0;
        bool backgroundNone = true;
        cm::Color backgroundColor;
        cm::Color contentColor = cm::Color::byBlock();
        ObjectId block;
        double blockScale = 1.0;
        double blockRotation = 0.0;
        bool autoScale = true; // fit the block into the cell
        std::vector<AttributeValue> attributes;
        std::array<Border, 4> borders;
        // Merging: the top left cell of a merged range holds its size.
        bool merged = false;
        int mergeRows = 1;
        int mergeColumns = 1;
        uint32_t flags = 0; // further flags as files store them
        // Properties the cell sets itself instead of taking them from the table style, as
        // files mark them (bits by property; kept on save).
        uint32_t overrides = 0;
        uint8_t virtualEdges = 0;
        bool operator==(const Cell&) const = default;
    };

    Table();

    // Size
    int numRows() const { return int(m_rowHeights.size()); }
    int numColumns() const { return int(m_columnWidths.size()); }
    // Raises cad::Error for a count below 1. New rows and columns copy the last one.
    void setNumRows(int n);
    void setNumColumns(int n);
    void insertRows(int row, double height, int count = 1);
    void deleteRows(int row, int count = 1);
    void insertColumns(int column, double width, int count = 1);
    void deleteColumns(int column, int count = 1);
    double rowHeight(int row) const;
    void setRowHeight(int row, double height);
    void setRowHeight(double height); // every row
    double columnWidth(int column) const;
    void setColumnWidth(int column, double width);
    void setColumnWidth(double width); // every column
    double width() const;
    double height() const;

    // Placement
    ge::Point3d position() const { return m_position; }
    void setPosition(const ge::Point3d& p);
    ge::Vector3d direction() const { return m_direction; }
    void setDirection(const ge::Vector3d& d);
    ge::Vector3d normal() const { return m_normal; }
    void setNormal(const ge::Vector3d& n);
    FlowDirection flowDirection() const { return m_flow; }
    void setFlowDirection(FlowDirection f);

    // Table-wide settings
    ObjectId tableStyle() const { return m_tableStyle; }
    void setTableStyle(const ObjectId& id);
    ObjectId textStyle() const { return m_textStyle; }
    void setTextStyle(const ObjectId& id);
    double textHeight() const { return m_textHeight; }
    void setTextHeight(double h);
    double horzCellMargin() const { return m_horzMargin; }
    void setHorzCellMargin(double m);
    double vertCellMargin() const { return m_vertMargin; }
    void setVertCellMargin(double m);
    bool isTitleSuppressed() const { return m_titleSuppressed; }
    void suppressTitleRow(bool on);
    bool isHeaderSuppressed() const { return m_headerSuppressed; }
    void suppressHeaderRow(bool on);

    // Cells (row and column from 0; out-of-range indices raise cad::Error)
    const Cell& cell(int row, int column) const;
    void setCell(int row, int column, const Cell& c);
    QString textString(int row, int column) const { return cell(row, column).text; }
    void setTextString(int row, int column, const QString& text);
    CellAlignment alignment(int row, int column) const { return cell(row, column).alignment; }
    void setAlignment(int row, int column, CellAlignment a);
    ObjectId textStyle(int row, int column) const;
    void setTextStyle(int row, int column, const ObjectId& id);
    double textHeight(int row, int column) const;
    void setTextHeight(int row, int column, double h);
    cm::Color backgroundColor(int row, int column) const { return cell(row, column).backgroundColor; }
    void setBackgroundColor(int row, int column, const cm::Color& c);
    bool isBackgroundColorNone(int row, int column) const { return cell(row, column).backgroundNone; }
    void setBackgroundColorNone(int row, int column, bool none);
    cm::Color contentColor(int row, int column) const { return cell(row, column).contentColor; }
    void setContentColor(int row, int column, const cm::Color& c);
    CellType cellType(int row, int column) const { return cell(row, column).type; }
    void setCellType(int row, int column, CellType t);
    ObjectId blockTableRecordId(int row, int column) const { return cell(row, column).block; }
    void setBlockTableRecordId(int row, int column, const ObjectId& block, bool autoFit = false);
    bool isAutoScale(int row, int column) const { return cell(row, column).autoScale; }
    void setAutoScale(int row, int column, bool on);
    double blockScale(int row, int column) const { return cell(row, column).blockScale; }
    void setBlockScale(int row, int column, double s);
    void setGridVisibility(int row, int column, CellEdge edge, bool visible);
    void setGridColor(int row, int column, CellEdge edge, const cm::Color& c);
    // Merges a range of cells into its top left cell; raises cad::Error for an invalid range.
    void mergeCells(int minRow, int maxRow, int minColumn, int maxColumn);
    void unmergeCells(int minRow, int maxRow, int minColumn, int maxColumn);
    // Whether the cell belongs to a merged range, and the range.
    bool isMergedCell(int row, int column, int* minRow = nullptr, int* maxRow = nullptr, int* minColumn = nullptr,
                      int* maxColumn = nullptr) const;

    // Grows the rows to hold their contents.
    void generateLayout();
    // The corners of a cell (top left, top right, bottom right, bottom left) in world.
    ge::Point3dArray getCellExtents(int row, int column) const;

    // Round trip: the anonymous block files keep for the table, the table content
    // object of newer files, and data the core does not model.
    ObjectId blockTableRecord() const { return m_block; }
    void setBlockTableRecord(const ObjectId& id);
    ObjectId tableContentId() const { return m_tableContent; }
    void setTableContentId(const ObjectId& id);
    const ResBufChain& extraData() const { return m_extra; }
    void setExtraData(const ResBufChain& data);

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
    // A table that joined a database without a text style takes the current one.
    void subClose() override;

private:
    Cell& cellRef(int row, int column);
    void checkCell(int row, int column) const;
    ge::Matrix3d planeToWorld() const;
    // Row heights grown to hold the contents.
    std::vector<double> effectiveRowHeights() const;
    double contentHeight(int row, int column) const;
    ObjectId cellTextStyle(const Cell& c) const;
    double cellTextHeight(const Cell& c) const;

    std::vector<double> m_rowHeights;
    std::vector<double> m_columnWidths;
    std::vector<Cell> m_cells; // row by row
    ge::Point3d m_position;
    ge::Vector3d m_direction{1.0, 0.0, 0.0};
    ge::Vector3d m_normal{0.0, 0.0, 1.0};
    FlowDirection m_flow = kTtoB;
    ObjectId m_tableStyle;
    ObjectId m_textStyle;
    double m_textHeight = 0.18;
    double m_horzMargin = 0.06;
    double m_vertMargin = 0.06;
    bool m_titleSuppressed = false;
    bool m_headerSuppressed = false;
    ObjectId m_block;
    ObjectId m_tableContent;
    ResBufChain m_extra;
};

} // namespace cad::db
