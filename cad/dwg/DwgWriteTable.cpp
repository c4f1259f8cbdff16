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

int64_t tableExtra(const db::Table* t, int code, int64_t dflt)
{
    for (const db::ResBuf& rb : t->extraData())
        if (rb.restype() == code)
            return rb.getInt64();
    return dflt;
}

// The overrides a cell needs: those the file marked and those its values set.
uint32_t tableCellOverrides(const db::Table::Cell& c)
{
    uint32_t o = c.overrides;
    if (c.alignment != db::Table::kTopLeft)
        o |= dwgtable::kCellAlignment;
    if (!c.backgroundNone)
        o |= dwgtable::kCellFillNone | dwgtable::kCellBackground;
    if (!c.contentColor.isByBlock())
        o |= dwgtable::kCellContentColor;
    if (c.textStyle.isValid())
        o |= dwgtable::kCellTextStyle;
    if (c.textHeight > 0.0)
        o |= dwgtable::kCellTextHeight;
    for (int e = 0; e < 4; ++e) {
        const db::Table::Border& b = c.borders[size_t(dwgtable::kEdgeOrder[e])];
        if (!b.color.isByBlock())
            o |= dwgtable::kCellTopColor << e;
        if (b.lineWeight != db::kLnWtByBlock)
            o |= dwgtable::kCellTopLineWeight << e;
        if (!b.visible)
            o |= dwgtable::kCellTopVisibility << e;
    }
    return o;
}

} // namespace

void DwgWriter::Impl::writeTable(const db::Table* t)
{
    const int type = classNumber(QStringLiteral("ACAD_TABLE"), QStringLiteral("AcDbTable"),
                                 QStringLiteral("ObjectDBX Classes"), 1025, true);
    beginEntity(type, t);
    // Block reference part: the table's corner, its turn about the normal.
    const ge::Vector3d normal = t->normal();
    const ge::Vector3d inPlane = ge::Matrix3d::worldToPlane(normal) * t->direction();
    dat.BD3(t->position());
    dat.BB(3);
    dat.BD(std::atan2(inPlane.y, inPlane.x));
    dat.BD3(normal);
    dat.B(false); // attributes
    dat.BS(uint16_t(tableExtra(t, 90, kTableDefaultValueFlag)));
    dat.BD3(t->direction());
    const int rows = t->numRows(), cols = t->numColumns();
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
                        dat.BS(uint16_t(a + 1));
                        T(c.attributes[a].value);
                    }
                }
            }
            const uint32_t o = tableCellOverrides(c);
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
                if (o & dwgtable::kCellTextHeight)
                    dat.BD(c.textHeight);
                for (int e = 0; e < 4; ++e) {
                    const db::Table::Border& b = c.borders[size_t(dwgtable::kEdgeOrder[e])];
                    if (o & (dwgtable::kCellTopColor << e))
                        CMC(b.color);
                    if (o & (dwgtable::kCellTopLineWeight << e))
                        dat.BSs(int(b.lineWeight));
                    if (o & (dwgtable::kCellTopVisibility << e))
                        dat.BS(b.visible ? 0 : 1);
                }
            }
            // The cell's value.
            dat.BL(0);
            const bool hasText = c.type != db::Table::kBlockCell && !c.text.isEmpty();
            dat.BL(hasText ? 6 : 7);
            dat.BL(hasText ? dwgtable::kValueString : 0);
            if (hasText) {
                const QByteArray utf16(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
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
    uint32_t o = fileFlags & (dwgtable::kTableTitleSuppressed | dwgtable::kTableHeaderSuppressed | dwgtable::kTableFlow
                              | dwgtable::kTableHorzMargin | dwgtable::kTableVertMargin | dwgtable::kTableDataStyle
                              | dwgtable::kTableDataHeight);
    if (t->isTitleSuppressed() || t->isHeaderSuppressed())
        o |= dwgtable::kTableTitleSuppressed | dwgtable::kTableHeaderSuppressed;
    if (t->flowDirection() != db::Table::kTtoB)
        o |= dwgtable::kTableFlow;
    if (t->horzCellMargin() != kTableDefaultMargin)
        o |= dwgtable::kTableHorzMargin;
    if (t->vertCellMargin() != kTableDefaultMargin)
        o |= dwgtable::kTableVertMargin;
    // A table without a style carries its own text settings.
    if (!isLive(t->tableStyle()) || (o & dwgtable::kTableDataHeight))
        o |= dwgtable::kTableDataHeight;
    if ((!isLive(t->tableStyle()) || (o & dwgtable::kTableDataStyle)) && isLive(t->textStyle()))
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
    dat.B(false); // border colours
    dat.B(false); // border lineweights
    dat.B(false); // border visibilities

    commonEntityHandles(t);
    H(kHardPointer, t->blockTableRecord());
    H(kHardPointer, t->tableStyle());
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
            if (tableCellOverrides(c) & dwgtable::kCellTextStyle)
                H(kHardPointer, c.textStyle);
        }
    if (o & dwgtable::kTableDataStyle)
        H(kHardPointer, t->textStyle());
    endEntity(t);
}

void DwgWriter::Impl::writeTableStyle(const db::TableStyle* st)
{
    const int type = classNumber(QStringLiteral("TABLESTYLE"), QStringLiteral("AcDbTableStyle"),
                                 QStringLiteral("ObjectDBX Classes"), 4095, false);
    beginObject(type, st->getHandle().value());
    commonObject(st);
    commonObjectHandles(st);
    const db::TableStyle::Data& d = st->data();
    T(d.description);
    dat.BS(uint16_t(d.flowDirection));
    dat.BS(uint16_t(d.flags));
    dat.BD(d.horzMargin);
    dat.BD(d.vertMargin);
    dat.B(d.titleSuppressed);
    dat.B(d.headerSuppressed);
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
    endObject();
}

} // namespace cad::dwg
