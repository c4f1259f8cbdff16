// XData per registered application: setting one application's data leaves every other
// application's data alone, whatever group codes it holds.

#include "DbTestUtil.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace {

// Checks that extended data is kept per application: a chain set on a line replaces only the
// applications it names, follows undo and redo, and packs into XData and back without change.
// xdataChain builds the flat form that setXData takes and xData returns, a name item followed by
// that application's items. The first two tests write through an object opened for write and read
// through a newly opened one. The packing test uses XData alone, with no database, and compares
// both the unpacked list and a walk over the views with what went in.
ResBufChain xdataChain(const QString& app, ResBufChain items)
{
    items.insert(items.begin(), ResBuf(kDxfRegAppName, app));
    return items;
}

} // namespace

TEST(XData, ApplicationsAreIsolated)
{
    DatabasePtr db = Database::create();
    dbtest::addRegApp(db.get(), QStringLiteral("ALPHA"));
    dbtest::addRegApp(db.get(), QStringLiteral("BETA"));
    dbtest::addRegApp(db.get(), QStringLiteral("GAMMA"));
    ObjectId id = dbtest::addLine(db.get(), {0, 0, 0}, {1, 0, 0});

    // BETA holds every kind of item, a control-string list and a code the core has no
    // meaning for (1099): all of it must come back untouched.
    const ResBufChain beta = {
        ResBuf(1000, QStringLiteral("text")),
        ResBuf(1002, QStringLiteral("{")),
        ResBuf(1070, 12),
        ResBuf(1071, int64_t(1) << 40),
        ResBuf(1040, 2.5),
        ResBuf(1010, ge::Point3d(1, 2, 3)),
        ResBuf(1005, Handle(0x1F)),
        ResBuf(1004, QByteArray("\x00\x01\xFF", 3)),
        ResBuf(1002, QStringLiteral("}")),
        ResBuf(1099, QStringLiteral("unknown code")),
    };
    {
        // The braces end the life of this write pointer before the steps below open the same line
        // again.
        auto line = id.open<Line>(kForWrite);
        ResBufChain all = xdataChain(QStringLiteral("ALPHA"), {ResBuf(1000, QStringLiteral("a1"))});
        ResBufChain b = xdataChain(QStringLiteral("BETA"), beta);
        // One call sets both applications: the second name item ends ALPHA's items and starts
        // BETA's.
        all.insert(all.end(), b.begin(), b.end());
        line->setXData(all);
    }

    // The steps run in order on the same line, so appsAfter is the state left by all steps so far.
    // GAMMA, added by the second step, is what the fourth one removes.
    struct Step {
        const char* what;
        ResBufChain chain;
        QStringList appsAfter;
    };
    const Step steps[] = {
        {"replace ALPHA",
         xdataChain(QStringLiteral("ALPHA"), {ResBuf(1000, QStringLiteral("a2")), ResBuf(1070, 3)}),
         {QStringLiteral("ALPHA"), QStringLiteral("BETA")}},
        {"add GAMMA",
         xdataChain(QStringLiteral("GAMMA"), {ResBuf(1040, 7.0)}),
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        {"application names ignore case",
         xdataChain(QStringLiteral("alpha"), {ResBuf(1000, QStringLiteral("a3"))}),
         {QStringLiteral("ALPHA"), QStringLiteral("BETA"), QStringLiteral("GAMMA")}},
        {"a head without items removes only that application",
         xdataChain(QStringLiteral("GAMMA"), {}),
         {QStringLiteral("ALPHA"), QStringLiteral("BETA")}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The temporary write pointer is gone at the end of this statement, before the line is
        // opened for reading.
        id.open<Line>(kForWrite)->setXData(s.chain);
        auto line = id.open<Line>();
        QStringList apps;
        for (const XDataApp& a : line->xDataApps())
            apps << a.app.toUpper();
        // Upper case makes the check independent of which spelling is kept after the "alpha" step;
        // the order of the applications still counts.
        EXPECT_EQ(apps, s.appsAfter);
        EXPECT_EQ(line->xData(QStringLiteral("BETA")), xdataChain(QStringLiteral("BETA"), beta));
    }
    auto line = id.open<Line>();
    // Two items, the name and "a3", show that the third step replaced the "a2" and 1070 items
    // instead of adding to them.
    ResBufChain alpha = line->xData(QStringLiteral("Alpha"));
    ASSERT_EQ(alpha.size(), 2u);
    EXPECT_EQ(alpha[0].restype(), kDxfRegAppName);
    EXPECT_EQ(alpha[1].getString(), QStringLiteral("a3"));
    EXPECT_TRUE(line->xData(QStringLiteral("MISSING")).empty());
    EXPECT_FALSE(line->hasXData(QStringLiteral("GAMMA")));
}

TEST(XData, WritesAreUndoneWithTheObject)
{
    DatabasePtr db = Database::create();
    ObjectId id = dbtest::addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    // The line exists before the record starts, so undo takes back the XData only and the line can
    // still be opened.
    db->startUndoRecord();
    id.open<Line>(kForWrite)->setXData(xdataChain(QStringLiteral("ACAD"), {ResBuf(1000, QStringLiteral("x"))}));
    EXPECT_TRUE(id.open<Line>()->hasXData(QStringLiteral("ACAD")));
    db->undo();
    EXPECT_FALSE(id.open<Line>()->hasXData(QStringLiteral("ACAD")));
    db->redo();
    // Index 0 is the application name, so the text is at 1.
    EXPECT_EQ(id.open<Line>()->xData(QStringLiteral("ACAD")).at(1).getString(), QStringLiteral("x"));
}

// Packed XData gives back every application and item as given: each value kind, texts that
// need UTF-16, texts and binaries whose length needs the long form, odd lengths (padding),
// and applications without items.
TEST(XData, PackedApplicationsComeBackAsGiven)
{
    // The 300 letters also serve as an application name below, so names go through the long form
    // too. longWide ends in a letter that would fit one byte but shares its text with wide ones.
    const QString longText(300, QChar(u'x'));
    const QString longWide = QString(260, QChar(u'\u6807')) + QStringLiteral("a");
    const std::vector<XDataApp> apps = {
        {QStringLiteral("odd"), {ResBuf(1000, QStringLiteral("abc"))}},
        {QStringLiteral("empty"), {}},
        {QStringLiteral("_style"), {ResBuf(1000, QStringLiteral("\u6807\u644a")), ResBuf(1000, QString())}},
        {QStringLiteral("\u5c55\u4f4d"), {ResBuf(1000, QStringLiteral("Latin-1 \u00e9"))}},
        {longText, {ResBuf(1000, longText), ResBuf(1000, longWide)}},
        {QStringLiteral("kinds"),
         {ResBuf(1002, QStringLiteral("{")), ResBuf(1070, -7), ResBuf(1071, int64_t(INT64_MIN)), ResBuf(1040, -0.125),
          ResBuf(1010, ge::Point3d(1.5, -2, 1e300)), ResBuf(1005, Handle(0xABCDEF12345)), ResBuf(1004, QByteArray()),
          ResBuf(1004, QByteArray("\x00\x01", 2)), ResBuf(1004, QByteArray(300, '\xFE')), ResBuf(290, true),
          ResBuf(291, false), ResBuf(-3), ResBuf(1002, QStringLiteral("}"))}},
    };
    const XData packed = XData::pack(apps);
    EXPECT_EQ(packed.apps(), apps);

    // Read in place, names compare as applications do (without case) or exactly.
    std::vector<XDataApp> inPlace;
    // Builds the list again from the views, so reading in place has to agree with apps() item by
    // item.
    for (XDataAppView a : packed) {
        XDataApp d{a.name(), {}};
        for (XDataItem i : a) {
            d.items.push_back(i.toResBuf());
            if (i.isString()) {
                EXPECT_EQ(i.getString(), i.toResBuf().getString());
            }
        }
        inPlace.push_back(d);
    }
    EXPECT_EQ(inPlace, apps);
    XDataAppView style;
    // find ignores case and fills the view only on a hit, so the checks on style need this
    // assertion first.
    ASSERT_TRUE(packed.find(u"_STYLE", style));
    EXPECT_TRUE(style.nameIs(u"_style"));
    EXPECT_FALSE(style.nameIs(u"_STYLE"));
    EXPECT_EQ(style.front().getString(), QStringLiteral("\u6807\u644a"));
    EXPECT_TRUE(packed.has(longText.toUpper()));
    EXPECT_TRUE(packed.has(QStringLiteral("\u5c55\u4f4d")));
    // "odd" is stored, so a match on the beginning of a name would be wrong here.
    EXPECT_FALSE(packed.has(u"odd2"));
    XDataAppView empty;
    // An application without items still counts as present: find succeeds and the view is empty.
    ASSERT_TRUE(packed.find(u"empty", empty));
    EXPECT_TRUE(empty.empty());

    // A copy is its own.
    XData copy = packed;
    EXPECT_EQ(copy, packed);
    XData other = XData::pack({{QStringLiteral("odd"), {ResBuf(1000, QStringLiteral("abd"))}}});
    EXPECT_FALSE(other == packed);
    // Assigning over the copy must not reach packed, from which it was made.
    copy = other;
    EXPECT_EQ(packed.apps(), apps);
    EXPECT_EQ(copy.apps(), other.apps());
    EXPECT_TRUE(XData::pack({}).empty());
}

TEST(XData, GroupCodesOutsideSixteenBitsAreRefused)
{
    DatabasePtr db = Database::create();
    ObjectId id = dbtest::addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    auto line = id.open<Line>(kForWrite);
    // 70000 cut to sixteen bits would be 4464, another valid-looking code, so the call has to
    // throw and leave no application behind.
    EXPECT_THROW(line->setXDataApps({{QStringLiteral("A"), {ResBuf(70000, 1)}}}), Error);
    EXPECT_TRUE(line->xDataApps().empty());
}
