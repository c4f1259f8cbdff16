/*
 * Drives the dialog that links the booths of a drawing to the exhibitors of a show, from reading
 * the booths to writing them back, against a ServiceServer the fixture holds. Settings and server
 * are filled first, and a test draws its booths before it constructs the dialog, because the
 * constructor reads them. A link changes the dialog's own booths; the drawing gets them at OK.
 * Requests and modal windows live on the event loop, so the tests wait for a condition, or start a
 * timer before a call that blocks.
 */
#include "booth/BoothTestSupport.h"
#include "net/ServiceTestServer.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/dwg/DwgIo.h"
#include "cad/text/MTextParser.h"
#include "common/AppPaths.h"
#include "common/SysConfig.h"
#include "net/DialogSearchDrawing.h"
#include "net/DlgSelExHibition.h"
#include "net/HttpHelpers.h"
#include "net/LoginYunDialog.h"
#include "net/LumoAccessNet.h"
#include "net/OnlineBusyRow.h"
#include "net/exhlinkbatch.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/LoopProgress.h"

#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTranslator>
#include <QTreeView>
#include <map>

namespace exhlinkbatchtest {

using namespace servicetest;

// Starts a test with show 523 as the current one and five exhibitors that probe the matching: A1
// twice, a1 in lower case, and B2 with a decoration state that is no style of the sheet. Show 178
// has A1, B2 and C3 too, under another company name, so a request for the wrong show would be
// visible in the table.
class ExhLinkBatch : public boothtest::BoothTest {
protected:
    void SetUp() override
    {
        BoothTest::SetUp();
        initNetworkManager();
        // Set before useSettings, which copies it into the settings. Client and server must hold
        // the same token, or the server refuses the requests.
        server.token = QStringLiteral("INITIAL");
        // The show picked earlier, kept in the settings.
        useSettings({{"webServiceUrl", server.base()},
                     {"webToken", server.token},
                     {"showId", QStringLiteral("523")},
                     {"showName", QStringLiteral("Summer fair")}});
        server.addShow(QStringLiteral("523"), QStringLiteral("Summer fair"));
        const char* rows[][5] = {{"41", "A1", "Lights", "光地", "1号馆"},
                                 {"42", "a1", "Lower case", "标摊", "1号馆"},
                                 {"43", "B2", "Boats", "Pavilion", "2号馆"},
                                 {"44", "A1", "Second A1", "标摊", "3号馆"},
                                 {"45", "C3", "Cups", "标摊", "4号馆"}};
        for (const auto& r : rows)
            server.addExhibitor(QStringLiteral("523"), QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                                QString::fromUtf8(r[2]), QString::fromUtf8(r[3]), QString::fromUtf8(r[4]));
        // Another show under the old default id, with the same numbers.
        for (const char* number : {"A1", "B2", "C3", "Z9"})
            server.addExhibitor(QStringLiteral("178"), QStringLiteral("90"), QString::fromLatin1(number),
                                QStringLiteral("Wrong show"), QStringLiteral("标摊"), QStringLiteral("9号馆"));
    }
    void TearDown() override
    {
        overrideSupportDir(QString());
        BoothTest::TearDown();
    }

    static QString cell(const exhlinkbatch& d, int r, int c) { return d.model()->item(r, c)->text(); }
    // A label's text can hold MText formatting codes; the comparisons need the bare words.
    static QString plain(const ExhLabel& l) { return cad::text::mtextToPlainText(l.text); }

    // Presses the link button and waits until the server has counted one request more than before,
    // so it can be used several times in a test. The 100 ms after that let the answer arrive and
    // be linked. A failed ASSERT in here ends this helper, not the test that called it.
    void autoLink(exhlinkbatch& dialog)
    {
        const int before = server.count("cad_get_exhibitors.php");
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_link")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return server.count("cad_get_exhibitors.php") > before; }));
        QTest::qWait(100);
    }

    ServiceServer server;
};

} // namespace exhlinkbatchtest

using namespace exhlinkbatchtest;

TEST(ExhLinkBatchMatch, ExactNumbersOnlyAndTheFirstWins)
{
    // Index 1 has a leading space and index 3 an empty number, and both are found by exactly that
    // text: nothing is trimmed or passed over. The A1 at index 2 loses to the one at index 0, and
    // 7 does not find 007.
    QVector<ExhibitorInfo> records{{"1", "A1", "", "", ""},
                                   {"2", " A1", "", "", ""},
                                   {"3", "A1", "", "", ""},
                                   {"4", "", "", "", ""},
                                   {"5", "007", "", "", ""}};
    // The scan and the hash the auto link uses agree.
    const QHash<QString, int> byNumber = exhibitorsByNumber(records);
    const struct {
        const char* number;
        int found;
    } cases[] = {{"A1", 0}, {" A1", 1}, {"a1", -1}, {"", 3}, {"7", -1}, {"007", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const QString number = QString::fromUtf8(c.number);
        EXPECT_EQ(findExhibitorByNumber(records, number), c.found);
        // The default of -1 makes a number missing from the hash look like the scan's own answer
        // for not found.
        EXPECT_EQ(byNumber.value(number, -1), c.found);
    }
    EXPECT_EQ(findExhibitorByNumber({}, QStringLiteral("A1")), -1);
}

TEST_F(ExhLinkBatch, AutoLinkByNumberThenOkWritesOnlyTheChangedBooths)
{
    // A booth linked here keeps the web id it had: the exhibitor's id is stored nowhere.
    booth(0, 0, 3000, 3000, QStringLiteral("A1")).setWebId(QStringLiteral("W7"), true);
    booth(5000, 0, 3000, 3000, QStringLiteral("B2"));
    // Z9 is an exhibitor of show 178 alone, so in show 523 this booth must stay unlinked.
    booth(10000, 0, 3000, 3000, QStringLiteral("Z9"));
    booth(15000, 0, 3000, 3000, QStringLiteral("A1"));
    const QList<ExhEntity> before = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(before.size(), 4);

    // show() returns at once, unlike exec(), so the test can press the buttons itself and read
    // result() afterwards.
    exhlinkbatch dialog(nullptr);
    dialog.show();
    ASSERT_EQ(dialog.model()->rowCount(), 4);
    EXPECT_EQ(dialog.model()->columnCount(), 7);
    EXPECT_TRUE(dialog.statusText().isEmpty());
    // Rows are numbered from 1.
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::Index), QStringLiteral("1"));
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::Index), QStringLiteral("3"));
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::Number), QStringLiteral("Z9"));
    autoLink(dialog);
    // The first 16 characters reach up to the comma after the show id, which leaves the token out
    // of the comparison.
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body.left(16), QByteArray("{\"showid\":\"523\","));
    // The two A1 booths and B2 make three; Z9 is the fourth.
    EXPECT_EQ(dialog.statusText(), QStringLiteral("3 of 4 booths linked to exhibitors of the show."));

    // Both booths numbered A1 take the first exhibitor A1; the lower-case a1 matches none.
    for (int r : {0, 3}) {
        EXPECT_EQ(cell(dialog, r, exhlinkbatch::CnName), QStringLiteral("Lights"));
        EXPECT_EQ(cell(dialog, r, exhlinkbatch::Hall), QStringLiteral("1号馆"));
        EXPECT_EQ(cell(dialog, r, exhlinkbatch::Style), QStringLiteral("光地"));
    }
    EXPECT_EQ(dialog.booths()[0].webId(), QStringLiteral("W7"));
    EXPECT_EQ(dialog.booths()[3].webId(), QString());
    // B2's decoration state names no style of the sheet: the booth keeps its style, the row says so.
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::CnName), QStringLiteral("Boats"));
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::Style), QStringLiteral("标摊"));
    EXPECT_EQ(dialog.booths()[1].style(), QStringLiteral("标摊"));
    EXPECT_FALSE(dialog.model()->item(1, exhlinkbatch::Style)->toolTip().isEmpty());
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::CnName), QString());
    // Nothing is written before OK.
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 4);
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        EXPECT_EQ(plain(b.cnLabel()), QString());

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QList<ExhEntity> after = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(after.size(), 4);
    // Looked up by the x of the base point: rewritten booths have new ids, and their place in the
    // query may have changed. insert_or_assign and at() work without a default-constructed
    // ExhEntity, which operator[] would need.
    std::map<QString, ExhEntity> byPlace;
    for (const ExhEntity& b : after)
        byPlace.insert_or_assign(QString::number(b.basePoint().x), b);
    EXPECT_EQ(plain(byPlace.at(QStringLiteral("0")).cnLabel()), QStringLiteral("Lights"));
    EXPECT_EQ(byPlace.at(QStringLiteral("0")).style(), QStringLiteral("光地"));
    EXPECT_EQ(byPlace.at(QStringLiteral("0")).we(), QStringLiteral("1号馆"));
    EXPECT_EQ(byPlace.at(QStringLiteral("0")).webId(), QStringLiteral("W7"));
    EXPECT_EQ(byPlace.at(QStringLiteral("15000")).webId(), QString());
    EXPECT_EQ(plain(byPlace.at(QStringLiteral("15000")).cnLabel()), QStringLiteral("Lights"));
    EXPECT_EQ(byPlace.at(QStringLiteral("5000")).style(), QStringLiteral("标摊"));
    EXPECT_EQ(byPlace.at(QStringLiteral("5000")).webId(), QString());
    // The booth that matched nobody keeps its reference.
    EXPECT_EQ(byPlace.at(QStringLiteral("10000")).id(), before[2].id());
    // A linked booth is written anew and gets another id, while an unlinked one keeps its own.
    // Other tests use this to tell whether OK touched a booth.
    EXPECT_NE(byPlace.at(QStringLiteral("0")).id(), before[0].id());
}

// Reading the booths when the dialog opens, and the auto link (the list read, then linked),
// show their progress over the window.
TEST_F(ExhLinkBatch, OpeningAndAutoLinkShowTheirProgress)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    booth(5000, 0, 3000, 3000, QStringLiteral("B2"));
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Without the delay even a loop over two booths brings up its progress window; otherwise it
    // could be over before the window is due.
    LoopProgress::setShowAfter(0);
    QStringList labels;
    QTimer poll;
    // An interval of 0 fires whenever events are handled, also from within a running loop, so
    // windows that exist just during the loop are caught. A label is noted once, in the order of
    // appearance, which the final comparison depends on.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible() && !labels.contains(d->labelText()))
                labels << d->labelText();
    });
    poll.start(0);
    {
        exhlinkbatch dialog(&window);
        // The label is there before show(), because the booths are read in the constructor.
        EXPECT_EQ(labels, QStringList{QObject::tr("reading booths...")});
        dialog.show();
        autoLink(dialog);
        EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Lights"));
    }
    poll.stop();
    // The delay is shared by the whole process, so the usual value is put back for the tests that
    // follow.
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    EXPECT_EQ(labels, (QStringList{QObject::tr("reading booths..."), exhlinkbatch::tr("Linking the booths...")}));
}

TEST_F(ExhLinkBatch, AutoLinkAsksForTheShowThePickerMadeCurrent)
{
    server.addShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    server.addShow(QStringLiteral("178"), QStringLiteral("Old fair"));
    server.addExhibitor(QStringLiteral("311"), QStringLiteral("77"), QStringLiteral("A1"),
                        QStringLiteral("Spring Lights"), QStringLiteral("标摊"), QStringLiteral("5号馆"));
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    {
        DlgSelExHibition picker(nullptr);
        picker.show();
        // The three are 523 from the fixture and the two added above. They are listed in the order
        // they were added, so item 1 is Spring fair.
        ASSERT_TRUE(waitFor([&] { return picker.showList()->count() == 3; }));
        // The show picked before is current until another is clicked.
        EXPECT_EQ(picker.showList()->currentItem()->text(), QStringLiteral("Summer fair"));
        QListWidget* shows = picker.showList();
        // List items are painted and have no widget of their own, so the click goes to the
        // viewport at the item's centre. This one click makes the show current; the picker is
        // simply destroyed afterwards, with no button pressed.
        QTest::mouseClick(shows->viewport(), Qt::LeftButton, {}, shows->visualItemRect(shows->item(1)).center());
        EXPECT_EQ(shows->item(1)->text(), QStringLiteral("Spring fair"));
    }
    exhlinkbatch dialog(nullptr);
    dialog.show();
    auto* named = dialog.findChild<QLabel*>(QStringLiteral("label_show"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text(), QStringLiteral("Show: Spring fair"));
    autoLink(dialog);
    // The request must carry the picked show. The settings written by the fixture named 523, where
    // A1 would have brought Lights.
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body.left(16), QByteArray("{\"showid\":\"311\","));
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Spring Lights"));
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::Hall), QStringLiteral("5号馆"));
}

TEST_F(ExhLinkBatch, RowLinkTakesThePickedExhibitorOnly)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    booth(5000, 0, 3000, 3000, QStringLiteral("X5"));
    exhlinkbatch dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The row's button opens the search; its list does not link the other rows.
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(waitFor([] { return qobject_cast<DialogSearchDrawing*>(QApplication::activeModalWidget()); }));
        auto* search = qobject_cast<DialogSearchDrawing*>(QApplication::activeModalWidget());
        // Five rows are the whole list of show 523, and row 4 is C3 with the company Cups.
        ASSERT_TRUE(waitFor([&] { return search->model()->rowCount() == 5; }));
        search->on_tableView_doubleClicked(search->model()->index(4, 0));
    });
    // The link cell is a button the grid's delegate draws; a click on it is the row's link.
    const QModelIndex link = dialog.model()->index(1, exhlinkbatch::Link);
    EXPECT_EQ(link.data().toString(), QStringLiteral("link"));
    EXPECT_EQ(link.data(GModelItemDelegate::KindRole).toInt(), int(GModelItemDelegate::ButtonItem));
    EXPECT_FALSE(link.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(dialog.tree()->itemDelegate(), dialog.delegate());
    const QRect rect = dialog.tree()->visualRect(link);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(dialog.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The booth was X5: linking a row by hand also gives it the number of the picked exhibitor,
    // whether or not the two agreed before.
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::Number), QStringLiteral("C3"));
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::CnName), QStringLiteral("Cups"));
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::Index), QStringLiteral("2"));
    EXPECT_EQ(dialog.booths()[1].webId(), QString());
    // Booth A1 has a match in the list the search has just loaded, and still stays unlinked.
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QString());

    // Cancel leaves the drawing as it was.
    const QList<ExhEntity> before = ExhStyleMan::exhMan().query().booths();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_cancel")), Qt::LeftButton);
    const QList<ExhEntity> after = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].id(), before[i].id());
        EXPECT_TRUE(after[i].webId().isEmpty());
    }
}

TEST_F(ExhLinkBatch, AFailedListChangesNothingAndSaysWhy)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    // In this mode the answer cannot be used as a list of exhibitors, so the press ends in an
    // error text and not in links.
    server.modes["cad_get_exhibitors.php"] = Mode::Html;
    exhlinkbatch dialog(nullptr);
    dialog.show();
    autoLink(dialog);
    ASSERT_TRUE(waitFor([&] { return !dialog.statusText().isEmpty(); }));
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QString());
    // A booth that is written gets a new id, so finding the same one after OK shows that the
    // drawing was left alone.
    const cad::db::ObjectId id = ExhStyleMan::exhMan().query().booths().value(0, ExhEntity(doc())).id();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().value(0, ExhEntity(doc())).id(), id);
}

// The exhibitor's list has no English name: a link leaves none of the booth's previous
// exhibitor, in the table and on the booth.
TEST_F(ExhLinkBatch, LinkingSetsOrClearsEveryName)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    b.cnLabel().text = QStringLiteral("旧公司");
    b.enLabel().text = QStringLiteral("Old Company Ltd");
    // Puts the changed labels into the drawing, which is where the dialog reads them from.
    b.recreate(false);
    exhlinkbatch dialog(nullptr);
    dialog.show();
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::EnName), QStringLiteral("Old Company Ltd"));
    autoLink(dialog);
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Lights"));
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::EnName), QString());
    EXPECT_EQ(plain(dialog.booths()[0].enLabel()), QString());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    const ExhEntity written = ExhStyleMan::exhMan().query().booths().value(0, ExhEntity(doc()));
    EXPECT_EQ(plain(written.cnLabel()), QStringLiteral("Lights"));
    EXPECT_EQ(plain(written.enLabel()), QString());

    // An exhibitor without a company name clears the Chinese name too.
    exhlinkbatch again(nullptr);
    // linkRow needs no request: it takes the exhibitor's id, number, company, decoration state and
    // hall directly. After the OK above the booth in the drawing bears the name Lights, so an
    // empty cell here means the name was cleared and not that it was missing from the start.
    again.linkRow(0, {QStringLiteral("46"), QStringLiteral("D4"), QString(), QStringLiteral("标摊"), QString()});
    EXPECT_EQ(cell(again, 0, exhlinkbatch::CnName), QString());
    EXPECT_EQ(plain(again.booths()[0].cnLabel()), QString());
    EXPECT_EQ(cell(again, 0, exhlinkbatch::Number), QStringLiteral("D4"));
}

// Every column is at least as wide as its header and its texts, also after a link brought
// longer ones.
TEST_F(ExhLinkBatch, ColumnsFitTheirTexts)
{
    // The booth has its long number from the start, but company and hall arrive with the link, so
    // their columns have to grow while the dialog is open.
    server.addExhibitor(QStringLiteral("523"), QStringLiteral("47"), QStringLiteral("LONG-NUMBER-0001"),
                        QStringLiteral("Northern Lights Exhibition Engineering Company Limited"),
                        QStringLiteral("特装"), QStringLiteral("国际会展中心第十二号馆"));
    booth(0, 0, 3000, 3000, QStringLiteral("LONG-NUMBER-0001"));
    booth(5000, 0, 3000, 3000, QStringLiteral("B2"));
    exhlinkbatch dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto fits = [&](const char* when) {
        // Cells and header can have different fonts, so each is measured with its own. The bare
        // text width is the least a column needs to show the text whole.
        const QFontMetrics metrics(dialog.tree()->font());
        const QHeaderView* header = dialog.tree()->header();
        for (int c = 0; c < dialog.model()->columnCount(); ++c) {
            const QString title = dialog.model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(c), QFontMetrics(header->font()).horizontalAdvance(title))
                << when << " header " << c;
            for (int r = 0; r < dialog.model()->rowCount(); ++r)
                EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(cell(dialog, r, c)))
                    << when << " row " << r << " column " << c;
        }
    };
    fits("opened");
    autoLink(dialog);
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName),
              QStringLiteral("Northern Lights Exhibition Engineering Company Limited"));
    fits("linked");
}

// Each auto link ends by saying how many booths it linked, none included.
TEST_F(ExhLinkBatch, EachAutoLinkSaysHowManyBoothsItLinked)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    booth(5000, 0, 3000, 3000, QStringLiteral("Q7"));
    booth(10000, 0, 3000, 3000, QStringLiteral("C3"));
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/cn.qm")));
    // Installed before the dialog is built, so that the dialog's texts come out in Chinese.
    QCoreApplication::installTranslator(&chinese);
    exhlinkbatch dialog(nullptr);
    dialog.show();
    autoLink(dialog);
    const QString some = dialog.statusText();
    // A show whose exhibitors match no booth.
    LumoAccessNet::setShow(QStringLiteral("640"), QStringLiteral("Empty fair"));
    autoLink(dialog);
    const QString none = dialog.statusText();
    // Both texts are stored by now. The translator works on the whole application and is taken out
    // before anything is compared.
    QCoreApplication::removeTranslator(&chinese);
    EXPECT_EQ(some, QStringLiteral("已关联 2 个展位（共 3 个）。"));
    EXPECT_EQ(none, QStringLiteral("已关联 0 个展位（共 3 个）。"));
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body.left(16), QByteArray("{\"showid\":\"640\","));
}

// While the list is asked for, the busy row shows with 取消, and more presses send
// nothing; 取消 stops the wait and the late list links nothing.
TEST_F(ExhLinkBatch, AutoLinkShowsItIsBusyAndSendsOneRequestPerPress)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    server.modes["cad_get_exhibitors.php"] = Mode::Slow;
    // The answer is held back for 400 ms, long enough to look at the buttons and the busy row
    // while the request is under way.
    server.slowMs = 400;
    exhlinkbatch dialog(nullptr);
    dialog.show();
    auto* link = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_link"));
    OnlineBusyRow* busy = dialog.busyRow();
    EXPECT_FALSE(busy->bar()->isVisible());
    // The first press disables the button, so the other two have no effect; the request count
    // below must be 1.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(busy->bar()->isVisible());
    EXPECT_TRUE(busy->cancelButton()->isVisible());
    EXPECT_FALSE(link->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !busy->isBusy(); }));
    EXPECT_EQ(server.count("cad_get_exhibitors.php"), 1);
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Lights"));
    EXPECT_FALSE(busy->bar()->isVisible());
    EXPECT_TRUE(link->isEnabled());

    // Swaps the show's list for a single A1 with another company, so a late link would be seen as
    // Lights turning into Too late.
    server.exhibitors[QStringLiteral("523")] = jsx::jsonVar();
    server.addExhibitor(QStringLiteral("523"), QStringLiteral("50"), QStringLiteral("A1"), QStringLiteral("Too late"),
                        QStringLiteral("标摊"), QStringLiteral("1号馆"));
    QTest::mouseClick(link, Qt::LeftButton);
    // Cancelling has to happen in mid-request: the server has counted this one but still holds its
    // answer.
    ASSERT_TRUE(waitFor([&] { return server.count("cad_get_exhibitors.php") == 2; }));
    QTest::mouseClick(busy->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(busy->bar()->isVisible());
    EXPECT_TRUE(link->isEnabled());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Cancelled."));
    // Longer than the 400 ms delay, so the late answer has had its chance to do something.
    QTest::qWait(600);
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Lights"));
}

// With no show ever picked the batch command opens the picker first, which asks for one;
// the show picked there is the batch's and is kept.
TEST_F(ExhLinkBatch, WithoutAShowTheBatchCommandSendsThePlannerToThePicker)
{
    // The fixture stored a show in the settings; it has to go, or the batch would open without the
    // picker.
    setSysConfig(QStringLiteral("showId"), QString());
    setSysConfig(QStringLiteral("showName"), QString());
    LumoAccessNet::resetSession();
    ASSERT_TRUE(logIn(server));
    server.addShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));

    QString prompt, named;
    bool batchOpened = false;
    QTimer poll;
    // runBatchLink does not return while its windows are open, so this timer plays the user. Every
    // 20 ms it looks at the active modal window: in the picker it clicks a show and closes, in the
    // batch it reads the show's label and rejects.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* picker = qobject_cast<DlgSelExHibition*>(modal)) {
            // The list of shows comes by request. Until both are there, the timer leaves the
            // picker alone and tries again at the next tick.
            if (picker->showList()->count() < 2)
                return;
            prompt = picker->findChild<QLabel*>(QStringLiteral("label_prompt"))->text();
            QListWidget* shows = picker->showList();
            QTest::mouseClick(shows->viewport(), Qt::LeftButton, {}, shows->visualItemRect(shows->item(0)).center());
            picker->on_pushButton_Close_clicked();
        } else if (auto* batch = qobject_cast<exhlinkbatch*>(modal)) {
            batchOpened = true;
            named = batch->findChild<QLabel*>(QStringLiteral("label_show"))->text();
            batch->reject();
        }
    });
    poll.start(20);
    runBatchLink(nullptr);
    poll.stop();
    EXPECT_EQ(prompt, QStringLiteral("Pick the show to work with, then close this window."));
    EXPECT_TRUE(batchOpened);
    EXPECT_EQ(named, QStringLiteral("Show: Summer fair"));
    // The pick went into the settings, so the next batch command finds a show.
    EXPECT_EQ(getSysConfig(QStringLiteral("showId"), QString()), QStringLiteral("523"));

    // A picker closed without a show (the list failed) opens no batch.
    setSysConfig(QStringLiteral("showId"), QString());
    LumoAccessNet::resetSession();
    ASSERT_TRUE(logIn(server));
    server.modes["cad_get_showlist.php"] = Mode::ServerError;
    batchOpened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The picker is closed once it has a status text, that is after the failed list was
        // reported. Closing it earlier would test a picker that was still loading.
        if (auto* picker = qobject_cast<DlgSelExHibition*>(modal); picker && !picker->statusText().isEmpty())
            picker->on_pushButton_Close_clicked();
        else if (auto* batch = qobject_cast<exhlinkbatch*>(modal)) {
            // Not expected, but an opened batch has to be closed all the same, or runBatchLink
            // would not return and the test would hang instead of failing.
            batchOpened = true;
            batch->reject();
        }
    });
    closer.start(20);
    runBatchLink(nullptr);
    closer.stop();
    EXPECT_FALSE(batchOpened);
}

// The service refuses the token during an auto link: the login dialog comes again, and
// after the login the list is asked for anew and linked.
TEST_F(ExhLinkBatch, ARefusedTokenBringsTheLoginAgainAndThenTheList)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    ASSERT_TRUE(logIn(server));
    exhlinkbatch dialog(nullptr);
    dialog.show();
    // The service forgot the token: the next login hands out another.
    const QString issued = server.token;
    // From here on the server wants a token the client does not have, so the next request is
    // refused.
    server.token = QStringLiteral("RENEWED");
    QString reason;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* login = qobject_cast<LoginYunDialog*>(QApplication::activeModalWidget());
        // The reason doubles as a flag: once it is filled, later ticks do not answer the login a
        // second time, even if its window is still open.
        if (!login || !reason.isEmpty())
            return;
        reason = login->reason();
        EXPECT_FALSE(LumoAccessNet::isLoggedIn());
        answerLogin(login, server);
    });
    poll.start(20);
    // The first request is refused and the names come with the second, so the wait below is for
    // the linked cell and not for a request to arrive.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_link")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return cell(dialog, 0, exhlinkbatch::CnName) == QLatin1String("Lights"); }));
    poll.stop();
    EXPECT_NE(issued, server.token);
    EXPECT_EQ(reason, QStringLiteral("The online service ended the login; please log in again."));
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    // One login by logIn and one after the refusal; likewise one refused request for the list and
    // one that was sent again.
    EXPECT_EQ(server.count("cad_login.php"), 2);
    EXPECT_EQ(server.count("cad_get_exhibitors.php"), 2);
    // The repeated request asks for the same show, with the token from the second login and not
    // the one kept from before.
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body, QByteArray("{\"showid\":\"523\",\"token\":\"RENEWED\"}\n"));
    // The password is kept nowhere.
    QFile settings(sysConfigPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(server.password.toUtf8()));
}

TEST_F(ExhLinkBatch, ADrawingWithoutBoothsShowsAnEmptyTable)
{
    // With no booths the table has no rows, but its seven columns are still set up.
    exhlinkbatch dialog(nullptr);
    EXPECT_EQ(dialog.model()->rowCount(), 0);
    EXPECT_EQ(dialog.model()->columnCount(), 7);
}

TEST_F(ExhLinkBatch, BoothsSendTheirNumberAreaAndWebId)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    b.setWebId(QStringLiteral("41"), false);
    bool done = false;
    // The lambda notes the end of the request whatever its outcome, because the checks are about
    // what the server received.
    QObject::connect(LumoAccessNet::instance()->modifyExh(b), &LumoRequest::finished,
                     [&](bool, jsx::jsonVar, QString) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    jsx::jsonVar body;
    ASSERT_TRUE(body.parse(server.last("cad_up_exhibitors.php")->body.toStdString()));
    jsx::jsonVar row = body.lookup("data").at(0);
    EXPECT_EQ(row.lookup("booth_number").toQString(), QStringLiteral("A1"));
    // The area goes out as the label's plain text, without formatting codes. The check after it
    // rules out that the two agree merely by both being empty.
    EXPECT_EQ(row.lookup("booth_squ").toQString(), plain(b.squLabel()));
    EXPECT_FALSE(row.lookup("booth_squ").toQString().isEmpty());
    EXPECT_EQ(row.lookup("id").toQString(), QStringLiteral("41"));
}

// An exhibitor whose hall is longer than a drawing keeps as a booth property is not linked:
// the row says so and the drawing stays savable; the others link as usual.
TEST_F(ExhLinkBatch, AnExhibitorWithATextTooLongIsNotLinked)
{
    // Two halls on either side of the limit: 40000 characters are refused, while 32752 are still
    // accepted and must come through the write in full.
    server.addExhibitor(QStringLiteral("523"), QStringLiteral("46"), QStringLiteral("D4"), QStringLiteral("Long"),
                        QStringLiteral("标摊"), QString(40000, QChar(u'馆')));
    server.addExhibitor(QStringLiteral("523"), QStringLiteral("47"), QStringLiteral("D5"), QStringLiteral("Longest"),
                        QStringLiteral("标摊"), QString(32752, QChar(u'馆')));
    booth(0, 0, 3000, 3000, QStringLiteral("D4"));
    booth(5000, 0, 3000, 3000, QStringLiteral("C3"));
    booth(10000, 0, 3000, 3000, QStringLiteral("D5"));
    exhlinkbatch dialog(nullptr);
    dialog.show();
    autoLink(dialog);
    // The status names the booth number and the length that was too much, so the planner can find
    // the entry.
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("D4"))) << dialog.statusText().toStdString();
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("40000"))) << dialog.statusText().toStdString();
    // C3 and D5 are linked and D4 is not, so a refused exhibitor does not stop the ones after it.
    EXPECT_TRUE(dialog.statusText().startsWith(QStringLiteral("2 of 3 booths linked")))
        << dialog.statusText().toStdString();
    EXPECT_FALSE(dialog.model()->item(0, exhlinkbatch::Hall)->toolTip().isEmpty());
    // The exhibitor is refused as a whole: the company name Long would fit, but it is not taken
    // either.
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QString());
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::CnName), QStringLiteral("Cups"));
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::CnName), QStringLiteral("Longest"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    std::map<QString, ExhEntity> byPlace;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        byPlace.insert_or_assign(QString::number(b.basePoint().x), b);
    EXPECT_EQ(byPlace.at(QStringLiteral("0")).we(), QString());
    EXPECT_EQ(byPlace.at(QStringLiteral("5000")).we(), QStringLiteral("4号馆"));
    EXPECT_EQ(byPlace.at(QStringLiteral("10000")).we(), QString(32752, QChar(u'馆')));
    // Encodes the whole drawing, with the hall of 32752 characters in it; a booth property too
    // long to store would show up here at the latest.
    EXPECT_NO_THROW(cad::dwg::writeDwgData(db.get()));
}
