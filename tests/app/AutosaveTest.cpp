#include "ShellTestSupport.h"

#include "app/Sysconfigdialog.h"
#include "cad/ed/Exceptions.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

using namespace shelltest;

namespace autosavetest {

// A command that waits for a point until the test answers or cancels it.
class WaitingCommand : public cad::ed::Command {
public:
    QString groupName() const override { return QStringLiteral("autosavetest"); }
    QString globalName() const override { return QStringLiteral("waitforpoint"); }
    void execute(cad::ed::CommandContext* context) override
    {
        addLine(database(), 99);
        context->userIO()->getPoint(QStringLiteral("point:"));
    }
};

struct ScopedWaitingCommand {
    ScopedWaitingCommand() { cad::ed::commandStack().addCommand(cad::ed::CommandPtr(new WaitingCommand)); }
    ~ScopedWaitingCommand()
    {
        cad::ed::commandStack().removeCommand(QStringLiteral("autosavetest"), QStringLiteral("waitforpoint"));
    }
};

QByteArray savingBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace autosavetest

using namespace autosavetest;

class Autosave : public ShellTest {};

TEST_F(Autosave, TimerFollowsTheSettings)
{
    const struct {
        const char* settings;
        int interval; // 0: stopped
    } cases[] = {
        {R"({"autosave": "1", "savetime": "2"})", 120000},
        {R"({"autosave": "0", "savetime": "2"})", 0},
        {R"({"savetime": "7"})", 420000}, // only "0" stops it
        {R"({"autosave": "1", "savetime": "0"})", 60000}, // at least a minute
        {R"({"autosave": "1", "savetime": "-3"})", 60000},
        {R"({"autosave": "1", "savetime": "soon"})", 300000}, // not a number: the default
        {R"({"autosave": "1"})", 300000},
        {R"({"autosave": "1", "savetime": "120"})", 7200000},
        {R"({"autosave": "1", "savetime": "100000"})", 7200000}, // at most two hours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(c.settings);
        window()->resetTime();
        QTimer* timer = window()->autosaveTimer();
        EXPECT_EQ(timer->isActive(), c.interval > 0);
        if (c.interval > 0) {
            EXPECT_EQ(timer->interval(), c.interval);
            EXPECT_FALSE(timer->isSingleShot());
        }
    }
    // Without a readable settings file the defaults apply: on, every 5 minutes.
    QFile::remove(sysConfigPath());
    window()->resetTime();
    EXPECT_EQ(window()->autosaveTimer()->interval(), 300000);
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
}

TEST_F(Autosave, OpeningADrawingArmsTheTimer)
{
    writeSettings(R"({"autosave": "1", "savetime": "3"})");
    openSample();
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
    EXPECT_EQ(window()->autosaveTimer()->interval(), 180000);
}

TEST_F(Autosave, NamedDrawingIsSavedInPlaceOnlyWhenChanged)
{
    const QString path = openSample();
    autosaveNow();
    EXPECT_EQ(spy->saves, 0);
    changeDrawing();
    {
        DialogAnswers answers; // nothing may be shown, even when the write fails
        autosaveNow();
        settle(20);
        EXPECT_TRUE(answers.boxes().isEmpty());
    }
    EXPECT_EQ(spy->saves, 1);
    EXPECT_EQ(database()->getFilename(), path);
    if (dwgWriterAvailable()) {
        EXPECT_FALSE(window()->isModified());
        autosaveNow();
        EXPECT_EQ(spy->saves, 1);
    }
}

TEST_F(Autosave, WaitsForTheRunningCommand)
{
    ScopedWaitingCommand command;
    openSample();
    MvDwgViewCtrl* view = window()->view();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(view->isPromptWaiting());
        autosaveNow();
        checkModify();
        EXPECT_EQ(spy->saves, 0);
        ran = true;
        view->answerPrompt(QStringLiteral("1,2"));
    });
    view->executeCommand(QStringLiteral("waitforpoint"), true);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(view->isCommandRunning());
    EXPECT_EQ(spy->saves, 0);
    // The next modified check, once the command has returned, saves.
    checkModify();
    EXPECT_EQ(spy->saves, 1);
    checkModify();
    EXPECT_EQ(spy->saves, 1);
}

TEST_F(Autosave, UnnamedDrawingsGetNamesOfTheirOwn)
{
    ASSERT_TRUE(window()->newDb());
    const QString first = window()->autosaveFileName();
    EXPECT_TRUE(first.startsWith(QStringLiteral("template-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".dwg")));
    bool numeric = false;
    first.mid(9, first.size() - 13).toLongLong(&numeric);
    EXPECT_TRUE(numeric) << first.toStdString();
    EXPECT_EQ(window()->autosaveFileName(), first); // kept for the drawing

    // A second new drawing never takes the first one's file, nor a file already there.
    QFile taken(supportFilePath(first));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    ASSERT_TRUE(window()->newDb());
    const QString second = window()->autosaveFileName();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFile::exists(supportFilePath(second)));
}

TEST_F(Autosave, UnnamedDrawingIsSavedBesideTheTemplate)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    ASSERT_TRUE(window()->newDb());
    changeDrawing();
    autosaveNow();
    const QString path = supportFilePath(window()->autosaveFileName());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    EXPECT_TRUE(window()->isNamedFile());
    // From then on it is saved in place.
    changeDrawing(5);
    autosaveNow();
    EXPECT_EQ(database()->getFilename(), path);
    EXPECT_EQ(spy->saves, 2);
}

TEST_F(Autosave, TimerKeepsTheOriginalAsBakAtItsFirstOverwrite)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    // a one-minute period, with minutes of 100 ms
    morva::setAutosaveMinuteLength(100);
    writeSettings(R"({"autosave": "1", "savetime": "1"})");
    const QString path = openSample(QStringLiteral("timed.dwg"));
    const QString bak = QFileInfo(path).absolutePath() + QStringLiteral("/timed.bak");
    const QByteArray original = savingBytes(path);
    EXPECT_EQ(window()->autosaveTimer()->interval(), 100);
    changeDrawing();
    QTRY_VERIFY_WITH_TIMEOUT(!window()->isModified(), 5000);
    EXPECT_EQ(savingBytes(bak), original);
    EXPECT_NE(savingBytes(path), original);
    // the next overwrite keeps the session's original
    changeDrawing(30);
    QTRY_VERIFY_WITH_TIMEOUT(!window()->isModified(), 5000);
    EXPECT_EQ(savingBytes(bak), original);
    morva::setAutosaveMinuteLength(60000);
}

TEST_F(Autosave, UnwritableSupportFolderIsReportedOnce)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    // a support folder that takes no files, even from root: a file system mounted read-only
    const QString readOnly = testpaths::tempDir() + QStringLiteral("/support");
    ScopedTmpfs fs(readOnly, "size=4m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (mounting needs root or CAP_SYS_ADMIN)";
    for (const char* name : {"/template.dwg", "/acad.lin"})
        ASSERT_TRUE(QFile::copy(support + QLatin1String(name), readOnly + QLatin1String(name)));
    ASSERT_TRUE(fs.remountReadOnly());
    overrideSupportDir(readOnly);
    ASSERT_TRUE(window()->newDb());
    changeDrawing();
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    for (int i = 0; i < 3; ++i)
        autosaveNow();
    settle(50);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().first().text.contains(QStringLiteral("自动保存"))) << answers.boxes().first().text.toStdString();
    EXPECT_TRUE(answers.boxes().first().informative.contains(QStringLiteral("磁盘是只读的")))
        << answers.boxes().first().informative.toStdString();
    EXPECT_TRUE(window()->isModified());
    EXPECT_FALSE(window()->isNamedFile());
    database()->setSaved();
    overrideSupportDir(support);
    window()->newDb();
}

class SettingsDialog : public ShellTest {};

TEST_F(SettingsDialog, ShowsTheSettings)
{
    const struct {
        const char* settings;
        bool checked;
        int minutes;
    } cases[] = {
        {R"({"autosave": "1", "savetime": "12"})", true, 12},
        {R"({"autosave": "0", "savetime": "30"})", false, 30},
        {R"({"savetime": "x"})", false, 5}, // a missing "autosave" shows off; the timer's period
        {R"({"autosave": "1", "savetime": "0"})", true, 1}, // what the timer runs with
        {R"({"autosave": "1", "savetime": "500"})", true, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(c.settings);
        Sysconfigdialog dialog(window());
        EXPECT_EQ(dialog.form().checkBox->isChecked(), c.checked);
        EXPECT_EQ(dialog.form().spinBox->value(), c.minutes);
        EXPECT_EQ(dialog.form().spinBox->isEnabled(), c.checked);
    }
    QFile::remove(sysConfigPath());
    Sysconfigdialog dialog(window());
    EXPECT_TRUE(dialog.form().checkBox->isChecked());
    EXPECT_EQ(dialog.form().spinBox->value(), 5);
    EXPECT_EQ(dialog.form().checkBox->text(), QStringLiteral("是否自动保存"));
    EXPECT_EQ(dialog.form().spinBox->suffix(), QStringLiteral("分"));
    EXPECT_EQ(dialog.form().pushButton_ok->text(), QStringLiteral("确定"));
    EXPECT_EQ(dialog.form().pushButton_cancel->text(), QStringLiteral("取消"));
}

TEST_F(SettingsDialog, TakesNoLessThanAMinute)
{
    writeSettings(R"({"autosave": "1", "savetime": "5"})");
    Sysconfigdialog dialog(window());
    dialog.form().spinBox->setValue(0);
    EXPECT_EQ(dialog.form().spinBox->value(), 1);
    QTest::mouseClick(dialog.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
    EXPECT_EQ(window()->autosaveTimer()->interval(), 60000);
}

TEST_F(SettingsDialog, ConfirmStoresBothSettingsAndRearmsTheTimer)
{
    writeSettings(R"({"autosave": "1", "savetime": "5", "lastOpen": "[]"})");
    window()->resetTime();
    Sysconfigdialog dialog(window());
    dialog.form().spinBox->setValue(17);
    QTest::mouseClick(dialog.form().checkBox, Qt::LeftButton);
    EXPECT_FALSE(dialog.form().spinBox->isEnabled());
    QTest::mouseClick(dialog.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("0"));
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("17"));
    EXPECT_EQ(getSysConfig(QStringLiteral("lastOpen"), QString()), QStringLiteral("[]"));
    EXPECT_FALSE(window()->autosaveTimer()->isActive());

    Sysconfigdialog again(window());
    QTest::mouseClick(again.form().checkBox, Qt::LeftButton);
    EXPECT_TRUE(again.form().spinBox->isEnabled());
    QTest::mouseClick(again.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
    EXPECT_EQ(window()->autosaveTimer()->interval(), 17 * 60000);
}

TEST_F(SettingsDialog, CancelStoresNothing)
{
    writeSettings(R"({"autosave": "1", "savetime": "5"})");
    window()->resetTime();
    Sysconfigdialog dialog(window());
    dialog.form().spinBox->setValue(40);
    QTest::mouseClick(dialog.form().checkBox, Qt::LeftButton);
    QTest::mouseClick(dialog.form().pushButton_cancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("1"));
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("5"));
    EXPECT_EQ(window()->autosaveTimer()->interval(), 300000);
}

TEST_F(SettingsDialog, CommandOpensItOverTheWindow)
{
    openSample();
    bool shown = false;
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<Sysconfigdialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown = true;
        EXPECT_EQ(dialog->parentWidget(), window());
        dialog->form().pushButton_cancel->click();
    });
    window()->view()->executeCommand(QStringLiteral("sysConfig"), true);
    EXPECT_TRUE(shown);
}
