/*
 * Tests when the window saves the drawing by itself, which file it writes and what stays out of
 * it, and the settings dialog that sets the period. An autosave falls due through autosaveNow or
 * through the real timer with a shortened minute; one that is held back by a command, a dialog,
 * typing or an undo runs at a later modified check. The save counter of spy tells that a save was
 * started, while file bytes and the modified flag tell that it was written. The length of a minute
 * and the delay of the progress dialog are global, so tests that change them set them back.
 */
#include "BoothToolsSupport.h"
#include "ShellTestSupport.h"

#include "app/Sysconfigdialog.h"
#include "cad/ed/Exceptions.h"

#include "app/MorvaForm.h"
#include "app/MvCmd.h"
#include "cad/db/Entity.h"
#include "widgets/LoopProgress.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

using namespace shelltest;

namespace autosavetest {

// A command that waits for a point until the test answers or cancels it.
class WaitingCommand : public cad::ed::Command {
public:
    QString groupName() const override { return QStringLiteral("autosavetest"); }
    QString globalName() const override { return QStringLiteral("waitforpoint"); }
    void execute(cad::ed::CommandContext* context) override
    {
        // The line makes the drawing modified before the prompt, so there is something to save
        // while the command is still running.
        addLine(database(), 99);
        context->userIO()->getPoint(QStringLiteral("point:"));
    }
};

struct ScopedWaitingCommand {
    // The command stack is global. The destructor removes the command by the same group and global
    // name that it reports, so later tests do not find it.
    ScopedWaitingCommand() { cad::ed::commandStack().addCommand(cad::ed::CommandPtr(new WaitingCommand)); }
    ~ScopedWaitingCommand()
    {
        cad::ed::commandStack().removeCommand(QStringLiteral("autosavetest"), QStringLiteral("waitforpoint"));
    }
};

// A file that cannot be read gives empty bytes, the same as an empty file.
QByteArray savingBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// The autosave timer of the window armed with a period of `ms`, as the settings would arm
// it, for as long as the object lives.
struct FastAutosave {
    explicit FastAutosave(int ms)
    {
        // With savetime set to 1 below, one period equals one minute, so a minute of 20 ms makes
        // the timer fire every 20 ms.
        morva::setAutosaveMinuteLength(ms);
        setSysConfig(QStringLiteral("autosave"), QStringLiteral("1"));
        setSysConfig(QStringLiteral("savetime"), QStringLiteral("1"));
    }
    // Separate from the constructor, so that a test chooses the moment from which autosaves fall
    // due, for instance once a question is on screen.
    void start() { window()->resetTime(); }
    ~FastAutosave()
    {
        // The timer is stopped explicitly, since changing the settings does not by itself touch a
        // timer that runs; resetTime is what reads them.
        window()->autosaveTimer()->stop();
        morva::setAutosaveMinuteLength(60000);
        setSysConfig(QStringLiteral("autosave"), QStringLiteral("0"));
    }
};

// A hall of that many booths written by the hall tool; empty when it could not be made.
QString makeHall(int booths, const QString& name = QStringLiteral("hall.dwg"))
{
    const QString path = testpaths::tempDir() + QLatin1Char('/') + name;
    QProcess tool;
    tool.start(testpaths::binDir() + QStringLiteral("/makehall"), {path, QString::number(booths)});
    // A tool that takes more than two minutes or reports an error gives an empty path, which the
    // caller has to check before opening it.
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
        return QString();
    return path;
}

// Reads the bytes back as a drawing and counts the entities of its model space, so a test can
// judge a saved file by what it holds.
size_t entitiesIn(const QByteArray& file)
{
    const cad::db::DatabasePtr db = cad::dwg::readDwgData(file);
    return db->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds().size();
}

// Runs `then` once a modal dialog is open (the dialog that was open when it ran).
void whenModal(std::function<void(QWidget*)> then)
{
    // The timer lives on the heap because this function returns before the dialog opens. It
    // deletes itself at the first modal widget it finds; until then it keeps polling.
    auto* poll = new QTimer;
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, [poll, then] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the callback runs: the callback may run an event loop, and another
            // tick would call it a second time.
            poll->stop();
            poll->deleteLater();
            then(modal);
        }
    });
    poll->start();
}

} // namespace autosavetest

using namespace autosavetest;

class Autosave : public ShellTest {};

TEST_F(Autosave, TimerFollowsTheSettings)
{
    // The period is savetime in minutes times 60000, so "2" gives 120000. It is kept between 1 and
    // 120 minutes: "0" and "-3" give 60000, "100000" gives 7200000.
    const struct {
        const char* settings;
        int interval; // 0: stopped
    } cases[] = {
        {R"({"autosave": "1", "savetime": "2"})", 120000},
        {R"({"autosave": "0", "savetime": "2"})", 0},
        {R"({"savetime": "7"})", 420000},                 // only "0" stops it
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
        // The timer takes over changed settings when resetTime reads them, not when the file is
        // written.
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
    // An unchanged drawing is not written, even when an autosave falls due.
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
    // The modified flag is cleared by a write that succeeded, so the second round, which expects
    // no further save, makes sense only with a working writer. The count above holds either way.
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
    // executeCommand below does not return before the prompt is answered, so this timer is what
    // acts while the command waits.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(view->isPromptWaiting());
        // The autosave falls due here and is put off. The modified check right after it is the
        // point where a waiting autosave would run, and it too has to hold back.
        autosaveNow();
        checkModify();
        EXPECT_EQ(spy->saves, 0);
        ran = true;
        view->answerPrompt(QStringLiteral("1,2"));
    });
    view->executeCommand(QStringLiteral("waitforpoint"), true);
    // An assertion that fails in the lambda leaves only the lambda, so the flag tells whether its
    // checks were reached.
    ASSERT_TRUE(ran);
    EXPECT_FALSE(view->isCommandRunning());
    EXPECT_EQ(spy->saves, 0);
    // The next modified check, once the command has returned, saves.
    checkModify();
    EXPECT_EQ(spy->saves, 1);
    // The waiting autosave is used up by the one save; a further check does not repeat it.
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
    // "template-" has 9 characters and ".dwg" has 4, so 13 are taken off the length and what
    // remains in the middle has to be a number.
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
    // The first autosave gives the drawing its file: the title shows the path and the drawing
    // counts as named.
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    EXPECT_TRUE(window()->isNamedFile());
    // From then on it is saved in place.
    changeDrawing(5);
    autosaveNow();
    EXPECT_EQ(database()->getFilename(), path);
    // One save for each of the two changes, both into the same file.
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
    // The settings ask for one minute, which lasts 100 ms here.
    EXPECT_EQ(window()->autosaveTimer()->interval(), 100);
    changeDrawing();
    // The flag goes down when the write has finished, so the files are compared after that and not
    // while they are written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 5000));
    EXPECT_EQ(savingBytes(bak), original);
    EXPECT_NE(savingBytes(path), original);
    // the next overwrite keeps the session's original
    changeDrawing(30);
    // Had the second overwrite made a new .bak, it would hold the first autosaved state and the
    // planner's original would be lost.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 5000));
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
    // The template and the line types are copied while the file system still takes files; a new
    // drawing is made from this folder afterwards.
    for (const char* name : {"/template.dwg", "/acad.lin"})
        ASSERT_TRUE(QFile::copy(support + QLatin1String(name), readOnly + QLatin1String(name)));
    ASSERT_TRUE(fs.remountReadOnly());
    overrideSupportDir(readOnly);
    ASSERT_TRUE(window()->newDb());
    changeDrawing();
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    // Three attempts fail, but a single answer is prepared and a single box is expected, so
    // repeated failures do not interrupt the planner again.
    for (int i = 0; i < 3; ++i)
        autosaveNow();
    settle(50);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_TRUE(answers.boxes().first().text.contains(QStringLiteral("自动保存")))
        << answers.boxes().first().text.toStdString();
    EXPECT_TRUE(answers.boxes().first().informative.contains(QStringLiteral("磁盘是只读的")))
        << answers.boxes().first().informative.toStdString();
    // A failed autosave leaves the drawing modified and without a name, so the changes still count
    // as unsaved.
    EXPECT_TRUE(window()->isModified());
    EXPECT_FALSE(window()->isNamedFile());
    // Marks the drawing as saved, returns to the writable folder and opens a new drawing from it,
    // so that the window no longer depends on the temporary mount when the test ends.
    database()->setSaved();
    overrideSupportDir(support);
    window()->newDb();
}

TEST_F(Autosave, AnAutosaveDueDuringAnUndoOrRedoWaitsUntilItHasEnded)
{
    const int booths = 3000;
    const QString hall = makeHall(booths);
    ASSERT_FALSE(hall.isEmpty()) << "makehall failed";
    ASSERT_TRUE(window()->open(hall));
    // one change of every booth, saved: the file holds the empty hall
    database()->startUndoRecord();
    for (const cad::db::ObjectId& id : database()->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds())
        id.open<cad::db::Entity>(cad::db::kForWrite)->erase();
    ASSERT_TRUE(window()->save());
    const QByteArray emptyHall = savingBytes(hall);
    ASSERT_EQ(entitiesIn(emptyHall), 0u);

    // the undo shows its progress at once, and the autosave falls due many times while it runs
    LoopProgress::setShowAfter(0);
    // With a period of 20 ms the timer fires again and again during the undo, whose progress
    // dialog lets events through.
    FastAutosave autosave(20);
    int dueDuringUndo = 0;
    QObject watch;
    // Counts the timeouts that come while the progress is on screen. The count is asserted below,
    // since without one the test would pass without having tested anything.
    QObject::connect(window()->autosaveTimer(), &QTimer::timeout, &watch, [&] {
        if (boothtools::progressOnScreen().shown)
            ++dueDuringUndo;
    });
    autosave.start();
    checkModify();                           // 撤销 is enabled
    window()->form().action_undo->trigger(); // 编辑 › 撤销

    // Set back as soon as the undo has returned, so that later work shows its progress after the
    // normal delay.
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    ASSERT_EQ(database()->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds().size(), size_t(booths))
        << "撤销 did not undo";
    ASSERT_GT(dueDuringUndo, 0) << "the undo was over before the autosave fell due";

    // nothing was written while the undo ran: the file is not half-undone, the drawing still
    // counts as changed, and closing asks (the autosave waits while the question is up)
    EXPECT_EQ(savingBytes(hall), emptyHall);
    EXPECT_TRUE(window()->isModified());
    {
        DialogAnswers answers;
        // The question stays up for 100 ms, about five periods of the timer, so autosaves fall due
        // behind it as well.
        answers.answerAfter(100);
        // Cancel keeps the window open and the drawing modified, which the waiting autosave needs
        // for the write expected below.
        answers.button(QStringLiteral("取消"));
        window()->close();
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("图纸已被修改，是否保存？"));
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(savingBytes(hall), emptyHall);
    }
    checkModify();
    EXPECT_TRUE(title().endsWith(QLatin1Char('*'))) << title().toStdString();
    // once the undo is over, the autosave that waited writes the whole hall
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 10000));
    const QByteArray wholeHall = savingBytes(hall);
    // The number of entities shows that the file holds the finished undo and not a state in
    // between.
    EXPECT_EQ(entitiesIn(wholeHall), size_t(booths));
    checkModify();
    EXPECT_FALSE(title().endsWith(QLatin1Char('*'))) << title().toStdString();

    // the same for 编辑 › 重做, which erases the booths again under its progress
    dueDuringUndo = 0;
    LoopProgress::setShowAfter(0);
    window()->form().action_redo->trigger();
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    ASSERT_EQ(database()->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds().size(), 0u);
    ASSERT_GT(dueDuringUndo, 0) << "the redo was over before the autosave fell due";
    // The redo has ended but its autosave has not run yet, so the file is still the one written
    // after the undo.
    EXPECT_EQ(savingBytes(hall), wholeHall);
    EXPECT_TRUE(window()->isModified());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 10000));
    EXPECT_EQ(entitiesIn(savingBytes(hall)), 0u);
}

TEST_F(Autosave, ChangesRefusedAtTheSaveQuestionAreNeverWritten)
{
    const struct {
        const char* name;
        QAction* action;    // what asks the question
        QString chosenFile; // answer of the open dialog (empty: cancelled); unused by new
        bool drawingStays;
    } cases[] = {
        {"open, another drawing chosen", window()->form().action_nodb_open, QStringLiteral("other.dwg"), false},
        {"open, file dialog cancelled", window()->form().action_nodb_open, QString(), true},
        {"new", window()->form().action_nodb_new, QString(), false},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on files of its own, so that a .bak left by one case cannot be taken for
        // an overwrite in the next.
        const QString name = QStringLiteral("refused%1").arg(++run);
        const QString other = copySample(QStringLiteral("2018/Line.dwg"), name + QStringLiteral("-other.dwg"));
        const QString path = openSample(name + QStringLiteral(".dwg"));
        const QString bak = QFileInfo(path).absolutePath() + QLatin1Char('/') + name + QStringLiteral(".bak");
        const QByteArray original = savingBytes(path);
        changeDrawing();
        // The note looked for below has to come from this case and not from an earlier one.
        window()->view()->historyBox()->clear();
        FastAutosave autosave(2);
        // the autosave runs from the moment the question is up, which stays a while
        whenModal([&](QWidget*) { autosave.start(); });
        int dueInDialogs = 0;
        QObject watch;
        // Proves that autosaves did fall due while a dialog was open; at 2 ms a period, the 150 ms
        // before each answer leave room for many.
        QObject::connect(window()->autosaveTimer(), &QTimer::timeout, &watch, [&] {
            if (QApplication::activeModalWidget())
                ++dueInDialogs;
        });
        DialogAnswers answers;
        answers.answerAfter(150);
        answers.button(QStringLiteral("否"));
        // Only the open action brings up a file dialog. An empty answer cancels it, and the
        // drawing with the refused changes then stays open.
        if (c.action == window()->form().action_nodb_open)
            answers.file(c.chosenFile.isEmpty() ? QString() : other);
        c.action->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.allUsed(); }, 5000));
        // The timer goes on after the dialogs have closed, so this pause covers autosaves that
        // fall due once nothing holds them back.
        settle(300);
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("图纸已被修改，是否保存？"));
        ASSERT_GT(dueInDialogs, 0);
        EXPECT_EQ(savingBytes(path), original);
        // The first overwrite of a drawing makes a .bak, so its absence is a second sign that the
        // file was not written.
        EXPECT_FALSE(QFile::exists(bak));
        EXPECT_EQ(window()->isModified(), c.drawingStays);
        if (c.drawingStays) {
            EXPECT_EQ(database()->getFilename(), path);
            EXPECT_TRUE(window()->view()->historyLines().contains(
                QStringLiteral("您选择不保存的修改仍在图纸中，自动保存不会写入它们；如需保留，请自己保存图纸。")))
                << window()->view()->historyLines().join(QLatin1Char('\n')).toStdString();
            // the planner's own save writes them, and autosave works again from then on
            window()->form().action_save->trigger();
            // The save that the planner asks for does include the refused changes, and the
            // original moves to the .bak at this first overwrite.
            EXPECT_NE(savingBytes(path), original);
            EXPECT_EQ(savingBytes(bak), original);
            changeDrawing(40);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 5000));
        }
    }
}

TEST_F(Autosave, WaitsWhileThePlannerTypesDragsOrAnswersADialog)
{
    openSample();
    MvDwgViewCtrl* view = window()->view();
    const struct {
        const char* name;
        // the planner acts, calling `during` in the middle of it
        std::function<void(const std::function<void()>& during)> act;
    } cases[] = {
        {"typing in the command line",
         [view](const std::function<void()>& during) {
             view->inputField()->setFocus();
             // The text stays in the input field without Enter, so no command runs; the typing
             // alone has to hold the autosave back.
             QTest::keyClicks(view->inputField(), QStringLiteral("lin"));
             during();
             view->inputField()->clear();
         }},
        // through the window system, as the display's events come (the press may start a
        // selection window that waits for the release)
        {"dragging over the drawing",
         [view](const std::function<void()>& during) {
             // Queued before the press, because the press may not return until the button is
             // released. The move, the callback and the release then come from inside it.
             QTimer::singleShot(0, [view, during] {
                 QTest::mouseMove(window()->windowHandle(), view->mapTo(window(), QPoint(260, 240)));
                 during();
                 QTest::mouseRelease(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                     view->mapTo(window(), QPoint(260, 240)));
             });
             QTest::mousePress(window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                               view->mapTo(window(), QPoint(200, 200)));
             settle();
             // Ends a selection or prompt that the drag may have left behind, which would hold
             // back the save expected afterwards.
             QTest::keyClick(view, Qt::Key_Escape);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changeDrawing();
        spy->saves = 0;
        // Starts at -1, so a case that never calls its callback fails the check for 0 instead of
        // passing unnoticed.
        int savesDuring = -1;
        c.act([&] {
            autosaveNow();
            checkModify();
            savesDuring = spy->saves;
        });
        EXPECT_EQ(savesDuring, 0);
        // the keys typed a moment ago still hold it back; then the waiting autosave runs
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The waiting autosave starts from a modified check, so the condition makes that
                // check itself on each round until the save has come.
                checkModify();
                return spy->saves == 1;
            },
            5000));
        EXPECT_FALSE(window()->isModified());
    }

    // a dialog open when it falls due
    changeDrawing(30);
    spy->saves = 0;
    // The message box below blocks until it is closed, so the checks and the closing are queued
    // first and run inside its loop.
    QTimer::singleShot(0, [&] {
        autosaveNow();
        checkModify();
        EXPECT_EQ(spy->saves, 0);
        QApplication::activeModalWidget()->close();
    });
    QMessageBox::information(window(), QStringLiteral("box"), QStringLiteral("a dialog"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            checkModify();
            return spy->saves == 1;
        },
        5000));
}

TEST_F(Autosave, SaysSoInTheStatusLineWhileItWrites)
{
    struct StatusAtSave : DbReactor {
        // The message is shown during the write and gone afterwards, so it is read at the moment
        // the document announces the save.
        void beforeSave() override { shown = morva::instance()->statusBar()->currentMessage(); }
        QString shown;
    };
    auto* status = new StatusAtSave;
    document()->addReactor(status); // the document keeps it
    openSample();
    changeDrawing();
    autosaveNow();
    EXPECT_EQ(status->shown, QStringLiteral("正在自动保存图纸…"));
    EXPECT_TRUE(window()->statusBar()->currentMessage().isEmpty());
    // Overwrites the text of the autosave, so that the check below cannot see the old one.
    status->shown = QStringLiteral("-");
    window()->save(); // the planner's own save is no autosave
    EXPECT_NE(status->shown, QStringLiteral("正在自动保存图纸…"));
}

// A write of a large hall takes seconds: its progress shows and repaints while it writes,
// with the drawing in work (nothing else starts on it), and goes with the write.
TEST_F(Autosave, ShowsItsProgressWhileItWrites)
{
    openSample();
    changeDrawing();
    LoopProgress::setShowAfter(0);
    QString label;
    bool inWork = false;
    // runs in the first turn of the event loop the write lets happen
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
                label = dialog->labelText();
        // Read while the write is under way; after autosaveNow has returned it would be too late
        // to see it.
        inWork = AppContext::instance()->drawingInWork();
    });
    autosaveNow();
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    EXPECT_EQ(spy->saves, 1);
    EXPECT_EQ(label, QStringLiteral("正在自动保存图纸…"));
    EXPECT_TRUE(inWork);
    // The progress has to be gone once the call returns, not at some later turn of the event loop.
    EXPECT_FALSE(boothtools::progressOnScreen().shown);
    EXPECT_FALSE(window()->isModified());
}

TEST_F(Autosave, EachUnnamedDrawingOfARunAutosavesToAFileOfItsOwn)
{
    FastAutosave autosave(30);
    ASSERT_TRUE(window()->newDb());
    autosave.start();
    changeDrawing(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 5000));
    const QString first = database()->getFilename();
    ASSERT_TRUE(first.startsWith(support)) << first.toStdString();
    const QByteArray firstBytes = savingBytes(first);

    ASSERT_TRUE(window()->newDb());
    changeDrawing(2000);
    // A second change gives this drawing one entity more than the first, which is the difference
    // the last check counts on.
    changeDrawing(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window()->isModified(); }, 5000));
    const QString second = database()->getFilename();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.startsWith(support)) << second.toStdString();
    // The first file keeps its bytes, so the second drawing was not written over it.
    EXPECT_EQ(savingBytes(first), firstBytes);
    EXPECT_EQ(entitiesIn(savingBytes(second)), entitiesIn(firstBytes) + 1);
}

class SettingsDialog : public ShellTest {};

TEST_F(SettingsDialog, ShowsTheSettings)
{
    // The dialog shows the values the timer runs with, not the raw text: "0" appears as 1 and
    // "500" as 120. The spin box is enabled only while autosave is ticked.
    const struct {
        const char* settings;
        bool checked;
        int minutes;
    } cases[] = {
        {R"({"autosave": "1", "savetime": "12"})", true, 12},
        {R"({"autosave": "0", "savetime": "30"})", false, 30},
        {R"({"savetime": "x"})", false, 5},                 // a missing "autosave" shows off; the timer's period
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
    // Without a settings file the box is ticked, unlike in the case above where the file exists
    // but lacks "autosave".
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
    // The spin box itself limits the value to its minimum of 1, so 0 does not get as far as the
    // settings.
    dialog.form().spinBox->setValue(0);
    EXPECT_EQ(dialog.form().spinBox->value(), 1);
    QTest::mouseClick(dialog.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
    EXPECT_EQ(window()->autosaveTimer()->interval(), 60000);
}

TEST_F(SettingsDialog, ConfirmStoresBothSettingsAndRearmsTheTimer)
{
    // "lastOpen" has nothing to do with this dialog; it is there to show that confirming changes
    // two entries and keeps the rest of the file.
    writeSettings(R"({"autosave": "1", "savetime": "5", "lastOpen": "[]"})");
    window()->resetTime();
    Sysconfigdialog dialog(window());
    dialog.form().spinBox->setValue(17);
    // The box starts ticked, so the click turns autosave off. The 17 minutes are stored all the
    // same, although the spin box is then disabled.
    QTest::mouseClick(dialog.form().checkBox, Qt::LeftButton);
    EXPECT_FALSE(dialog.form().spinBox->isEnabled());
    QTest::mouseClick(dialog.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("0"));
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("17"));
    EXPECT_EQ(getSysConfig(QStringLiteral("lastOpen"), QString()), QStringLiteral("[]"));
    EXPECT_FALSE(window()->autosaveTimer()->isActive());

    // A new dialog reads the stored "0", so the same click now turns autosave on again.
    Sysconfigdialog again(window());
    QTest::mouseClick(again.form().checkBox, Qt::LeftButton);
    EXPECT_TRUE(again.form().spinBox->isEnabled());
    QTest::mouseClick(again.form().pushButton_ok, Qt::LeftButton);
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(window()->autosaveTimer()->isActive());
    // The period is the 17 minutes kept from the first dialog, which nobody entered again.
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
    // 5 minutes as before: the edited 40 reached neither the file nor the running timer.
    EXPECT_EQ(window()->autosaveTimer()->interval(), 300000);
}

TEST_F(SettingsDialog, CommandOpensItOverTheWindow)
{
    openSample();
    bool shown = false;
    // The command stays inside the dialog until it is closed, so the timer that examines and
    // cancels it has to be set before the command starts.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<Sysconfigdialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        shown = true;
        EXPECT_EQ(dialog->parentWidget(), window());
        dialog->form().pushButton_cancel->click();
    });
    window()->view()->executeCommand(QStringLiteral("sysConfig"), true);
    // Without the flag the test would also pass if the command opened no dialog at all.
    EXPECT_TRUE(shown);
}
