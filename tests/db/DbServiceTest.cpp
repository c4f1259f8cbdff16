#include "db/DbService.h"
#include "common/AppPaths.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using cad::db::FindFileHint;

namespace dbservicetest {
int g_drawing = 0;
int g_exhibition = 0;
QStringList g_order;
void registerDrawing()
{
    ++g_drawing;
    g_order << QStringLiteral("drawing");
}
void registerExhibition()
{
    ++g_exhibition;
    g_order << QStringLiteral("exhibition");
}

class DbServiceFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        support = testpaths::tempDir();
        QDir(support).mkpath(QStringLiteral("fonts"));
        for (const char* f : {"txt.shx", "GBCBIG.SHX", "HzTxt.Shx"}) {
            QFile file(support + QStringLiteral("/fonts/") + QString::fromUtf8(f));
            file.open(QIODevice::WriteOnly);
        }
        QFile other(support + QStringLiteral("/acad.lin"));
        other.open(QIODevice::WriteOnly);
        overrideSupportDir(support);
    }
    void TearDown() override { overrideSupportDir(QString()); }
    QString support;
};
} // namespace dbservicetest
using dbservicetest::DbServiceFonts;

TEST_F(DbServiceFonts, FontsUnderTheSupportFolder)
{
    DbService* s = DbService::instance();
    const QString fonts = QDir(support + QStringLiteral("/fonts")).absolutePath() + QLatin1Char('/');
    const struct {
        const char* name;
        FindFileHint hint;
        const char* found; // empty: not found
    } cases[] = {
        {"txt.shx", FindFileHint::Default, "txt.shx"},
        {"TXT.SHX", FindFileHint::FontFile, "txt.shx"},
        {"gbcbig.shx", FindFileHint::CompiledShapeFile, "GBCBIG.SHX"},
        {"hztxt.SHX", FindFileHint::Default, "HzTxt.Shx"},
        {"C:\\Fonts\\txt.shx", FindFileHint::FontFile, "txt.shx"},
        {"txt", FindFileHint::FontFile, "txt.shx"},
        {"missing.shx", FindFileHint::FontFile, ""},
        {"txt", FindFileHint::Default, ""},
        {"shx", FindFileHint::Default, ""},
    };
    for (const auto& c : cases) {
        const QString found = s->findFile(QString::fromUtf8(c.name), nullptr, c.hint);
        if (*c.found)
            EXPECT_EQ(found, fonts + QString::fromUtf8(c.found)) << c.name;
        else
            EXPECT_TRUE(found.isEmpty()) << c.name << " " << found.toStdString();
    }
    // Other files go through the ordinary search, which includes the support folder.
    EXPECT_EQ(s->findFile(QStringLiteral("acad.lin")), QDir(support).absoluteFilePath(QStringLiteral("acad.lin")));
}

TEST(DbService, OneInstanceAndCommandsRegisteredOnce)
{
    using namespace dbservicetest;
    DbService::setCommandRegistration(&registerDrawing, &registerExhibition);
    DbService* s = DbService::instance();
    EXPECT_EQ(DbService::instance(), s);
    EXPECT_EQ(g_drawing, 1);
    EXPECT_EQ(g_exhibition, 1);
    EXPECT_EQ(g_order, (QStringList{QStringLiteral("drawing"), QStringLiteral("exhibition")}));
    DbService::setCommandRegistration(&registerDrawing, &registerExhibition);
    EXPECT_EQ(g_drawing, 1);
    DbService::release();
    EXPECT_FALSE(DbService::exists());
    DbService::release();
    EXPECT_FALSE(DbService::exists());
}
