/*
 * Builds the style sheet as nested XML text, from value pairs to items, styles and the whole
 * sheet, and gives each test a new metric database behind the application's current document.
 * SetUp loads the sheet before a booth is made, because a booth takes its label positions,
 * heights, colours and visibility from the style it names. booth() and shaped() then write into
 * that document, and the reading helpers look at the database itself and not at the returned
 * value. WithSymbolLibrary wraps any such fixture and adds a support folder of its own.
 */
#pragma once

// Drawings of a few booths for the booth tests: a fresh drawing as the current document
// and a small style sheet whose items the tests know.

#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/SymbolLibrary.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "support/TestPaths.h"

#include <QString>
#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace boothtest {

using Values = std::initializer_list<std::pair<const char*, const char*>>;

// The pair "areaunit", "m2" becomes a vaitem with that id and name and the value m2. Values go in
// as they stand, so they must not hold a quote, "<" or "&".
inline QString itemXml(const char* id, Values values)
{
    QString s = QStringLiteral("<iteminfo id='%1' name='i%1'>").arg(QLatin1String(id));
    for (const auto& [k, v] : values)
        s += QStringLiteral("<vaitem id='%1' name='%1' value='%2'><face dict='' style='0'/></vaitem>")
                 .arg(QString::fromUtf8(k), QString::fromUtf8(v));
    return s + QStringLiteral("</iteminfo>");
}

inline QString styleXml(const QString& name, bool visible, const QString& items)
{
    // The three-argument arg() fills the places in one pass, so a percent sign inside the items is
    // not taken for another place.
    return QStringLiteral("<zwstyle id='1' name='%1' visible='%2'>%3</zwstyle>")
        .arg(name, visible ? QStringLiteral("1") : QStringLiteral("0"), items);
}

// "标摊": number top left, names centred, area bottom right in m2, marks, solid outline.
inline QString standardItems(const char* fontHeight = "400")
{
    // In a 3000 x 3000 booth item 1 puts the number at (150, 2850), item 2 a name at (1500, 1650)
    // and item 4 the area at (2900, 100). Changing an offset here moves the positions that tests
    // expect.
    return itemXml("1", {{"fongstyle", "Standard"},
                         {"fontheight", fontHeight},
                         {"color", "#ff0000"},
                         {"positionx", "0"},
                         {"positiony", "0"},
                         {"offx", "150"},
                         {"offy", "150"}})
           + itemXml("2", {{"fontheight", "300"},
                           {"color", "#0000ff"},
                           {"positionx", "1"},
                           {"positiony", "1"},
                           {"offx", "0"},
                           {"offy", "150"}})
           + itemXml("3",
                     {{"fontheight", "200"}, {"positionx", "1"}, {"positiony", "1"}, {"offx", "0"}, {"offy", "-250"}})
           + itemXml("4", {{"fontheight", "250"},
                           {"color", "#ff00ff"},
                           {"positionx", "2"},
                           {"positiony", "2"},
                           {"offx", "100"},
                           {"offy", "100"},
                           {"areaunit", "m2"}})
           + itemXml("5", {{"fontheight", "200"}, {"color", "#00ff00"}})
           + itemXml("6", {{"color", "#00ffff"}, {"linear", "0"}});
}

inline QString standardSheet()
{
    // The first two styles differ in name only. "NoHeight" has an empty font height for item 1
    // alone; its other items keep theirs.
    return QStringLiteral("<zwstyles>") + styleXml(QStringLiteral("标摊"), true, standardItems())
           + styleXml(QStringLiteral("光地"), true, standardItems())
           + styleXml(QStringLiteral("Hidden"), false, standardItems())
           + styleXml(QStringLiteral("NoHeight"), true, standardItems("")) + QStringLiteral("</zwstyles>");
}

// A ring of local points from x, y pairs.
inline cad::ge::Point3dArray ring(std::initializer_list<std::pair<double, double>> xy)
{
    // The ring is not closed here: callers repeat the first point at the end.
    cad::ge::Point3dArray pts;
    for (const auto& [x, y] : xy)
        pts.emplace_back(x, y, 0);
    return pts;
}

class BoothTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        doc()->setDatabase(db);
        ASSERT_TRUE(ExhStyleMan::styleSheet()->fromXmlString(standardSheet()));
        // The booth manager is shared by all tests, so it has to be pointed at the document again
        // for each of them.
        ExhStyleMan::exhMan().setDocument(doc());
    }
    void TearDown() override { doc()->setDatabase(cad::db::DatabasePtr()); }

    static DbDocument* doc() { return AppContext::instance()->currentDocument(); }

    // A rectangular booth written at (x, y).
    ExhEntity booth(double x, double y, double w = 3000, double h = 3000, const QString& number = QString(),
                    const QString& style = QStringLiteral("标摊"))
    {
        ExhEntity b(doc());
        b.setStyle(style);
        b.setSize(w, h);
        b.numLabel().text = number;
        // The style, size and number must be in the value by now, as this call writes them to the
        // drawing. The returned booth carries the id of its new reference.
        b.createEntity(cad::ge::Point3d(x, y, 0), true);
        return b;
    }
    // A booth with any outline (local points, closed) written at (x, y).
    ExhEntity shaped(double x, double y, const cad::ge::Point3dArray& points, const QString& number = QString())
    {
        ExhEntity b(doc());
        b.setSize(3000, 3000);
        // The given points take the place of a plain 3000 x 3000 outline. They are relative to the
        // insertion point, so (0, 0) lands on (x, y).
        b.edge().points = points;
        b.setHasMeger(true);
        b.numLabel().text = number;
        b.createEntity(cad::ge::Point3d(x, y, 0), true);
        return b;
    }

    QString xdata(const cad::db::ObjectId& id, const char* key) const
    {
        // The default text tells a key that is missing from one that is there with an empty text.
        return doc()->dbDict()->getXData(id, QString::fromLatin1(key), QStringLiteral("<absent>"));
    }
    cad::db::ObjectIdArray definitionEntities(const cad::db::ObjectId& ref) const
    {
        auto r = ref.open<cad::db::BlockReference>(cad::db::kForRead);
        // The ids come in the order in which the parts stand in the definition; tests pick parts
        // by that index.
        return r->blockTableRecord().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds(true);
    }
    // Block definitions that are neither spaces nor anonymous.
    int definitions() const
    {
        int n = 0;
        auto table = db->getBlockTableId().open<cad::db::BlockTable>(cad::db::kForRead);
        for (const cad::db::ObjectId& id : table->recordIds()) {
            auto rec = id.open<cad::db::BlockTableRecord>(cad::db::kForRead);
            // Erased records are left out too, so re-creating a booth keeps the number the same as
            // long as its old definition goes.
            if (!rec->isLayout() && !rec->isModelSpace() && !rec->isPaperSpace() && !rec->isErased())
                ++n;
        }
        return n;
    }

    // The helpers above read this pointer and not the document's. A test that opens another
    // drawing in the document must set it again.
    cad::db::DatabasePtr db;
};

// A private symbol library as the support folder while the test runs: the shipped symbols,
// plus whatever a test adds.
template <class Base>
class WithSymbolLibrary : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        // A new UUID gives each test a folder of its own, so files added by one test are not seen
        // by another.
        root = testpaths::tempDir() + QStringLiteral("/support-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString error;
        ASSERT_TRUE(symbollibrary::writeLibrary(root + QStringLiteral("/maps"), &error)) << error.toStdString();
        overrideSupportDir(root);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the override is lifted before the base fixture goes down.
        overrideSupportDir(QString());
        Base::TearDown();
    }
    QString file(const QString& type, const QString& name) const
    {
        // "水" and "水龙头 Tap" give root/maps/水/水龙头 Tap.dwg.
        return root + QStringLiteral("/maps/") + type + QLatin1Char('/') + name + QStringLiteral(".dwg");
    }
    QString root;
};

} // namespace boothtest
