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
#include "net/LumoAccessNet.h"
#include "net/exhlinkbatch.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/LoopProgress.h"

#include "support/TestPaths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace exhlinkbatchtest {

using namespace servicetest;

class ExhLinkBatch : public boothtest::BoothTest {
protected:
    void SetUp() override
    {
        BoothTest::SetUp();
        initNetworkManager();
        server.token = QStringLiteral("INITIAL");
        useSettings({{"webServiceUrl", server.base()}, {"webToken", server.token}});
        const char* rows[][5] = {{"41", "A1", "Lights", "光地", "1号馆"},
                                 {"42", "a1", "Lower case", "标摊", "1号馆"},
                                 {"43", "B2", "Boats", "Pavilion", "2号馆"},
                                 {"44", "A1", "Second A1", "标摊", "3号馆"},
                                 {"45", "C3", "Cups", "标摊", "4号馆"}};
        for (const auto& r : rows)
            server.addExhibitor(QStringLiteral("178"), QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                                QString::fromUtf8(r[2]), QString::fromUtf8(r[3]), QString::fromUtf8(r[4]));
    }
    void TearDown() override
    {
        overrideSupportDir(QString());
        BoothTest::TearDown();
    }

    static QString cell(const exhlinkbatch& d, int r, int c) { return d.model()->item(r, c)->text(); }
    static QString plain(const ExhLabel& l) { return cad::text::mtextToPlainText(l.text); }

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
    QVector<ExhibitorInfo> records{{"1", "A1", "", "", ""}, {"2", " A1", "", "", ""}, {"3", "A1", "", "", ""},
                                   {"4", "", "", "", ""},   {"5", "007", "", "", ""}};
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
        EXPECT_EQ(byNumber.value(number, -1), c.found);
    }
    EXPECT_EQ(findExhibitorByNumber({}, QStringLiteral("A1")), -1);
}

TEST_F(ExhLinkBatch, AutoLinkByNumberThenOkWritesOnlyTheChangedBooths)
{
    // A booth linked here keeps the web id it had: the exhibitor's id is stored nowhere.
    booth(0, 0, 3000, 3000, QStringLiteral("A1")).setWebId(QStringLiteral("W7"), true);
    booth(5000, 0, 3000, 3000, QStringLiteral("B2"));
    booth(10000, 0, 3000, 3000, QStringLiteral("Z9"));
    booth(15000, 0, 3000, 3000, QStringLiteral("A1"));
    const QList<ExhEntity> before = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(before.size(), 4);

    exhlinkbatch dialog(nullptr);
    dialog.show();
    ASSERT_EQ(dialog.model()->rowCount(), 4);
    EXPECT_EQ(dialog.model()->columnCount(), 7);
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::Index), QStringLiteral("2"));
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::Number), QStringLiteral("Z9"));
    autoLink(dialog);
    EXPECT_TRUE(dialog.statusText().isEmpty());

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
    QMap<QString, ExhEntity> byPlace;
    for (const ExhEntity& b : after)
        byPlace[QString::number(b.basePoint().x)] = b;
    EXPECT_EQ(plain(byPlace["0"].cnLabel()), QStringLiteral("Lights"));
    EXPECT_EQ(byPlace["0"].style(), QStringLiteral("光地"));
    EXPECT_EQ(byPlace["0"].we(), QStringLiteral("1号馆"));
    EXPECT_EQ(byPlace["0"].webId(), QStringLiteral("W7"));
    EXPECT_EQ(byPlace["15000"].webId(), QString());
    EXPECT_EQ(plain(byPlace["15000"].cnLabel()), QStringLiteral("Lights"));
    EXPECT_EQ(byPlace["5000"].style(), QStringLiteral("标摊"));
    EXPECT_EQ(byPlace["5000"].webId(), QString());
    // The booth that matched nobody keeps its reference.
    EXPECT_EQ(byPlace["10000"].id(), before[2].id());
    EXPECT_NE(byPlace["0"].id(), before[0].id());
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
    LoopProgress::setShowAfter(0);
    QStringList labels;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible() && !labels.contains(d->labelText()))
                labels << d->labelText();
    });
    poll.start(0);
    {
        exhlinkbatch dialog(&window);
        EXPECT_EQ(labels, QStringList{QObject::tr("reading booths...")});
        dialog.show();
        autoLink(dialog);
        EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QStringLiteral("Lights"));
    }
    poll.stop();
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    EXPECT_EQ(labels, (QStringList{QObject::tr("reading booths..."), exhlinkbatch::tr("Linking the booths...")}));
}

TEST_F(ExhLinkBatch, AutoLinkAsksForTheShowThePickerMadeCurrent)
{
    server.addShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    server.addShow(QStringLiteral("178"), QStringLiteral("Old fair"));
    server.addExhibitor(QStringLiteral("311"), QStringLiteral("77"), QStringLiteral("A1"), QStringLiteral("Spring Lights"),
                        QStringLiteral("标摊"), QStringLiteral("5号馆"));
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    {
        DlgSelExHibition picker(nullptr);
        picker.show();
        ASSERT_TRUE(waitFor([&] { return picker.showList()->count() == 2; }));
    }
    exhlinkbatch dialog(nullptr);
    dialog.show();
    auto* named = dialog.findChild<QLabel*>(QStringLiteral("label_show"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text(), QStringLiteral("Show: Spring fair"));
    autoLink(dialog);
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
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::Number), QStringLiteral("C3"));
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::CnName), QStringLiteral("Cups"));
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::Index), QStringLiteral("1"));
    EXPECT_EQ(dialog.booths()[1].webId(), QString());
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
    server.modes["cad_get_exhibitors.php"] = Mode::Html;
    exhlinkbatch dialog(nullptr);
    dialog.show();
    autoLink(dialog);
    ASSERT_TRUE(waitFor([&] { return !dialog.statusText().isEmpty(); }));
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QString());
    const cad::db::ObjectId id = ExhStyleMan::exhMan().query().booths().value(0).id();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().value(0).id(), id);
}

TEST_F(ExhLinkBatch, ADrawingWithoutBoothsShowsAnEmptyTable)
{
    exhlinkbatch dialog(nullptr);
    EXPECT_EQ(dialog.model()->rowCount(), 0);
    EXPECT_EQ(dialog.model()->columnCount(), 7);
}

TEST_F(ExhLinkBatch, BoothsSendTheirNumberAreaAndWebId)
{
    ExhEntity b = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    b.setWebId(QStringLiteral("41"), false);
    bool done = false;
    QObject::connect(LumoAccessNet::instance()->modifyExh(b), &LumoRequest::finished,
                     [&](bool, jsx::jsonVar, QString) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    jsx::jsonVar body;
    ASSERT_TRUE(body.parse(server.last("cad_up_exhibitors.php")->body.toStdString()));
    jsx::jsonVar row = body.lookup("data").at(0);
    EXPECT_EQ(row.lookup("booth_number").toQString(), QStringLiteral("A1"));
    EXPECT_EQ(row.lookup("booth_squ").toQString(), plain(b.squLabel()));
    EXPECT_FALSE(row.lookup("booth_squ").toQString().isEmpty());
    EXPECT_EQ(row.lookup("id").toQString(), QStringLiteral("41"));
}

// An exhibitor whose hall is longer than a drawing keeps as a booth property is not linked:
// the row says so and the drawing stays savable; the others link as usual.
TEST_F(ExhLinkBatch, AnExhibitorWithATextTooLongIsNotLinked)
{
    server.addExhibitor(QStringLiteral("178"), QStringLiteral("46"), QStringLiteral("D4"), QStringLiteral("Long"),
                        QStringLiteral("标摊"), QString(40000, QChar(u'馆')));
    server.addExhibitor(QStringLiteral("178"), QStringLiteral("47"), QStringLiteral("D5"), QStringLiteral("Longest"),
                        QStringLiteral("标摊"), QString(32752, QChar(u'馆')));
    booth(0, 0, 3000, 3000, QStringLiteral("D4"));
    booth(5000, 0, 3000, 3000, QStringLiteral("C3"));
    booth(10000, 0, 3000, 3000, QStringLiteral("D5"));
    exhlinkbatch dialog(nullptr);
    dialog.show();
    autoLink(dialog);
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("D4"))) << dialog.statusText().toStdString();
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("40000"))) << dialog.statusText().toStdString();
    EXPECT_FALSE(dialog.model()->item(0, exhlinkbatch::Hall)->toolTip().isEmpty());
    EXPECT_EQ(cell(dialog, 0, exhlinkbatch::CnName), QString());
    EXPECT_EQ(cell(dialog, 1, exhlinkbatch::CnName), QStringLiteral("Cups"));
    EXPECT_EQ(cell(dialog, 2, exhlinkbatch::CnName), QStringLiteral("Longest"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok")), Qt::LeftButton);
    QMap<QString, ExhEntity> byPlace;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        byPlace[QString::number(b.basePoint().x)] = b;
    EXPECT_EQ(byPlace["0"].we(), QString());
    EXPECT_EQ(byPlace["5000"].we(), QStringLiteral("4号馆"));
    EXPECT_EQ(byPlace["10000"].we(), QString(32752, QChar(u'馆')));
    EXPECT_NO_THROW(cad::dwg::writeDwgData(db.get()));
}
