// ACAD_TABLE entities: the block reference part and the cell data the entity holds in
// files up to 2007, read into db::Table. Later files: DwgReadTable2010.cpp.

#include "cad/db/ProxyEntity.h"
#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgTableFormat.h"
#include "cad/dwg/DwgUtil.h"


namespace cad::dwg {

using db::ObjectPtr;

namespace {

// A colour in the form of 2004 and later whatever the file's version (table styles of
// older files keep it so).
cm::Color tableColor(DwgStreams& s)
{
    // CMC picks its encoding from s.ver, so the version is raised to R2004 for this one read. It
    // is put back at once, because the strings and handles that follow must be read in the file's
    // own version.
    if (s.r2004())
        return s.CMC();
    const FileVersion v = s.ver;
    s.ver = FileVersion::R2004;
    const cm::Color c = s.CMC();
    s.ver = v;
    return c;
}

// A cell whose data is read but whose handles are still to come. hasField and numAttributes record
// how many handles readTable must take for it once the data of the whole table is done.
struct DwgTableCellRead {
    db::Table::Cell cell;
    bool hasField = false;
    size_t numAttributes = 0;
};

db::Table::Border& tableBorder(db::Table::Cell& c, db::Table::CellEdge e) { return c.borders[size_t(e)]; }

// Reads one cell from the data stream in file order. Fields that are not kept are still read,
// since the next field starts where the last one ended. The ids of the block, the attribute
// definitions and the text style are filled in later by readTable.
DwgTableCellRead readTableCell(DwgStreams& s)
{
    BitReader& r = s.dat;
    DwgTableCellRead out;
    db::Table::Cell& c = out.cell;
    const unsigned type = r.BS();
    c.type = type == 2 ? db::Table::kBlockCell : type == 1 ? db::Table::kTextCell : db::Table::kUnknownCell;
    c.flags = r.RC();
    const bool inside = r.B();
    c.autoScale = r.B();
    const uint32_t width = r.BL();
    const uint32_t height = r.BL();
    // Checked before the casts to int below. A stored 0 counts as a span of 1: width 2 and height
    // 0 give mergeColumns 2 and mergeRows 1, and so a merged cell.
    if (width > 0x7FFF || height > 0x7FFF)
        throwCorrupt("table cell range out of range");
    c.mergeColumns = std::max(1, int(width));
    c.mergeRows = std::max(1, int(height));
    c.merged = inside || c.mergeColumns > 1 || c.mergeRows > 1;
    c.rotation = r.BD();
    // Before 2007 the text stands here. From 2007 it comes at the end of the cell as a table
    // value, but the field handle is due in both cases.
    if (type == 1) {
        out.hasField = true;
        if (!s.r2007())
            c.text = s.T();
    } else if (type == 2) {
        c.blockScale = r.BD();
        if (r.B()) {
            const unsigned n = r.BS();
            // The count is held against the bits left before the loop, so a damaged count fails
            // here and does not fill the list with attributes.
            if (uint64_t(n) * 3 > r.remaining())
                throwCorrupt("too many table cell attributes");
            for (unsigned i = 0; i < n; ++i) {
                r.BS(); // index
                db::Table::AttributeValue a;
                a.value = s.T();
                c.attributes.push_back(a);
            }
            out.numAttributes = n;
        }
    }
    if (r.B()) {
        const uint32_t o = r.BL();
        // The raw bits are kept in the cell too: readTable tests kCellTextStyle in them to know
        // whether a text style handle follows.
        c.overrides = o;
        c.virtualEdges = r.RC();
        if (o & dwgtable::kCellAlignment) {
            const unsigned a = r.BS();
            // Values outside 1 to 9 fall back to top left, so 0 or 12 does not become an enum
            // value that does not exist.
            c.alignment = a >= 1 && a <= 9 ? db::Table::CellAlignment(a) : db::Table::kTopLeft;
        }
        if (o & dwgtable::kCellFillNone)
            c.backgroundNone = r.B();
        if (o & dwgtable::kCellBackground) {
            c.backgroundColor = tableColor(s);
            // A background colour alone turns the fill on. When the fill-none bit is set as well,
            // the flag read just above stands.
            if (!(o & dwgtable::kCellFillNone))
                c.backgroundNone = false;
        }
        if (o & dwgtable::kCellContentColor)
            c.contentColor = tableColor(s);
        if (o & dwgtable::kCellTextHeight)
            c.textHeight = r.BD();
        // Each edge has its flags at the top edge's bits shifted left by e, and kEdgeOrder maps e
        // to the border it belongs to. Colour, lineweight and visibility of one edge are read
        // before the next edge.
        for (int e = 0; e < 4; ++e) {
            db::Table::Border& b = tableBorder(c, dwgtable::kEdgeOrder[e]);
            if (o & (dwgtable::kCellTopColor << e))
                b.color = tableColor(s);
            if (o & (dwgtable::kCellTopLineWeight << e))
                b.lineWeight = lineWeightOfValue(r.BSs(), db::kLnWtByBlock);
            // The stored number is inverted: 0 means visible.
            if (o & (dwgtable::kCellTopVisibility << e))
                b.visible = r.BS() == 0;
        }
    }
    if (s.r2007()) {
        r.BL();
        // The value is read for block cells too, to bring the streams to the next cell, but is
        // kept for text cells alone.
        const QString shown = readTableValue(s, false);
        if (c.type == db::Table::kTextCell)
            c.text = shown;
    }
    return out;
}

} // namespace

// Reads one typed value and returns its text: the string data itself for a string value, the
// formatted string stored after it for other types. Numbers, dates, points and object handles are
// read past and dropped.
QString readTableValue(DwgStreams& s, bool r2010)
{
    BitReader& r = s.dat;
    const uint32_t flags = r.BL();
    const uint32_t type = r.BL();
    QString data;
    // From 2010, flag 1 marks a value without data.
    if (!(r2010 && (flags & 1))) {
        switch (type) {
        case 0: break;
        case dwgtable::kValueLong: r.BL(); break;
        case dwgtable::kValueDouble: r.BD(); break;
        case dwgtable::kValueString: {
            const uint32_t size = r.BL();
            // The size is in bytes and remaining() in bits. The test comes before the buffer is
            // allocated, so a damaged size cannot ask for more memory than the record could fill.
            if (size > r.remaining() / 8)
                throwCorrupt("table value out of range");
            QByteArray bytes(qsizetype(size), Qt::Uninitialized);
            r.bytes(reinterpret_cast<uint8_t*>(bytes.data()), size);
            // Two bytes make one UTF-16 unit, and the text ends at the first null: 6 bytes holding
            // A, B and a null give 3 units, cut to "AB".
            data = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), qsizetype(size / 2));
            if (const qsizetype nul = data.indexOf(QChar(0)); nul >= 0)
                data.truncate(nul);
            break;
        }
        case dwgtable::kValueObject:
            if (!r2010)
                throwCorrupt("unknown table value type");
            s.Habs();
            break;
        case dwgtable::kValueDate:
        case dwgtable::kValuePoint2d:
        case dwgtable::kValuePoint3d:
        case 128:
        case 256:
        case 512: {
            if (type > dwgtable::kValuePoint3d && !r2010)
                throwCorrupt("unknown table value type");
            const uint32_t size = r.BL();
            if (size > r.remaining() / 8)
                throwCorrupt("table value out of range");
            r.skip(uint64_t(size) * 8);
            break;
        }
        // The length of an unknown type is not known, so nothing after it could be found and the
        // read has to stop.
        default: throwCorrupt("unknown table value type");
        }
    }
    r.BL(); // unit type
    s.T();  // format string
    const QString shown = s.T();
    return type == dwgtable::kValueString ? data : shown;
}

void DwgReader::Impl::readTableStyle(DwgRecordRead& rec, db::TableStyle& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    // The common handles are taken before the rows, because each row reads its text style handle
    // in between its data fields.
    readHandles(rec);
    db::TableStyle::Data d;
    d.description = s.T();
    d.flowDirection = r.BS();
    d.flags = r.BS();
    d.horzMargin = r.BD();
    d.vertMargin = r.BD();
    d.titleSuppressed = r.B();
    d.headerSuppressed = r.B();
    for (db::TableStyle::RowStyle& row : d.rows) {
        row.textStyle = idOf(s.Habs());
        row.textHeight = r.BD();
        row.alignment = r.BS();
        row.textColor = tableColor(s);
        row.fillColor = tableColor(s);
        row.fillEnabled = r.B();
        for (db::TableStyle::Grid& g : row.grid) {
            g.lineWeight = lineWeightOfValue(r.BSs(), db::kLnWtByBlock);
            g.visible = r.B();
            g.color = tableColor(s);
        }
        if (s.r2007()) {
            row.dataType = int(r.BL());
            row.unitType = int(r.BL());
            row.format = s.T();
        }
    }
    // setData comes after this check, so a style whose data does not end where expected gets none
    // of it.
    if (!readToDataEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("table style data left over"));
    st.setData(d);
}

// Data this reader does not follow leaves the table a proxy with its bits (its row says so).
void DwgReader::Impl::readTable(DwgRecordRead& rec, db::Table& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    // The end of the data is fixed before the first field is read; the check after the border
    // overrides compares the position reached with it.
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    const ge::Point3d position = r.BD3();
    if (!s.r2000()) {
        r.BD3();
    } else {
        // The block scale, in its packed form from R2000 on. Its values are dropped, but each case
        // must read exactly its own fields or the normal and all that follows would be misplaced.
        switch (r.BB()) {
        case 3: break;
        case 1:
            r.DD(1.0);
            r.DD(1.0);
            break;
        case 2: r.RD(); break;
        default: {
            const double x = r.RD();
            r.DD(x);
            r.DD(x);
            break;
        }
        }
    }
    r.BD(); // rotation: the direction holds it
    const ge::Vector3d normal = r.BD3v();
    const bool hasAttribs = r.B();
    uint32_t numOwned = 0;
    if (s.r2004() && hasAttribs)
        numOwned = r.BL();
    const unsigned valueFlag = r.BS();
    const ge::Vector3d direction = r.BD3v();
    const uint32_t cols = r.BL();
    const uint32_t rows = r.BL();
    // A cell takes more than 16 bits, its flags byte alone being 8, so a table of 3 columns and 2
    // rows needs at least 96 bits left. This bounds the vectors below before they are allocated.
    if (cols == 0 || rows == 0 || cols > 0xFFFF || rows > 0xFFFF || uint64_t(cols) * rows * 16 > r.remaining())
        throwCorrupt("table size out of range");
    std::vector<double> widths(cols), heights(rows);
    for (double& w : widths)
        w = r.BD();
    for (double& h : heights)
        h = r.BD();
    std::vector<DwgTableCellRead> cells;
    cells.reserve(size_t(rows) * cols);
    for (uint64_t i = 0; i < uint64_t(rows) * cols; ++i)
        cells.push_back(readTableCell(s));

    // Table-wide overrides of the style.
    uint32_t tableOverrides = 0;
    if (r.B()) {
        const uint32_t o = r.BL();
        tableOverrides = o;
        if (o & dwgtable::kTableTitleSuppressed)
            e.suppressTitleRow(r.B());
        if (o & dwgtable::kTableHeaderSuppressed)
            e.suppressHeaderRow(r.B());
        if (o & dwgtable::kTableFlow)
            e.setFlowDirection(r.BS() == 1 ? db::Table::kBtoT : db::Table::kTtoB);
        // Values the core refuses (negative, not a number) leave its own.
        if (o & dwgtable::kTableHorzMargin)
            if (const double m = r.BD(); m >= 0.0)
                e.setHorzCellMargin(m);
        if (o & dwgtable::kTableVertMargin)
            if (const double m = r.BD(); m >= 0.0)
                e.setVertCellMargin(m);
        // The values follow one another in the order of their flag bits, so the loop goes up bit
        // by bit and reads even those it drops. Of these, the data row's text height is the one
        // kept.
        for (uint32_t bit = dwgtable::kTableTitleColor; bit <= dwgtable::kTableDataHeight; bit <<= 1) {
            if (!(o & bit) || (bit >= dwgtable::kTableTitleStyle && bit <= dwgtable::kTableDataStyle))
                continue; // text styles are handles
            if ((bit >= dwgtable::kTableTitleColor && bit <= dwgtable::kTableDataColor)
                || (bit >= dwgtable::kTableTitleFill && bit <= dwgtable::kTableDataFill))
                tableColor(s);
            else if (bit >= dwgtable::kTableTitleFillNone && bit <= dwgtable::kTableDataFillNone)
                r.B();
            else if (bit >= dwgtable::kTableTitleAlign && bit <= dwgtable::kTableDataAlign)
                r.BS();
            else if (bit == dwgtable::kTableDataHeight) {
                // The height is read in the initializer, so its bits are consumed even when the
                // test refuses it. A value that is not a number fails the comparison too.
                if (const double h = r.BD(); h > 0.0)
                    e.setTextHeight(h);
            } else
                r.BD();
        }
    }
    // Each of the three groups has its own presence bit and its own mask of 18 flags. The values
    // are read past and not kept.
    for (int k = 0; k < 3; ++k) // border colours, lineweights, visibilities
        if (r.B()) {
            const uint32_t o = r.BL();
            for (int bit = 0; bit < 18; ++bit)
                if (o & (1u << bit)) {
                    if (k == 0)
                        tableColor(s);
                    else
                        r.BS();
                }
        }

    // The data must end exactly here. A field misread above shows as a difference, and the read
    // stops before any handle is taken.
    if (r.pos() != dataEnd)
        throwCorrupt("table data left over");
    readHandles(rec);
    // From here the order of the handles is fixed: block record, attributes, table style, then
    // those of each cell, then the table-wide text styles. One left out would shift all that come
    // after it.
    e.setBlockTableRecord(idOf(s.Habs()));
    if (hasAttribs) {
        readSubEntities(s, handle, numOwned, "too many table attributes");
    }
    e.setTableStyle(idOf(s.Habs()));
    for (DwgTableCellRead& c : cells) {
        if (c.hasField)
            s.Habs(); // field of the text
        if (c.cell.type == db::Table::kBlockCell) {
            c.cell.block = idOf(s.Habs());
            // Definitions are paired with the attribute values by position; numAttributes is the
            // number of values readTableCell stored, so the index stays in range.
            for (size_t a = 0; a < c.numAttributes; ++a)
                c.cell.attributes[a].definition = idOf(s.Habs());
        }
        if (c.cell.overrides & dwgtable::kCellTextStyle)
            c.cell.textStyle = idOf(s.Habs());
    }
    // The text styles passed over in the override loop above. All that are flagged must be read,
    // though only the data row's is set on the table.
    for (uint32_t bit = dwgtable::kTableTitleStyle; bit <= dwgtable::kTableDataStyle; bit <<= 1)
        if (tableOverrides & bit) {
            const db::ObjectId style = idOf(s.Habs());
            if (bit == dwgtable::kTableDataStyle)
                e.setTextStyle(style);
        }

    dwgtable::setGrid(&e, normal, direction, position, widths, heights,
                      [&](size_t i) -> const db::Table::Cell& { return cells[i].cell; });
    // The data end check above does not cover the handle and string streams, so running past their
    // ends is caught here.
    if (s.hp->pos() > s.hp->end() || s.str->pos() > s.str->end())
        throwCorrupt("table handles out of range");
    // The value flag and the override bits are kept with the table as groups 90 and 93, the second
    // only when there are overrides.
    db::ResBufChain extra{db::ResBuf(90, int64_t(valueFlag))};
    if (tableOverrides)
        extra.push_back(db::ResBuf(93, int64_t(tableOverrides)));
    e.setExtraData(extra);
    // Added last, so a table whose read threw is not listed. On a worker, readObjectsOnThreads
    // sees that this list has changed and leaves the record to the main thread.
    tablesTakingStyles.push_back({handle, tableOverrides});
}

} // namespace cad::dwg
