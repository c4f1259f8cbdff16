// Kept layout metrics of multi-line texts: always those of a fresh layout.
#include "DbTestUtil.h"

#include "cad/db/IdMapping.h"
#include "cad/db/MText.h"
#include "cad/text/FontManager.h"
#include "cad/text/TextLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace mtextmetricstest {

using namespace cad;
using namespace cad::db;

// An empty typeface leaves the style on its font file alone; otherwise the typeface is set on top
// of the file name.
ObjectId addStyle(Database* db, const QString& name, const QString& typeface)
{
    auto st = TextStyleTableRecord::createObject();
    st->setName(name);
    st->setFileName(QStringLiteral("txt"));
    if (!typeface.isEmpty())
        st->setFont(typeface, false, false, 0, 0);
    return db->getTextStyleTableId().open<TextStyleTable>(kForWrite)->add(st);
}

// The database defaults come first so that the values set after them stand. A width of 0 means the
// lines are not wrapped.
ObjectId addMText(Database* db, const QString& contents, const ObjectId& style, double width = 0.0)
{
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto m = MText::createObject();
    m->setDatabaseDefaults(db);
    m->setContents(contents);
    m->setTextHeight(2.5);
    m->setWidth(width);
    m->setTextStyle(style);
    return ms->appendEntity(m);
}

// The layout made from the text's data and its style, without the text's own methods.
text::TextLayout freshLayout(const MText* m)
{
    // A text whose style is missing or erased is laid out with the drawing's current text style.
    // The threaded test depends on this branch.
    ObjectId styleId = m->textStyle();
    if (!styleId.isValid() || styleId.isErased())
        styleId = m->database()->getTEXTSTYLE();
    ObjectPtr<TextStyleTableRecord> style = styleId.tryOpen<TextStyleTableRecord>(kForRead);
    text::MTextParams p;
    p.height = m->textHeight();
    p.referenceWidth = m->width();
    p.attachment = m->attachment();
    p.lineSpacingFactor = m->lineSpacingFactor();
    p.lineSpacingStyle = m->lineSpacingStyle();
    // The style enters the layout through the base format, which is why a change to the style
    // record alone can move the metrics of a text that nobody touched.
    p.base = text::baseFormat(db::textStyleDataOf(style.get()), m->textHeight());
    return text::layoutMText(m->contents(), p, m->database());
}

// Compared exactly, without a tolerance: kept and fresh metrics come from the same calculation on
// the same data, so the slightest difference means the kept ones are out of date.
bool sameExtents(const ge::Extents2d& a, const ge::Extents2d& b)
{
    return a.minPoint().x == b.minPoint().x && a.minPoint().y == b.minPoint().y && a.maxPoint().x == b.maxPoint().x
           && a.maxPoint().y == b.maxPoint().y;
}

bool same(const MText::LayoutMetrics& m, const MText::LayoutMetrics& f)
{
    return m.actualWidth == f.actualWidth && m.actualHeight == f.actualHeight && m.lineCount == f.lineCount
           && sameExtents(m.frame, f.frame) && sameExtents(m.extents, f.extents);
}

MText::LayoutMetrics metricsOf(const text::TextLayout& l)
{
    // The values are matched by position, so their order must follow the fields of LayoutMetrics.
    // Swapping two of the same type would still compile.
    return MText::LayoutMetrics{l.actualWidth, l.actualHeight, l.lineCount, l.frame, l.extents};
}

// What callers see agrees with a fresh layout.
void expectFresh(const ObjectId& id)
{
    // Checks the ways a caller can get at the layout: the metrics as a whole, the single width and
    // height, and the full local layout.
    auto m = id.open<MText>();
    const MText::LayoutMetrics fresh = metricsOf(freshLayout(m.get()));
    EXPECT_TRUE(same(m->layoutMetrics(), fresh));
    EXPECT_EQ(m->actualWidth(), fresh.actualWidth);
    EXPECT_EQ(m->actualHeight(), fresh.actualHeight);
    EXPECT_TRUE(same(metricsOf(m->localLayout()), fresh));
}

// A metric drawing with two styles, one by font file and one by typeface, and a text in the first.
// Style changes in the tests go to that first style, so the text is affected without being opened
// for writing.
class MTextMetrics : public ::testing::Test {
public:
    void SetUp() override
    {
        db = Database::create(true, kMetric);
        plain = addStyle(db.get(), QStringLiteral("plain"), QString());
        sans = addStyle(db.get(), QStringLiteral("sans"), QStringLiteral("DejaVu Sans"));
        // \P starts a new paragraph and \H2x doubles the height inside the braces, so the sample
        // has two lines and mixed sizes.
        text = addMText(db.get(), QStringLiteral("Booth A-101 Shanghai\\P{\\H2x;Hall} 3"), plain);
    }
    // Opens the text anew for each call and closes it at the end of the statement, so it does not
    // stand in the way of a later open for writing.
    MText::LayoutMetrics metrics() const { return text.open<MText>()->layoutMetrics(); }

    DatabasePtr db;
    ObjectId plain, sans, text;
};

// Each change of the text, its style or the font settings shows in the kept metrics.
TEST_F(MTextMetrics, EveryChangeThatMovesTheLayoutShows)
{
    struct Change {
        const char* name;
        std::function<void(MTextMetrics&)> apply;
        bool moves; // the layout differs afterwards
    };
    // Turns a change of the text into a change of the fixture. The object is opened in a
    // temporary, so it is closed again before the metrics are next read.
    auto onText = [](std::function<void(MText*)> f) {
        return [f](MTextMetrics& t) { f(t.text.open<MText>(kForWrite).get()); };
    };
    // The same for the style record; the text object itself is not opened, so its metrics have to
    // notice the change through the style.
    auto onStyle = [](std::function<void(TextStyleTableRecord*)> f) {
        return [f](MTextMetrics& t) { f(t.plain.open<TextStyleTableRecord>(kForWrite).get()); };
    };
    // A false in the last field matters as much as a true. Appending a character and cutting it
    // off gives equal contents in a different string, and a rotation leaves the layout in the
    // text's own axes alone. The "text style" entry reads the fixture's style id when it is
    // applied, so it gets the id of the drawing made for that case.
    const Change changes[] = {
        {"contents",
         onText([](MText* m) { m->setContents(QStringLiteral("Booth A-101 Shanghai Expo\\P{\\H2x;Hall}")); }), true},
        {"same contents, new string",
         onText([](MText* m) { m->setContents(QString(m->contents()).append(u'x').chopped(1)); }), false},
        {"width", onText([](MText* m) { m->setWidth(20.0); }), true},
        {"text height", onText([](MText* m) { m->setTextHeight(4.0); }), true},
        {"attachment", onText([](MText* m) { m->setAttachment(MText::kBottomRight); }), true},
        {"attachment keeping the place", onText([](MText* m) { m->setAttachmentMovingLocation(MText::kMiddleCenter); }),
         true},
        {"line spacing factor", onText([](MText* m) { m->setLineSpacingFactor(2.0); }), true},
        {"line spacing style", onText([](MText* m) { m->setLineSpacingStyle(text::kExactly); }), true},
        {"text style", onText([&](MText* m) { m->setTextStyle(sans); }), true},
        {"scaled", onText([](MText* m) { m->transformBy(ge::Matrix3d::scaling(2.0, ge::Point3d(1, 1, 0))); }), true},
        {"rotated",
         onText([](MText* m) { m->transformBy(ge::Matrix3d::rotation(0.5, ge::Vector3d(0, 0, 1), ge::Point3d())); }),
         false},
        {"style width factor", onStyle([](TextStyleTableRecord* s) { s->setXScale(0.6); }), true},
        {"style oblique angle", onStyle([](TextStyleTableRecord* s) { s->setObliquingAngle(0.3); }), true},
        {"style typeface",
         onStyle([](TextStyleTableRecord* s) { s->setFont(QStringLiteral("DejaVu Serif"), false, false, 0, 0); }),
         true},
        {"style bold", onStyle([](TextStyleTableRecord* s) { s->setFont(QString(), true, false, 0, 0); }), true},
        {"style font file", onStyle([](TextStyleTableRecord* s) { s->setFileName(QStringLiteral("simsun.ttc")); }),
         true},
        {"style big font",
         onStyle([](TextStyleTableRecord* s) { s->setBigFontFileName(QStringLiteral("gbcbig.shx")); }), false},
        {"fallback face",
         [](MTextMetrics&) { text::FontManager::instance().setFallbackFamily(QStringLiteral("DejaVu Sans Mono")); },
         true},
        {"fonts dropped", [](MTextMetrics&) { text::FontManager::instance().clear(); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Gives each case a new drawing; otherwise the changes would add up and a later one might
        // no longer move anything.
        SetUp();
        // Reading the metrics before the change is essential: it gives the text something to keep,
        // which could then be out of date.
        const MText::LayoutMetrics before = metrics();
        expectFresh(text);
        c.apply(*this);
        expectFresh(text);
        EXPECT_EQ(!same(metrics(), before), c.moves);
        // The font manager is shared by the whole process, so the fallback must be put back or it
        // would alter the following cases and tests.
        text::FontManager::instance().setFallbackFamily(QString());
    }
}

// Undo and redo bring back the data and, with it, metrics that fit the data.
TEST_F(MTextMetrics, UndoAndRedoOfTextAndStyleChanges)
{
    const MText::LayoutMetrics original = metrics();
    // Starts a new undo step, so that the change of contents and the change of style are undone
    // one at a time.
    db->startUndoRecord();
    text.open<MText>(kForWrite)->setContents(QStringLiteral("a much longer booth label"));
    const MText::LayoutMetrics longer = metrics();
    db->startUndoRecord();
    plain.open<TextStyleTableRecord>(kForWrite)->setXScale(0.5);
    const MText::LayoutMetrics narrow = metrics();
    // If two of the three states had equal metrics, the comparisons after undo and redo could not
    // tell them apart.
    ASSERT_FALSE(same(longer, original));
    ASSERT_FALSE(same(narrow, longer));

    // This step takes back the change of the style alone. The text's own data stays as it is, yet
    // its metrics must return to those of the wider letters.
    db->undo();
    expectFresh(text);
    EXPECT_TRUE(same(metrics(), longer));
    db->undo();
    expectFresh(text);
    EXPECT_TRUE(same(metrics(), original));
    db->redo();
    expectFresh(text);
    EXPECT_TRUE(same(metrics(), longer));
    db->redo();
    expectFresh(text);
    EXPECT_TRUE(same(metrics(), narrow));
}

// Copies carry metrics that fit the copy, also in another drawing with other styles.
TEST_F(MTextMetrics, ClonesAndOtherDrawings)
{
    // Has the source's metrics read before the clone is made, so the copy is taken from a text
    // that already has them.
    EXPECT_TRUE(same(metrics(), metricsOf(freshLayout(text.open<MText>().get()))));
    ObjectPtr<MText> copy = ObjectPtr<MText>::cast(text.open<MText>()->clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(same(copy->layoutMetrics(), metrics()));
    // Narrowing the copy must renew its own metrics and leave those of the source alone.
    copy->setWidth(15.0);
    EXPECT_TRUE(same(copy->layoutMetrics(), metricsOf(freshLayout(copy.get()))));
    EXPECT_FALSE(same(copy->layoutMetrics(), metrics()));

    // The same text in a drawing whose style "plain" is a TrueType face.
    DatabasePtr other = Database::create(true, kMetric);
    ObjectId otherStyle = addStyle(other.get(), QStringLiteral("plain"), QStringLiteral("DejaVu Serif"));
    IdMapping map;
    map.setDestDb(other.get());
    // A style named "plain" already exists in the target, and with kDrcIgnore that one is kept.
    // The moved text therefore gets another typeface, and metrics brought from the source would be
    // wrong.
    db->wblockCloneObjects({text}, other->getModelSpaceId(), map, kDrcIgnore);
    const ObjectId moved = map.lookup(text);
    ASSERT_TRUE(moved.isValid());
    EXPECT_EQ(moved.open<MText>()->textStyle(), otherStyle);
    expectFresh(moved);
    EXPECT_FALSE(same(moved.open<MText>()->layoutMetrics(), metrics()));
}

// Writer threads read the metrics of many texts at once, the same text from several
// threads too, from cold: each equals the fresh layout of one thread.
TEST_F(MTextMetrics, ReadFromSeveralThreadsAtOnce)
{
    ObjectId gone = addStyle(db.get(), QStringLiteral("gone"), QStringLiteral("DejaVu Sans"));
    const char* const contents[] = {"A-%1", "上海会展%1号", "{\\C1;Hall} %1\\P\\S1/2;", "Smart Home Ltd %1 booth"};
    std::vector<ObjectId> ids;
    for (int i = 0; i < 400; ++i) {
        // Mixes the cases by remainder: text 15 gets style sans, the fourth contents and width 8,
        // while text 21 gets the style that is erased below.
        const ObjectId& style = i % 7 == 0 ? gone : (i % 3 ? plain : sans);
        ids.push_back(addMText(db.get(), QString::fromUtf8(contents[i % 4]).arg(i), style, i % 5 ? 0.0 : 8.0));
    }
    gone.open<TextStyleTableRecord>(kForWrite)->erase(); // its texts use the current style
    // All texts are opened here, before the threads start, so the threads do nothing but read
    // metrics through const pointers.
    std::vector<ObjectPtr<MText>> open;
    for (const ObjectId& id : ids)
        open.push_back(id.open<MText>());

    // Sized in advance, one row per thread. Each thread writes to its own row, so the results need
    // no lock.
    std::vector<std::vector<MText::LayoutMetrics>> seen(4, std::vector<MText::LayoutMetrics>(ids.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < open.size(); ++k) {
                // Odd threads run forwards and even ones backwards: at k = 0 thread 0 reads text
                // 399 and thread 1 text 0. Threads of the same direction tend to meet on the same
                // text, the others on different ones.
                const size_t i = t % 2 ? k : open.size() - 1 - k;
                const MText* m = open[i].get();
                seen[t][i] = m->layoutMetrics();
            }
        });
    // All threads must have finished before their rows are read.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < open.size(); ++i) {
        const MText::LayoutMetrics fresh = metricsOf(freshLayout(open[i].get()));
        for (size_t t = 0; t < seen.size(); ++t)
            EXPECT_TRUE(same(seen[t][i], fresh)) << "text " << i << " thread " << t;
    }
}

// The normal given again leaves the direction exactly as it is; a new normal keeps the
// rotation angle.
TEST(MTextNormal, SameNormalKeepsTheDirection)
{
    auto m = MText::createObject();
    m->setNormal(ge::Vector3d(0.3, -0.2, 0.9));
    m->setRotation(1.1);
    const ge::Vector3d dir = m->direction();
    // Twice the first vector, so it has the same direction once brought to unit length. The
    // comparison below is exact, since even a rounding error would count as a change.
    m->setNormal(ge::Vector3d(0.6, -0.4, 1.8));
    EXPECT_EQ(m->direction().x, dir.x);
    EXPECT_EQ(m->direction().y, dir.y);
    EXPECT_EQ(m->direction().z, dir.z);
    // A different normal: the angle of 1.1 is kept and the direction has to turn into the new
    // plane, at right angles to the normal.
    m->setNormal(ge::Vector3d(0.0, 0.0, 1.0));
    EXPECT_NEAR(m->rotation(), 1.1, 1e-12);
    EXPECT_NEAR(m->direction().dotProduct(ge::Vector3d(0, 0, 1)), 0.0, 1e-15);
}

} // namespace mtextmetricstest
