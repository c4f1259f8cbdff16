// Tables read from the example drawings against the DXF exports of the same drawings.

#include "DxfTestReader.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Table.h"
#include "cad/db/TableStyle.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace cad;

namespace dwg_table_test {

// The values of one group code, in the order the entity holds them; the tests rely on that order
// when they take value i for cell, row or column i. A code that does not occur gives an empty
// list, on which front() must not be called.
std::vector<QString> groupValues(const dxftest::Entity& e, int code)
{
    std::vector<QString> out;
    auto [from, to] = e.groups.equal_range(code);
    for (auto it = from; it != to; ++it)
        out.push_back(it->second.trimmed());
    return out;
}

// In the DXF colour index 0 stands for ByBlock and 256 for ByLayer; neither is a palette entry, so
// they need their own constructors.
cm::Color colorOfIndex(int index)
{
    return index == 0 ? cm::Color::byBlock() : index == 256 ? cm::Color::byLayer() : cm::Color::fromIndex(index);
}

// A count other than one is recorded as a failure but does not stop the test. With no table the
// result is null, so the caller has to assert it before use; with several it is the last one.
db::ObjectPtr<db::Table> onlyTable(db::Database* d)
{
    db::ObjectPtr<db::Table> found;
    int n = 0;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds())
        if (auto t = id.tryOpen<db::Table>()) {
            found = t;
            ++n;
        }
    EXPECT_EQ(n, 1);
    return found;
}

// One drawing and the export it is held against. The two versions differ where a drawing's own
// export has no table data to compare.
struct ExampleCase {
    const char* version;
    const char* dxf; // R13 and R14 exports hold only the table's graphics: the 2000 export is the same drawing
};

class DwgTableExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(DwgTableExample, CellsMatchTheDxfExport)
{
    const QString dir = testpaths::samplesDir() + QStringLiteral("/examples/example_");
    const QString dwgPath = dir + QLatin1String(GetParam().version) + QStringLiteral(".dwg");
    if (!QFile::exists(dwgPath))
        GTEST_SKIP() << "no samples";
    const dxftest::File x = dxftest::readDxf(dir + QLatin1String(GetParam().dxf) + QStringLiteral(".dxf"));
    // A pointer into x.entities, so x must stay alive and unchanged until the end of the test.
    const dxftest::Entity* theirs = nullptr;
    for (const dxftest::Entity& e : x.entities)
        if (e.type == QLatin1String("ACAD_TABLE"))
            theirs = &e;
    ASSERT_TRUE(theirs);

    // As read, and as read back from our save (tables of every version are saved in the
    // 2007 form).
    RefPtr<db::Database> read = dwg::readDwgFile(dwgPath, nullptr);
    // The save is made and read back in memory. Both databases stay owned here because the loop
    // below works on bare pointers to them.
    RefPtr<db::Database> saved = dwg::readDwgData(dwg::writeDwgData(read.get()));
    for (db::Database* d : {read.get(), saved.get()}) {
        SCOPED_TRACE(d == read.get() ? "read" : "saved");
        db::ObjectPtr<db::Table> t = onlyTable(d);
        ASSERT_TRUE(t);
        // The handle is checked in both rounds, so a save that gave the table a new one would
        // fail.
        EXPECT_EQ(t->getHandle().ascii(), theirs->handle);
        EXPECT_EQ(t->numRows(), groupValues(*theirs, 91).front().toInt());
        // One height a row, one width a column.
        const std::vector<QString> heights = groupValues(*theirs, 141), widths = groupValues(*theirs, 142);
        // Asserted and not just expected, because the loops below index these lists by our row and
        // column counts.
        ASSERT_EQ(heights.size(), size_t(t->numRows()));
        ASSERT_EQ(widths.size(), size_t(t->numColumns()));
        for (int r = 0; r < t->numRows(); ++r)
            EXPECT_DOUBLE_EQ(t->rowHeight(r), heights[size_t(r)].toDouble()) << r;
        for (int c = 0; c < t->numColumns(); ++c)
            EXPECT_DOUBLE_EQ(t->columnWidth(c), widths[size_t(c)].toDouble()) << c;
        EXPECT_EQ(t->tableStyle().getHandle().ascii(), groupValues(*theirs, 342).front());
        EXPECT_EQ(t->blockTableRecord().getHandle().ascii(), groupValues(*theirs, 343).front());

        // Cell by cell: text (the shown value from 2007 on), type, merged range.
        const bool valueForm = groupValues(*theirs, 301).size() > 0;
        // An export with 301 groups carries the shown text in 302; an older one has it in group 1.
        const std::vector<QString> texts = groupValues(*theirs, valueForm ? 302 : 1);
        const std::vector<QString> types = groupValues(*theirs, 171), spanC = groupValues(*theirs, 175),
                                   spanR = groupValues(*theirs, 176);
        const size_t cells = size_t(t->numRows()) * size_t(t->numColumns());
        // There may be more strings than cells, and only the first ones, one a cell, are compared.
        // The types must match the cell count exactly.
        ASSERT_GE(texts.size(), cells);
        ASSERT_EQ(types.size(), cells);
        int withText = 0;
        for (int r = 0; r < t->numRows(); ++r)
            for (int c = 0; c < t->numColumns(); ++c) {
                // The export lists the cells row by row: with 5 columns, row 1 and column 2 is
                // value 1 * 5 + 2 = 7.
                const size_t i = size_t(r) * size_t(t->numColumns()) + size_t(c);
                SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
                EXPECT_EQ(t->textString(r, c), texts[i]);
                withText += !texts[i].isEmpty();
                EXPECT_EQ(int(t->cellType(r, c)), types[i].toInt());
                const db::Table::Cell& cl = t->cell(r, c);
                // The spans are compared only where our cell is merged; the values the export
                // writes for plain cells are left alone.
                if (cl.mergeRows > 1 || cl.mergeColumns > 1) {
                    EXPECT_EQ(cl.mergeColumns, spanC[i].toInt());
                    EXPECT_EQ(cl.mergeRows, spanR[i].toInt());
                }
            }
        // Counts the filled cells of the export, so two readings that both came out blank could
        // not pass as equal.
        EXPECT_EQ(withText, 7);

        // Its style, against the style object of the export.
        const dxftest::Entity* style = nullptr;
        for (const dxftest::Entity& o : x.objects)
            if (o.type == QLatin1String("TABLESTYLE") && o.handle == groupValues(*theirs, 342).front())
                style = &o;
        ASSERT_TRUE(style);
        auto st = t->tableStyle().open<db::TableStyle>();
        const db::TableStyle::Data& sd = st->data();
        EXPECT_EQ(sd.description, groupValues(*style, 3).front());
        EXPECT_DOUBLE_EQ(sd.horzMargin, groupValues(*style, 40).front().toDouble());
        EXPECT_DOUBLE_EQ(sd.vertMargin, groupValues(*style, 41).front().toDouble());
        EXPECT_EQ(sd.flowDirection, groupValues(*style, 70).front().toInt());
        const std::vector<QString> textHeights = groupValues(*style, 140), aligns = groupValues(*style, 170),
                                   fills = groupValues(*style, 63), textStyles = groupValues(*style, 7);
        // The export has one value for each of the three row styles in these lists, and i picks
        // the same style in all of them.
        ASSERT_EQ(textHeights.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "row style " << i);
            const db::TableStyle::RowStyle& rs = sd.rows[i];
            EXPECT_DOUBLE_EQ(rs.textHeight, textHeights[i].toDouble());
            EXPECT_EQ(rs.alignment, aligns[i].toInt());
            EXPECT_EQ(rs.fillColor.rgb(), cm::aciToRgb(fills[i].toInt())); // files keep it as a true colour
            // The six grid lines: lineweight, visibility, colour.
            for (int k = 0; k < 6; ++k) {
                SCOPED_TRACE(testing::Message() << "grid line " << k);
                // The six lines have consecutive codes: 274 to 279 lineweight, 284 to 289
                // visibility, 64 to 69 colour. Line k = 2 of row style i = 1 is thus the second
                // value of 276, 286 and 66. at() throws if the export has too few values.
                EXPECT_EQ(int(rs.grid[size_t(k)].lineWeight), groupValues(*style, 274 + k).at(i).toInt());
                EXPECT_EQ(rs.grid[size_t(k)].visible, groupValues(*style, 284 + k).at(i) == QLatin1String("1"));
                EXPECT_EQ(rs.grid[size_t(k)].color, colorOfIndex(groupValues(*style, 64 + k).at(i).toInt()));
            }
            // Symbol names do not depend on case, so both sides are raised before they are
            // compared.
            EXPECT_EQ(rs.textStyle.open<db::SymbolTableRecord>()->getName().toUpper(), textStyles[i].toUpper());
        }
        // What the table does not set itself it takes from its style: text height and
        // margins, and by row kind (title, header, data) alignment and text height.
        EXPECT_DOUBLE_EQ(t->textHeight(), textHeights[0].toDouble());
        EXPECT_DOUBLE_EQ(t->horzCellMargin(), sd.horzMargin);
        EXPECT_DOUBLE_EQ(t->vertCellMargin(), sd.vertMargin);
        const int rowOfKind[3] = {2, 0, 1}; // data, title, header: the order of the style's rows
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "row kind " << i);
            // Style 0 is checked on row 2, the first data row, style 1 on the title row 0 and
            // style 2 on the header row 1.
            EXPECT_DOUBLE_EQ(t->textHeight(rowOfKind[i], 0), textHeights[i].toDouble());
            EXPECT_EQ(int(t->alignment(rowOfKind[i], 0)), aligns[i].toInt());
        }
        // The title row spans the table.
        int minRow, maxRow, minCol, maxCol;
        // Column 4 lies inside the merged range and not at its start, so this also checks that an
        // inner cell finds its whole range. The bounds include the last row and column.
        ASSERT_TRUE(t->isMergedCell(0, 4, &minRow, &maxRow, &minCol, &maxCol));
        EXPECT_EQ(std::vector<int>({minRow, maxRow, minCol, maxCol}), std::vector<int>({0, 0, 0, t->numColumns() - 1}));
    }
}

// The name generator puts a letter before the version, giving vr13 or v2000.
INSTANTIATE_TEST_SUITE_P(Versions, DwgTableExample,
                         ::testing::Values(ExampleCase{"r13", "2000"}, ExampleCase{"r14", "2000"},
                                           ExampleCase{"2000", "2000"}, ExampleCase{"2004", "2004"},
                                           ExampleCase{"2007", "2007"}, ExampleCase{"2010", "2010"},
                                           ExampleCase{"2013", "2013"}, ExampleCase{"2018", "2018"}),
                         [](const auto& info) { return std::string("v") + info.param.version; });

} // namespace dwg_table_test
