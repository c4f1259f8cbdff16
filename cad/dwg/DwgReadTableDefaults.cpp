// Tables read from a file take what they do not set themselves from their table style:
// text height and style, margins, and per row kind the cells' alignment, text height,
// text colour and fill. db::Table keeps no link to its style's values, so they are set
// on the table once everything is read.

#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgTableFormat.h"

namespace cad::dwg {

using db::ObjectPtr;

void DwgReader::Impl::applyTableStyles()
{
    for (const TableStyleUse& use : tablesTakingStyles) {
        ObjectPtr<db::Table> t = ObjectPtr<db::Table>::cast(idOf(use.table).openObject(db::kForWrite));
        if (!t)
            continue;
        ObjectPtr<db::TableStyle> st = ObjectPtr<db::TableStyle>::cast(t->tableStyle().openObject(db::kForRead));
        if (!st)
            continue;
        const db::TableStyle::Data& d = st->data();
        const db::TableStyle::RowStyle& data = d.rows[db::TableStyle::kDataRow];
        const uint32_t o = use.tableOverrides;
        if (!(o & dwgtable::kTableDataHeight) && data.textHeight > 0.0)
            t->setTextHeight(data.textHeight);
        if (!(o & dwgtable::kTableDataStyle) && data.textStyle.isValid())
            t->setTextStyle(data.textStyle);
        if (!(o & dwgtable::kTableHorzMargin) && d.horzMargin >= 0.0)
            t->setHorzCellMargin(d.horzMargin);
        if (!(o & dwgtable::kTableVertMargin) && d.vertMargin >= 0.0)
            t->setVertCellMargin(d.vertMargin);
        if (!(o & dwgtable::kTableTitleSuppressed))
            t->suppressTitleRow(d.titleSuppressed);
        if (!(o & dwgtable::kTableHeaderSuppressed))
            t->suppressHeaderRow(d.headerSuppressed);

        // Row kinds: the title row, then the header row, unless suppressed.
        const int rows = t->numRows();
        int firstData = 0;
        std::vector<const db::TableStyle::RowStyle*> rowStyle(size_t(rows), &data);
        if (!t->isTitleSuppressed() && firstData < rows)
            rowStyle[size_t(firstData++)] = &d.rows[db::TableStyle::kTitleRow];
        if (!t->isHeaderSuppressed() && firstData < rows)
            rowStyle[size_t(firstData++)] = &d.rows[db::TableStyle::kHeaderRow];
        for (int r = 0; r < rows; ++r) {
            const db::TableStyle::RowStyle& rs = *rowStyle[size_t(r)];
            for (int c = 0; c < t->numColumns(); ++c) {
                db::Table::Cell cell = t->cell(r, c);
                const db::Table::Cell before = cell;
                if (!(cell.overrides & dwgtable::kCellAlignment) && rs.alignment >= 1 && rs.alignment <= 9)
                    cell.alignment = db::Table::CellAlignment(rs.alignment);
                if (!(cell.overrides & dwgtable::kCellTextHeight) && cell.textHeight <= 0.0 && rs.textHeight > 0.0
                    && rs.textHeight != t->textHeight())
                    cell.textHeight = rs.textHeight;
                if (!(cell.overrides & dwgtable::kCellTextStyle) && cell.textStyle.isNull() && rs.textStyle.isValid()
                    && rs.textStyle != t->textStyle())
                    cell.textStyle = rs.textStyle;
                if (!(cell.overrides & dwgtable::kCellContentColor))
                    cell.contentColor = rs.textColor;
                if (!(cell.overrides & (dwgtable::kCellBackground | dwgtable::kCellFillNone)) && cell.backgroundNone
                    && rs.fillEnabled) {
                    cell.backgroundNone = false;
                    cell.backgroundColor = rs.fillColor;
                }
                if (!(cell == before))
                    t->setCell(r, c, cell);
            }
        }
    }
}

} // namespace cad::dwg
