/*
 * Checks how settings are read from and written to a JSON file in a support folder that is private
 * to each test. The fixture points the support path at a temporary folder, and the tests then go
 * through getSysConfig and setSysConfig or put raw bytes in the file first. Three states of the
 * file are told apart: missing or unreadable, sound, and damaged, and they differ in what a
 * missing key reads as. A damaged file is repaired by the next write, which first puts the old
 * bytes in a .bad file beside it and calls the reporter.
 */
#include "common/SysConfig.h"
#include "common/AppPaths.h"
#include "common/JsonVar.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sysconfigtest {
class SysConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to be redirected before a test body runs, since sysConfigPath() is asked
        // for again at each use.
        dir = testpaths::tempDir();
        overrideSupportDir(dir);
    }
    // The override is global state, so it is cleared here to keep later tests from using this
    // test's folder.
    void TearDown() override { overrideSupportDir(QString()); }
    void writeFile(const QByteArray& data)
    {
        // QFile creates a file but not its parent folder, so without this the open below would
        // fail.
        QDir().mkpath(dir + QStringLiteral("/config"));
        QFile f(sysConfigPath());
        // ASSERT_TRUE works only in a function returning void, and a failure leaves this helper,
        // not the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray readFile(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened and an empty file both give an empty array here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString dir;
};
} // namespace sysconfigtest
using sysconfigtest::SysConfigTest;

TEST_F(SysConfigTest, MissingFileGivesDefaultAndWriteCreatesIt)
{
    // With no file at all the caller's default comes back.
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_TRUE(setSysConfig(QStringLiteral("savetime"), QStringLiteral("7")));
    jsx::jsonVar v;
    ASSERT_TRUE(v.loadFile(sysConfigPath()));
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(v.member("savetime").toString(), "7");
    // The member is written on its own line, indented by a tab.
    EXPECT_TRUE(readFile(sysConfigPath()).contains("\t\"savetime\""));
}

TEST_F(SysConfigTest, ReadableFileWithoutKeyGivesEmptyText)
{
    writeFile("{\"autosave\":\"0\",\"n\":12}");
    // In a sound file a missing key reads as empty text and the caller's default is ignored: "5"
    // is passed here and an empty string comes back.
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QStringLiteral("5")), QString());
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QStringLiteral("1")), QStringLiteral("0"));
    // A number member is read as its text, so 12 gives "12".
    EXPECT_EQ(getSysConfig(QStringLiteral("n"), QString()), QStringLiteral("12"));
    // Reading does not write.
    EXPECT_EQ(readFile(sysConfigPath()), QByteArray("{\"autosave\":\"0\",\"n\":12}"));
}

TEST_F(SysConfigTest, WriteKeepsOtherMembers)
{
    // The value of lastOpen is itself JSON text held in a string, so its quotes are escaped twice
    // here: once for C++ and once for JSON.
    writeFile("{\"autosave\":\"0\",\"lastOpen\":\"[\\\"/a/展位.dwg\\\"]\"}");
    EXPECT_TRUE(setSysConfig(QStringLiteral("savetime"), QStringLiteral("9")));
    EXPECT_TRUE(setSysConfig(QStringLiteral("autosave"), QStringLiteral("1")));
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("1"));
    EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("9"));
    EXPECT_EQ(getSysConfig(QStringLiteral("lastOpen"), QString()), QStringLiteral("[\"/a/展位.dwg\"]"));
}

// A damaged file gives what can be read of it; the next write keeps all of that (unknown
// members too), keeps the file as it was aside and says so.
TEST_F(SysConfigTest, DamagedFilesKeepWhatCanBeRead)
{
    // 2000 opening and 2000 closing brackets are well-formed JSON, so it is the depth alone that
    // makes this case count as damaged.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    const struct {
        const char* name;
        QByteArray text;
        const char* autosave; // as read, with "d" for the default
        const char* token;
    } cases[] = {
        {"a stray character after the object", R"({"autosave":"0","savetime":"9","webToken":"t"}x)", "0", "t"},
        {"a second object after it", "{\"autosave\":\"0\",\"webToken\":\"t\"}\n{\"autosave\":\"1\"}", "0", "t"},
        {"cut in a member", R"({"autosave":"0", "webToken":"t", "savet)", "0", "t"},
        {"cut after a member", R"({"autosave":"0", "webToken":"t")", "0", "t"},
        {"a damaged member", R"({"autosave":"0", "webToken":"t", "x": tru, "savetime":"9"})", "0", "t"},
        {"nested too deep", QByteArray::fromStdString(R"({"autosave":"0","webToken":"t","x":)" + deep + "}"), "0", "t"},
        {"not an object", "[1,2]", "d", "d"},
        {"not JSON", "autosave=0", "d", "d"},
        {"empty", "", "d", "d"},
    };
    QStringList told;
    // The lambda holds a reference to the local list told, which is why the reporter must be
    // removed before the test ends.
    setSysConfigReporter([&told](const QString& text) { told << text; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        // A copy left by the previous case would otherwise satisfy the check on the .bad file
        // below.
        QFile::remove(sysConfigPath() + QStringLiteral(".bad"));
        writeFile(c.text);
        EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QStringLiteral("d")), QLatin1String(c.autosave));
        EXPECT_EQ(getSysConfig(QStringLiteral("webToken"), QStringLiteral("d")), QLatin1String(c.token));
        // Damaged, a member that is not there reads as its default.
        EXPECT_EQ(getSysConfig(QStringLiteral("updateServer"), QStringLiteral("d")), QStringLiteral("d"));
        EXPECT_EQ(readFile(sysConfigPath()), c.text) << "reading does not write";

        // The key written is in none of the damaged texts, so the write itself does not change the
        // members checked afterwards.
        EXPECT_TRUE(setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]")));
        EXPECT_EQ(readFile(sysConfigPath() + QStringLiteral(".bad")), c.text);
        // One report for each repaired write, however many reads of the damaged file came before
        // it.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(sysConfigPath() + QStringLiteral(".bad"))))
            << told[0].toStdString();
        jsx::jsonVar written;
        std::string rest;
        ASSERT_TRUE(written.loadFile(sysConfigPath(), &rest));
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(written.lookup("lastOpen").toString(), "[]");
        // The file is sound after the write, so a member that could not be read now gives empty
        // text in place of the default. For "not JSON", autosave reads as "d" before the write and
        // as an empty string after it.
        EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QStringLiteral("d")),
                  QLatin1String(c.autosave) == QLatin1String("d") ? QString() : QLatin1String(c.autosave));
        EXPECT_EQ(getSysConfig(QStringLiteral("webToken"), QStringLiteral("d")),
                  QLatin1String(c.token) == QLatin1String("d") ? QString() : QLatin1String(c.token));

        // Sound again: the next write says nothing and keeps no copy.
        told.clear();
        // Removing the copy first lets the check below show that a write to a sound file makes no
        // new one.
        QFile::remove(sysConfigPath() + QStringLiteral(".bad"));
        EXPECT_TRUE(setSysConfig(QStringLiteral("savetime"), QStringLiteral("4")));
        EXPECT_TRUE(told.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sysConfigPath() + QStringLiteral(".bad")));
        EXPECT_EQ(getSysConfig(QStringLiteral("lastOpen"), QString()), QStringLiteral("[]"));
    }
    // The reporter outlives the test body unless it is cleared, and would then write into a
    // destroyed list.
    setSysConfigReporter(nullptr);
}

// Unknown members and members of other kinds stay as they are through writes of others.
TEST_F(SysConfigTest, WritesKeepUnknownMembers)
{
    writeFile(R"({"autosave":"0","future":{"a":[1,2]},"n":12,"z":"展位"})");
    EXPECT_TRUE(setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[\"/a.dwg\"]")));
    jsx::jsonVar v;
    ASSERT_TRUE(v.loadFile(sysConfigPath()));
    jsx::jsonVar expected;
    // The expected text is the original plus lastOpen; the nested object and the number must keep
    // their kinds and not turn into strings.
    ASSERT_TRUE(expected.parse(R"({"autosave":"0","future":{"a":[1,2]},"lastOpen":"[\"/a.dwg\"]","n":12,"z":"展位"})"));
    EXPECT_TRUE(v.equals(expected)) << v.toJson();
    EXPECT_FALSE(QFileInfo::exists(sysConfigPath() + QStringLiteral(".bad")));
}

TEST_F(SysConfigTest, NonObjectRootIsKeptAsBad)
{
    writeFile("[1,2]");
    // An array has no place for a member, so the write starts a new object and the old root lives
    // on only in the .bad file.
    EXPECT_TRUE(setSysConfig(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_EQ(readFile(sysConfigPath() + QStringLiteral(".bad")), QByteArray("[1,2]"));
    EXPECT_EQ(getSysConfig(QStringLiteral("a"), QString()), QStringLiteral("b"));
}

TEST_F(SysConfigTest, UnwritableSettingsReportFalse)
{
    // A folder where the file should be: it can be neither read nor replaced.
    QDir().mkpath(sysConfigPath());
    EXPECT_FALSE(setSysConfig(QStringLiteral("autosave"), QStringLiteral("1")));
    EXPECT_TRUE(QFileInfo(sysConfigPath()).isDir());
    // A path that cannot be read gives the default, just as a missing file does.
    EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QStringLiteral("d")), QStringLiteral("d"));
}
