// ACAD_TABLE entities in the 2007 form: the block reference part and the cells with
// their values.

#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgTableFormat.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <cmath>

namespace cad::dwg {

namespace {

// Table-wide values the core keeps when a table holds none of its own.
constexpr double kTableDefaultMargin = 0.06;
constexpr unsigned kTableDefaultValueFlag = 22;

// Scans the extra data in order, and the first entry with this code wins. An entry holding 0 is
// returned as 0; the default stands in only when the code is absent.
int64_t tableExtra(const db::Table* t, int code, int64_t dflt)
{
    for (const db::ResBuf& rb : t->extraData())
        if (rb.restype() == code)
            return rb.getInt64();
    return dflt;
}

// What the reader takes from the table's style where the file sets nothing: the style and
// the row style of each row (null without a style).
struct TableStyleUse {
    // Holds the style open: data and rows point into it, so this struct must outlive every use of
    // them.
    db::ObjectPtr<db::TableStyle> style;
    const db::TableStyle::Data* data = nullptr;
    // One entry for each table row, or empty without a style, so test for empty before indexing.
    std::vector<const db::TableStyle::RowStyle*> rows;
};

// The row kinds as the reader gives them: the title row, the header row unless suppressed,
// then data rows.
TableStyleUse tableStyleUse(const db::Table* t, db::ObjectPtr<db::TableStyle> st)
{
    TableStyleUse u;
    if (!st)
        return u;
    // After the move st no longer holds the style, so the data is reached through u.style.
    u.style = std::move(st);
    u.data = &u.style->data();
    // Every row starts as a data row and the leading ones are then replaced. With five rows and
    // nothing suppressed the result is title, header, data, data, data; with the title suppressed
    // it is header and four data rows.
    u.rows.assign(size_t(t->numRows()), &u.data->rows[db::TableStyle::kDataRow]);
    size_t first = 0;
    // The table's own suppression settings count here, not the style's. The bounds check covers
    // short tables: one row with nothing suppressed becomes the title row and no header row is
    // set.
    if (!t->isTitleSuppressed() && first < u.rows.size())
        u.rows[first++] = &u.data->rows[db::TableStyle::kTitleRow];
    if (!t->isHeaderSuppressed() && first < u.rows.size())
        u.rows[first++] = &u.data->rows[db::TableStyle::kHeaderRow];
    return u;
}

// The overrides a cell needs: those the file marked, those its values set and those where
// the row style would give the cell other values when the file is read.
uint32_t tableCellOverrides(const db::Table* t, const db::Table::Cell& c, const db::TableStyle::RowStyle* rs)
{
    // Bits are only added from here on, so what the file marked survives even when the value
    // equals the default.
    uint32_t o = c.overrides;
    if (c.alignment != db::Table::kTopLeft)
        o |= dwgtable::kCellAlignment;
    // A filled cell needs both bits: writeTable then writes the no-fill switch as false, followed
    // by the colour.
    if (!c.backgroundNone)
        o |= dwgtable::kCellFillNone | dwgtable::kCellBackground;
    if (!c.contentColor.isByBlock())
        o |= dwgtable::kCellContentColor;
    if (c.textStyle.isValid())
        o |= dwgtable::kCellTextStyle;
    if (c.textHeight > 0.0)
        o |= dwgtable::kCellTextHeight;
    // e counts edges in the file's order and kEdgeOrder turns it into an index of borders. The bit
    // for an edge is the top edge's bit shifted by e, so e = 2 tests borders[kEdgeOrder[2]] and
    // sets kCellTopColor << 2.
    for (int e = 0; e < 4; ++e) {
        const db::Table::Border& b = c.borders[size_t(dwgtable::kEdgeOrder[e])];
        if (!b.color.isByBlock())
            o |= dwgtable::kCellTopColor << e;
        if (b.lineWeight != db::kLnWtByBlock)
            o |= dwgtable::kCellTopLineWeight << e;
        if (!b.visible)
            o |= dwgtable::kCellTopVisibility << e;
    }
    if (rs) {
        // A row style alignment outside 1 to 9 is ignored. With 5 in the row style and 2 in the
        // cell the bit is set; with 0 in the row style this check adds nothing.
        if (rs->alignment >= 1 && rs->alignment <= 9 && rs->alignment != int(c.alignment))
            o |= dwgtable::kCellAlignment;
        // This also catches a ByBlock cell under a coloured row style: ByBlock must then be
        // written out, or the cell would take the row's colour.
        if (!(rs->textColor == c.contentColor))
            o |= dwgtable::kCellContentColor;
        if (c.backgroundNone && rs->fillEnabled)
            o |= dwgtable::kCellFillNone;
        // A cell of the table's text height or style keeps it as its own.
        if (c.textHeight <= 0.0 && rs->textHeight > 0.0 && rs->textHeight != t->textHeight())
            o |= dwgtable::kCellTextHeight;
        if (c.textStyle.isNull() && rs->textStyle.isValid() && rs->textStyle != t->textStyle())
            o |= dwgtable::kCellTextStyle;
    }
    return o;
}

} // namespace

void DwgWriter::Impl::writeTable(const db::Table* t)
{
    const TableStyleUse style =
        tableStyleUse(t, isLive(t->tableStyle()) ? t->tableStyle().tryOpen<db::TableStyle>(db::kForRead) : nullptr);
    // Gives null for every row when the table has no usable style, which switches off the style
    // comparisons in tableCellOverrides.
    auto rowStyle = [&](int row) { return style.rows.empty() ? nullptr : style.rows[size_t(row)]; };
    // Block reference part: the table's corner, its turn about the normal.
    const ge::Vector3d normal = t->normal();
    // The angle is measured in the plane of the table, so the direction is first brought into that
    // plane's axes. A direction of (0, 1) there gives atan2(1, 0), a quarter turn.
    const ge::Vector3d inPlane = ge::Matrix3d::worldToPlane(normal) * t->direction();
    dat.BD3(t->position());
    dat.BB(3);
    dat.BD(std::atan2(inPlane.y, inPlane.x));
    dat.BD3(normal);
    dat.B(false); // attributes
    dat.BS(uint16_t(tableExtra(t, 90, kTableDefaultValueFlag)));
    dat.BD3(t->direction());
    const int rows = t->numRows(), cols = t->numColumns();
    // The counts come before the sizes and cells they govern, columns first. Cells follow row by
    // row, and the handle pass below has to walk them in the same order.
    dat.BL(uint32_t(cols));
    dat.BL(uint32_t(rows));
    for (int c = 0; c < cols; ++c)
        dat.BD(t->columnWidth(c));
    for (int r = 0; r < rows; ++r)
        dat.BD(t->rowHeight(r));
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            const db::Table::Cell& c = t->cell(r, col);
            dat.BS(c.type == db::Table::kBlockCell ? 2 : 1);
            dat.RC(uint8_t(c.flags));
            // The cell that carries the span of a merged range is written as not merged; only the
            // cells it covers get the true bit. A range of 2 rows and 3 columns gives false, 3, 2
            // at its first cell. Spans of 0 go out as 1.
            const bool first = c.mergeRows > 1 || c.mergeColumns > 1;
            dat.B(c.merged && !first);
            dat.B(c.autoScale);
            dat.BL(uint32_t(std::max(1, c.mergeColumns)));
            dat.BL(uint32_t(std::max(1, c.mergeRows)));
            dat.BD(c.rotation);
            if (c.type == db::Table::kBlockCell) {
                dat.BD(c.blockScale);
                dat.B(!c.attributes.empty());
                if (!c.attributes.empty()) {
                    dat.BS(uint16_t(c.attributes.size()));
                    for (size_t a = 0; a < c.attributes.size(); ++a) {
                        // Attribute numbers start at 1. Their definitions follow in the handle
                        // pass in this same order, which is what pairs each value with its
                        // definition.
                        dat.BS(uint16_t(a + 1));
                        T(c.attributes[a].value);
                    }
                }
            }
            const uint32_t o = tableCellOverrides(t, c, rowStyle(r));
            // Without overrides this one false bit is all that is written. Otherwise the mask says
            // which of the following fields are present, so each test below must match a bit of o.
            dat.B(o != 0);
            if (o) {
                dat.BL(o);
                dat.RC(c.virtualEdges);
                if (o & dwgtable::kCellAlignment)
                    dat.BS(uint16_t(c.alignment));
                if (o & dwgtable::kCellFillNone)
                    dat.B(c.backgroundNone);
                if (o & dwgtable::kCellBackground)
                    CMC(c.backgroundColor);
                if (o & dwgtable::kCellContentColor)
                    CMC(c.contentColor);
                // The bit can be set while the cell has no height of its own, from the file's
                // marks or the row style check; the table's height is what the cell shows then.
                if (o & dwgtable::kCellTextHeight)
                    dat.BD(c.textHeight > 0.0 ? c.textHeight : t->textHeight());
                for (int e = 0; e < 4; ++e) {
                    const db::Table::Border& b = c.borders[size_t(dwgtable::kEdgeOrder[e])];
                    if (o & (dwgtable::kCellTopColor << e))
                        CMC(b.color);
                    if (o & (dwgtable::kCellTopLineWeight << e))
                        dat.BSs(int(b.lineWeight));
                    // The sense is inverted: 0 stands for a visible edge and 1 for a hidden one.
                    if (o & (dwgtable::kCellTopVisibility << e))
                        dat.BS(b.visible ? 0 : 1);
                }
            }
            // The cell's value.
            dat.BL(0);
            // Block cells and empty texts go out as a value without data: type 0, with no length
            // or bytes after it.
            const bool hasText = c.type != db::Table::kBlockCell && !c.text.isEmpty();
            dat.BL(hasText ? 6 : 7);
            dat.BL(hasText ? dwgtable::kValueString : 0);
            if (hasText) {
                const QByteArray utf16(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
                // The length is in bytes and includes the two zero bytes that end the text: four
                // UTF-16 units make 8 bytes and a length of 10.
                dat.BL(uint32_t(utf16.size() + 2));
                dat.bytes(utf16.constData(), size_t(utf16.size()));
                dat.RC(0);
                dat.RC(0);
            }
            dat.BL(0); // unit type
            T(QString());
            T(hasText ? c.text : QString());
        }
    // Table-wide overrides of the style.
    const uint32_t fileFlags = uint32_t(tableExtra(t, 93, 0));
    // Keeps only the file's flags that have a field or handle written below; any other bit would
    // announce data that does not follow.
    uint32_t o = fileFlags
                 & (dwgtable::kTableTitleSuppressed | dwgtable::kTableHeaderSuppressed | dwgtable::kTableFlow
                    | dwgtable::kTableHorzMargin | dwgtable::kTableVertMargin | dwgtable::kTableDataStyle
                    | dwgtable::kTableDataHeight);
    // A table without a style carries its own settings; one with a style those that differ
    // from the style's, which the reader would take instead.
    const db::TableStyle::Data* sd = style.data;
    const db::TableStyle::RowStyle* dataRow = sd ? &sd->rows[db::TableStyle::kDataRow] : nullptr;
    // The two switches are always overridden together. With only the title suppressed both bits
    // are set, and true and false are written.
    if (t->isTitleSuppressed() || t->isHeaderSuppressed()
        || (sd && (sd->titleSuppressed != t->isTitleSuppressed() || sd->headerSuppressed != t->isHeaderSuppressed())))
        o |= dwgtable::kTableTitleSuppressed | dwgtable::kTableHeaderSuppressed;
    if (t->flowDirection() != db::Table::kTtoB)
        o |= dwgtable::kTableFlow;
    // A margin of 0.06 is still written when the style has, say, 0.1, since the reader would take
    // the style's. A negative style margin is not compared.
    if (t->horzCellMargin() != kTableDefaultMargin
        || (sd && sd->horzMargin >= 0.0 && sd->horzMargin != t->horzCellMargin()))
        o |= dwgtable::kTableHorzMargin;
    if (t->vertCellMargin() != kTableDefaultMargin
        || (sd && sd->vertMargin >= 0.0 && sd->vertMargin != t->vertCellMargin()))
        o |= dwgtable::kTableVertMargin;
    // Without a style the height is always written; with one it can be left out only when the data
    // row has the same positive height.
    if (!dataRow || !(dataRow->textHeight > 0.0 && dataRow->textHeight == t->textHeight()))
        o |= dwgtable::kTableDataHeight;
    // The else branch clears a bit the file may have set for a text style that is no longer live.
    // The bit promises a handle at the very end, so it must be settled before o is written.
    if (isLive(t->textStyle()) && (!dataRow || (o & dwgtable::kTableDataStyle) || dataRow->textStyle != t->textStyle()))
        o |= dwgtable::kTableDataStyle;
    else
        o &= ~dwgtable::kTableDataStyle;
    dat.B(o != 0);
    if (o) {
        dat.BL(o);
        if (o & dwgtable::kTableTitleSuppressed)
            dat.B(t->isTitleSuppressed());
        if (o & dwgtable::kTableHeaderSuppressed)
            dat.B(t->isHeaderSuppressed());
        if (o & dwgtable::kTableFlow)
            dat.BS(t->flowDirection() == db::Table::kBtoT ? 1 : 0);
        if (o & dwgtable::kTableHorzMargin)
            dat.BD(t->horzCellMargin());
        if (o & dwgtable::kTableVertMargin)
            dat.BD(t->vertCellMargin());
        if (o & dwgtable::kTableDataHeight)
            dat.BD(t->textHeight());
    }
    // Borders are overridden cell by cell above, so the table-wide groups are always absent.
    dat.B(false); // border colours
    dat.B(false); // border lineweights
    dat.B(false); // border visibilities

    commonEntityHandles(t);
    H(kHardPointer, t->blockTableRecord());
    H(kHardPointer, t->tableStyle());
    // Each cell gives its block and attribute definitions, or one null handle, and then its text
    // style if overridden. The null is written even for empty cells to keep the later handles in
    // place.
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < cols; ++col) {
            const db::Table::Cell& c = t->cell(r, col);
            if (c.type == db::Table::kBlockCell) {
                H(kHardPointer, c.block);
                for (const db::Table::AttributeValue& a : c.attributes)
                    H(kHardPointer, a.definition);
            } else {
                H(kHardPointer, uint64_t(0)); // field of the text
            }
            // The mask is worked out again from the same unchanged inputs, so it equals the one in
            // the data. A difference would shift every handle after it.
            if (tableCellOverrides(t, c, rowStyle(r)) & dwgtable::kCellTextStyle)
                H(kHardPointer, c.textStyle.isValid() ? c.textStyle : t->textStyle());
        }
    if (o & dwgtable::kTableDataStyle)
        H(kHardPointer, t->textStyle());
}

void DwgWriter::Impl::writeTableStyle(const db::TableStyle* st)
{
    // The rows below add their text styles to the handle stream as they are written, so the common
    // handles must go in before the loop.
    commonObjectHandles(st);
    const db::TableStyle::Data& d = st->data();
    T(d.description);
    dat.BS(uint16_t(d.flowDirection));
    dat.BS(uint16_t(d.flags));
    dat.BD(d.horzMargin);
    dat.BD(d.vertMargin);
    dat.B(d.titleSuppressed);
    dat.B(d.headerSuppressed);
    // No count is written for the rows or their grid lines; their number and order in the arrays
    // are the layout.
    for (const db::TableStyle::RowStyle& row : d.rows) {
        H(kHardPointer, row.textStyle);
        dat.BD(row.textHeight);
        dat.BS(uint16_t(row.alignment));
        CMC(row.textColor);
        CMC(row.fillColor);
        dat.B(row.fillEnabled);
        for (const db::TableStyle::Grid& g : row.grid) {
            dat.BSs(int(g.lineWeight));
            dat.B(g.visible);
            CMC(g.color);
        }
        dat.BL(uint32_t(row.dataType));
        dat.BL(uint32_t(row.unitType));
        T(row.format);
    }
}

} // namespace cad::dwg
