/*
 * Checks that HostAppServices::readFile and Database::writeFile hand their work to whichever pair
 * of functions registerFileFormat was last given. The test pair records its arguments in g_calls
 * and throws when the fail flag there is set, so no drawing file is needed on disk. The registered
 * format and g_calls are shared by the whole program, so the fixture saves the format and clears
 * g_calls before a test, and registers the saved format again afterwards.
 */
#include "cad/db/FileFormat.h"
#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/SymbolTables.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace fileformattest {

// What the test format was asked, and whether it fails.
struct Calls {
    QString readPath, writePath;
    HostAppServices* services = nullptr;
    // Not owned and only compared by address, so it may outlive the drawing.
    Database* written = nullptr;
    bool fail = false;
};
Calls g_calls;

DatabasePtr readTest(const QString& path, HostAppServices* services)
{
    g_calls.readPath = path;
    g_calls.services = services;
    if (g_calls.fail)
        throw Error(ErrorCode::FileRead, QStringLiteral("cannot read"));
    return Database::create(true, kMetric, services);
}

void writeTest(Database* db, const QString& path)
{
    g_calls.writePath = path;
    g_calls.written = db;
    if (g_calls.fail)
        throw Error(ErrorCode::FileWrite, QStringLiteral("cannot write"));
}

void turnLayerZeroOff(Database* db)
{
    // A real change to a record, which is what makes isModified() true. The pointer closes the
    // layer on return, before the caller writes the drawing.
    auto layer = db->getLayerZeroId().open<LayerTableRecord>(kForWrite);
    ASSERT_TRUE(layer);
    layer->setIsOff(true);
}

// Puts the format of the test program back whatever a test registered.
class FileFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be read before the test body registers its own format, or TearDown would put back
        // the wrong one.
        m_before = fileFormat();
        g_calls = Calls();
    }
    void TearDown() override { registerFileFormat(m_before); }

private:
    FileFormat m_before;
};

TEST_F(FileFormatTest, ReadsAndWritesThroughTheRegisteredFormat)
{
    registerFileFormat(FileFormat{&readTest, &writeTest});
    HostAppServices services;
    DatabasePtr db = services.readFile(QStringLiteral("/plans/hall.dwg"));
    ASSERT_TRUE(db);
    EXPECT_EQ(g_calls.readPath, QStringLiteral("/plans/hall.dwg"));
    EXPECT_EQ(g_calls.services, &services);
    EXPECT_EQ(db->appServices(), &services);

    // Named by hand so that the change to copy.dwg below can only come from writeFile.
    db->setFilename(QStringLiteral("/plans/hall.dwg"));
    turnLayerZeroOff(db.get());
    ASSERT_TRUE(db->isModified());
    db->writeFile(QStringLiteral("/plans/copy.dwg"));
    EXPECT_EQ(g_calls.written, db.get());
    EXPECT_EQ(g_calls.writePath, QStringLiteral("/plans/copy.dwg"));
    EXPECT_EQ(db->getFilename(), QStringLiteral("/plans/copy.dwg"));
    EXPECT_FALSE(db->isModified());
}

// A failing format, or none at all: an error, and the drawing keeps its file and changes.
TEST_F(FileFormatTest, FailuresRaiseAndLeaveTheDrawingAsItWas)
{
    const struct {
        const char* name;
        FileFormat format;
    } cases[] = {
        {"failing format", FileFormat{&readTest, &writeTest}},
        {"no format", FileFormat{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls = Calls();
        // Only matters to the first case. An empty format has no function to call, so there the
        // error has to come from readFile and writeFile themselves.
        g_calls.fail = true;
        registerFileFormat(c.format);
        HostAppServices services;
        EXPECT_THROW(services.readFile(QStringLiteral("/plans/hall.dwg")), Error);
        DatabasePtr db = Database::create(true, kMetric);
        db->setFilename(QStringLiteral("/plans/hall.dwg"));
        turnLayerZeroOff(db.get());
        EXPECT_THROW(db->writeFile(QStringLiteral("/plans/copy.dwg")), Error);
        EXPECT_EQ(db->getFilename(), QStringLiteral("/plans/hall.dwg"));
        EXPECT_TRUE(db->isModified());
    }
}

} // namespace fileformattest
