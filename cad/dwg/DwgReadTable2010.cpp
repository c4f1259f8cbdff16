// ACAD_TABLE entities and TABLESTYLE objects of 2010 and later files. The entity holds a
// table content structure (columns, rows, cells with their contents and cell styles,
// merged ranges); the style holds a list of cell styles, one for each kind of row.
// Both are read into the same db::Table and db::TableStyle as the older forms.

#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgTableFormat.h"
#include "cad/dwg/DwgUtil.h"

#include <algorithm>

namespace cad::dwg {

using db::ObjectPtr;

namespace {

// Properties a content format or a cell style sets itself.
constexpr uint32_t kT10Alignment = 0x20;
// A cell whose format lacks one of these bits leaves the matching value unset, and
// applyTableStyles later fills it from the row's style.
constexpr uint32_t kT10ContentColor = 0x40;
constexpr uint32_t kT10Background = 0x80;
constexpr uint32_t kT10TextStyle = 0x100;
constexpr uint32_t kT10TextHeight = 0x200;

// Cell style ids of the rows of a table style.
constexpr uint32_t kT10TitleStyle = 1;
constexpr uint32_t kT10HeaderStyle = 2;
constexpr uint32_t kT10DataStyle = 3;

// Cell content types.
constexpr uint32_t kT10ContentValue = 1;
constexpr uint32_t kT10ContentField = 2;
constexpr uint32_t kT10ContentBlock = 4;

// The bits in overrides tell which values the format sets itself. readT10Cell takes alignment,
// colour, text style and height only where their bit is set, while readTableStyle2010 takes them
// whatever the bits say, since a style is what the cells fall back on.
struct T10ContentFormat {
    uint32_t overrides = 0;
    uint32_t dataType = 0;
    uint32_t unitType = 0;
    QString format;
    double rotation = 0.0;
    double blockScale = 1.0;
    uint32_t alignment = 0;
    cm::Color color;
    uint64_t textStyle = 0;
    double textHeight = 0.0;
};

struct T10Grid {
    cm::Color color;
    int lineWeight = db::kLnWtByBlock;
    bool visible = true;
};

// When hasData is false the other members are mere defaults, so test it before using them.
struct T10CellStyle {
    bool hasData = false;
    uint32_t overrides = 0;
    cm::Color background;
    T10ContentFormat content;
    bool hasMargins = false;
    double margins[6] = {};
    // Grid lines by edge bit (1 top, 2 inside horizontal, 4 bottom, 8 left, 16 inside
    // vertical, 32 right).
    std::vector<std::pair<uint32_t, T10Grid>> borders;
};

// Counts are checked against the bits left: every item takes at least two.
uint32_t t10Count(BitReader& r, uint32_t perItemBits, const char* what)
{
    const uint32_t n = r.BL();
    // The product is formed in 64 bits, since 0x10000000 items of 16 bits would wrap to 0 in 32
    // bits and pass. Callers size vectors by the result, so the check has to come before they
    // allocate.
    if (uint64_t(n) * perItemBits > r.remaining())
        throwCorrupt(what);
    return n;
}

// Values that are not kept are still read, because each read moves the position and the next value
// is found only by having read the one before it.
T10ContentFormat readT10ContentFormat(DwgStreams& s)
{
    BitReader& r = s.dat;
    T10ContentFormat f;
    f.overrides = r.BL();
    r.BL(); // property flags
    f.dataType = r.BL();
    f.unitType = r.BL();
    f.format = s.T();
    f.rotation = r.BD();
    f.blockScale = r.BD();
    f.alignment = r.BL();
    f.color = s.CMC();
    f.textStyle = s.Habs();
    f.textHeight = r.BD();
    return f;
}

T10Grid readT10Grid(DwgStreams& s)
{
    BitReader& r = s.dat;
    T10Grid g;
    r.BL(); // line type (single, double)
    r.BL(); // overrides
    g.color = s.CMC();
    g.lineWeight = r.BLs();
    s.Habs(); // linetype
    // The stored value marks a hidden line: 0 gives a visible one, any other value an invisible
    // one.
    g.visible = r.BL() == 0;
    r.BD(); // double line spacing
    return g;
}

T10CellStyle readT10CellStyle(DwgStreams& s)
{
    BitReader& r = s.dat;
    T10CellStyle c;
    r.BL(); // type
    // A zero here ends the style, and nothing more of it may be read. The caller gets hasData
    // false and carries on with what follows the style.
    if (r.BS() == 0)
        return c;
    c.hasData = true;
    c.overrides = r.BL();
    r.BL(); // merge flags
    c.background = s.CMC();
    r.BL(); // content layout
    c.content = readT10ContentFormat(s);
    // The six margins are in the data only when this flag is set. Of them, the callers use index 0
    // as the vertical and index 1 as the horizontal margin.
    if (r.BS() != 0) {
        c.hasMargins = true;
        for (double& m : c.margins)
            m = r.BD();
    }
    const uint32_t n = t10Count(r, 2, "too many table cell borders");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t edge = r.BL();
        // An entry with no edge bits has no grid data behind it, so reading a grid for it would
        // take bits of the next entry. One entry can also serve several edges: 9 is top and left
        // (1 + 8).
        if (edge)
            c.borders.emplace_back(edge, readT10Grid(s));
    }
    return c;
}

// Names and values are read and dropped, only to bring the streams to what follows them.
void readT10CustomData(DwgStreams& s)
{
    const uint32_t n = t10Count(s.dat, 4, "too many table custom data items");
    for (uint32_t i = 0; i < n; ++i) {
        s.T(); // name
        readTableValue(s, true);
    }
}

struct T10Cell {
    db::Table::Cell cell;
    uint32_t styleId = 0;
};

// A db cell has room for one content, so the first one decides type, block, attributes and format.
// Later contents are read in full to keep the position right, and give at most their text.
T10Cell readT10Cell(DwgStreams& s, DwgReader::Impl& impl)
{
    BitReader& r = s.dat;
    T10Cell out;
    db::Table::Cell& c = out.cell;
    c.type = db::Table::kTextCell;
    r.BL(); // state (locks)
    s.T();  // tool tip
    r.BL(); // custom data
    readT10CustomData(s);
    if (r.BL() != 0) { // linked data
        s.Habs();
        r.BL();
        r.BL();
        r.BL();
    }
    // Six bits are the least a content takes: its type, its attribute count and its format flag,
    // at two bits each.
    const uint32_t numContents = t10Count(r, 6, "too many table cell contents");
    for (uint32_t i = 0; i < numContents; ++i) {
        const uint32_t type = r.BL();
        QString text;
        if (type == kT10ContentValue) {
            text = readTableValue(s, true);
        } else if (type == kT10ContentField) {
            // The text stays empty here, so a later content with a value can still supply it.
            s.Habs(); // the field holds the text
        } else if (type == kT10ContentBlock) {
            if (i == 0) {
                c.type = db::Table::kBlockCell;
                c.block = impl.idOf(s.Habs());
            } else {
                // The handle of a further block is dropped but must be read, or the next handle
                // taken would be the wrong one.
                s.Habs();
            }
        } else if (type != 0) {
            // The length of an unknown content cannot be told, so reading cannot go on behind it.
            // Type 0 is accepted as a content without a value.
            throwCorrupt("unknown table cell content");
        }
        const uint32_t numAttributes = t10Count(r, 2, "too many table cell attributes");
        for (uint32_t a = 0; a < numAttributes; ++a) {
            db::Table::AttributeValue v;
            v.definition = impl.idOf(s.Habs());
            v.value = s.T();
            if (i == 0)
                c.attributes.push_back(v);
        }
        if (r.BS() != 0) {
            const T10ContentFormat f = readT10ContentFormat(s);
            if (i == 0) {
                // An alignment outside 1 to 9 is passed over without setting the override bit, so
                // the cell still takes the alignment of its row style.
                if ((f.overrides & kT10Alignment) && f.alignment >= 1 && f.alignment <= 9) {
                    c.alignment = db::Table::CellAlignment(f.alignment);
                    c.overrides |= dwgtable::kCellAlignment;
                }
                if (f.overrides & kT10ContentColor) {
                    c.contentColor = f.color;
                    c.overrides |= dwgtable::kCellContentColor;
                }
                if (f.overrides & kT10TextStyle) {
                    c.textStyle = impl.idOf(f.textStyle);
                    c.overrides |= dwgtable::kCellTextStyle;
                }
                // A height of zero or less does not count as set, even with its bit on, and the
                // row style may then supply one.
                if ((f.overrides & kT10TextHeight) && f.textHeight > 0.0) {
                    c.textHeight = f.textHeight;
                    c.overrides |= dwgtable::kCellTextHeight;
                }
                // Rotation is taken without looking at the override bits, unlike the values above.
                // The scale is kept only for block cells and only when positive.
                c.rotation = f.rotation;
                if (c.type == db::Table::kBlockCell && f.blockScale > 0.0)
                    c.blockScale = f.blockScale;
            }
        }
        // The first text that is not empty wins: a field followed by the values "A" and "B" gives
        // "A".
        if (i == 0 || c.text.isEmpty())
            c.text = text;
    }
    const T10CellStyle st = readT10CellStyle(s);
    if (st.hasData && (st.overrides & kT10Background) && st.background.colorMethod() != cm::ColorMethod::None) {
        c.backgroundNone = false;
        c.backgroundColor = st.background;
        // Both bits are set because applyTableStyles puts the row's fill on a cell only when
        // neither of them is.
        c.overrides |= dwgtable::kCellBackground | dwgtable::kCellFillNone;
    }
    out.styleId = r.BL();
    if (r.BL() != 0) { // geometry
        r.BL();
        r.BD();
        r.BD();
        s.Habs();
        const uint32_t n = t10Count(r, 20, "too many table cell geometries");
        for (uint32_t i = 0; i < n; ++i) {
            r.BD3();
            r.BD3();
            r.BD();
            r.BD();
            r.BD();
            r.BD();
            r.BL();
        }
    }
    return out;
}

} // namespace

// Data this reader does not follow leaves the table a proxy with its bits (its row says so).
void DwgReader::Impl::readTable2010(DwgRecordRead& rec, db::Table& e)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t handle = rec.handle;
    // Taken before the body is read, as the mark the data position must have reached exactly once
    // everything is read.
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    // The block reference part.
    const ge::Point3d position = r.BD3();
    // The scale is not kept, but its two-bit code decides what follows: 3 nothing, 2 one double, 1
    // two doubles with 1.0 as default, and 0 a full double followed by two that default to it.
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
    r.BD(); // rotation: the direction holds it
    const ge::Vector3d normal = r.BD3v();
    const bool hasAttribs = r.B();
    const uint32_t numOwned = hasAttribs ? r.BL() : 0;
    // Handles are taken in sequence, so this has to run before the first handle of the table's
    // own, the block record.
    readHandles(rec);
    e.setBlockTableRecord(idOf(s.Habs()));
    if (hasAttribs)
        readSubEntities(s, handle, numOwned, "too many table attributes");

    r.RC(); // version
    s.Habs();
    r.BL();
    r.B();
    if (s.r2013())
        r.B();
    // Table content: names, then the columns.
    s.T();
    s.T();
    const uint32_t cols = t10Count(r, 16, "table size out of range");
    if (cols == 0 || cols > 0xFFFF)
        throwCorrupt("table size out of range");
    std::vector<double> widths(cols);
    // Only the width of a column is kept; the rest is read to get to it and to the next column.
    for (double& w : widths) {
        s.T(); // name
        r.BL();
        readT10CustomData(s);
        readT10CellStyle(s);
        r.BL(); // cell style id
        w = r.BD();
    }
    const uint32_t rows = t10Count(r, 16, "table size out of range");
    // Each cell is reckoned at 16 bits, so 1000 rows of 50 columns need 800000 bits left. This
    // keeps a corrupt count from reserving memory for cells the data cannot hold.
    if (rows == 0 || rows > 0xFFFF || uint64_t(rows) * cols * 16 > r.remaining())
        throwCorrupt("table size out of range");
    std::vector<double> heights(rows);
    std::vector<uint32_t> rowStyles(rows);
    std::vector<T10Cell> cells;
    cells.reserve(size_t(rows) * cols);
    for (uint32_t row = 0; row < rows; ++row) {
        // Each row repeats its number of cells. It must match the columns, because cells is one
        // flat list, row by row: with 4 columns, row 2, column 1 is cells[9].
        if (r.BL() != cols)
            throwCorrupt("table row size differs");
        for (uint32_t c = 0; c < cols; ++c)
            cells.push_back(readT10Cell(s, *this));
        r.BL();
        readT10CustomData(s);
        readT10CellStyle(s);
        rowStyles[row] = r.BL();
        heights[row] = r.BD();
    }
    const uint32_t numFields = t10Count(r, 2, "too many table fields");
    for (uint32_t i = 0; i < numFields; ++i)
        s.Habs();
    const T10CellStyle tableStyle = readT10CellStyle(s);
    // Eight bits are the least a range takes, four numbers of two bits each.
    const uint32_t numMerged = t10Count(r, 8, "too many merged table ranges");
    struct Range {
        uint32_t top, left, bottom, right;
    };
    std::vector<Range> merged(numMerged);
    for (Range& m : merged) {
        m.top = r.BL();
        m.left = r.BL();
        m.bottom = r.BL();
        m.right = r.BL();
        // Both ends are inclusive and count from zero, so in a table of 5 rows bottom is at most
        // 4. Checking here lets mergeCells below take the ranges as they are.
        if (m.top > m.bottom || m.left > m.right || m.bottom >= rows || m.right >= cols)
            throwCorrupt("merged table range out of range");
    }
    // applyTableStyles finds the style through this id, so it is needed even though no value of
    // the style is used here.
    e.setTableStyle(idOf(s.Habs()));
    // Behind the content: the direction and the parts the table breaks into.
    r.BS();
    const ge::Vector3d direction = r.BD3v();
    r.BL();
    const uint32_t numBreaks = t10Count(r, 8, "too many table break ranges");
    // The break ranges are not kept; they are read so that the position can be compared with the
    // end of the data.
    for (uint32_t i = 0; i < numBreaks; ++i) {
        r.BD3();
        r.BL();
        r.BL();
    }
    // Equality catches both data left unread and a read past the end. Either means the structure
    // was not followed, and the cells read so far cannot be relied on.
    if (r.pos() != dataEnd)
        throwCorrupt("table data left over");
    // Strings and handles have streams of their own, which the check above does not cover. They
    // may have something left, but must not have been read past their ends.
    if (s.hp->pos() > s.hp->end() || s.str->pos() > s.str->end())
        throwCorrupt("table handles out of range");

    // The grid is set only after all checks have passed, and before the merges, which refer to its
    // rows and columns.
    dwgtable::setGrid(&e, normal, direction, position, widths, heights,
                      [&](size_t i) -> const db::Table::Cell& { return cells[i].cell; });
    for (const Range& m : merged)
        e.mergeCells(int(m.top), int(m.bottom), int(m.left), int(m.right));
    if (tableStyle.hasData && tableStyle.hasMargins) {
        if (tableStyle.margins[1] >= 0.0)
            e.setHorzCellMargin(tableStyle.margins[1]);
        if (tableStyle.margins[0] >= 0.0)
            e.setVertCellMargin(tableStyle.margins[0]);
    }
    // Rows name their kind by the style they take: a table without a title row
    // starts with another kind.
    e.suppressTitleRow(rowStyles[0] != kT10TitleStyle);
    // Row styles 1, 3, 3 show the title and suppress the header, while 2, 3, 3 do the reverse.
    e.suppressHeaderRow(std::find(rowStyles.begin(), rowStyles.end(), kT10HeaderStyle) == rowStyles.end());
    // The two bits make applyTableStyles keep the title and header settings just made from the
    // rows, where it would otherwise take those of the style. The handle is queued because the
    // style may not have been read yet.
    tablesTakingStyles.push_back({handle, dwgtable::kTableTitleSuppressed | dwgtable::kTableHeaderSuppressed});
}

// The values are gathered in d and handed to st only after the end of the data has been checked,
// so a failed read does not set them.
void DwgReader::Impl::readTableStyle2010(DwgRecordRead& rec, db::TableStyle& st)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readHandles(rec);
    db::TableStyle::Data d;
    r.RC(); // version
    d.description = s.T();
    r.BL();
    r.BL();
    s.Habs(); // template
    const T10CellStyle table = readT10CellStyle(s);
    r.BL(); // its id
    r.BL(); // its class
    s.T();  // its name
    if (table.hasData && table.hasMargins) {
        d.vertMargin = table.margins[0];
        d.horzMargin = table.margins[1];
    }
    const uint32_t n = t10Count(r, 8, "too many cell styles");
    for (uint32_t i = 0; i < n; ++i) {
        r.BL();
        const T10CellStyle c = readT10CellStyle(s);
        const uint32_t id = r.BL();
        r.BL(); // class
        s.T();  // name
        // Rows in the order files keep them: data, title, header.
        int row = -1;
        if (id == kT10DataStyle)
            row = 0;
        else if (id == kT10TitleStyle)
            row = 1;
        else if (id == kT10HeaderStyle)
            row = 2;
        // The entry has been read in full by now, so skipping it does not disturb the next one.
        // Styles with other ids have no place in db::TableStyle, and a row whose style has no data
        // keeps its defaults.
        if (row < 0 || !c.hasData)
            continue;
        db::TableStyle::RowStyle& rs = d.rows[size_t(row)];
        rs.textStyle = idOf(c.content.textStyle);
        if (c.content.textHeight > 0.0)
            rs.textHeight = c.content.textHeight;
        if (c.content.alignment >= 1 && c.content.alignment <= 9)
            rs.alignment = int(c.content.alignment);
        rs.textColor = c.content.color;
        if (c.background.colorMethod() != cm::ColorMethod::None) {
            rs.fillColor = c.background;
            rs.fillEnabled = true;
        }
        // Bit k of the edge mask belongs to grid line k, so an edge of 9 sets grid[0] and grid[3].
        // Where two entries name the same edge, the later one wins.
        for (const auto& [edge, g] : c.borders)
            for (size_t k = 0; k < rs.grid.size(); ++k)
                if (edge & (1u << k)) {
                    rs.grid[k].color = g.color;
                    rs.grid[k].lineWeight = lineWeightOfValue(g.lineWeight, db::kLnWtByBlock);
                    rs.grid[k].visible = g.visible;
                }
        rs.dataType = int(c.content.dataType);
        rs.unitType = int(c.content.unitType);
        rs.format = c.content.format;
    }
    if (!readToDataEnd(s, dataEnd))
        throwCorrupt("table style data left over");
    st.setData(d);
    for (const db::TableStyle::RowStyle& rs : d.rows)
        if (rs.textStyle.isNull()) {
            // The handle is noted once, however many rows lack a text style, since
            // resolveTableStyleTextStyles goes through all rows of the style.
            tableStylesWithoutTextStyle.push_back(rec.handle);
            break;
        }
}

// Gives rows without a text style the standard one of the drawing. It has to run before
// applyTableStyles, which passes over null text styles and would hand nothing on to the tables.
// Without a standard style the rows stay as they are.
void DwgReader::Impl::resolveTableStyleTextStyles()
{
    const db::ObjectId standard = db->getTextStyleStandardId();
    if (standard.isNull())
        return;
    for (uint64_t h : tableStylesWithoutTextStyle) {
        ObjectPtr<db::TableStyle> st = ObjectPtr<db::TableStyle>::cast(idOf(h).openObject(db::kForWrite));
        if (!st)
            continue;
        // This is a copy, so the changed rows take effect only through setData below.
        db::TableStyle::Data d = st->data();
        for (db::TableStyle::RowStyle& rs : d.rows)
            if (rs.textStyle.isNull())
                rs.textStyle = standard;
        st->setData(d);
    }
}

} // namespace cad::dwg
