// Detail and section view styles of real drawings: read from every version as the DXF
// export has them, kept by a save, and made by the program.

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/ViewStyles.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace dwg_view_styles_test {

using namespace cad;
using namespace cad::db;

using Groups = std::vector<std::pair<int, QString>>;

// Builds the path of one sample, so version "2000" and ext "dwg" give <samples
// dir>/examples/example_2000.dwg. With no samples directory the result is empty, which is why the
// tests that read samples check samplesDir() and skip first.
QString examplePath(const char* version, const char* ext)
{
    const QString dir = testpaths::samplesDir();
    return dir.isEmpty()
               ? QString()
               : dir + QStringLiteral("/examples/example_%1.%2").arg(QLatin1String(version), QLatin1String(ext));
}

// The groups of every object of the given type in the OBJECTS section, in file order.
std::vector<Groups> dxfObjectsOfType(const QString& path, const QString& type)
{
    std::vector<Groups> out;
    QFile f(path);
    // A file that can't be opened yields an empty list rather than a failure here; the callers
    // notice because their count of checked styles then falls short.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    bool inObjects = false, inOne = false;
    QString last0;
    // A text DXF alternates a group code line with a value line, hence the step of two. The bound
    // i + 1 < size drops a lone last line, such as the empty piece split() leaves after a final
    // newline. trimmed() also takes off the '\r' of Windows line ends.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        const QString v = QString::fromUtf8(lines[i + 1]).trimmed();
        if (code == 0) {
            // Each code 0 group ends the object before it, so inOne is worked out afresh here. The
            // 0 group itself is not stored; an object's list starts with the group after it.
            inOne = inObjects && v == type;
            if (inOne)
                out.emplace_back();
            if (v == QLatin1String("ENDSEC"))
                inObjects = false;
            last0 = v;
            continue;
        }
        // A section's name is the code 2 group that follows "0 SECTION". Testing last0 keeps a
        // code 2 group inside some other object from being taken for a section name.
        if (code == 2 && last0 == QLatin1String("SECTION"))
            inObjects = v == QLatin1String("OBJECTS");
        else if (inOne)
            out.back().emplace_back(code, v);
    }
    return out;
}

// Values of one group code after the subclass marker, in order.
std::vector<QString> valuesAfter(const Groups& g, const char* subclass, int code)
{
    // Every code 100 group switches collecting on or off, so a code used in several subclass parts
    // is read from the wanted one only. With 100 A, 40 1.5, 100 B, 40 7, asking for B and 40 gives
    // just "7".
    std::vector<QString> out;
    bool in = false;
    for (const auto& [c, v] : g) {
        if (c == 100)
            in = v == QLatin1String(subclass);
        else if (in && c == code)
            out.push_back(v);
    }
    return out;
}

// A null id becomes "0" so that it can be compared with the text of a DXF reference group; other
// ids give their handle as text.
QString hexOf(const ObjectId& id) { return id.isNull() ? QStringLiteral("0") : id.getHandle().ascii(); }
// Gives a colour the form of a code 62 value: 257 for no colour, otherwise the index. Only the
// index is compared this way, not RGB values or names.
QString colorCode(const cm::Color& c) { return QString::number(c.isNone() ? 257 : c.colorIndex()); }

// Formats with the same 15 significant digits as asNumbers(), so both sides of a comparison are
// equal as text when the numbers agree to that precision.
std::vector<QString> doubles(std::initializer_list<double> values)
{
    std::vector<QString> out;
    for (double d : values)
        out.push_back(QString::number(d, 'g', 15));
    return out;
}
// Parses and reprints the export's numbers, so that spelling doesn't matter: "5.0" and "5" both
// become "5".
std::vector<QString> asNumbers(const std::vector<QString>& v)
{
    std::vector<QString> out;
    for (const QString& s : v)
        out.push_back(QString::number(s.toDouble(), 'g', 15));
    return out;
}
std::vector<QString> ints(std::initializer_list<int> values)
{
    std::vector<QString> out;
    for (int i : values)
        out.push_back(QString::number(i));
    return out;
}
std::vector<QString> upper(const std::vector<QString>& v)
{
    std::vector<QString> out;
    for (const QString& s : v)
        out.push_back(s.toUpper());
    return out;
}

// Finds the object in the drawing that an export entry describes, matching by handle: the code 5
// value is hexadecimal, so "1F" is looked up as 31. An id that isn't found gives a null pointer,
// which the caller has to test.
template <class T>
ObjectPtr<T> styleAt(Database* db, const Groups& g)
{
    QString handle;
    for (const auto& [c, v] : g)
        if (c == 5)
            handle = v;
    const ObjectId id = db->getObjectId(Handle(handle.toULongLong(nullptr, 16)), false);
    return id.isNull() ? ObjectPtr<T>() : ObjectPtr<T>::cast(id.openObject(kForRead));
}

// Checks the part shared by both kinds of style. at(0) throws if the export lacks a group, which
// fails the test instead of reading past the end. Code 300 is looked up only for 2018, as the
// conditional leaves that branch alone for the other versions.
void expectModelDocPart(const ModelDocViewStyle* st, const Groups& g, bool r2018)
{
    const char* sub = "AcDbModelDocViewStyle";
    EXPECT_EQ(st->description(), valuesAfter(g, sub, 3).at(0));
    EXPECT_EQ(st->isModifiedForRecompute(), valuesAfter(g, sub, 290).at(0).toInt() != 0);
    // Only 2018 files hold a display name of their own.
    EXPECT_EQ(st->displayName(), r2018 ? valuesAfter(g, sub, 300).at(0) : QString());
}

// Six versions, each expected to hold one style of each kind; the checked == 6 tests depend on the
// length of this list. R13 and R14 are covered by OldVersionsMatchTheirNewerSave.
const char* const kExportVersions[] = {"2000", "2004", "2007", "2010", "2013", "2018"};

// Calls check(style, groups) for every view style of type T the exports hold, after the
// part all view styles share; returns how many there were.
template <class T, class Check>
int checkExportedStyles(const char* dxfType, Check check)
{
    int checked = 0;
    for (const char* v : kExportVersions) {
        // Adds the version to every failure message raised in this pass, including those from
        // inside the check callback.
        SCOPED_TRACE(v);
        DatabasePtr db = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        for (const Groups& g : dxfObjectsOfType(examplePath(v, "dxf"), QLatin1String(dxfType))) {
            ObjectPtr<T> st = styleAt<T>(db.get(), g);
            EXPECT_TRUE(st);
            // An ASSERT can't be used in a function that returns a value, so a missing style is
            // reported by the EXPECT and then skipped. It is not counted either, so the final
            // count fails as well.
            if (!st)
                continue;
            expectModelDocPart(st.get(), g, QLatin1String(v) == QLatin1String("2018"));
            check(st->data(), g);
            ++checked;
        }
    }
    return checked;
}

// Every detail view style of the exports comes with its values, colours and references.
TEST(DwgViewStyles, DetailStyleReadAsTheDxfExportHasIt)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    const int checked = checkExportedStyles<DetailViewStyle>("ACDBDETAILVIEWSTYLE", [](const DetailViewStyleData& d,
                                                                                       const Groups& g) {
        const char* sub = "AcDbDetailViewStyle";
        // Repeated codes carry no field name, so the position alone tells which value belongs to
        // which field. The list must keep the export's order here and in the checks below. The
        // export's handles are put in upper case to match hexOf().
        EXPECT_EQ(
            upper(valuesAfter(g, sub, 340)),
            (std::vector<QString>{hexOf(d.identifierStyle), hexOf(d.arrowSymbol), hexOf(d.boundaryLinetype),
                                  hexOf(d.viewLabelTextStyle), hexOf(d.connectionLinetype), hexOf(d.borderLinetype)}));
        // Equal handles alone don't show that a reference leads to something usable, so these two
        // are also opened as the expected record type.
        EXPECT_TRUE(d.identifierStyle.tryOpen<TextStyleTableRecord>());
        EXPECT_TRUE(d.boundaryLinetype.tryOpen<LinetypeTableRecord>());
        EXPECT_EQ(asNumbers(valuesAfter(g, sub, 40)),
                  doubles({d.identifierHeight, d.arrowSymbolSize, d.identifierOffset, d.viewLabelTextHeight,
                           d.viewLabelOffset}));
        EXPECT_EQ(valuesAfter(g, sub, 90), ints({d.flags, d.boundaryLineWeight, d.viewLabelAttachment,
                                                 d.viewLabelAlignment, d.connectionLineWeight, d.borderLineWeight}));
        // Code 300 also holds the display name in the 2018 files, but under the
        // AcDbModelDocViewStyle marker, so it doesn't turn up in this list.
        EXPECT_EQ(valuesAfter(g, sub, 300), (std::vector<QString>{d.identifierExcludeCharacters, d.viewLabelPattern}));
        EXPECT_EQ(valuesAfter(g, sub, 280), ints({d.identifierPlacement, d.modelEdge}));
        // Older exports leave the colours out.
        const auto colors = valuesAfter(g, sub, 62);
        if (!colors.empty()) {
            EXPECT_EQ(colors, (std::vector<QString>{colorCode(d.identifierColor), colorCode(d.arrowSymbolColor),
                                                    colorCode(d.boundaryLineColor), colorCode(d.viewLabelTextColor),
                                                    colorCode(d.connectionLineColor), colorCode(d.borderLineColor)}));
        }
    });
    // Guards against a silent pass: with no style found in the exports the callback would never
    // run and nothing else would fail.
    EXPECT_EQ(checked, 6);
}

// Every section view style of the exports comes with its values, colours, references and
// hatch angles.
TEST(DwgViewStyles, SectionStyleReadAsTheDxfExportHasIt)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    const int checked = checkExportedStyles<SectionViewStyle>("ACDBSECTIONVIEWSTYLE", [](const SectionViewStyleData& d,
                                                                                         const Groups& g) {
        const char* sub = "AcDbSectionViewStyle";
        EXPECT_EQ(upper(valuesAfter(g, sub, 340)),
                  (std::vector<QString>{hexOf(d.identifierStyle), hexOf(d.arrowStartSymbol), hexOf(d.arrowEndSymbol),
                                        hexOf(d.planeLinetype), hexOf(d.bendLinetype), hexOf(d.viewLabelTextStyle)}));
        EXPECT_TRUE(d.viewLabelTextStyle.tryOpen<TextStyleTableRecord>());
        EXPECT_TRUE(d.planeLinetype.tryOpen<LinetypeTableRecord>());
        std::vector<QString> want = doubles({d.identifierHeight, d.arrowSymbolSize, d.identifierOffset,
                                             d.arrowSymbolExtensionLength, d.bendLineLength, d.endLineOvershoot,
                                             d.endLineLength, d.viewLabelTextHeight, d.viewLabelOffset, d.hatchScale});
        // The hatch angles share code 40 with the ten fixed numbers and come after them, so six
        // angles make a list of 16 values.
        for (double a : d.hatchAngles)
            want.push_back(QString::number(a, 'g', 15));
        EXPECT_EQ(asNumbers(valuesAfter(g, sub, 40)), want);
        EXPECT_EQ(d.hatchAngles.size(), 6u);
        // The last code 90 value is the number of hatch angles, so it has to follow the vector's
        // size.
        EXPECT_EQ(valuesAfter(g, sub, 90),
                  ints({d.flags, d.identifierPosition, d.arrowPosition, d.planeLineWeight, d.bendLineWeight,
                        d.viewLabelAttachment, d.viewLabelAlignment, d.hatchTransparency, int(d.hatchAngles.size())}));
        EXPECT_EQ(valuesAfter(g, sub, 300),
                  (std::vector<QString>{d.identifierExcludeCharacters, d.viewLabelPattern, d.hatchPattern}));
        EXPECT_EQ(valuesAfter(g, sub, 290), ints({d.flag1, d.flag2}));
        const auto colors = valuesAfter(g, sub, 62);
        if (!colors.empty()) {
            EXPECT_EQ(colors, (std::vector<QString>{colorCode(d.identifierColor), colorCode(d.arrowSymbolColor),
                                                    colorCode(d.planeLineColor), colorCode(d.bendLineColor),
                                                    colorCode(d.viewLabelTextColor), colorCode(d.hatchColor),
                                                    colorCode(d.hatchBackgroundColor)}));
        }
    });
    EXPECT_EQ(checked, 6);
}

// The R13 and R14 drawings (their exports hold no objects) give the same styles as the
// 2000 drawing.
TEST(DwgViewStyles, OldVersionsMatchTheirNewerSave)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    // Collects the styles by handle. An object is of one kind only, so it fills one half of its
    // pair and the other half stays default-constructed.
    auto styles = [](Database* db) {
        std::map<QString, std::pair<DetailViewStyleData, SectionViewStyleData>> out;
        db->forEachObject([&](Object* o) {
            if (auto* st = dynamic_cast<DetailViewStyle*>(o))
                out[o->getHandle().ascii()].first = st->data();
            if (auto* st = dynamic_cast<SectionViewStyle*>(o))
                out[o->getHandle().ascii()].second = st->data();
        });
        return out;
    };
    DatabasePtr ref = dwg::readDwgFile(examplePath("2000", "dwg"), nullptr);
    const auto want = styles(ref.get());
    // One detail and one section style, each under its own handle.
    EXPECT_EQ(want.size(), 2u);
    for (const char* v : {"r13", "r14"}) {
        DatabasePtr db = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        // Same handles; references compared by handle, as the databases differ.
        const auto got = styles(db.get());
        // Stops the test on a wrong count; together with the lookup of each wanted handle below,
        // this also rules out extra styles.
        ASSERT_EQ(got.size(), want.size()) << v;
        for (const auto& [h, pair] : want) {
            const auto it = got.find(h);
            ASSERT_NE(it, got.end()) << v;
            // Both halves are compared for every handle without asking which kind it is. For a
            // detail style the section halves are defaults on both sides and so agree.
            EXPECT_EQ(it->second.second.hatchAngles, pair.second.hatchAngles) << v;
            EXPECT_EQ(it->second.second.viewLabelPattern, pair.second.viewLabelPattern) << v;
            EXPECT_EQ(hexOf(it->second.first.borderLinetype), hexOf(pair.first.borderLinetype)) << v;
            EXPECT_EQ(it->second.first.viewLabelOffset, pair.first.viewLabelOffset) << v;
        }
    }
}

// Styles made by the program, with values no sample holds (true colours with names,
// arrow blocks, no hatch angles), come back from a save as they were.
TEST(DwgViewStyles, NewStylesRoundTrip)
{
    DatabasePtr db = Database::create(true, kMetric);
    const ObjectId textStyle = db->getTEXTSTYLE();
    const ObjectId continuous = db->getLinetypeContinuousId();
    cm::Color named = cm::Color::fromRgb(12, 200, 34);
    named.setNames(QStringLiteral("展厅绿"), QStringLiteral("Hall"));
    SectionViewStyleData sd;
    sd.flags = 0x66;
    sd.identifierStyle = textStyle;
    sd.identifierColor = named;
    // The model space block serves as the arrow block because it is at hand in a new drawing; the
    // test only needs its handle to survive the save.
    sd.arrowStartSymbol = db->getModelSpaceId();
    sd.identifierExcludeCharacters = QStringLiteral("I, O");
    sd.planeLinetype = continuous;
    sd.planeLineWeight = 35;
    sd.bendLineColor = cm::Color::fromIndex(3);
    sd.endLineOvershoot = 1.25;
    sd.arrowSymbolExtensionLength = 3.5;
    sd.identifierPosition = 2;
    sd.arrowPosition = 1;
    sd.viewLabelPattern = QStringLiteral("剖面 %<\\AcVar ViewSectionStartId>%");
    sd.hatchPattern = QStringLiteral("ANSI37");
    sd.hatchScale = 2.0;
    sd.hatchTransparency = 40;
    sd.flag2 = true;
    // Fields not set here or in sd keep their defaults, and the whole-struct comparisons at the
    // end take in those values too.
    DetailViewStyleData dd;
    dd.identifierPlacement = 3;
    dd.borderLinetype = continuous;
    dd.borderLineColor = named;
    dd.modelEdge = 2;
    dd.viewLabelOffset = 12.5;
    // Declared outside the block because the ids are needed after the save, when the pointers used
    // to build the styles are gone.
    ObjectId sectionId, detailId;
    {
        // The block ends the life of the dictionary and style pointers, the named objects
        // dictionary among them being open for write, before the database is written.
        auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
        auto sections = Dictionary::createObject();
        nod->setAt(QStringLiteral("ACAD_SECTIONVIEWSTYLE"), sections);
        auto details = Dictionary::createObject();
        nod->setAt(QStringLiteral("ACAD_DETAILVIEWSTYLE"), details);
        auto s = SectionViewStyle::createObject();
        s->setDescription(QStringLiteral("展位剖面"));
        s->setModifiedForRecompute(true);
        s->setData(sd);
        sectionId = sections->setAt(QStringLiteral("展位剖面"), s);
        auto d = DetailViewStyle::createObject();
        d->setDescription(QStringLiteral("Detail"));
        d->setData(dd);
        detailId = details->setAt(QStringLiteral("Detail"), d);
    }
    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    // An ObjectId belongs to its own database, so the reread style is found through its handle,
    // which the save must therefore keep.
    auto s = back->getObjectId(sectionId.getHandle(), false).open<SectionViewStyle>();
    EXPECT_EQ(s->description(), QStringLiteral("展位剖面"));
    EXPECT_TRUE(s->isModifiedForRecompute());
    SectionViewStyleData gotS = s->data();
    // References are compared by handle first, since ids from two databases can't be expected to
    // be equal.
    EXPECT_EQ(gotS.identifierStyle.getHandle(), textStyle.getHandle());
    EXPECT_EQ(gotS.planeLinetype.getHandle(), continuous.getHandle());
    EXPECT_EQ(gotS.arrowStartSymbol.getHandle(), db->getModelSpaceId().getHandle());
    // Compare the rest with the references taken from the original.
    gotS.identifierStyle = sd.identifierStyle;
    gotS.planeLinetype = sd.planeLinetype;
    gotS.arrowStartSymbol = sd.arrowStartSymbol;
    // With the three checked references replaced by the original ids, a single comparison covers
    // the remaining fields. A new reference set in sd would need the same replacement above.
    EXPECT_TRUE(gotS == sd);
    EXPECT_EQ(gotS.identifierColor.colorName(), QStringLiteral("展厅绿"));
    auto d = back->getObjectId(detailId.getHandle(), false).open<DetailViewStyle>();
    DetailViewStyleData gotD = d->data();
    EXPECT_EQ(gotD.borderLinetype.getHandle(), continuous.getHandle());
    // The one reference set in dd gets the same treatment before the whole struct is compared.
    gotD.borderLinetype = dd.borderLinetype;
    EXPECT_TRUE(gotD == dd);
}

} // namespace dwg_view_styles_test
