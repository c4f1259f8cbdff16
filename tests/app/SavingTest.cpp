/*
 * Checks what saving does to the files on disk and to the window: backups, undo, recent files,
 * links, failures, and files that another program has changed. A typical test opens a sample,
 * changes it, keeps the bytes of the file, saves through the window or a menu action, and compares
 * the bytes again. Answers to message boxes and file dialogs are queued in DialogAnswers before
 * the action that shows them. Rounds that may leave the drawing modified end with setSaved(), so
 * that the next one starts from a drawing that counts as saved.
 */
#include "ShellTestSupport.h"

#include "app/MorvaForm.h"
#include "app/MvCmd.h"
#include "app/dyaction.h"
#include "cad/db/Text.h"
#include "db/DbDict.h"
#include "widgets/LoopProgress.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QTimer>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace shelltest;

namespace savingtest {

// A file that is missing or cannot be read gives the same empty array as an empty file, so a
// comparison means something only if one side is known to have content.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace savingtest

using namespace savingtest;

class Saving : public ShellTest {};

// The backup belongs to the session, not to the single save: the first overwrite replaces whatever
// .bak was there, and later saves leave it alone.
TEST_F(Saving, FirstOverwriteOfASessionKeepsTheOriginalAsBak)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = openSample(QStringLiteral("hall.dwg"));
    const QString dir = QFileInfo(path).absolutePath();
    const QString bak = dir + QStringLiteral("/hall.bak");
    {
        // The block closes the file, so the old backup is fully written before the save has to
        // replace it.
        QFile stale(bak);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("an older backup");
    }
    const QByteArray original = bytesOf(path);
    // With an empty original, a missing backup would compare equal to it below.
    ASSERT_FALSE(original.isEmpty());

    changeDrawing();
    ASSERT_TRUE(window()->save());
    EXPECT_EQ(bytesOf(bak), original);
    const QByteArray firstSave = bytesOf(path);
    EXPECT_NE(firstSave, original);

    // Later saves, the user's or the autosave's, keep the original of the session.
    changeDrawing(100);
    ASSERT_TRUE(window()->save());
    changeDrawing(200);
    autosaveNow();
    // (an autosave waits a moment after the planner's last key)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            checkModify();
            return !window()->isModified();
        },
        5000));
    EXPECT_EQ(bytesOf(bak), original);

    // Saving as a new file makes no backup; saving over another existing file keeps it.
    const QString fresh = dir + QStringLiteral("/fresh.dwg");
    ASSERT_TRUE(window()->saveAs(fresh));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/fresh.bak")));
    const QString other = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("other.dwg"));
    const QByteArray otherBytes = bytesOf(other);
    // This session has not written other.dwg before, so its present bytes are an original that
    // needs a backup of its own.
    ASSERT_TRUE(window()->saveAs(other));
    EXPECT_EQ(bytesOf(QFileInfo(other).absolutePath() + QStringLiteral("/other.bak")), otherBytes);
}

// A save shows its progress from the backup of the file it replaces on: the first turn of
// the event loop comes while the backup is still being written, under "正在保存图纸…".
TEST_F(Saving, ShowsItsProgressFromTheBackupOn)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = openSample(QStringLiteral("hall.dwg"));
    const QString bak = QFileInfo(path).absolutePath() + QStringLiteral("/hall.bak");
    const QByteArray original = bytesOf(path);
    changeDrawing();
    // With no delay the progress dialog shows at once, however fast the save is.
    LoopProgress::setShowAfter(0);
    QString label;
    // Both start as true, the failing value, so the test also fails if the save never turns the
    // event loop.
    bool backupDone = true, drawingWritten = true;
    // A timer of 0 ms fires at the next turn of the event loop, and nothing before save() turns
    // it, so the callback looks at the files from inside the save.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
                label = dialog->labelText();
        // A backup that is missing or only partly written differs from the original, so either
        // counts as not done.
        backupDone = bytesOf(bak) == original;
        drawingWritten = bytesOf(path) != original;
    });
    const bool saved = window()->save();
    // Put back before the assertion on the result, because a failed assertion leaves the test at
    // once and later tests would run without the delay.
    LoopProgress::setShowAfter(LoopProgress::kShowAfterMs);
    ASSERT_TRUE(saved);
    EXPECT_EQ(label, QStringLiteral("正在保存图纸…"));
    EXPECT_FALSE(backupDone);
    EXPECT_FALSE(drawingWritten);
    // over: the dialog gone, the backup and the drawing written
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
    EXPECT_EQ(bytesOf(bak), original);
    EXPECT_NE(bytesOf(path), original);
    EXPECT_FALSE(window()->isModified());
}

TEST_F(Saving, LeavesNothingToUndoAndTheDrawingUnmodified)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    openSample(QStringLiteral("undo.dwg"));
    changeDrawing();
    // The change stays in the drawing but can no longer be undone, so an undo step found after the
    // save could only come from the save itself.
    database()->clearUndo();
    ASSERT_TRUE(window()->save());
    EXPECT_FALSE(database()->hasUndo());
    EXPECT_FALSE(window()->isModified());
    checkModify();
    EXPECT_FALSE(window()->dispatcher()->undoAction()->isEnabled());

    // A save of a drawing with work to undo adds no step to it.
    changeDrawing(50);
    ASSERT_TRUE(database()->hasUndo());
    ASSERT_TRUE(window()->save());
    // One undo takes back the single change; a step left over after it would have been added by
    // the save.
    database()->undo();
    EXPECT_FALSE(database()->hasUndo());
}

TEST_F(Saving, RecentFilesAreStoredAsAbsolutePaths)
{
    const QString dir = testpaths::tempDir();
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("dwg")));
    QFile::copy(testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg"), dir + QStringLiteral("/dwg/a.dwg"));
    const QString absolute = QDir(dir).absoluteFilePath(QStringLiteral("dwg/a.dwg"));
    const QString before = QDir::currentPath();
    // Starts from an empty list, so the comparisons below see just the entries made here.
    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]"));

    ASSERT_TRUE(QDir::setCurrent(dir));
    ASSERT_TRUE(window()->open(QStringLiteral("dwg/a.dwg")));
    EXPECT_EQ(database()->getFilename(), absolute);
    EXPECT_EQ(recentFiles(), QStringList{absolute});
    // Another drawing comes in between, so the next open really loads the file again.
    ASSERT_TRUE(window()->newDb());
    // The same file by another spelling is one entry.
    ASSERT_TRUE(window()->open(QStringLiteral("./dwg/../dwg/a.dwg")));
    EXPECT_EQ(recentFiles(), QStringList{absolute});

    // From another folder the entry still opens its file.
    ASSERT_TRUE(window()->newDb());
    // From here a stored "dwg/a.dwg" would point to dwg/dwg/a.dwg, which does not exist, so only
    // an absolute entry can open the file.
    ASSERT_TRUE(QDir::setCurrent(dir + QStringLiteral("/dwg")));
    QMenu* menu = window()->form().action_last_open;
    // Sent by hand because the menu is never shown; its entries are read afterwards.
    emit menu->aboutToShow();
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().first()->trigger();
    EXPECT_EQ(database()->getFilename(), absolute);
    // The current folder belongs to the whole process, so later tests would inherit the change.
    QDir::setCurrent(before);
}

namespace savingtest {

// A failed assertion in here leaves only this helper: the test is marked as failed, but its caller
// goes on. WriteOnly empties an existing file and keeps it the same file, which the tests on
// changed files rely on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The length counts the ending: 256 gives 252 letters and ".dwg". It must be at least 4.
QString longName(int length) { return QString(length - 4, QLatin1Char('n')) + QStringLiteral(".dwg"); }

} // namespace savingtest

TEST_F(Saving, TheErrorBoxSaysWhyAndTheFileStaysAsItWas)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    // The first case saves in place, the others under a new path. A name of 256 characters is one
    // over the usual limit of 255 bytes, and sysfs, mounted at /sys, lets not even root create a
    // file.
    const struct {
        const char* name;
        // makes the save fail: returns the path to save as, or "" to save in place
        std::function<QString(const QString& opened)> prepare;
        QString reason;
    } cases[] = {
        {"read-only file",
         [](const QString& opened) {
             ::chmod(QFile::encodeName(opened).constData(), 0444);
             return QString();
         },
         QStringLiteral("文件是只读的")},
        {"missing folder",
         [](const QString& opened) { return QFileInfo(opened).absolutePath() + QStringLiteral("/gone/plan.dwg"); },
         QStringLiteral("文件夹不存在")},
        {"name too long",
         [](const QString& opened) { return QFileInfo(opened).absolutePath() + QLatin1Char('/') + longName(256); },
         QStringLiteral("文件名太长")},
        {"folder that takes no files", [](const QString&) { return QStringLiteral("/sys/kernel/plan.dwg"); },
         QStringLiteral("没有权限写入该位置")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString opened = openSample();
        const QByteArray original = bytesOf(opened);
        changeDrawing();
        const QString target = c.prepare(opened);
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        // Only the read-only case returns an empty target, so it alone goes through save(); the
        // others use saveAs().
        EXPECT_FALSE(target.isEmpty() ? window()->save() : window()->saveAs(target));
        // Asserted, not just expected, because the lines below read the first box.
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("错误！"));
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("保存文件失败！"));
        EXPECT_EQ(answers.boxes()[0].informative, c.reason);
        EXPECT_TRUE(window()->isModified());
        EXPECT_EQ(bytesOf(opened), original);
        // Hidden files are listed too, so neither a backup nor a leftover working file may stay
        // beside the drawing after a failed save.
        EXPECT_EQ(QDir(QFileInfo(opened).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(opened).fileName()});
        ::chmod(QFile::encodeName(opened).constData(), 0644);
        // The failed save left the drawing modified; without this the next round would open its
        // sample over unsaved changes.
        database()->setSaved();
    }
}

TEST_F(Saving, AChainOfLinksSavesTheRealDrawing)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString real = copySample(QStringLiteral("examples/example_2018.dwg"), QStringLiteral("real.dwg"));
    const QString dir = testpaths::tempDir();
    QDir(dir).mkpath(QStringLiteral("sub"));
    ASSERT_TRUE(QFile::rename(real, dir + QStringLiteral("/sub/real.dwg")));
    // The link's target is relative to the link's own folder, while the next one is absolute, so
    // a.dwg leads through b.dwg to sub/real.dwg by both kinds.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub/real.dwg"), dir + QStringLiteral("/b.dwg")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/b.dwg"), dir + QStringLiteral("/a.dwg")));
    const QByteArray original = bytesOf(dir + QStringLiteral("/sub/real.dwg"));

    ASSERT_TRUE(window()->open(dir + QStringLiteral("/a.dwg")));
    changeDrawing();
    ASSERT_TRUE(window()->save());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/a.dwg")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/b.dwg")).isSymLink());
    EXPECT_NE(bytesOf(dir + QStringLiteral("/sub/real.dwg")), original);
    // The backup takes the name and folder of the path that was opened, not those of the real file
    // in sub.
    EXPECT_EQ(bytesOf(dir + QStringLiteral("/a.bak")), original);
    EXPECT_EQ(title(), morva::titlePrefix() + dir + QStringLiteral("/a.dwg"));
    // System also lists links whose target is gone, so a broken link or a leftover file would
    // show. The folder sub is not listed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("a.bak"), QStringLiteral("a.dwg"), QStringLiteral("b.dwg")}));
}

TEST_F(Saving, ALongNameSavesAndKeepsItsBak)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    // At 254 characters the name is one below the usual limit, so a working file named by adding
    // two characters would already be too long. The .bak name has the same length as the drawing's
    // and fits.
    const QString path = openSample(longName(254));
    const QByteArray original = bytesOf(path);
    changeDrawing();
    ASSERT_TRUE(window()->save());
    EXPECT_NE(bytesOf(path), original);
    EXPECT_EQ(bytesOf(QFileInfo(path).absolutePath() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
                      + QStringLiteral(".bak")),
              original);
}

TEST_F(Saving, ABackupThatDoesNotFitKeepsTheOldOneAndIsTriedAgain)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString dir = testpaths::tempDir() + QStringLiteral("/small");
    ScopedTmpfs fs(dir, "size=1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (mounting needs root or CAP_SYS_ADMIN)";
    QFile::copy(testpaths::samplesDir() + QStringLiteral("/examples/example_2018.dwg"),
                dir + QStringLiteral("/hall.dwg"));
    // A copy takes over the permissions of the sample, which may be read-only, and the save must
    // fail for lack of room and for no other reason.
    QFile::setPermissions(dir + QStringLiteral("/hall.dwg"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeBytes(dir + QStringLiteral("/hall.bak"), "the backup of an earlier session");
    const QByteArray original = bytesOf(dir + QStringLiteral("/hall.dwg"));
    ASSERT_TRUE(window()->open(dir + QStringLiteral("/hall.dwg")));
    // leave less room than a copy of the drawing needs
    struct statvfs st {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir).constData(), &st), 0);
    const qint64 room = qint64(st.f_bavail) * qint64(st.f_frsize);
    // Keeps the size of the filler above zero in the next line.
    ASSERT_GT(room, original.size() / 2);
    // Leaves room for half the drawing: with 700,000 bytes free and a drawing of 400,000, the
    // filler takes 500,000 and 200,000 remain.
    writeBytes(dir + QStringLiteral("/filler"), QByteArray(room - original.size() / 2, 'f'));

    changeDrawing();
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        EXPECT_FALSE(window()->save());
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].informative, QStringLiteral("磁盘已满"));
    }
    // The old backup has to survive until a new one is complete, so a copy that runs out of room
    // must not have touched it.
    EXPECT_EQ(bytesOf(dir + QStringLiteral("/hall.bak")), QByteArray("the backup of an earlier session"));
    EXPECT_EQ(bytesOf(dir + QStringLiteral("/hall.dwg")), original);
    EXPECT_TRUE(window()->isModified());

    // with room again the backup is made first
    QFile::remove(dir + QStringLiteral("/filler"));
    {
        DialogAnswers none; // a failure box fails the test instead of waiting
        ASSERT_TRUE(window()->save());
    }
    // The failed attempt must not count as the session's first overwrite, or this save would skip
    // the backup and the original would be lost.
    EXPECT_EQ(bytesOf(dir + QStringLiteral("/hall.bak")), original);
    EXPECT_NE(bytesOf(dir + QStringLiteral("/hall.dwg")), original);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("hall.bak"), QStringLiteral("hall.dwg")}));
    // Moves the window to another drawing before the small file system goes out of scope with fs.
    window()->newDb();
}

TEST_F(Saving, ADamagedFileAtStartLeavesANewDrawing)
{
    const QString broken = testpaths::tempDir() + QStringLiteral("/broken.dwg");
    writeBytes(broken, "not a drawing");
    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]"));
    // as at start: no drawing yet
    window()->view()->releaseDevice();
    // With no database in the document, the one found after openAtStart() can only have been made
    // by it.
    document()->setDatabase(cad::db::DatabasePtr());
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    window()->openAtStart(broken);
    ASSERT_EQ(answers.boxes().size(), 1);
    // Only the beginning is compared, so the rest of the message may vary.
    EXPECT_TRUE(answers.boxes()[0].text.startsWith(QStringLiteral("打开文件失败！")));
    ASSERT_TRUE(database());
    EXPECT_FALSE(window()->isNamedFile());
    EXPECT_EQ(title(), morva::titlePrefix() + QStringLiteral("未命名"));
    // A file that could not be opened must not enter the recent list.
    EXPECT_EQ(recentFiles(), QStringList{});
    checkModify();
    EXPECT_FALSE(window()->dispatcher()->undoAction()->isEnabled());
    EXPECT_FALSE(window()->dispatcher()->redoAction()->isEnabled());
}

// A drawing that already holds a text longer than a DWG file keeps (an XData value over
// 32,752 characters, an entity text over 65,535) cannot be saved; the box says which object
// holds it, in Chinese, and the file stays as it was.
TEST_F(Saving, TheErrorBoxNamesTheObjectWhoseTextIsTooLong)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    // The reason is returned by the step that spoils the drawing, because it can contain the
    // handle of an object that exists only after that step.
    const struct {
        const char* name;
        std::function<QString()> spoil; // returns the reason the box gives
    } cases[] = {
        {"an XData text",
         [] {
             const cad::db::ObjectId line = changeDrawing();
             auto obj = line.open<cad::db::Entity>(cad::db::kForWrite);
             // Writing the value has to succeed: 40,000 characters are accepted in memory, and
             // only the save refuses what exceeds 32,752.
             EXPECT_TRUE(DbDict::writeXData(obj.get(), QStringLiteral("we"), QString(40000, QChar(u'馆'))));
             return QStringLiteral("对象 %1（AcDbLine）的“we”中有 40000 个字符的文字，超过图纸文件能保存的 32752 "
                                   "个字符；请缩短后再保存")
                 .arg(line.getHandle().ascii());
         }},
        {"an entity text",
         [] {
             database()->startUndoRecord();
             auto ms = database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
             auto t = cad::db::Text::createObject();
             // 70,000 characters are over the 65,535 that an entity text can have in the file.
             t->setTextString(QString(70000, QLatin1Char('x')));
             ms->appendEntity(t);
             return QStringLiteral("图纸中有一段 70000 个字符的文字，超过图纸文件能保存的长度");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString opened = openSample();
        const QByteArray original = bytesOf(opened);
        const QString reason = c.spoil();
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        // A shortcut reaches its action only in the active window, so the window is activated
        // before the key is sent.
        QApplication::setActiveWindow(window());
        window()->view()->setFocus();
        QTest::keyClick(window()->view(), Qt::Key_S, Qt::ControlModifier);
        QElapsedTimer clock;
        clock.start();
        // The box may come some time after the key, so the event loop runs in short steps until
        // the answer is used, for at most 20 seconds. If no box comes, the assertion below fails
        // instead of the test hanging.
        while (!answers.allUsed() && clock.elapsed() < 20000)
            settle(20);
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("保存文件失败！"));
        EXPECT_EQ(answers.boxes()[0].informative, reason);
        EXPECT_TRUE(window()->isModified());
        EXPECT_EQ(bytesOf(opened), original);
        database()->setSaved();
    }
}

namespace savingtest {

// Another editor's save of the file: a new file renamed over it, or the same file written anew.
void saveByAnotherEditor(const QString& path, const QByteArray& bytes, bool rename)
{
    // Written in place the file keeps its inode, while the rename below puts a different file
    // under the same name. Both have to be noticed as a change.
    if (!rename) {
        writeBytes(path, bytes);
        return;
    }
    const QString tmp = path + QStringLiteral(".other");
    writeBytes(tmp, bytes);
    // rename() replaces the target in one step, but only within one file system, which is why the
    // temporary file lies beside the target.
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()), 0);
}

} // namespace savingtest

TEST_F(Saving, AFileChangedByAnotherEditorIsNotOverwrittenWithoutAsking)
{
    // The bytes of another real drawing, so the file under the path is still valid but no longer
    // the one that was opened.
    const QByteArray theirs = bytesOf(testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg"));
    const struct {
        const char* name;
        bool renamed; // how the other editor saved
        QString answer;
    } cases[] = {
        {"cancel", false, QStringLiteral("取消")},
        {"save as", true, QStringLiteral("另存为")},
        {"overwrite", true, QStringLiteral("覆盖")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has a file name of its own, from shared1.dwg to shared3.dwg, so no backup of
        // an earlier round can be mistaken for this one's.
        const QString path = openSample(QStringLiteral("shared%1.dwg").arg(++run));
        const QString bak = QFileInfo(path).absolutePath() + QStringLiteral("/shared%1.bak").arg(run);
        changeDrawing();
        // Comes after the change in the window, so both sides have work that could be lost.
        saveByAnotherEditor(path, theirs, c.renamed);
        const QString elsewhere = testpaths::tempDir() + QStringLiteral("/mine.dwg");
        DialogAnswers answers;
        answers.button(c.answer);
        if (c.answer == QStringLiteral("另存为"))
            answers.file(elsewhere);
        window()->form().action_save->trigger();
        EXPECT_TRUE(answers.allUsed());
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("文件已被修改"));
        EXPECT_EQ(answers.boxes()[0].text,
                  QStringLiteral("%1 在本次打开或保存之后已被其他程序或其他人修改。").arg(path));
        if (c.answer == QStringLiteral("取消")) {
            EXPECT_EQ(bytesOf(path), theirs);
            EXPECT_TRUE(window()->isModified());
        } else if (c.answer == QStringLiteral("另存为")) {
            EXPECT_EQ(bytesOf(path), theirs);
            EXPECT_EQ(database()->getFilename(), elsewhere);
            EXPECT_FALSE(window()->isModified());
        } else {
            EXPECT_NE(bytesOf(path), theirs);
            EXPECT_EQ(bytesOf(bak), theirs); // their work is kept
            EXPECT_FALSE(window()->isModified());
            // a later save over what this session wrote asks nothing
            changeDrawing(70);
            // Nothing is queued, since the file's state after this session's own save must now
            // count as known.
            DialogAnswers none;
            window()->form().action_save->trigger();
            EXPECT_TRUE(none.boxes().isEmpty());
            EXPECT_FALSE(window()->isModified());
        }
        database()->setSaved();
    }
}

TEST_F(Saving, AutosaveDoesNotWriteOverAFileChangedByAnotherEditor)
{
    const QString path = openSample(QStringLiteral("shared.dwg"));
    const QByteArray theirs = bytesOf(testpaths::samplesDir() + QStringLiteral("/2018/Line.dwg"));
    // The history is compared as a whole at the end, so earlier lines must go.
    window()->view()->historyBox()->clear();
    changeDrawing();
    saveByAnotherEditor(path, theirs, true);
    {
        DialogAnswers none; // no question either
        // The file still differs at the second autosave, but the planner is told once: the history
        // below must hold a single line.
        autosaveNow();
        autosaveNow();
        settle(20);
        EXPECT_TRUE(none.boxes().isEmpty());
    }
    EXPECT_EQ(bytesOf(path), theirs);
    // Nothing was overwritten, so no backup is due either.
    EXPECT_FALSE(QFile::exists(QFileInfo(path).absolutePath() + QStringLiteral("/shared.bak")));
    const QString copy = supportFilePath(window()->recoveryFileName());
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The recovery copy does not count as a save: the drawing stays modified and keeps its file
    // name.
    EXPECT_TRUE(window()->isModified());
    EXPECT_EQ(database()->getFilename(), path);
    EXPECT_EQ(window()->view()->historyLines(),
              QStringList{QStringLiteral("%1 已被其他人修改：自动保存没有覆盖它，本图纸保存在 %2。").arg(path, copy)});
}

TEST_F(Saving, ASaveAsNameGetsTheDwgEndingItLacks)
{
    // Only a .dwg ending counts, in either case: "plan.DWG" stays as typed, while ".v2" and ".txt"
    // are taken as part of the name and get ".dwg" added.
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {
        {"展馆.v2", "展馆.v2.dwg"},
        {"plan", "plan.dwg"},
        {"plan.DWG", "plan.DWG"},
        {"notes.txt", "notes.txt.dwg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        openSample();
        changeDrawing();
        const QString dir = testpaths::tempDir();
        DialogAnswers answers;
        answers.file(dir + QLatin1Char('/') + QString::fromUtf8(c.typed));
        window()->form().action_saveas->trigger();
        EXPECT_TRUE(answers.allUsed());
        const QString saved = dir + QLatin1Char('/') + QString::fromUtf8(c.saved);
        // The whole listing is compared, so a second file under the name as typed would fail here.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QString::fromUtf8(c.saved)});
        EXPECT_EQ(database()->getFilename(), saved);
        EXPECT_EQ(title(), morva::titlePrefix() + saved);
    }

    // the dialog asked about the name as typed: a file with the ending is asked about here
    openSample();
    changeDrawing();
    const QString dir = testpaths::tempDir();
    writeBytes(dir + QStringLiteral("/展馆.v2.dwg"), "an earlier hall");
    // The order matters: "否" has to leave the earlier file in place for the round with "是" to ask
    // about again.
    for (const QString& answer : {QStringLiteral("否"), QStringLiteral("是")}) {
        SCOPED_TRACE(answer.toStdString());
        DialogAnswers answers;
        answers.file(dir + QStringLiteral("/展馆.v2"));
        answers.button(answer);
        window()->form().action_saveas->trigger();
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text,
                  QStringLiteral("%1 已存在，是否替换？").arg(dir + QStringLiteral("/展馆.v2.dwg")));
        // Compares two truths: the old content must still be there exactly when the answer was
        // "否".
        EXPECT_EQ(bytesOf(dir + QStringLiteral("/展馆.v2.dwg")) == "an earlier hall", answer == QStringLiteral("否"));
    }
}

TEST_F(Saving, AHardLinkedDrawingStaysOneFileWithItsBak)
{
    const QString path = openSample(QStringLiteral("linked.dwg"));
    const QString other = testpaths::tempDir() + QStringLiteral("/other-name.dwg");
    // A hard link is a second name for the same inode. Renaming a new file over one name would
    // leave the other with the old drawing.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray original = bytesOf(path);
    changeDrawing();
    window()->form().action_save->trigger();
    EXPECT_FALSE(window()->isModified());
    EXPECT_NE(bytesOf(path), original);
    EXPECT_EQ(bytesOf(other), bytesOf(path));
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
    // Equal bytes could also come from two separate copies; the same inode number shows that the
    // names still share one file.
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(bytesOf(QFileInfo(path).absolutePath() + QStringLiteral("/linked.bak")), original);
}

// A save records the drawing's extents in the file (EXTMIN and EXTMAX), with a line drawn
// far out just before it (not drawn in the view yet).
TEST_F(Saving, TheFileKeepsTheExtentsOfTheDrawing)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = openSample(QStringLiteral("extents.dwg"));
    database()->startUndoRecord();
    const cad::db::ObjectId far = addLine(database(), 0);
    {
        // The block closes the line again before the save, which has to read it.
        auto line = far.open<cad::db::Line>(cad::db::kForWrite);
        line->setStartPoint(cad::ge::Point3d(-5.0e6, -3.0e6, 0));
        line->setEndPoint(cad::ge::Point3d(7.0e6, 4.0e6, 0));
    }
    ASSERT_TRUE(window()->save());
    // Reads the file anew, so the extents checked are those written to disk and not those held in
    // memory.
    const cad::db::DatabasePtr saved = cad::dwg::readDwgFile(path, nullptr);
    cad::ge::Extents3d expected;
    auto space = saved->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    for (const cad::db::ObjectId& id : space->entityIds()) {
        cad::ge::Extents3d box;
        // An entity without extents returns false and is left out, so its unset box cannot spoil
        // the sum.
        if (id.open<cad::db::Entity>(cad::db::kForRead)->getGeomExtents(box))
            expected.addExt(box);
    }
    // (in the plane: the sample's entities reach up to z = 5)
    const cad::ge::Point3d lo = saved->getEXTMIN(), hi = saved->getEXTMAX();
    // The line reaches beyond the rest of the sample, so its ends are the expected corners. The
    // second pair of checks compares the header with the extents computed from the saved entities.
    EXPECT_EQ(cad::ge::Point2d(lo.x, lo.y), cad::ge::Point2d(-5.0e6, -3.0e6));
    EXPECT_EQ(cad::ge::Point2d(hi.x, hi.y), cad::ge::Point2d(7.0e6, 4.0e6));
    EXPECT_EQ(cad::ge::Point2d(lo.x, lo.y), cad::ge::Point2d(expected.minPoint().x, expected.minPoint().y));
    EXPECT_EQ(cad::ge::Point2d(hi.x, hi.y), cad::ge::Point2d(expected.maxPoint().x, expected.maxPoint().y));
}
