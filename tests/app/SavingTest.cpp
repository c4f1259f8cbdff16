#include "ShellTestSupport.h"

#include "app/MvCmd.h"
#include "app/dyaction.h"
#include "app/MorvaForm.h"

#include <QAction>
#include <QMenu>

using namespace shelltest;

namespace savingtest {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace savingtest

using namespace savingtest;

class Saving : public ShellTest {};

TEST_F(Saving, FirstOverwriteOfASessionKeepsTheOriginalAsBak)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = openSample(QStringLiteral("hall.dwg"));
    const QString dir = QFileInfo(path).absolutePath();
    const QString bak = dir + QStringLiteral("/hall.bak");
    {
        QFile stale(bak);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("an older backup");
    }
    const QByteArray original = bytesOf(path);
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
    EXPECT_FALSE(window()->isModified());
    EXPECT_EQ(bytesOf(bak), original);

    // Saving as a new file makes no backup; saving over another existing file keeps it.
    const QString fresh = dir + QStringLiteral("/fresh.dwg");
    ASSERT_TRUE(window()->saveAs(fresh));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/fresh.bak")));
    const QString other = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("other.dwg"));
    const QByteArray otherBytes = bytesOf(other);
    ASSERT_TRUE(window()->saveAs(other));
    EXPECT_EQ(bytesOf(QFileInfo(other).absolutePath() + QStringLiteral("/other.bak")), otherBytes);
}

TEST_F(Saving, LeavesNothingToUndoAndTheDrawingUnmodified)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    openSample(QStringLiteral("undo.dwg"));
    changeDrawing();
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
    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]"));

    ASSERT_TRUE(QDir::setCurrent(dir));
    ASSERT_TRUE(window()->open(QStringLiteral("dwg/a.dwg")));
    EXPECT_EQ(database()->getFilename(), absolute);
    EXPECT_EQ(recentFiles(), QStringList{absolute});
    ASSERT_TRUE(window()->newDb());
    // The same file by another spelling is one entry.
    ASSERT_TRUE(window()->open(QStringLiteral("./dwg/../dwg/a.dwg")));
    EXPECT_EQ(recentFiles(), QStringList{absolute});

    // From another folder the entry still opens its file.
    ASSERT_TRUE(window()->newDb());
    ASSERT_TRUE(QDir::setCurrent(dir + QStringLiteral("/dwg")));
    QMenu* menu = window()->form().action_last_open;
    emit menu->aboutToShow();
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().first()->trigger();
    EXPECT_EQ(database()->getFilename(), absolute);
    QDir::setCurrent(before);
}
