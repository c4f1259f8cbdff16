#include "cad/FileWrite.h"
#include "cad/Error.h"
#include "support/ScopedTmpfs.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cad;

namespace file_write_test {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray bigContents() { return QByteArray(1 << 21, 'x'); }

// Saving `contents` over the old file must fail with `code`, keep the old file byte for
// byte and leave no temporary file behind.
void expectFailureKeepsOldFile(const QString& dir, ErrorCode code, const char* reason)
{
    const QString path = dir + QStringLiteral("/hall.dwg");
    const QByteArray old = readFile(path);
    const QStringList before = entries(dir);
    try {
        writeFileAtomically(path, bigContents());
        ADD_FAILURE() << "saving succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), code) << e.what();
        EXPECT_TRUE(e.description().contains(QLatin1String(reason))) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("hall.dwg"))) << e.what();
    }
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(dir), before);
}


TEST(FileWrite, CreatesAndReplacesFiles)
{
    const QString dir = testpaths::tempDir();
    const QString path = dir + QStringLiteral("/hall.dwg");
    writeFileAtomically(path, "first");
    EXPECT_EQ(readFile(path), QByteArray("first"));
    ::chmod(QFile::encodeName(path).constData(), 0640);
    writeFileAtomically(path, bigContents());
    EXPECT_EQ(readFile(path), bigContents());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    writeFileAtomically(path, QByteArray());
    EXPECT_EQ(readFile(path), QByteArray());
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("hall.dwg")});
}

// The progress of a save moves block by block through the write, and on after its last
// block through the flush and the read back (and the copy into a hard-linked file), to its end.
TEST(FileWrite, TellsItsProgressThroughTheWriteTheFlushAndTheReadBack)
{
    const QByteArray contents(20 << 20, 'n');
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "copied into a hard-linked file" : "renamed over the old file");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString path = tmp.filePath(QStringLiteral("hall.dwg"));
        makeFile(path, QByteArray(3 << 20, 'o'));
        if (linked) {
            ASSERT_EQ(::link(QFile::encodeName(path).constData(),
                             QFile::encodeName(tmp.filePath(QStringLiteral("other.dwg"))).constData()),
                      0);
        }
        std::vector<std::pair<qint64, qint64>> told;
        qint64 atLastBlock = -1;
        FileWriteTesting::setAfterBlockWritten([&] { atLastBlock = told.empty() ? 0 : told.back().first; });
        writeFileAtomically(path, contents, [&](qint64 done, qint64 total) { told.emplace_back(done, total); });
        FileWriteTesting::setAfterBlockWritten({});
        EXPECT_EQ(readFile(path), contents);
        ASSERT_GE(told.size(), size_t(20));
        const qint64 total = told.back().second;
        EXPECT_EQ(told.back().first, total);
        for (size_t i = 1; i < told.size(); ++i) {
            EXPECT_GE(told[i].first, told[i - 1].first);
            EXPECT_EQ(told[i].second, total);
        }
        // what follows the last block written is still to come: its flush, and before a
        // rename the read back too
        EXPECT_GT(atLastBlock, 0);
        EXPECT_LT(atLastBlock, total);
        if (!linked) {
            EXPECT_LE(atLastBlock, total * 2 / 3);
        }
    }
}

// Each case saves "new" to `save` in a fresh folder laid out by `setUp`; then `check` names
// the file that must hold it, or `reason` ends the failure, which keeps every file as it was.
struct SaveCase {
    const char* name;
    std::function<void(const QString& dir)> setUp;
    QString save;
    const char* reason; // empty: the save succeeds
    QString check;
};

QString longName(int length) { return QString(length - 4, QLatin1Char('n')) + QStringLiteral(".dwg"); }

QMap<QString, QByteArray> folderContents(const QString& dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files[f] = QFileInfo(f).isSymLink() ? QFile::encodeName(QFileInfo(f).symLinkTarget()) : readFile(f);
    }
    return files;
}

TEST(FileWrite, SavesIntoRealFolders)
{
    auto old = [](const char* rel) { return [rel](const QString& dir) { makeFile(dir + QLatin1String(rel), "old"); }; };
    auto readOnly = [](const QString& file) {
        makeFile(file, "old");
        ::chmod(QFile::encodeName(file).constData(), 0444);
    };
    const QList<SaveCase> cases = {
        {"new file", [](const QString&) {}, QStringLiteral("hall.dwg"), "", QStringLiteral("hall.dwg")},
        {"existing file", old("/hall.dwg"), QStringLiteral("hall.dwg"), "", QStringLiteral("hall.dwg")},
        {"254-character name", old("/hall.dwg"), longName(254), "", longName(254)},
        {"one link",
         [](const QString& dir) {
             makeFile(dir + QStringLiteral("/real.dwg"), "old");
             QFile::link(QStringLiteral("real.dwg"), dir + QStringLiteral("/a.dwg"));
         },
         QStringLiteral("a.dwg"), "", QStringLiteral("real.dwg")},
        {"chain of links a -> b -> sub/real",
         [](const QString& dir) {
             QDir(dir).mkpath(QStringLiteral("sub"));
             makeFile(dir + QStringLiteral("/sub/real.dwg"), "old");
             QFile::link(QStringLiteral("sub/real.dwg"), dir + QStringLiteral("/b.dwg"));
             QFile::link(dir + QStringLiteral("/b.dwg"), dir + QStringLiteral("/a.dwg"));
         },
         QStringLiteral("a.dwg"), "", QStringLiteral("sub/real.dwg")},
        {"link to a file not there yet",
         [](const QString& dir) { QFile::link(QStringLiteral("later.dwg"), dir + QStringLiteral("/a.dwg")); },
         QStringLiteral("a.dwg"), "", QStringLiteral("later.dwg")},
        {"read-only file", [readOnly](const QString& dir) { readOnly(dir + QStringLiteral("/hall.dwg")); },
         QStringLiteral("hall.dwg"), "no permission (read-only file)", QString()},
        {"link to a read-only file",
         [readOnly](const QString& dir) {
             readOnly(dir + QStringLiteral("/real.dwg"));
             QFile::link(QStringLiteral("real.dwg"), dir + QStringLiteral("/a.dwg"));
         },
         QStringLiteral("a.dwg"), "no permission (read-only file)", QString()},
        {"missing folder", old("/plan.dwg"), QStringLiteral("no/such/folder/hall.dwg"), "folder missing", QString()},
        {"folder that is a file", old("/plan.dwg"), QStringLiteral("plan.dwg/hall.dwg"), "folder missing", QString()},
        {"256-character name", old("/hall.dwg"), longName(256), "name too long", QString()},
        {"link loop",
         [](const QString& dir) {
             QFile::link(QStringLiteral("b.dwg"), dir + QStringLiteral("/a.dwg"));
             QFile::link(QStringLiteral("a.dwg"), dir + QStringLiteral("/b.dwg"));
         },
         QStringLiteral("a.dwg"), "too many symbolic links", QString()},
    };
    for (const bool unnamed : {true, false}) {
        FileWriteTesting::setUnnamedTemporaryFiles(unnamed);
        for (const SaveCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? " (unnamed temporary file)" : " (named temporary file)"));
            const QString dir = testpaths::tempDir();
            c.setUp(dir);
            const QMap<QString, QByteArray> before = folderContents(dir);
            QString failure;
            try {
                writeFileAtomically(dir + QLatin1Char('/') + c.save, "new");
            } catch (const Error& e) {
                failure = e.description();
            }
            const QMap<QString, QByteArray> after = folderContents(dir);
            if (*c.reason) {
                EXPECT_TRUE(failure.endsWith(QLatin1String(c.reason))) << failure.toStdString();
                EXPECT_EQ(after, before);
                continue;
            }
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            // only the file at the end of the links changed: links stay links, nothing else appeared
            QMap<QString, QByteArray> expected = before;
            expected[dir + QLatin1Char('/') + c.check] = "new";
            EXPECT_EQ(after, expected);
        }
    }
    FileWriteTesting::setUnnamedTemporaryFiles(true);
}

// Runs a save of `contents` to path in a child process that is killed after its first block.
void saveKilled(const QString& path, const QByteArray& contents)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileWriteTesting::setAfterBlockWritten([] { ::raise(SIGKILL); });
        try {
            writeFileAtomically(path, contents);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed";
}

TEST(FileWrite, KilledSaveLeavesNothing)
{
    const QString dir = testpaths::tempDir();
    const QString path = dir + QStringLiteral("/hall.dwg");
    makeFile(path, "old drawing");
    saveKilled(path, bigContents());
    EXPECT_EQ(entries(dir), QStringList{QStringLiteral("hall.dwg")});
    EXPECT_EQ(readFile(path), QByteArray("old drawing"));
}

TEST(FileWrite, NextSaveRemovesWhatAKilledSaveLeft)
{
    // where the file system has no unnamed files, a killed save leaves its short name
    FileWriteTesting::setUnnamedTemporaryFiles(false);
    const QString dir = testpaths::tempDir();
    const QString path = dir + QStringLiteral("/hall.dwg");
    const QString other = dir + QStringLiteral("/other.dwg");
    makeFile(path, "old drawing");
    makeFile(other, "another drawing");
    saveKilled(path, bigContents());
    saveKilled(other, bigContents());
    QStringList left = entries(dir);
    ASSERT_EQ(left.size(), 4) << left.join(QLatin1Char(' ')).toStdString();
    for (const QString& f : left)
        EXPECT_LE(f.size(), 20) << f.toStdString();
    EXPECT_EQ(readFile(path), QByteArray("old drawing"));

    writeFileAtomically(path, "new drawing");
    left = entries(dir);
    // the other drawing's leftover waits for that drawing's next save
    EXPECT_EQ(left.size(), 3) << left.join(QLatin1Char(' ')).toStdString();
    writeFileAtomically(other, "x");
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("hall.dwg"), QStringLiteral("other.dwg")}));
    EXPECT_EQ(readFile(path), QByteArray("new drawing"));
    FileWriteTesting::setUnnamedTemporaryFiles(true);
}

TEST(FileWrite, ReadOnlyFolderKeepsOldFile)
{
    const QString dir = testpaths::tempDir() + QStringLiteral("/ro");
    QDir().mkpath(dir);
    if (::geteuid() != 0) {
        makeFile(dir + QStringLiteral("/hall.dwg"), "old drawing");
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
        expectFailureKeepsOldFile(dir, ErrorCode::FileAccess, "no permission");
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        return;
    }
    // root writes into any folder: a file system mounted read-only stands in for it
    ScopedTmpfs fs(dir, "size=1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (mounting needs root or CAP_SYS_ADMIN)";
    makeFile(dir + QStringLiteral("/hall.dwg"), "old drawing");
    ASSERT_TRUE(fs.remountReadOnly());
    expectFailureKeepsOldFile(dir, ErrorCode::FileAccess, "no permission");
}

TEST(FileWrite, FolderThatTakesNoFiles)
{
    // sysfs refuses new files to everyone, root included
    const QString dir = QStringLiteral("/sys/kernel");
    if (!QFileInfo(dir).isDir())
        GTEST_SKIP() << "no /sys here";
    const QStringList before = entries(dir);
    try {
        writeFileAtomically(dir + QStringLiteral("/hall.dwg"), bigContents());
        ADD_FAILURE() << "saving succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::FileAccess) << e.what();
        EXPECT_TRUE(e.description().contains(QStringLiteral("no permission"))) << e.what();
    }
    EXPECT_EQ(entries(dir), before);
}

TEST(FileWrite, FullDiskKeepsOldFile)
{
    const QString dir = testpaths::tempDir() + QStringLiteral("/small");
    ScopedTmpfs fs(dir, "size=1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (mounting needs root or CAP_SYS_ADMIN)";
    makeFile(dir + QStringLiteral("/hall.dwg"), QByteArray(400000, 'o'));
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        FileWriteTesting::setUnnamedTemporaryFiles(unnamed);
        expectFailureKeepsOldFile(dir, ErrorCode::DiskFull, "disk full");
    }
    FileWriteTesting::setUnnamedTemporaryFiles(true);
}

TEST(FileWrite, FileSizeLimitKeepsOldFile)
{
    const QString dir = testpaths::tempDir();
    makeFile(dir + QStringLiteral("/hall.dwg"), "old drawing");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    expectFailureKeepsOldFile(dir, ErrorCode::DiskFull, "disk full");
    ::setrlimit(RLIMIT_FSIZE, &saved);
}

struct FileId {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

FileId idOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// "old" in a file of owner 1234 and group 4321.
void othersFile(const QString& path, mode_t mode)
{
    makeFile(path, "old");
    ::chown(QFile::encodeName(path).constData(), 1234, 4321);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Saves "new" to path in a child process running as nobody, who may give no file away.
void saveAsNobody(const QString& path)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        try {
            writeFileAtomically(path, "new");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the save as nobody failed (3: could not become nobody)";
}

TEST(FileWrite, TheSavedFileStaysTheSameFileWithItsOwnerAndLinks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to other owners needs root";
    const struct {
        const char* name;
        // lays out the folder; answers the file to save and the file the other name must show
        std::function<void(const QString& dir)> setUp;
        const char* save;
        const char* other; // another name of the saved file, or ""
        bool asNobody;
        bool sameInode; // the file is the old one (written over) rather than a renamed new one
    } cases[] = {
        {"hard link",
         [](const QString& dir) {
             makeFile(dir + QStringLiteral("/a.dwg"), "old");
             ::link(QFile::encodeName(dir + QStringLiteral("/a.dwg")).constData(),
                    QFile::encodeName(dir + QStringLiteral("/b.dwg")).constData());
         },
         "a.dwg", "b.dwg", false, true},
        {"symbolic link to a hard-linked file",
         [](const QString& dir) {
             makeFile(dir + QStringLiteral("/real.dwg"), "old");
             ::link(QFile::encodeName(dir + QStringLiteral("/real.dwg")).constData(),
                    QFile::encodeName(dir + QStringLiteral("/copy.dwg")).constData());
             QFile::link(QStringLiteral("real.dwg"), dir + QStringLiteral("/a.dwg"));
         },
         "a.dwg", "copy.dwg", false, true},
        {"another owner and group, saved by root",
         [](const QString& dir) { othersFile(dir + QStringLiteral("/a.dwg"), 0640); }, "a.dwg", "", false, false},
        {"another owner, saved by a process that may not give files away",
         [](const QString& dir) { othersFile(dir + QStringLiteral("/a.dwg"), 0666); }, "a.dwg", "", true, true},
    };
    for (const bool unnamed : {true, false}) {
        FileWriteTesting::setUnnamedTemporaryFiles(unnamed);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (unnamed ? " (unnamed temporary file)" : " (named temporary file)"));
            // a folder nobody may write into as well
            QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/morva-owner-XXXXXX"));
            ASSERT_TRUE(tmp.isValid());
            const QString dir = tmp.path();
            ::chmod(QFile::encodeName(dir).constData(), 0777);
            c.setUp(dir);
            const QString path = dir + QLatin1Char('/') + QLatin1String(c.save);
            const FileId before = idOf(path);
            const QStringList names = entries(dir);
            if (c.asNobody)
                saveAsNobody(path);
            else
                writeFileAtomically(path, "new");
            EXPECT_EQ(readFile(path), QByteArray("new"));
            const FileId after = idOf(path);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.group, before.group);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.links, before.links);
            if (c.sameInode) {
                EXPECT_EQ(after.inode, before.inode);
            }
            if (*c.other) {
                EXPECT_EQ(readFile(dir + QLatin1Char('/') + QLatin1String(c.other)), QByteArray("new"));
                EXPECT_EQ(idOf(dir + QLatin1Char('/') + QLatin1String(c.other)).inode, after.inode);
            }
            EXPECT_EQ(entries(dir), names); // no temporary file stays
        }
    }
    FileWriteTesting::setUnnamedTemporaryFiles(true);
}

TEST(FileWrite, ACopyIntoPlaceThatDoesNotFitPutsTheOldBytesBack)
{
    const QString dir = testpaths::tempDir() + QStringLiteral("/linked");
    ScopedTmpfs fs(dir, "size=1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (mounting needs root or CAP_SYS_ADMIN)";
    // the new bytes fit as a temporary file, but not once more over the old file
    const QByteArray old(300000, 'o');
    makeFile(dir + QStringLiteral("/hall.dwg"), old);
    ASSERT_EQ(::link(QFile::encodeName(dir + QStringLiteral("/hall.dwg")).constData(),
                     QFile::encodeName(dir + QStringLiteral("/other.dwg")).constData()),
              0);
    try {
        writeFileAtomically(dir + QStringLiteral("/hall.dwg"), QByteArray(600000, 'n'));
        ADD_FAILURE() << "saving succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DiskFull) << e.what();
    }
    EXPECT_EQ(readFile(dir + QStringLiteral("/hall.dwg")), old);
    EXPECT_EQ(readFile(dir + QStringLiteral("/other.dwg")), old);
    EXPECT_EQ(entries(dir), (QStringList{QStringLiteral("hall.dwg"), QStringLiteral("other.dwg")}));
}

} // namespace file_write_test
