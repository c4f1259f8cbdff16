/*
 * Holds a drawing table as one row-major array of cells beside a list of row heights and a list of
 * column widths, and edits, measures, transforms and draws it. The three containers must agree in
 * size, so inserting or deleting rows or columns changes the cells and the matching list together.
 * Stored row heights are minimums: measuring and drawing first lay out the cell contents and let
 * rows grow to hold them. Geometry is built as a grid in the table's own plane and then carried to
 * world space by one matrix made from position, direction and normal. Per-cell setters reach their
 * cell through a single accessor that checks range and write access.
 */
#include "cad/db/Table.h"

#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/db/detail/Setters.h"
#include "cad/db/detail/TextFrame.h"
#include "cad/text/TextLayout.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Table, Entity, "AcDbTable", "ACAD_TABLE")

CAD_DB_SETTER(Table, setPosition, const ge::Point3d&, m_position)
CAD_DB_SETTER(Table, setFlowDirection, FlowDirection, m_flow)
CAD_DB_SETTER(Table, setTableStyle, const ObjectId&, m_tableStyle)
CAD_DB_SETTER(Table, setTextStyle, const ObjectId&, m_textStyle)
CAD_DB_SETTER(Table, suppressTitleRow, bool, m_titleSuppressed)
CAD_DB_SETTER(Table, suppressHeaderRow, bool, m_headerSuppressed)
CAD_DB_SETTER(Table, setBlockTableRecord, const ObjectId&, m_block)
CAD_DB_SETTER(Table, setTableContentId, const ObjectId&, m_tableContent)
CAD_DB_SETTER(Table, setExtraData, const ResBufChain&, m_extra)

namespace table {

void checkPositive(double v, const char* what)
{
    // The negated test also catches NaN, which a plain v <= 0.0 would let through.
    if (!(v > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("%1 must be above 0").arg(QLatin1String(what)));
}

// A cell with the formats of another and no content.
Table::Cell formatsOf(const Table::Cell& from)
{
    // Copying the whole cell first means borders, colours, alignment and scale carry over by
    // default. A content field added to Cell has to be reset below, or inserted rows and columns
    // would repeat it.
    Table::Cell c = from;
    c.text.clear();
    c.type = Table::kTextCell;
    c.block = ObjectId();
    c.attributes.clear();
    c.merged = false;
    c.mergeRows = c.mergeColumns = 1;
    return c;
}

// Where content of an alignment sits in a box: fractions across (0 left) and up (0 bottom).
double alignX(Table::CellAlignment a) { return ((int(a) - 1) % 3) * 0.5; }
// Alignment codes run row by row from the top left, starting at 1. Code 6 gives alignX = (5 % 3) *
// 0.5 = 1.0, the right side, and alignY = 1.0 - (5 / 3) * 0.5 = 0.5, half way up.
double alignY(Table::CellAlignment a) { return 1.0 - ((int(a) - 1) / 3) * 0.5; }

} // namespace table

Table::Table()
{
    // A new table is one cell, with a row just tall enough for the text height plus a margin above
    // and below.
    m_rowHeights = {m_textHeight + 2.0 * m_vertMargin};
    m_columnWidths = {2.5};
    m_cells.resize(1);
}

void Table::checkCell(int row, int column) const
{
    if (row < 0 || row >= numRows() || column < 0 || column >= numColumns())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("cell (%1, %2) is outside the table").arg(row).arg(column));
}

const Table::Cell& Table::cell(int row, int column) const
{
    checkCell(row, column);
    // Cells lie row after row: with 4 columns, cell (2, 1) is at index 2 * 4 + 1 = 9.
    return m_cells[size_t(row) * size_t(numColumns()) + size_t(column)];
}

// Range is checked before write access, so a bad index throws without touching the object's state.
// The reference points into m_cells and does not survive an insertion or deletion of rows or
// columns.
Table::Cell& Table::cellRef(int row, int column)
{
    checkCell(row, column);
    assertWriteEnabled();
    return m_cells[size_t(row) * size_t(numColumns()) + size_t(column)];
}

void Table::setCell(int row, int column, const Cell& c) { cellRef(row, column) = c; }

// Grows or shrinks at the end only. New rows take the last row's height, and going from 5 rows to
// 3 becomes deleteRows(3, 2). Asking for the present count changes nothing.
void Table::setNumRows(int n)
{
    if (n < 1)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("a table has at least one row"));
    if (n > numRows())
        insertRows(numRows(), m_rowHeights.back(), n - numRows());
    else if (n < numRows())
        deleteRows(n, numRows() - n);
}

void Table::setNumColumns(int n)
{
    if (n < 1)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("a table has at least one column"));
    if (n > numColumns())
        insertColumns(numColumns(), m_columnWidths.back(), n - numColumns());
    else if (n < numColumns())
        deleteColumns(n, numColumns() - n);
}

void Table::insertRows(int row, double height, int count)
{
    // An index equal to numRows() is valid and appends after the last row.
    if (row < 0 || row > numRows() || count < 1)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("row index out of range"));
    table::checkPositive(height, "the row height");
    assertWriteEnabled();
    const size_t cols = size_t(numColumns());
    // New cells take the formats of the row they follow (or precede at the top).
    const int model = row > 0 ? row - 1 : 0;
    // The model cells are copied out before anything is inserted, because inserting into m_cells
    // shifts or reallocates the elements they come from.
    std::vector<Cell> templ;
    for (size_t c = 0; c < cols; ++c)
        templ.push_back(table::formatsOf(m_cells[size_t(model) * cols + c]));
    // Each pass inserts at the same place, which is harmless since the new rows are identical.
    // With 3 columns and row 2 that place is index 6.
    for (int i = 0; i < count; ++i)
        m_cells.insert(m_cells.begin() + long(size_t(row) * cols), templ.begin(), templ.end());
    m_rowHeights.insert(m_rowHeights.begin() + row, size_t(count), height);
}

void Table::deleteRows(int row, int count)
{
    // The last condition refuses to delete every row, which keeps the rule that a table has at
    // least one; setNumRows depends on it when it reads m_rowHeights.back().
    if (row < 0 || count < 1 || row + count > numRows() || count >= numRows())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("rows out of range"));
    assertWriteEnabled();
    const size_t cols = size_t(numColumns());
    m_cells.erase(m_cells.begin() + long(size_t(row) * cols), m_cells.begin() + long(size_t(row + count) * cols));
    m_rowHeights.erase(m_rowHeights.begin() + row, m_rowHeights.begin() + row + count);
}

// A new column adds cells in the middle of every row of the row-major array, so the array is
// rebuilt rather than patched. With columns a and b, inserting one at index 1 turns each row into
// a, a cell with a's formats, b.
void Table::insertColumns(int column, double width, int count)
{
    if (column < 0 || column > numColumns() || count < 1)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("column index out of range"));
    table::checkPositive(width, "the column width");
    assertWriteEnabled();
    // The old column count is the stride for reading m_cells until the new array replaces it, so
    // it is fixed before the width list grows.
    const int oldCols = numColumns();
    const int model = column > 0 ? column - 1 : 0;
    std::vector<Cell> cells;
    cells.reserve(size_t(numRows()) * size_t(oldCols + count));
    for (int r = 0; r < numRows(); ++r) {
        for (int c = 0; c < oldCols; ++c) {
            if (c == column)
                for (int i = 0; i < count; ++i) {
                    cells.push_back(table::formatsOf(m_cells[size_t(r) * size_t(oldCols) + size_t(model)]));
                }
            cells.push_back(m_cells[size_t(r) * size_t(oldCols) + size_t(c)]);
        }
        // Appending is handled apart, because the inner loop never reaches an index equal to
        // oldCols.
        if (column == oldCols)
            for (int i = 0; i < count; ++i) {
                cells.push_back(table::formatsOf(m_cells[size_t(r) * size_t(oldCols) + size_t(model)]));
            }
    }
    m_cells = std::move(cells);
    m_columnWidths.insert(m_columnWidths.begin() + column, size_t(count), width);
}

// Rebuilds the array from the columns that stay. Deleting 2 columns from index 1 of a 4-column
// table keeps columns 0 and 3 of each row. As with rows, at least one column has to remain.
void Table::deleteColumns(int column, int count)
{
    if (column < 0 || count < 1 || column + count > numColumns() || count >= numColumns())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("columns out of range"));
    assertWriteEnabled();
    const int oldCols = numColumns();
    std::vector<Cell> cells;
    for (int r = 0; r < numRows(); ++r)
        for (int c = 0; c < oldCols; ++c)
            if (c < column || c >= column + count)
                cells.push_back(m_cells[size_t(r) * size_t(oldCols) + size_t(c)]);
    m_cells = std::move(cells);
    m_columnWidths.erase(m_columnWidths.begin() + column, m_columnWidths.begin() + column + count);
}

// Returns the stored minimum height; the row may be drawn taller, as effectiveRowHeights works
// out.
double Table::rowHeight(int row) const
{
    if (row < 0 || row >= numRows())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("row index out of range"));
    return m_rowHeights[size_t(row)];
}

void Table::setRowHeight(int row, double h)
{
    if (row < 0 || row >= numRows())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("row index out of range"));
    table::checkPositive(h, "the row height");
    assertWriteEnabled();
    m_rowHeights[size_t(row)] = h;
}

void Table::setRowHeight(double h)
{
    table::checkPositive(h, "the row height");
    assertWriteEnabled();
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), h);
}

double Table::columnWidth(int column) const
{
    if (column < 0 || column >= numColumns())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("column index out of range"));
    return m_columnWidths[size_t(column)];
}

void Table::setColumnWidth(int column, double w)
{
    if (column < 0 || column >= numColumns())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("column index out of range"));
    table::checkPositive(w, "the column width");
    assertWriteEnabled();
    m_columnWidths[size_t(column)] = w;
}

void Table::setColumnWidth(double w)
{
    table::checkPositive(w, "the column width");
    assertWriteEnabled();
    std::fill(m_columnWidths.begin(), m_columnWidths.end(), w);
}

// Column widths are used as stored, since content is wrapped or scaled to them and does not widen
// them.
double Table::width() const
{
    double w = 0.0;
    for (double c : m_columnWidths)
        w += c;
    return w;
}

// Sums the grown heights, not the stored ones, so a call lays out the text of the unmerged cells
// and is far dearer than width().
double Table::height() const
{
    double h = 0.0;
    for (double r : effectiveRowHeights())
        h += r;
    return h;
}

void Table::setDirection(const ge::Vector3d& d)
{
    // Takes away the part along the normal, which is kept at unit length. With normal (0, 0, 1), a
    // direction of (3, 0, 4) becomes (3, 0, 0) and is stored as (1, 0, 0); one parallel to the
    // normal leaves nothing and is refused.
    ge::Vector3d v = d - m_normal * d.dotProduct(m_normal);
    if (v.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("the direction must lie in the table's plane"));
    assertWriteEnabled();
    m_direction = v.normal();
}

void Table::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    // The angle has to be read against the old normal before that is replaced. Rebuilding the
    // direction from it keeps the table's rotation within its plane and the direction
    // perpendicular to the new normal.
    double angle = detail::angleOfDirection(m_normal, m_direction);
    assertWriteEnabled();
    m_normal = n.normal();
    m_direction = detail::directionOfAngle(m_normal, angle);
}

// Applies to cells without a height of their own. Stored row heights stay as they are; taller text
// shows up through effectiveRowHeights.
void Table::setTextHeight(double h)
{
    table::checkPositive(h, "the text height");
    assertWriteEnabled();
    m_textHeight = h;
}

void Table::setHorzCellMargin(double m)
{
    if (m < 0.0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("negative cell margin"));
    assertWriteEnabled();
    m_horzMargin = m;
}

void Table::setVertCellMargin(double m)
{
    if (m < 0.0)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("negative cell margin"));
    assertWriteEnabled();
    m_vertMargin = m;
}

void Table::setTextString(int row, int column, const QString& text) { cellRef(row, column).text = text; }

void Table::setAlignment(int row, int column, CellAlignment a)
{
    // An enum can carry a value outside its named range, and alignX and alignY would turn such a
    // value into a point outside the box.
    if (a < kTopLeft || a > kBottomRight)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("cell alignment out of range"));
    cellRef(row, column).alignment = a;
}

// Gives the style in effect after the fallbacks, which may differ from the id stored in the cell.
ObjectId Table::textStyle(int row, int column) const { return cellTextStyle(cell(row, column)); }

void Table::setTextStyle(int row, int column, const ObjectId& id) { cellRef(row, column).textStyle = id; }

double Table::textHeight(int row, int column) const { return cellTextHeight(cell(row, column)); }

// Zero in a cell means that the table's text height applies, and this setter refuses it, so it can
// only give a cell a height of its own.
void Table::setTextHeight(int row, int column, double h)
{
    table::checkPositive(h, "the text height");
    cellRef(row, column).textHeight = h;
}

// Setting a colour also turns the fill on, as worldDraw ignores the colour while backgroundNone is
// set.
void Table::setBackgroundColor(int row, int column, const cm::Color& c)
{
    Cell& cl = cellRef(row, column);
    cl.backgroundColor = c;
    cl.backgroundNone = false;
}

void Table::setBackgroundColorNone(int row, int column, bool none) { cellRef(row, column).backgroundNone = none; }

void Table::setContentColor(int row, int column, const cm::Color& c) { cellRef(row, column).contentColor = c; }

void Table::setCellType(int row, int column, CellType t) { cellRef(row, column).type = t; }

// Switches the cell to block content in the same step. Text already in the cell stays stored but
// is not drawn while the type is kBlockCell. With autoFit on, blockScale has no effect on drawing.
void Table::setBlockTableRecordId(int row, int column, const ObjectId& block, bool autoFit)
{
    Cell& c = cellRef(row, column);
    c.type = kBlockCell;
    c.block = block;
    c.autoScale = autoFit;
}

void Table::setAutoScale(int row, int column, bool on) { cellRef(row, column).autoScale = on; }

void Table::setBlockScale(int row, int column, double s)
{
    table::checkPositive(s, "the block scale");
    cellRef(row, column).blockScale = s;
}

// Each cell draws its own four borders, so a line between two neighbours disappears only when it
// is hidden in both cells.
void Table::setGridVisibility(int row, int column, CellEdge edge, bool visible)
{
    cellRef(row, column).borders[size_t(edge)].visible = visible;
}

void Table::setGridColor(int row, int column, CellEdge edge, const cm::Color& c)
{
    cellRef(row, column).borders[size_t(edge)].color = c;
}

// Flags all cells of the range and stores the size in the top left one alone. Merging rows 1 to 2
// and columns 0 to 2 gives cell (1, 0) a size of 2 by 3, while the others keep 1 by 1, which is
// how worldDraw knows to pass over them.
void Table::mergeCells(int minRow, int maxRow, int minColumn, int maxColumn)
{
    if (minRow > maxRow || minColumn > maxColumn)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("empty cell range"));
    // With the order of the bounds known, checking two opposite corners covers every cell between
    // them.
    checkCell(minRow, minColumn);
    checkCell(maxRow, maxColumn);
    assertWriteEnabled();
    for (int r = minRow; r <= maxRow; ++r)
        for (int c = minColumn; c <= maxColumn; ++c) {
            Cell& cl = cellRef(r, c);
            cl.merged = true;
            cl.mergeRows = cl.mergeColumns = 1;
        }
    Cell& first = cellRef(minRow, minColumn);
    first.mergeRows = maxRow - minRow + 1;
    first.mergeColumns = maxColumn - minColumn + 1;
}

// Resets just the cells given, so pass the whole range as isMergedCell reports it; a cell left out
// keeps its merge data.
void Table::unmergeCells(int minRow, int maxRow, int minColumn, int maxColumn)
{
    checkCell(minRow, minColumn);
    checkCell(maxRow, maxColumn);
    for (int r = minRow; r <= maxRow; ++r)
        for (int c = minColumn; c <= maxColumn; ++c) {
            Cell& cl = cellRef(r, c);
            cl.merged = false;
            cl.mergeRows = cl.mergeColumns = 1;
        }
}

// The output pointers may be null, and they are written only when the result is true.
// getCellExtents counts on the values staying untouched otherwise.
bool Table::isMergedCell(int row, int column, int* minRow, int* maxRow, int* minColumn, int* maxColumn) const
{
    if (!cell(row, column).merged)
        return false;
    // The range's top left cell holds its size: search up and left for it.
    for (int r = row; r >= 0; --r)
        for (int c = column; c >= 0; --c) {
            // A candidate owns the cell if its size reaches that far. For cell (2, 2) and an owner
            // at (1, 0) of 2 by 3, 1 + 2 > 2 and 0 + 3 > 2 hold, so the result is rows 1 to 2 and
            // columns 0 to 2.
            const Cell& cl = cell(r, c);
            if (cl.merged && (cl.mergeRows > 1 || cl.mergeColumns > 1) && r + cl.mergeRows > row
                && c + cl.mergeColumns > column) {
                if (minRow)
                    *minRow = r;
                if (maxRow)
                    *maxRow = r + cl.mergeRows - 1;
                if (minColumn)
                    *minColumn = c;
                if (maxColumn)
                    *maxColumn = c + cl.mergeColumns - 1;
                return true;
            }
        }
    // No owner was found, so the cell is reported as a range of its own.
    if (minRow)
        *minRow = row;
    if (maxRow)
        *maxRow = row;
    if (minColumn)
        *minColumn = column;
    if (maxColumn)
        *maxColumn = column;
    return true;
}

// The cell's own style wins; otherwise the helper settles it from the table's style and the
// database.
ObjectId Table::cellTextStyle(const Cell& c) const
{
    if (c.textStyle.isValid())
        return c.textStyle;
    return detail::effectiveTextStyle(m_textStyle, database());
}

double Table::cellTextHeight(const Cell& c) const { return c.textHeight > 0.0 ? c.textHeight : m_textHeight; }

namespace table {

text::TextLayout cellLayout(const Table::Cell& c, const ObjectId& styleId, double height, double width,
                            const Database* db)
{
    ObjectPtr<TextStyleTableRecord> style = styleId.tryOpen<TextStyleTableRecord>(kForRead);
    text::MTextParams p;
    p.height = height;
    // Margins wider than the column make the inner width negative, which is passed on as 0.
    p.referenceWidth = width > 0.0 ? width : 0.0;
    // The alignment number is used directly as the attachment number, so the two numberings have
    // to stay the same.
    p.attachment = int(c.alignment);
    p.base = text::baseFormat(textStyleDataOf(style.get()), height);
    return text::layoutMText(c.text, p, db);
}

// The extents are meaningful only when the result is true; a block that cannot be opened or has no
// valid extents gives false.
bool blockExtents(const ObjectId& block, ge::Extents3d& ext)
{
    ObjectPtr<BlockTableRecord> b = block.tryOpen<BlockTableRecord>(kForRead);
    return b && b->getGeomExtents(ext) && ext.isValidExtents();
}

} // namespace table

// Returns the row height this cell asks for, margins included. Zero means no demand, because the
// caller takes a maximum with the stored height.
double Table::contentHeight(int row, int column) const
{
    const Cell& c = cell(row, column);
    if (c.merged)
        return 0.0; // merged ranges are not measured against a single row
    if (c.type == kBlockCell) {
        ge::Extents3d e;
        // An auto-scaled block is fitted to the cell, so it must not push the row taller.
        if (c.autoScale || !table::blockExtents(c.block, e))
            return 0.0;
        // A block 2.0 high at scale 1.5 with margins of 0.06 asks for 3.0 + 0.12 = 3.12.
        return (e.maxPoint().y - e.minPoint().y) * c.blockScale + 2.0 * m_vertMargin;
    }
    if (c.text.isEmpty())
        return 0.0;
    const double inner = m_columnWidths[size_t(column)] - 2.0 * m_horzMargin;
    text::TextLayout l = table::cellLayout(c, cellTextStyle(c), cellTextHeight(c), inner, database());
    return l.actualHeight + 2.0 * m_vertMargin;
}

std::vector<double> Table::effectiveRowHeights() const
{
    // Starting from the stored heights makes them a lower limit. A row stored at 0.3 whose cells
    // ask for 0, 0.5 and 0.2 comes out at 0.5.
    std::vector<double> h = m_rowHeights;
    for (int r = 0; r < numRows(); ++r)
        for (int c = 0; c < numColumns(); ++c)
            h[size_t(r)] = std::max(h[size_t(r)], contentHeight(r, c));
    return h;
}

// Makes the grown heights the stored ones. Rows only grow here: removing the content later does
// not bring the former height back.
void Table::generateLayout()
{
    std::vector<double> h = effectiveRowHeights();
    // Rows that did not grow keep their exact value, so the comparison needs no tolerance, and a
    // table that already fits asks for no write access.
    if (h != m_rowHeights) {
        assertWriteEnabled();
        m_rowHeights = h;
    }
}

// The upward axis is normal cross direction, which gives a right-handed system and is derived here
// rather than stored, so it cannot drift from the other two.
ge::Matrix3d Table::planeToWorld() const
{
    ge::Vector3d y = m_normal.crossProduct(m_direction).normal();
    return ge::Matrix3d::coordSystem(m_position, m_direction, y, m_normal);
}

namespace table {

// Column and row boundaries in the table's plane: x from 0 rightwards, y from 0 down
// (or up when the rows flow upwards).
struct Grid {
    std::vector<double> x; // numColumns + 1
    std::vector<double> y; // numRows + 1; y[r] is the row's edge nearer the position
    bool up = false;
    // When rows flow upwards, y rises with the row index and a row's upper edge is the one farther
    // from the position.
    double top(int r) const { return up ? y[size_t(r) + 1] : y[size_t(r)]; }
    double bottom(int r) const { return up ? y[size_t(r)] : y[size_t(r) + 1]; }
};

// Heights 1 and 2 give y = 0, -1, -3 flowing down, so row 1 spans -1 to -3. Flowing up they give
// 0, 1, 3, and row 1 has its top at 3 and its bottom at 1.
Grid makeGrid(const std::vector<double>& widths, const std::vector<double>& heights, bool up)
{
    Grid g;
    g.up = up;
    g.x.push_back(0.0);
    for (double w : widths)
        g.x.push_back(g.x.back() + w);
    g.y.push_back(0.0);
    for (double h : heights)
        g.y.push_back(g.y.back() + (up ? h : -h));
    return g;
}

} // namespace table

ge::Point3dArray Table::getCellExtents(int row, int column) const
{
    checkCell(row, column);
    int r1 = row, c1 = column;
    // These presets are the answer for an unmerged cell, for which isMergedCell leaves them alone.
    int r0 = row, c0 = column;
    isMergedCell(row, column, &r0, &r1, &c0, &c1);
    table::Grid g = table::makeGrid(m_columnWidths, effectiveRowHeights(), m_flow == kBtoT);
    const ge::Matrix3d m = planeToWorld();
    const double top = g.top(r0), bottom = g.bottom(r1);
    return {m * ge::Point3d(g.x[size_t(c0)], top, 0.0), m * ge::Point3d(g.x[size_t(c1) + 1], top, 0.0),
            m * ge::Point3d(g.x[size_t(c1) + 1], bottom, 0.0), m * ge::Point3d(g.x[size_t(c0)], bottom, 0.0)};
}

void Table::setDatabaseDefaults(Database* db)
{
    Entity::setDatabaseDefaults(db);
    if (!db)
        return;
    m_textStyle = db->getTEXTSTYLE();
    // Only sizes still equal to the initial ones are swapped for metric ones, by exact comparison:
    // a width of 2.5 becomes 63.5, while one set to 4.0 stays. A text height other than 0.18
    // leaves every size as it is.
    if (db->getMEASUREMENT() == kMetric && m_textHeight == 0.18) {
        m_textHeight = 4.5;
        m_horzMargin = m_vertMargin = 1.5;
        for (double& h : m_rowHeights)
            if (h == 0.3)
                h = 7.5;
        for (double& w : m_columnWidths)
            if (w == 2.5)
                w = 63.5;
    }
}

// Covers the grid alone, not content that sticks out of it. All four corners are added because the
// table may be rotated or tilted in world space.
bool Table::getGeomExtents(ge::Extents3d& extents) const
{
    const double w = width(), h = height();
    const double y = m_flow == kBtoT ? h : -h;
    const ge::Matrix3d m = planeToWorld();
    ge::Extents3d e;
    e.addPoint(m * ge::Point3d(0.0, 0.0, 0.0));
    e.addPoint(m * ge::Point3d(w, 0.0, 0.0));
    e.addPoint(m * ge::Point3d(w, y, 0.0));
    e.addPoint(m * ge::Point3d(0.0, y, 0.0));
    extents = e;
    return true;
}

void Table::transformBy(const ge::Matrix3d& x)
{
    // Width and height are measured before any size changes, since the frame helper needs the box
    // as it stands ahead of the transform.
    const double w = width(), h = height();
    ge::Extents2d box(ge::Point2d(0.0, m_flow == kBtoT ? 0.0 : -h), ge::Point2d(w, m_flow == kBtoT ? h : 0.0));
    detail::TextFrame frame;
    frame.anchor = m_position;
    frame.xAxis = m_direction;
    frame.normal = m_normal;
    frame.yAxis = m_normal.crossProduct(m_direction).normal();
    detail::TextFrameResult r = detail::transformTextFrame(frame, x, box, true);
    assertWriteEnabled();
    // The resulting y axis is not stored, because planeToWorld derives it from the normal and
    // direction.
    m_position = r.frame.anchor;
    m_direction = r.frame.xAxis;
    m_normal = r.frame.normal;
    const double s = r.scale;
    // Pure moves and rotations skip the scaling, so their sizes stay bit for bit the same.
    if (s != 1.0) {
        for (double& v : m_rowHeights)
            v *= s;
        for (double& v : m_columnWidths)
            v *= s;
        m_textHeight *= s;
        m_horzMargin *= s;
        m_vertMargin *= s;
        for (Cell& c : m_cells) {
            // A height of 0, meaning the table's height applies, stays 0 when multiplied, so such
            // cells follow the scaled m_textHeight.
            c.textHeight *= s;
            c.blockScale *= s;
        }
    }
}

void Table::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d&, const ge::Point3d&, const ge::Matrix3d&,
                           ge::Point3dArray& pts) const
{
    if (mode == kOsModeIns) {
        pts.push_back(m_position);
        return;
    }
    if (mode != kOsModeEnd)
        return;
    table::Grid g = table::makeGrid(m_columnWidths, effectiveRowHeights(), m_flow == kBtoT);
    const ge::Matrix3d m = planeToWorld();
    // Every grid crossing is offered, including those inside merged ranges: 3 columns and 2 rows
    // give 4 * 3 = 12 points.
    for (double y : g.y)
        for (double x : g.x)
            pts.push_back(m * ge::Point3d(x, y, 0.0));
}

void Table::getGripPoints(ge::Point3dArray& g) const { g.push_back(m_position); }

// The position is the only grip, so just index 0 has a meaning and others are ignored.
void Table::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    for (int i : indices)
        if (i == 0) {
            assertWriteEnabled();
            m_position += offset;
        }
}

bool Table::worldDraw(gi::WorldDraw* wd) const
{
    const std::vector<double> heights = effectiveRowHeights();
    table::Grid g = table::makeGrid(m_columnWidths, heights, m_flow == kBtoT);
    const ge::Matrix3d m = planeToWorld();
    gi::SubEntityTraits& traits = wd->subEntityTraits();
    // The entity's own colour and fill are saved so that each cell can restore them, and so that
    // by-block colours can resolve to the entity's colour.
    const cm::Color own = traits.trueColor();
    const gi::FillType ownFill = traits.fillType();
    const Database* db = database();
    auto setColor = [&](const cm::Color& c) { traits.setTrueColor(c.isByBlock() ? own : c); };

    for (int r = 0; r < numRows(); ++r) {
        for (int col = 0; col < numColumns(); ++col) {
            const Cell& c = cell(r, col);
            int r1 = r, c1 = col;
            if (c.merged) {
                if (c.mergeRows <= 1 && c.mergeColumns <= 1)
                    continue; // covered by the range's first cell
                // Deleting rows or columns does not shrink a stored merge size, so the range is
                // cut at the table's edge to keep the grid indices valid.
                r1 = std::min(numRows() - 1, r + c.mergeRows - 1);
                c1 = std::min(numColumns() - 1, col + c.mergeColumns - 1);
            }
            const double x0 = g.x[size_t(col)], x1 = g.x[size_t(c1) + 1];
            const double top = g.top(r), bottom = g.bottom(r1);
            const ge::Point3d corners[4] = {m * ge::Point3d(x0, top, 0.0), m * ge::Point3d(x1, top, 0.0),
                                            m * ge::Point3d(x1, bottom, 0.0), m * ge::Point3d(x0, bottom, 0.0)};
            // The fill is drawn before the content and borders of the cell, or it would cover
            // them.
            if (!c.backgroundNone) {
                traits.setTrueColor(c.backgroundColor);
                traits.setFillType(gi::kFillAlways);
                wd->geometry().polygon(4, corners);
                traits.setFillType(ownFill);
                traits.setTrueColor(own);
            }
            // Content in the box inside the margins.
            const double ix0 = x0 + m_horzMargin, ix1 = x1 - m_horzMargin;
            const double iy0 = bottom + m_vertMargin, iy1 = top - m_vertMargin;
            // A cell from 0 to 2.5 with margins of 0.06 has an inner box from 0.06 to 2.44, and
            // centred content lands at x = 1.25.
            const double ax = ix0 + (ix1 - ix0) * table::alignX(c.alignment);
            const double ay = iy0 + (iy1 - iy0) * table::alignY(c.alignment);
            if (c.type == kBlockCell) {
                ge::Extents3d e;
                if (table::blockExtents(c.block, e)) {
                    const double bw = e.maxPoint().x - e.minPoint().x, bh = e.maxPoint().y - e.minPoint().y;
                    double s = c.blockScale;
                    if (c.autoScale) {
                        // The smaller ratio fits the block both ways: an inner box of 2 by 1 and a
                        // block of 4 by 4 give min(0.5, 0.25) = 0.25. A block flat in one
                        // direction gets a huge ratio there, so the other one decides.
                        double sx = bw > 0.0 ? (ix1 - ix0) / bw : 1e300, sy = bh > 0.0 ? (iy1 - iy0) / bh : 1e300;
                        s = std::min(sx, sy);
                        // Reached when the margins leave no room or the block has no size in
                        // either direction; the block is then drawn unscaled.
                        if (!(s > 0.0) || s > 1e299)
                            s = 1.0;
                    }
                    // The same fractions pick a point on the block as in the cell, so
                    // right-aligned content has its right edge on the right margin.
                    const ge::Point3d anchor(e.minPoint().x + bw * table::alignX(c.alignment),
                                             e.minPoint().y + bh * table::alignY(c.alignment), e.minPoint().z);
                    // Read from right to left: bring the anchor to the origin, scale, rotate, move
                    // to the aligned point in the cell, then go to world space. Scaling and
                    // turning therefore leave the anchor on that point.
                    const ge::Matrix3d place = m * ge::Matrix3d::translation(ge::Vector3d(ax, ay, 0.0))
                                               * ge::Matrix3d::rotation(c.blockRotation, ge::Vector3d::kZAxis())
                                               * ge::Matrix3d::scaling(s)
                                               * ge::Matrix3d::translation(ge::Point3d() - anchor);
                    if (ObjectPtr<BlockTableRecord> b = c.block.tryOpen<BlockTableRecord>(kForRead)) {
                        wd->geometry().pushModelTransform(place);
                        for (const ObjectId& id : b->entityIds())
                            if (ObjectPtr<Entity> ent = id.tryOpen<Entity>(kForRead))
                                wd->geometry().draw(ent.get());
                        wd->geometry().popModelTransform();
                    }
                }
            } else if (!c.text.isEmpty()) {
                // The layout is attached by the cell's alignment, so moving its origin to the
                // aligned point is enough. For a merged cell the text wraps to the width of the
                // whole range.
                text::TextLayout l = table::cellLayout(c, cellTextStyle(c), cellTextHeight(c), ix1 - ix0, db);
                l.transformBy(m * ge::Matrix3d::translation(ge::Vector3d(ax, ay, 0.0)));
                setColor(c.contentColor);
                text::drawLayout(l, wd);
                traits.setTrueColor(own);
            }
            // Borders
            const ge::Point3d edges[4][2] = {
                {corners[0], corners[1]}, {corners[1], corners[2]}, {corners[2], corners[3]}, {corners[3], corners[0]}};
            for (int k = 0; k < 4; ++k) {
                // Index k runs top, right, bottom, left, and the CellEdge values used by
                // setGridVisibility and setGridColor index the same array, so both orders have to
                // match.
                const Border& b = c.borders[size_t(k)];
                if (!b.visible)
                    continue;
                setColor(b.color);
                wd->geometry().polyline(2, edges[k]);
            }
            traits.setTrueColor(own);
        }
    }
    return true;
}

// Replaces a missing table text style with the one in effect as the object closes, but only for a
// resident object open for writing, since a reader must not change it.
void Table::subClose()
{
    Entity::subClose();
    if (m_textStyle.isNull() && isDatabaseResident() && isWriteEnabled())
        if (Database* db = database())
            m_textStyle = detail::effectiveTextStyle(ObjectId(), db);
}

// Reports the ids held by the table and its cells, each with the kind of tie it has. The content
// object is the one the table owns; the rest are pointers. An id field added to Table or Cell
// needs a visit here too.
void Table::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_tableStyle, ReferenceKind::HardPointer);
    v.visit(m_textStyle, ReferenceKind::HardPointer);
    v.visit(m_block, ReferenceKind::HardPointer);
    v.visit(m_tableContent, ReferenceKind::HardOwner);
    for (Cell& c : m_cells) {
        v.visit(c.textStyle, ReferenceKind::HardPointer);
        v.visit(c.block, ReferenceKind::HardPointer);
        for (AttributeValue& a : c.attributes)
            v.visit(a.definition, ReferenceKind::HardPointer);
    }
}

} // namespace cad::db
