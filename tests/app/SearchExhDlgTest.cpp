/*
 * Drives the booth search window through the searchExh command and checks its rows, its filter,
 * its zoom on a double click and its behaviour when the drawing changes. The fixture starts each
 * test in a new drawing, addBooth() fills it, and search() runs the command and returns the shared
 * SearchExhDlg. type() and doubleClick() then send key and mouse events, while column() and
 * shown() read the outcome from the table model and the view. Booths have to be added before
 * search(), since the window lists what the command read.
 */
#include "BoothToolsSupport.h"

#include "booth/BoothSearchModel.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/SearchExhDlg.h"
#include "cad/text/MTextParser.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace shelltest;
using namespace boothtools;
using cad::ge::Point3d;

namespace searchexhdlgtest {

struct BoothText {
    const char* number;
    const char* cn;
    const char* en;
};

// The order matters: tests pick booths by index, and the index also fixes the place in the
// drawing. "a-1" is found in the numbers A-10 and A-101, in the Chinese name of B-7 and in the
// English name of C-3, but not in A-2 or D-4.
const BoothText kHall[] = {
    {"A-10", "甲公司", "Alpha"},  {"A-2", "乙公司", "Beta"}, {"B-7", "XA-1 Ltd", ""},
    {"C-3", "丙公司", "supa-12"}, {"A-101", "丁", "Delta"},  {"D-4", "戊公司", "Echo"},
};
// Booths of 3 x 3 m in a row, 10 m apart, the window as the command shows it.
class SearchExh : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
    }
    void TearDown() override
    {
        // The window outlives a test, so one left open would still be visible when the next test
        // starts.
        if (SearchExhDlg* d = SearchExhDlg::instance())
            d->hide();
        ShellTest::TearDown();
    }
    ExhEntity addBooth(const BoothText& t)
    {
        ExhEntity b(document());
        b.setSize(3000, 3000);
        b.numLabel().text = cad::text::escapeMText(QString::fromUtf8(t.number));
        b.cnLabel().text = cad::text::escapeMText(QString::fromUtf8(t.cn));
        b.enLabel().text = cad::text::escapeMText(QString::fromUtf8(t.en));
        b.setStyle(QStringLiteral("标摊"));
        b.setWe(QStringLiteral("1号馆"));
        // The counter sets the place: the third booth starts at x = 20000 and ends at 23000.
        EXPECT_TRUE(b.createEntity(Point3d(10000.0 * m_count++, 0, 0), true));
        return b;
    }
    // The booths of kHall, in their order.
    QList<ExhEntity> addHall()
    {
        QList<ExhEntity> booths;
        for (const BoothText& t : kHall)
            booths << addBooth(t);
        return booths;
    }
    static SearchExhDlg* search()
    {
        runCommand("searchExh");
        SearchExhDlg* d = SearchExhDlg::instance();
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        // A null result therefore reaches the caller.
        EXPECT_TRUE(d && d->isVisible());
        if (d) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        }
        return d;
    }
    // A new filter typed key by key.
    static void type(SearchExhDlg* d, const char* text)
    {
        d->filterField()->clear();
        QTest::keyClicks(d->filterField(), QString::fromUtf8(text));
        // Pending events run here, so callers read the rows after the filter has had its turn.
        settle();
    }
    // Column 0 of every row, or the whole row given.
    static QStringList column(SearchExhDlg* d, int c = 0)
    {
        QStringList out;
        for (int r = 0; r < d->table()->model()->rowCount(); ++r)
            out << d->table()->model()->index(r, c).data().toString();
        return out;
    }
    // Press, release, double click and release on the row's first cell.
    static void doubleClick(SearchExhDlg* d, int row)
    {
        QTableView* t = d->table();
        const QPointF at = t->visualRect(t->model()->index(row, 0)).center();
        const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                      QEvent::MouseButtonRelease};
        for (const QEvent::Type type : types) {
            // Qt reports in buttons() what is still held after the event, so a release carries the
            // left button as its cause but not as held.
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, at, t->viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(t->viewport(), &e);
        }
        settle();
    }
    static cad::ge::Extents3d shown() { return window()->view()->viewExtents(); }
    // Starts at 0 in each test, because gtest builds a new fixture object for every one.
    int m_count = 0;
};


bool sameBox(const cad::ge::Extents3d& a, const cad::ge::Extents3d& b)
{
    return a.minPoint().isEqualTo(b.minPoint()) && a.maxPoint().isEqualTo(b.maxPoint());
}

} // namespace searchexhdlgtest

using namespace searchexhdlgtest;

// The booths are read with progress; Cancel there opens no window.
TEST_F(SearchExh, CancelWhileTheBoothsAreReadOpensNoWindow)
{
    addHall();
    CancelProgress cancel;
    runCommand("searchExh");
    EXPECT_EQ(cancel.label, QStringLiteral("正在读取展位…"));
    // Both outcomes count: the window was never built, or an earlier test built it and it stayed
    // hidden.
    EXPECT_TRUE(!SearchExhDlg::instance() || !SearchExhDlg::instance()->isVisible());
}

TEST_F(SearchExh, FilterListsNumbersAndNamesThatContainItInAnyCase)
{
    addHall();
    SearchExhDlg* d = search();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("查找展位"));
    EXPECT_FALSE(d->isModal());
    const QStringList headers = {QStringLiteral("展位号"), QStringLiteral("装修状态"), QStringLiteral("公司名称"),
                                 QStringLiteral("场馆")};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(d->table()->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(column(d).size(), 6);

    type(d, "a-1");
    // Numbers, the Chinese name XA-1, the English name SUPA-12 (not shown).
    EXPECT_EQ(column(d), (QStringList{QStringLiteral("A-10"), QStringLiteral("B-7"), QStringLiteral("C-3"),
                                      QStringLiteral("A-101")}));
    EXPECT_EQ(column(d, 1).value(0), QStringLiteral("标摊"));
    EXPECT_EQ(column(d, 2).value(1), QStringLiteral("XA-1 Ltd"));
    EXPECT_EQ(column(d, 3).value(3), QStringLiteral("1号馆"));
    EXPECT_EQ(d->table()->columnWidth(0), 150);
    EXPECT_EQ(d->table()->columnWidth(2), 300);
    // Each row knows its booth's place in the list.
    EXPECT_EQ(d->table()->model()->index(3, 0).data(BoothSearchModel::kPositionRole).toInt(), 4);

    type(d, "x");
    EXPECT_EQ(column(d), QStringList{QStringLiteral("B-7")});
}

TEST_F(SearchExh, DoubleClickZoomsToTheBoothAndHidesTheWindow)
{
    addHall();
    SearchExhDlg* d = search();
    type(d, "b-7");
    ASSERT_EQ(column(d), QStringList{QStringLiteral("B-7")});
    doubleClick(d, 0);
    EXPECT_FALSE(d->isVisible());
    // The view shows the booth, a little larger, centred on it.
    const cad::ge::Extents3d e = shown();
    // B-7 has index 2, so it spans x from 20000 to 23000 with its centre at 21500.
    EXPECT_NEAR((e.minPoint().x + e.maxPoint().x) / 2, 21500, 1);
    EXPECT_NEAR((e.minPoint().y + e.maxPoint().y) / 2, 1500, 1);
    // The row of six booths is 53000 wide, so a width below 10000 shows that the view closed in on
    // one booth.
    EXPECT_LT(e.maxPoint().x - e.minPoint().x, 10000);
    EXPECT_GE(e.maxPoint().y - e.minPoint().y, 3000);
}

TEST_F(SearchExh, BoothErasedBeforeTheDoubleClickLeavesTheViewWhereItWas)
{
    const QList<ExhEntity> booths = addHall();
    SearchExhDlg* d = search();
    type(d, "c-3");
    // Erased after filtering, so the window still lists a row whose booth is gone.
    ExhEntity::eraseExh(booths[3].id());
    const cad::ge::Extents3d before = shown();
    doubleClick(d, 0);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(sameBox(shown(), before));
}

TEST_F(SearchExh, AnotherDrawingEmptiesTheWindowAndItsRowsNeverReachIt)
{
    const QList<ExhEntity> old = addHall();
    SearchExhDlg* d = search();
    type(d, "a");
    ASSERT_FALSE(column(d).isEmpty());
    // Marked as saved so that newDb() does not stop to ask about unsaved changes.
    database()->setSaved();
    const cad::db::DatabasePtr kept = database(); // its objects still open
    ASSERT_TRUE(window()->newDb());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(column(d).isEmpty());

    // Rows of the old drawing handed to the window again: a double click does not zoom.
    m_count = 0;
    // Same number and place as the first old booth, so a lookup by either alone would find a
    // target here and move the view.
    addBooth(kHall[0]);
    d->setBooths(old);
    const cad::ge::Extents3d before = shown();
    doubleClick(d, 0);
    EXPECT_TRUE(sameBox(shown(), before));

    // The command reads the new drawing's booths.
    d = search();
    EXPECT_EQ(column(d), QStringList{QStringLiteral("A-10")});
}

TEST_F(SearchExh, CommandAgainEmptiesTheFilterAndReadsTheBoothsAfresh)
{
    addBooth(kHall[0]);
    addBooth(kHall[1]);
    SearchExhDlg* d = search();
    type(d, "a-1");
    ASSERT_EQ(column(d).size(), 1);
    d->close();
    addBooth(kHall[5]);
    // The same window object comes back after close(), not a new one.
    EXPECT_EQ(search(), d);
    EXPECT_TRUE(d->filterField()->text().isEmpty());
    EXPECT_EQ(column(d), (QStringList{QStringLiteral("A-10"), QStringLiteral("A-2"), QStringLiteral("D-4")}));
    // While the window is open, too.
    type(d, "a-2");
    addBooth(kHall[2]);
    EXPECT_EQ(search(), d);
    // All four booths are listed: the command cleared "a-2", which would have left one row, and
    // picked up B-7, added while the window was open.
    EXPECT_EQ(column(d).size(), 4);
}

TEST_F(SearchExh, DrawingWithoutBoothsShowsTheHeadersOnly)
{
    SearchExhDlg* d = search();
    EXPECT_EQ(d->table()->model()->rowCount(), 0);
    EXPECT_EQ(d->table()->model()->columnCount(), 4);
    // Typing while the window is hidden changes nothing.
    addBooth(kHall[0]);
    d->hide();
    d->setBooths(ExhStyleMan::exhMan().query().booths());
    type(d, "zzz");
    // "zzz" matches no booth, so the row that remains shows the filter was not applied while
    // hidden.
    EXPECT_EQ(column(d).size(), 1);
}
