/*
 * Drives the login dialog, the show and drawing picker and the exhibitor search against a local
 * test server, from mouse clicks to the bytes sent and the files written. A test first sets how
 * the server replies, then queues answers for the message boxes and file dialogs it expects, then
 * clicks and waits until a condition holds. The dialogs share one client session, so the login,
 * the token and the current show pass from one dialog to the next inside a test. Checks therefore
 * look at three places: the widgets, the requests the server counted and the client's stored
 * state.
 */
#include "net/ServiceTestServer.h"

#include "app/ShellTestSupport.h"
#include "net/DialogSearchDrawing.h"
#include "net/DlgSelExHibition.h"
#include "net/HttpHelpers.h"
#include "net/LoginYunDialog.h"
#include "net/LumoAccessNet.h"
#include "net/OnlineBusyRow.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

namespace onlinedialogstest {

using namespace servicetest;
using shelltest::DialogAnswers;

// GoogleTest builds a new fixture object for each test, so the server, its request counts and its
// reply modes start fresh. Client settings and session are reached through static calls and do not
// belong to this object, which is why SetUp sets the address and the timeouts again.
class OnlineDialogs : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The expected window titles, messages and
    // button texts below are the Chinese ones, so they depend on this translation being installed.
    static void SetUpTestSuite() { testtranslation::installChinese(); }
    void SetUp() override
    {
        initNetworkManager();
        // The server is a member and so already exists when SetUp runs; its base address can be
        // given to the client before a dialog sends anything.
        useSettings({{"webServiceUrl", server.base()}});
        // Set anew for each test because the timeouts are changed elsewhere:
        // PickerFailuresAreOneChineseSentence ends with 400 ms in force, too short for tests that
        // let the server delay a reply by 300 or 400 ms.
        LumoAccessNet::setTimeouts(3000, 3000);
        // The first show is not the client's default show "178", which also has exhibitors.
        server.addShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
        server.addShow(QStringLiteral("205"), QStringLiteral("Autumn fair"));
        // File 1 belongs to the second show on purpose. A picker that took the first file of the
        // whole list, instead of the first one of the current show, would select id 1 where the
        // tests expect id 2.
        server.addFile(QStringLiteral("1"), QStringLiteral("205"), QStringLiteral("autumn.dwg"), dwgBytes("AC1021"));
        server.addFile(QStringLiteral("2"), QStringLiteral("311"), QStringLiteral("hall A.dwg"), dwgBytes("AC1018"));
        server.addFile(QStringLiteral("3"), QStringLiteral("311"), QStringLiteral("hall B.dwg"), dwgBytes("AC1024"));
        // The three exhibitors of show 311 differ in number and company, while "standard" and the
        // hall names stand in the columns the search must not look at. The tests tell a match in
        // the right column from one in the wrong column by these values.
        server.addExhibitor(QStringLiteral("311"), QStringLiteral("31"), QStringLiteral("A101"),
                            QStringLiteral("north lights ltd"), QStringLiteral("standard"), QStringLiteral("1号馆"));
        server.addExhibitor(QStringLiteral("311"), QStringLiteral("32"), QStringLiteral("B202"),
                            QStringLiteral("Blue Harbour"), QStringLiteral("raw space"), QStringLiteral("2号馆"));
        server.addExhibitor(QStringLiteral("311"), QStringLiteral("33"), QStringLiteral("C303"),
                            QStringLiteral("展览公司"), QStringLiteral("standard"), QStringLiteral("A馆"));
        server.addExhibitor(QStringLiteral("178"), QStringLiteral("90"), QStringLiteral("Z1"),
                            QStringLiteral("default show"), QStringLiteral("standard"), QStringLiteral("1号馆"));
    }
    void TearDown() override { overrideSupportDir(QString()); }

    // Returns the entries in row order, so a comparison with a QStringList checks the order and
    // the count as well as the names.
    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Reads the cells of one column from top to bottom. QStandardItemModel::item() returns null
    // for a cell that was not set, so c must be a column the dialog fills in each row.
    static QStringList column(const QStandardItemModel* model, int c)
    {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->item(r, c)->text();
        return out;
    }

    // Tests steer it through modes, rawReplies, slowMs and token, and read back count(), last()
    // and stored. Requests are looked up by a piece of their path: "upload/" finds the download of
    // /vupa/cad/upload/autumn.dwg, while uploads are found under cad_upload_file_ok.php.
    ServiceServer server;
};

} // namespace onlinedialogstest

using namespace onlinedialogstest;

TEST_F(OnlineDialogs, LoginDialogStates)
{
    LoginYunDialog dialog(nullptr);
    dialog.show();
    auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_2"));
    auto* login = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_2"));
    // findChild returns null when no child has the object name, so a renamed widget stops the test
    // here instead of crashing it further down.
    ASSERT_TRUE(user && password && login);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("登录云盘"));
    EXPECT_TRUE(user->text().isEmpty());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->text(), QStringLiteral("登录"));

    // Empty fields go out as they are; the button waits for the answer, the busy row shows.
    server.modes["cad_login.php"] = Mode::Slow;
    // The delay keeps the request open while the lines after the clicks look at the disabled
    // button and the busy row. With an immediate answer these states could be over before they are
    // checked.
    server.slowMs = 400;
    EXPECT_FALSE(dialog.busyRow()->bar()->isVisible());
    // The answers are queued before the click because the message box opens while events are
    // processed, when the test's own code is not running to press its button.
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    QTest::mouseClick(login, Qt::LeftButton);
    // The second click falls on the button that the first one disabled. The count of 1 further
    // down shows that it sent no second request.
    QTest::mouseClick(login, Qt::LeftButton);
    EXPECT_FALSE(login->isEnabled());
    EXPECT_TRUE(dialog.busyRow()->bar()->isVisible());
    EXPECT_EQ(dialog.busyRow()->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog.busyRow()->text(), QStringLiteral("正在等待在线服务……"));
    ASSERT_TRUE(waitFor([&] { return answers.allUsed(); }));
    EXPECT_FALSE(dialog.busyRow()->bar()->isVisible());
    EXPECT_EQ(server.count("cad_login.php"), 1);
    EXPECT_EQ(server.last("cad_login.php")->body, QByteArray("{\"email\":\"\",\"pass\":\"\"}\n"));
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("错误"));
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("用户名或密码错误！"));
    EXPECT_TRUE(login->isEnabled());
    EXPECT_TRUE(dialog.isVisible());

    // A service that cannot be reached is said so.
    server.modes["cad_login.php"] = Mode::ServerError;
    QTest::keyClicks(user, server.email);
    QTest::keyClicks(password, server.password);
    DialogAnswers failure;
    failure.button(QStringLiteral("OK"));
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return failure.allUsed(); }));
    EXPECT_EQ(failure.boxes().value(0).text, QStringLiteral("在线服务返回错误 500。"));
    // A failure leaves the typed name in place, and the next login relies on it: it clicks the
    // button again without typing anything.
    EXPECT_EQ(user->text(), server.email);
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());

    server.modes.clear();
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    // Three requests in all: one with empty fields, one answered with error 500 and one that
    // succeeded. The doubled first click adds nothing.
    EXPECT_EQ(server.count("cad_login.php"), 3);
}

TEST_F(OnlineDialogs, LoginGateStopsWhenCancelled)
{
    // The timer must be armed before ensureLoggedIn, which does not return while its modal dialog
    // is open. It fires inside the dialog's own event loop and finds the dialog as the active
    // modal widget.
    QTimer::singleShot(100, [] {
        if (auto* dialog = qobject_cast<LoginYunDialog*>(QApplication::activeModalWidget()))
            cancelLogin(dialog);
    });
    EXPECT_FALSE(LoginYunDialog::ensureLoggedIn(nullptr));
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    EXPECT_EQ(server.count("cad_login.php"), 0);

    // After this login no timer is armed for the second ensureLoggedIn call, so a dialog opening
    // there would have nobody to close it.
    ASSERT_TRUE(logIn(server));
    // Logged in: no dialog at all.
    EXPECT_TRUE(LoginYunDialog::ensureLoggedIn(nullptr));
}

TEST_F(OnlineDialogs, PickerListsTheDrawingsOfTheShowAndMovesThem)
{
    ASSERT_TRUE(logIn(server));
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    // The drawing list needs both the files and a current show, so once it has entries both
    // replies have been handled and the show list can be checked without another wait.
    ASSERT_TRUE(waitFor([&] { return dialog.drawingList()->count() > 0; }));
    EXPECT_EQ(texts(dialog.showList()), (QStringList{QStringLiteral("Spring fair"), QStringLiteral("Autumn fair")}));
    EXPECT_EQ(dialog.showList()->currentItem()->data(DlgSelExHibition::kIdRole).toString(), QStringLiteral("311"));
    // The first drawing of the show is current though another show's comes first.
    EXPECT_EQ(texts(dialog.drawingList()), (QStringList{QStringLiteral("hall A.dwg"), QStringLiteral("hall B.dwg")}));
    EXPECT_EQ(dialog.drawingList()->currentItem()->data(DlgSelExHibition::kIdRole).toString(), QStringLiteral("2"));

    // A click on a show lists its drawings and makes it the show of exhibitor queries.
    QListWidget* shows = dialog.showList();
    // Item views receive mouse events on their viewport, and visualItemRect gives viewport
    // coordinates, so the click has to be sent there and not to the list widget itself.
    QTest::mouseClick(shows->viewport(), Qt::LeftButton, {}, shows->visualItemRect(shows->item(1)).center());
    // Checked without waiting: the file list already loaded covers both shows, and the click
    // merely selects the entries of show 205 from it.
    EXPECT_EQ(texts(dialog.drawingList()), QStringList{QStringLiteral("autumn.dwg")});
    EXPECT_EQ(LumoAccessNet::showId(), QStringLiteral("205"));

    // Download over an existing file, then upload it back for the show.
    const QString dir = testpaths::tempDir();
    const QString target = dir + QStringLiteral("/mine.dwg");
    ASSERT_TRUE(writeOldFile(target));
    // This queue answers the file dialog and then the final message box, in that order. The
    // question about replacing the file comes up while the file dialog is still open, so it has
    // its own queue, and the wait below needs both to be used up.
    DialogAnswers answers;
    answers.file(target);
    answers.button(QStringLiteral("OK"));
    // The file dialog asks before the existing file is replaced.
    DialogAnswers confirm;
    confirm.button(QStringLiteral("&Yes"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.allUsed() && confirm.allUsed(); }));
    EXPECT_EQ(answers.lastFileCaption(), QStringLiteral("打开DWG图纸"));
    EXPECT_TRUE(confirm.boxes().value(0).text.contains(QStringLiteral("mine.dwg")));
    EXPECT_EQ(answers.boxes().value(0).text, QStringLiteral("图纸下载成功！"));
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // writeOldFile put other bytes at this path before, so equality with the server's copy shows
    // that the file was really replaced.
    EXPECT_EQ(got.readAll(), server.stored.value("autumn.dwg"));
    EXPECT_EQ(server.last("upload/")->path, QByteArray("/vupa/cad/upload/autumn.dwg"));

    DialogAnswers upload;
    upload.file(target);
    upload.button(QStringLiteral("OK"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Up")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return upload.allUsed(); }));
    EXPECT_EQ(upload.boxes().value(0).title, QStringLiteral("成功"));
    EXPECT_EQ(upload.boxes().value(0).text, QStringLiteral("图纸上传成功！"));
    // The server stores the upload under the local name mine.dwg, not under autumn.dwg, the name
    // it was downloaded from.
    EXPECT_TRUE(server.stored.contains("mine.dwg"));
    const QVector<FormPart> parts = parseForm(*server.last("cad_upload_file_ok.php"));
    ASSERT_EQ(parts.size(), 3);
    // The second part of the form carries the show id. It is 205 because the click on the second
    // show made that one current; the show the picker opened with was 311.
    EXPECT_EQ(parts[1].body, QByteArray("205"));

    // The service refuses: its message is shown. A cancelled file dialog sends nothing.
    server.token = QStringLiteral("changed");
    DialogAnswers refused;
    refused.file(target);
    refused.button(QStringLiteral("OK"));
    refused.file(QString());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Up")), Qt::LeftButton);
    // Waits for the first box and not for allUsed(), since the third queued answer is meant for
    // the second click and is still unused at this point.
    ASSERT_TRUE(waitFor([&] { return refused.boxes().size() == 1; }));
    EXPECT_EQ(refused.boxes().value(0).text, QStringLiteral("在线服务拒绝了请求：upload refused"));
    // Taken after the refused upload, which reached the server and counts too. An unchanged number
    // after the second click then means that the cancelled file dialog sent nothing.
    const int uploads = server.count("cad_upload_file_ok.php");
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Up")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return refused.allUsed(); }));
    QTest::qWait(100);
    EXPECT_EQ(server.count("cad_upload_file_ok.php"), uploads);
}

TEST_F(OnlineDialogs, PickerKeepsTheOldFileWhenTheDownloadIsNoDrawing)
{
    ASSERT_TRUE(logIn(server));
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.drawingList()->count() > 0; }));
    const QString target = testpaths::tempDir() + QStringLiteral("/keep.dwg");
    ASSERT_TRUE(writeOldFile(target));
    // The download now succeeds as a request but delivers a web page. The user has already agreed
    // to replace the file, so the check of the content is what protects the old one.
    server.modes["upload/"] = Mode::Html;
    DialogAnswers answers;
    answers.file(target);
    answers.button(QStringLiteral("OK"));
    DialogAnswers confirm;
    confirm.button(QStringLiteral("&Yes"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.allUsed() && confirm.allUsed(); }));
    EXPECT_EQ(answers.boxes().value(0).text, QStringLiteral("下载的文件不是DWG图纸。"));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // writeOldFile wrote these bytes. They survive only if the client checks what it received
    // before it touches the target.
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
}

TEST_F(OnlineDialogs, PickerFailuresEmptyTheListsAndSaySo)
{
    ASSERT_TRUE(logIn(server));
    server.rawReplies["cad_get_showlist.php"] = R"({"result":false,"msg":"no shows today"})";
    server.modes["cad_get_file.php"] = Mode::Html;
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    // Both requests fail, each for its own reason, and each adds one line to the status. The line
    // break therefore appears once both messages are there; waiting for any text could stop after
    // the first.
    ASSERT_TRUE(waitFor([&] { return server.count("cad_get_file.php") == 1 && dialog.statusText().contains('\n'); }));
    EXPECT_EQ(dialog.showList()->count(), 0);
    EXPECT_EQ(dialog.drawingList()->count(), 0);
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("no shows today")));
    EXPECT_TRUE(dialog.statusText().contains(QStringLiteral("无法读取服务的回复。")));
    // Nothing to download.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(server.count("upload/"), 0);
}

TEST_F(OnlineDialogs, SearchFiltersByNumberOrCompanyAndTakesTheDoubleClickedRow)
{
    ASSERT_TRUE(logIn(server));
    // The show must be set before the dialog is built, because the search asks for the exhibitors
    // of the show that is current at that time.
    LumoAccessNet::setShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    DialogSearchDrawing dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStandardItemModel* model = dialog.model();
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == 3; }));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("搜索展位"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("展位号"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("公司名称"));
    // The first 16 characters are exactly the opening brace, the showid key with its value and the
    // comma, so the check fixes the show and leaves the rest of the body open.
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body.left(16), QByteArray("{\"showid\":\"311\","));

    // Matching ignores case and finds parts of the number or the company: "b2" finds B202 and
    // "NORTH" finds north lights ltd. "号馆" and "standard" occur in the hall and the state alone
    // and so find nothing. The last case, "0", is part of all three numbers and shows that the
    // rows come back after two empty results.
    const struct {
        const char* typed;
        QStringList numbers;
    } cases[] = {{"", {"A101", "B202", "C303"}},
                 {"b2", {"B202"}},
                 {"NORTH", {"A101"}},
                 {"harbour", {"B202"}},
                 {"展览", {"C303"}},
                 {"号馆", {}},
                 {"standard", {}},
                 {"0", {"A101", "B202", "C303"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.searchField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(column(model, 0), c.numbers);
    }

    // A double click on a filtered row takes that row's exhibitor.
    dialog.searchField()->setText(QStringLiteral("c3"));
    QTableView* table = dialog.table();
    // The model holds just the filtered rows, so after "c3" its row 0 is C303. In the full list
    // row 0 is A101 with id 31; the id 33 expected below shows that the dialog resolves the row
    // within the filtered list.
    const QRect cell = table->visualRect(model->index(0, 2));
    ASSERT_FALSE(cell.isEmpty());
    // A Qt item view reports a double click only for the item that was pressed before, so a plain
    // click on the same cell comes first.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(waitFor([&] { return !dialog.isVisible(); }, 2000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.exhibitor().id, QStringLiteral("33"));
    EXPECT_EQ(dialog.exhibitor().companyName, QStringLiteral("展览公司"));
    EXPECT_EQ(dialog.exhibitor().decorationState, QStringLiteral("standard"));
    EXPECT_EQ(dialog.exhibitor().hall, QStringLiteral("A馆"));
}

TEST_F(OnlineDialogs, SearchOfAFailedListShowsWhyAndCannotAccept)
{
    ASSERT_TRUE(logIn(server));
    LumoAccessNet::setShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    // Well-formed JSON that reports success, but with an object where the list belongs. The dialog
    // has to check the type of the data and not rely on the result flag.
    server.rawReplies["cad_get_exhibitors.php"] = R"({"result":true,"msg":"","data":{"id":"1"}})";
    DialogSearchDrawing dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return !dialog.statusText().isEmpty(); }));
    EXPECT_EQ(dialog.model()->rowCount(), 0);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("服务的回复中没有列表。"));
    EXPECT_TRUE(dialog.busyRow()->refreshButton()->isVisible());
    // A double click beside any row takes nothing and keeps the dialog open.
    QTest::mouseDClick(dialog.table()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.exhibitor().id.isEmpty());
}

TEST_F(OnlineDialogs, ThePickersFirstShowIsTheShowOfTheWholeClient)
{
    ASSERT_TRUE(logIn(server));
    {
        DlgSelExHibition picker(nullptr);
        picker.show();
        ASSERT_TRUE(waitFor([&] { return picker.drawingList()->count() > 0; }));
        // No click: the show the picker highlights is the current one.
    }
    EXPECT_EQ(LumoAccessNet::showId(), QStringLiteral("311"));
    EXPECT_EQ(getSysConfig(QStringLiteral("showId"), QString()), QStringLiteral("311"));
    // No setShow call comes before this search, so the id 311 in its request can only come from
    // the picker, which has already been destroyed.
    DialogSearchDrawing search(nullptr);
    search.show();
    ASSERT_TRUE(waitFor([&] { return search.model()->rowCount() > 0; }));
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body.left(16), QByteArray("{\"showid\":\"311\","));
    EXPECT_EQ(column(search.model(), 0), (QStringList{"A101", "B202", "C303"}));
    auto* named = search.findChild<QLabel*>(QStringLiteral("label_show"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text(), QStringLiteral("展会：Spring fair"));
}

TEST_F(OnlineDialogs, PickerListsTheDrawingsWhenTheFileListComesFirst)
{
    ASSERT_TRUE(logIn(server));
    // Delaying just the show list makes the files arrive while no show is known yet. The picker
    // must keep them and fill the drawing list when the shows come in.
    server.modes["cad_get_showlist.php"] = Mode::Slow;
    server.slowMs = 300;
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return server.count("cad_get_file.php") == 1 && dialog.showList()->count() > 0; }));
    EXPECT_EQ(texts(dialog.drawingList()), (QStringList{QStringLiteral("hall A.dwg"), QStringLiteral("hall B.dwg")}));
    ASSERT_TRUE(dialog.drawingList()->currentItem());
    EXPECT_EQ(dialog.drawingList()->currentItem()->text(), QStringLiteral("hall A.dwg"));
}

TEST_F(OnlineDialogs, PickerFailuresAreOneChineseSentence)
{
    ASSERT_TRUE(logIn(server));
    // The modes apply to the show list alone; the file list is still answered normally. That is
    // why exactly one sentence is expected. The third case is an answer whose JSON breaks off in
    // the middle, which reads the same to the user as a page that is no JSON.
    const struct {
        Mode mode;
        const char* raw;
        const char* said;
    } cases[] = {
        {Mode::ServerError, nullptr, "在线服务返回错误 500。"},
        {Mode::Html, nullptr, "无法读取服务的回复。"},
        {Mode::Normal, R"({"result":true,"msg":"","data":[{"id":)", "无法读取服务的回复。"},
        {Mode::CutOff, nullptr, "与在线服务的连接已中断。"},
        {Mode::Never, nullptr, "在线服务响应超时。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Only the case that waits for the timeout gets a short one: a loaded machine may take longer
        // than that to answer the others.
        const int timeoutMs = c.mode == Mode::Never ? 400 : 3000;
        LumoAccessNet::setTimeouts(timeoutMs, timeoutMs);
        server.modes["cad_get_showlist.php"] = c.mode;
        // Drops the raw reply of the case before, so that the broken JSON of the third case does
        // not carry over into the two that follow it.
        server.rawReplies.remove("cad_get_showlist.php");
        if (c.raw)
            server.rawReplies["cad_get_showlist.php"] = c.raw;
        DlgSelExHibition dialog(nullptr);
        dialog.show();
        ASSERT_TRUE(waitFor([&] { return !dialog.statusText().isEmpty(); }));
        EXPECT_EQ(dialog.statusText(), QString::fromUtf8(c.said));
        EXPECT_EQ(dialog.showList()->count(), 0);
    }
    // Nobody at the address.
    setSysConfig(QStringLiteral("webServiceUrl"), closedServiceBase());
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    // Now both list requests fail, and the status holds the same sentence twice, once for each.
    // The line break marks the arrival of the second one.
    ASSERT_TRUE(waitFor([&] { return dialog.statusText().contains('\n'); }));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("无法连接在线服务。\n无法连接在线服务。"));
}

TEST_F(OnlineDialogs, PickerShowsItIsBusyAndACancelledDownloadKeepsTheOldFile)
{
    ASSERT_TRUE(logIn(server));
    server.modes["cad_get_file.php"] = Mode::Slow;
    server.slowMs = 300;
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    // The list requests run: the dialog says it is waiting.
    EXPECT_TRUE(dialog.busyBar()->isVisible());
    EXPECT_TRUE(dialog.cancelButton()->isVisible());
    EXPECT_EQ(dialog.busyText(), QStringLiteral("正在等待在线服务……"));
    ASSERT_TRUE(waitFor([&] { return dialog.drawingList()->count() > 0; }));
    EXPECT_FALSE(dialog.busyBar()->isVisible());

    // While a download runs the row counts what has arrived.
    server.stored["hall A.dwg"] = dwgBytes("AC1018", 3 * 1024 * 1024);
    QStringList said;
    // Passing the dialog as context ends the connection when the dialog is destroyed, since the
    // lambda reads from it. The texts are collected while the download runs, because the busy row
    // is hidden again once it ends.
    QObject::connect(LumoAccessNet::instance(), &LumoAccessNet::downloadingFile, &dialog,
                     [&](int finished, QNetworkReply*, qint64, qint64, void*) {
                         if (!finished)
                             said << dialog.busyText();
                     });
    DialogAnswers done;
    done.file(testpaths::tempDir() + QStringLiteral("/big.dwg"));
    done.button(QStringLiteral("OK"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return done.allUsed(); }));
    EXPECT_EQ(done.boxes().value(0).text, QStringLiteral("图纸下载成功！"));
    // last() must not be called on an empty list, so this check has to stop the test first.
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.last().startsWith(QStringLiteral("已接收 "))) << said.last().toStdString();
    EXPECT_TRUE(said.last().endsWith(QStringLiteral(" KB"))) << said.last().toStdString();
    EXPECT_FALSE(dialog.busyBar()->isVisible());

    const QString target = testpaths::tempDir() + QStringLiteral("/stalled.dwg");
    ASSERT_TRUE(writeOldFile(target));
    server.modes["upload/"] = Mode::Never;
    DialogAnswers answers;
    // Only the file dialog gets an answer. No OK is queued, because a cancelled download must not
    // open a message box.
    answers.file(target);
    // The file dialog asks before the existing file is replaced.
    DialogAnswers confirm;
    confirm.button(QStringLiteral("&Yes"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    // Waiting for the request to reach the server makes sure that a running download is cancelled,
    // not one still about to start. The click must also come before the 3000 ms timeout, which
    // would end the download with a different message.
    ASSERT_TRUE(waitFor([&] { return answers.allUsed() && confirm.allUsed() && server.count("upload/") == 1; }));
    EXPECT_TRUE(dialog.busyBar()->isVisible());
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("取消"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.busyBar()->isVisible());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("已取消。"));
    // Leaves time for a late end of the request to open a box or write a file before the checks
    // that neither has happened.
    QTest::qWait(100);
    // No message box, the old file as it was, no temporary file left.
    EXPECT_TRUE(answers.boxes().isEmpty());
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(GpNetRep::temporaryPath(target)));
}

TEST_F(OnlineDialogs, PickerNeverOffersANameWithFolders)
{
    ASSERT_TRUE(logIn(server));
    // Clears the files added in SetUp, so the list of show 311 consists of the three entries added
    // here.
    server.files = jsx::jsonVar();
    server.addFile(QStringLiteral("7"), QStringLiteral("311"), QStringLiteral("../x.dwg"), dwgBytes());
    server.addFile(QStringLiteral("8"), QStringLiteral("311"), QStringLiteral("/tmp/abs.dwg"), dwgBytes());
    server.addFile(QStringLiteral("9"), QStringLiteral("311"), QStringLiteral("hall C.dwg"), dwgBytes());
    server.addFile(QStringLiteral("10"), QStringLiteral("205"), QStringLiteral("..\\up.dwg"), dwgBytes());
    DlgSelExHibition dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog.drawingList()->count() == 3; }));
    QListWidget* drawings = dialog.drawingList();
    // Names with a folder part are listed but disabled, and the selection passes over them: the
    // current drawing is the third entry, the first one with a plain name. The forms covered are a
    // parent folder, an absolute path and a backslash.
    EXPECT_FALSE(drawings->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(drawings->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(drawings->currentItem()->text(), QStringLiteral("hall C.dwg"));

    // A show with only such names: no drawing is current and no save dialog opens.
    QListWidget* shows = dialog.showList();
    QTest::mouseClick(shows->viewport(), Qt::LeftButton, {}, shows->visualItemRect(shows->item(1)).center());
    ASSERT_EQ(drawings->count(), 1);
    EXPECT_FALSE(drawings->item(0)->flags() & Qt::ItemIsEnabled);
    // Nothing is queued here; the object just counts the file dialogs that open.
    DialogAnswers answers;
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Down")), Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(answers.fileDialogs(), 0);
    EXPECT_EQ(server.count("upload/"), 0);
}

TEST_F(OnlineDialogs, ALoginCancelledWhileWaitingStaysLoggedOut)
{
    server.modes["cad_login.php"] = Mode::Slow;
    server.slowMs = 400;
    LoginYunDialog dialog(nullptr);
    dialog.show();
    answerLogin(&dialog, server);
    // The cancel has to hit a request the server already has. Its answer, delayed by 400 ms, then
    // falls within the 800 ms wait below, where it must neither log the client in nor open a box.
    ASSERT_TRUE(waitFor([&] { return server.count("cad_login.php") == 1; }));
    cancelLogin(&dialog);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    DialogAnswers none;
    QTest::qWait(800);
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    EXPECT_TRUE(none.boxes().isEmpty());
}

// The show clicked in the picker is kept: after a new start the picker shows it current,
// and the search names it and lists its exhibitors.
TEST_F(OnlineDialogs, ThePickedShowIsRememberedAndNamed)
{
    ASSERT_TRUE(logIn(server));
    {
        DlgSelExHibition picker(nullptr);
        picker.show();
        ASSERT_TRUE(waitFor([&] { return picker.showList()->count() == 2; }));
        QListWidget* shows = picker.showList();
        QTest::mouseClick(shows->viewport(), Qt::LeftButton, {}, shows->visualItemRect(shows->item(1)).center());
    }
    LumoAccessNet::resetSession(); // a new start
    ASSERT_TRUE(logIn(server));
    // Show 205 had no exhibitors until now, so the single row F5 in the search shows that its list
    // was asked for and not that of show 311.
    server.addExhibitor(QStringLiteral("205"), QStringLiteral("51"), QStringLiteral("F5"), QStringLiteral("Autumn Co"),
                        QStringLiteral("standard"), QStringLiteral("5号馆"));
    {
        DlgSelExHibition picker(nullptr);
        picker.show();
        ASSERT_TRUE(waitFor([&] { return picker.drawingList()->count() > 0; }));
        // Without the remembered choice the first show, Spring fair, would be current, as it is
        // when the picker opens for the first time.
        EXPECT_EQ(picker.showList()->currentItem()->text(), QStringLiteral("Autumn fair"));
        EXPECT_EQ(texts(picker.drawingList()), QStringList{QStringLiteral("autumn.dwg")});
    }
    EXPECT_EQ(LumoAccessNet::showId(), QStringLiteral("205"));
    DialogSearchDrawing search(nullptr);
    search.show();
    ASSERT_TRUE(waitFor([&] { return search.model()->rowCount() > 0; }));
    EXPECT_EQ(search.findChild<QLabel*>(QStringLiteral("label_show"))->text(), QStringLiteral("展会：Autumn fair"));
    EXPECT_EQ(column(search.model(), 0), QStringList{QStringLiteral("F5")});
}

// No show was ever picked: the search asks for nothing and says so.
TEST_F(OnlineDialogs, SearchWithoutAShowSaysSo)
{
    ASSERT_TRUE(logIn(server));
    DialogSearchDrawing search(nullptr);
    search.show();
    // There is no condition to wait for when nothing should happen, so a fixed pause gives an
    // unwanted request time to arrive. The client's default show 178 has one exhibitor on the
    // server, so falling back to it would show up as a row.
    QTest::qWait(100);
    EXPECT_EQ(search.statusText(), QStringLiteral("还没有选择展会，请先在“我的云盘”中选择展会。"));
    EXPECT_EQ(server.count("cad_get_exhibitors.php"), 0);
    EXPECT_EQ(search.model()->rowCount(), 0);
}

// The search waits for its list with the busy row and 取消; after 取消 it offers 刷新,
// which asks once more.
TEST_F(OnlineDialogs, SearchShowsItIsBusyAndOffersRefreshAfterCancel)
{
    ASSERT_TRUE(logIn(server));
    LumoAccessNet::setShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
    server.modes["cad_get_exhibitors.php"] = Mode::Slow;
    server.slowMs = 400;
    DialogSearchDrawing dialog(nullptr);
    dialog.show();
    OnlineBusyRow* busy = dialog.busyRow();
    EXPECT_TRUE(busy->bar()->isVisible());
    EXPECT_TRUE(busy->cancelButton()->isVisible());
    EXPECT_FALSE(busy->refreshButton()->isVisible());
    // The first request must be counted before it is cancelled; otherwise the total of 2 after the
    // refresh would depend on timing.
    ASSERT_TRUE(waitFor([&] { return server.count("cad_get_exhibitors.php") == 1; }));
    QTest::mouseClick(busy->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(busy->bar()->isVisible());
    EXPECT_EQ(dialog.statusText(), QStringLiteral("已取消。"));
    ASSERT_TRUE(busy->refreshButton()->isVisible());
    EXPECT_EQ(busy->refreshButton()->text(), QStringLiteral("刷新"));
    // Longer than the server's delay of 400 ms, so the answer to the cancelled request would have
    // come by now. The list must stay empty all the same.
    QTest::qWait(600);
    EXPECT_EQ(dialog.model()->rowCount(), 0);

    server.modes.clear();
    QTest::mouseClick(busy->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog.model()->rowCount() == 3; }));
    EXPECT_EQ(server.count("cad_get_exhibitors.php"), 2);
    EXPECT_TRUE(dialog.statusText().isEmpty());
    EXPECT_FALSE(busy->refreshButton()->isVisible());
}

// After 取消 or a failed list the picker offers 刷新, which lists the shows and drawings.
TEST_F(OnlineDialogs, PickerOffersRefreshAfterACancelOrAFailedList)
{
    ASSERT_TRUE(logIn(server));
    const struct {
        const char* what;
        Mode mode;
        bool cancel;
    } cases[] = {{"cancelled", Mode::Slow, true}, {"failed", Mode::ServerError, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.modes["cad_get_showlist.php"] = c.mode;
        server.modes["cad_get_file.php"] = c.mode;
        server.slowMs = 400;
        DlgSelExHibition dialog(nullptr);
        dialog.show();
        EXPECT_FALSE(dialog.refreshButton()->isVisible());
        if (c.cancel) {
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
            EXPECT_EQ(dialog.statusText(), QStringLiteral("已取消。"));
        } else {
            ASSERT_TRUE(waitFor([&] { return !dialog.busyBar()->isVisible(); }));
        }
        ASSERT_TRUE(dialog.refreshButton()->isVisible());
        EXPECT_EQ(dialog.showList()->count(), 0);
        server.modes.clear();
        // A request cancelled after it left still reaches the server: let it arrive first.
        QTest::qWait(200);
        // The counter runs on over both cases, and a cancelled request may or may not have got
        // through, so the refresh is measured against this value and not against a fixed number.
        const int asked = server.count("cad_get_showlist.php");
        QTest::mouseClick(dialog.refreshButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.busyBar()->isVisible());
        ASSERT_TRUE(waitFor([&] { return dialog.drawingList()->count() == 2; }));
        EXPECT_EQ(server.count("cad_get_showlist.php"), asked + 1);
        EXPECT_EQ(texts(dialog.showList()),
                  (QStringList{QStringLiteral("Spring fair"), QStringLiteral("Autumn fair")}));
        EXPECT_TRUE(dialog.statusText().isEmpty());
        EXPECT_FALSE(dialog.refreshButton()->isVisible());
    }
}

// The service refuses the token while the picker or the search waits for its list: the
// login dialog comes again and says why; after the login the list is asked for anew.
// Cancelled, the dialog says the login ended and offers 刷新.
TEST_F(OnlineDialogs, ARefusedTokenBringsTheLoginAgain)
{
    // Functions that build the dialogs, not finished dialogs, since each pass needs two new ones:
    // one whose login succeeds and one whose login is cancelled.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"picker", [] { return std::make_unique<DlgSelExHibition>(nullptr); }},
        {"search", [] { return std::make_unique<DialogSearchDrawing>(nullptr); }},
    };
    // Gives the number of listed entries for either dialog. The second cast is used without a
    // check, so a further dialog type in the table needs its own branch here and in status.
    auto shown = [](QDialog* d) {
        if (auto* picker = qobject_cast<DlgSelExHibition*>(d))
            return picker->showList()->count();
        return qobject_cast<DialogSearchDrawing*>(d)->model()->rowCount();
    };
    auto status = [](QDialog* d) {
        if (auto* picker = qobject_cast<DlgSelExHibition*>(d))
            return picker->statusText();
        return qobject_cast<DialogSearchDrawing*>(d)->statusText();
    };
    for (const auto& [what, make] : dialogs) {
        SCOPED_TRACE(what);
        LumoAccessNet::resetSession();
        server.token = QStringLiteral("FIRST");
        ASSERT_TRUE(logIn(server));
        LumoAccessNet::setShow(QStringLiteral("311"), QStringLiteral("Spring fair"));
        // The service has forgotten the token; the next login hands out another.
        server.token = QStringLiteral("SECOND");
        QString reason;
        int logins = 0;
        QTimer poll;
        // The login dialog opens at a moment the test cannot know and runs its own event loop, so
        // a timer looks for it every 20 ms.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* login = qobject_cast<LoginYunDialog*>(QApplication::activeModalWidget());
            if (!login || login->property("answered").toBool())
                return;
            // The dialog stays open until the server has answered, so later ticks find it again.
            // The mark keeps it from being filled in twice, and logins counts separate dialogs: a
            // second one would lack the mark and raise the count above 1.
            login->setProperty("answered", true);
            ++logins;
            reason = login->reason();
            answerLogin(login, server);
        });
        poll.start(20);
        std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        ASSERT_TRUE(waitFor([&] { return shown(dialog.get()) > 0; }));
        poll.stop();
        EXPECT_EQ(logins, 1);
        EXPECT_EQ(reason, QStringLiteral("在线服务已结束登录，请重新登录。"));
        EXPECT_TRUE(LumoAccessNet::isLoggedIn());
        EXPECT_TRUE(status(dialog.get()).isEmpty()) << status(dialog.get()).toStdString();
        // The first dialog must be gone before the token changes again, so that the refusal below
        // concerns the new dialog alone.
        dialog.reset();

        // Refused again, and the login cancelled.
        server.token = QStringLiteral("THIRD");
        QTimer cancel;
        // Needs no mark like the one above, because cancelling closes the dialog at once.
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            if (auto* login = qobject_cast<LoginYunDialog*>(QApplication::activeModalWidget()))
                cancelLogin(login);
        });
        cancel.start(20);
        dialog = make();
        dialog->show();
        ASSERT_TRUE(waitFor([&] { return !status(dialog.get()).isEmpty(); }));
        cancel.stop();
        // Compares the beginning only, since the status may hold more text after this sentence,
        // for instance a line for a second request.
        EXPECT_TRUE(status(dialog.get()).startsWith(QStringLiteral("在线服务已结束登录，请重新登录。")))
            << status(dialog.get()).toStdString();
        EXPECT_FALSE(LumoAccessNet::isLoggedIn());
        EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Refresh"))->isVisible());
    }
    // Nothing of the password is kept.
    QFile settings(sysConfigPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Searches the whole settings file for the password as plain UTF-8 text, after all the logins
    // of both passes.
    EXPECT_FALSE(settings.readAll().contains(server.password.toUtf8()));
}
