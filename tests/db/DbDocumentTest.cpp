/*
 * Checks how a document opens, creates, saves and reads drawings, and when it calls its reactors
 * along the way. The fixture serves drawings from memory under paths in a private support folder,
 * so a test first adds a file to services and then asks the document for that path. Spy reactors
 * append each call to one shared log, whose order is then compared with the expected one. A failed
 * open or template leaves the current drawing in place and calls no reactor, and a reactor that
 * throws does not stop the others.
 */
#include "DbTestSupport.h"

#include "booth/DbReactorLumo.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbReactor.h"
#include "db/DbReactorEntity.h"

#include "support/TestPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace cad::db;

namespace dbdocumenttest {

// Writes each call into a shared log; optionally fails.
class SpyReactor : public DbReactor {
public:
    // The log belongs to the fixture and is shared by its spies, so it must outlive them.
    SpyReactor(QStringList* log, const QString& name, bool fail = false) : m_log(log), m_name(name), m_fail(fail) {}
    void afterOpen() override { record(QStringLiteral("open")); }
    void afterNew() override { record(QStringLiteral("new")); }
    void beforeSave() override { record(QStringLiteral("save")); }
    // Set at each call to whether the entity reactor was attached to the drawing at that moment;
    // only the latest call is remembered.
    bool stampWasOn = false;

private:
    void record(const QString& what)
    {
        *m_log << m_name + QLatin1Char(':') + what;
        // A spy may have no document and a document may have no drawing; either way the flag
        // becomes false.
        DatabasePtr db = document ? document->database() : DatabasePtr();
        stampWasOn = db && db->hasReactor(EntityDbReactor::instance());
        // The throw comes after the log entry, so a failing call still shows up in the log.
        if (m_fail)
            throw cad::Error(cad::ErrorCode::InvalidInput, QStringLiteral("spy fails"));
    }
    QStringList* m_log;
    QString m_name;
    bool m_fail;
};

// A document over in-memory drawings, with a private support folder.
class DbDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support = testpaths::tempDir();
        QDir(support).mkpath(QStringLiteral("config"));
        // Tests work on copies, which lets one of them delete acad.lin without touching the source
        // tree.
        QFile::copy(testpaths::sourceDir() + QStringLiteral("/support/acad.lin"),
                    support + QStringLiteral("/acad.lin"));
        QFile::copy(testpaths::sourceDir() + QStringLiteral("/support/config/style.xml"),
                    support + QStringLiteral("/config/style.xml"));
        // The folder is filled and the override set before the document is made, so that anything
        // it looks up finds these files.
        overrideSupportDir(support);
        first = services.addFile(support + QStringLiteral("/first.dwg"));
        doc = std::make_unique<DbDocument>(first);
    }
    void TearDown() override
    {
        // The document goes first, while the support folder is still redirected. It also has to go
        // before log, which as the later member would otherwise be destroyed ahead of it.
        doc.reset();
        overrideSupportDir(QString());
    }
    SpyReactor* addSpy(const QString& name, bool fail = false)
    {
        auto* spy = new SpyReactor(&log, name, fail);
        // The spy is handed to the document and the fixture does not delete it; the pointer
        // returned is good for as long as doc is.
        doc->addReactor(spy);
        return spy;
    }
    QString support;
    dbtest::MemoryServices services;
    DatabasePtr first;
    std::unique_ptr<DbDocument> doc;
    QStringList log;
};

} // namespace dbdocumenttest
using dbdocumenttest::DbDocumentTest;
using dbdocumenttest::SpyReactor;

TEST_F(DbDocumentTest, ReactorsInOrder)
{
    // The document comes with two reactors of its own, so spies added by the tests run after them.
    const QList<DbReactor*>& r = doc->reactors();
    ASSERT_EQ(r.size(), 2);
    EXPECT_NE(dynamic_cast<DbReactorLumo*>(r[0]), nullptr);
    EXPECT_NE(dynamic_cast<DbReactorEntity*>(r[1]), nullptr);
    SpyReactor* spy = addSpy(QStringLiteral("a"));
    EXPECT_EQ(spy->getDocument(), doc.get());
}

TEST_F(DbDocumentTest, OpenCallsAfterOpenInOrderAfterTheStampIsOn)
{
    SpyReactor* a = addSpy(QStringLiteral("a"));
    addSpy(QStringLiteral("b"));
    const DatabasePtr second = services.addFile(support + QStringLiteral("/second.dwg"));
    ASSERT_TRUE(doc->open(support + QStringLiteral("/second.dwg")));
    EXPECT_EQ(doc->database(), second);
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:open"), QStringLiteral("b:open")}));
    // The entity reactor was already attached when the spy ran, so changes made in afterOpen are
    // seen by it.
    EXPECT_TRUE(a->stampWasOn);
    // Opening reads the whole file, while the template and side drawings below are read partially.
    EXPECT_FALSE(services.lastPartial);
    // The linetypes of the support file were loaded.
    EXPECT_TRUE(second->getLinetypeTableId().open<LinetypeTable>()->has(QStringLiteral("DASHED")));
}

TEST_F(DbDocumentTest, FailedOpenKeepsTheDrawingAndCallsNoReactor)
{
    addSpy(QStringLiteral("a"));
    EXPECT_FALSE(doc->open(support + QStringLiteral("/missing.dwg")));
    // The new drawing replaces the old one only once it has been read.
    EXPECT_EQ(doc->database(), first);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DbDocumentTest, NewDrawingCallsAfterNewThenAfterOpenPerReactor)
{
    addSpy(QStringLiteral("a"));
    addSpy(QStringLiteral("b"));
    // newFromTemplate takes template.dwg from the support folder, so the file must be added under
    // exactly that name.
    const DatabasePtr tmpl = services.addFile(support + QStringLiteral("/template.dwg"));
    ASSERT_TRUE(doc->newFromTemplate());
    EXPECT_EQ(doc->database(), tmpl);
    EXPECT_TRUE(services.lastPartial);
    // Each reactor gets both calls before the next one gets any: a:new, a:open, then b:new,
    // b:open.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:new"), QStringLiteral("a:open"), QStringLiteral("b:new"),
                                QStringLiteral("b:open")}));
    EXPECT_EQ(tmpl->getFilename(), supportFilePath(QStringLiteral("template.dwg")));
}

TEST_F(DbDocumentTest, MissingTemplateKeepsThePreviousDrawing)
{
    addSpy(QStringLiteral("a"));
    EXPECT_FALSE(doc->newFromTemplate());
    EXPECT_EQ(doc->database(), first);
    EXPECT_TRUE(log.isEmpty());
}

// One failing reactor does not keep the others from running.
TEST_F(DbDocumentTest, FailingReactorDoesNotStopTheOthers)
{
    addSpy(QStringLiteral("a"), true);
    addSpy(QStringLiteral("b"));
    services.addFile(support + QStringLiteral("/template.dwg"));
    ASSERT_TRUE(doc->newFromTemplate());
    // Reactor a throws in afterNew and is still called for afterOpen, so each call is guarded by
    // itself and not each reactor as a whole.
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:new"), QStringLiteral("a:open"), QStringLiteral("b:new"),
                                QStringLiteral("b:open")}));
    log.clear();
    services.addFile(support + QStringLiteral("/other.dwg"));
    ASSERT_TRUE(doc->open(support + QStringLiteral("/other.dwg")));
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:open"), QStringLiteral("b:open")}));
}

TEST_F(DbDocumentTest, LinetypeFailureStillRunsTheReactors)
{
    // Without this file no linetypes can be loaded, which must neither fail the open nor skip the
    // reactors.
    QFile::remove(support + QStringLiteral("/acad.lin"));
    addSpy(QStringLiteral("a"));
    services.addFile(support + QStringLiteral("/other.dwg"));
    ASSERT_TRUE(doc->open(support + QStringLiteral("/other.dwg")));
    EXPECT_EQ(log, QStringList{QStringLiteral("a:open")});
}

TEST_F(DbDocumentTest, SaveCallsBeforeSaveFirst)
{
    // A reactor that throws in beforeSave does not prevent the save.
    addSpy(QStringLiteral("a"), true);
    addSpy(QStringLiteral("b"));
    const QString target = support + QStringLiteral("/saved.dwg");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The target exists beforehand, so the save has to replace a file and not just create one.
    old.write("old contents");
    old.close();
    ASSERT_TRUE(doc->saveAs(target));
    EXPECT_EQ(log, (QStringList{QStringLiteral("a:save"), QStringLiteral("b:save")}));
    EXPECT_EQ(doc->database()->getFilename(), target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A DWG file starts with its version tag, so finding it at the front shows the old contents
    // were replaced.
    EXPECT_TRUE(f.readAll().startsWith("AC1021"));
    // With no drawing there is nothing to save, and an empty path is refused on the next line.
    EXPECT_FALSE(DbDocument().save());
    EXPECT_FALSE(doc->saveAs(QString()));
}

TEST_F(DbDocumentTest, BoothNumberIsStoredBeforeSave)
{
    // This goes into the first drawing, which the template then replaces, so "E-001" must not turn
    // up in the new one.
    doc->dbDict()->setString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("E-001"));
    services.addFile(support + QStringLiteral("/template.dwg"));
    ASSERT_TRUE(doc->newFromTemplate());
    doc->saveAs(support + QStringLiteral("/x.dwg"));
    // The default "absent" would come back if the entry were missing. An empty result shows that
    // the entry was stored, with an empty number.
    EXPECT_EQ(doc->dbDict()->getString(QStringLiteral("morva"), QStringLiteral("lumo_num"), QStringLiteral("absent")),
              QString());
}

TEST_F(DbDocumentTest, SideDrawings)
{
    EXPECT_TRUE(doc->readDatabase(QString()).isNull());
    const int reads = services.reads;
    EXPECT_TRUE(doc->readDatabase(support + QStringLiteral("/nothing.dwg")).isNull());
    // The count of reads has not moved, so a missing file is noticed before the services are asked
    // for it.
    EXPECT_EQ(services.reads, reads);
    const DatabasePtr side = services.addFile(support + QStringLiteral("/side.dwg"));
    EXPECT_EQ(doc->readDatabase(support + QStringLiteral("/side.dwg")), side);
    EXPECT_TRUE(services.lastPartial);
    // Reading a side drawing does not make it the document's current one.
    EXPECT_EQ(doc->database(), first);
    // A file that exists but cannot be read.
    QFile junk(support + QStringLiteral("/junk.dwg"));
    // Opening for writing creates an empty file on disk, which passes the check for existence and
    // then fails to read.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.close();
    EXPECT_TRUE(doc->readDatabase(support + QStringLiteral("/junk.dwg")).isNull());
}

TEST_F(DbDocumentTest, CreateDatabase)
{
    first->setMEASUREMENT(kMetric);
    const DatabasePtr made = doc->createDatabase(true, kEnglish);
    ASSERT_TRUE(made);
    EXPECT_NE(made, first);
    // The current drawing's units win over the argument: kEnglish is passed, but the first drawing
    // is metric.
    EXPECT_EQ(made->getMEASUREMENT(), kMetric);
    EXPECT_EQ(doc->database(), first);

    DbDocument empty;
    const DatabasePtr adopted = empty.createDatabase(true, kMetric);
    ASSERT_TRUE(adopted);
    // A document with no drawing takes the created one as its own, whereas above the current
    // drawing stayed.
    EXPECT_EQ(empty.database(), adopted);
}

TEST_F(DbDocumentTest, UcsMatrix)
{
    const cad::ge::Matrix3d m = doc->ucsMatrix();
    EXPECT_TRUE(m.isIdentity());
    EXPECT_TRUE(DbDocument().ucsMatrix().isIdentity());
}

TEST(DbDocumentNoDrawing, OpenFailsWithoutADrawing)
{
    DbDocument doc;
    EXPECT_FALSE(doc.open(QStringLiteral("/no/such/file.dwg")));
    EXPECT_TRUE(doc.database().isNull());
    // The helpers exist even without a drawing, so callers can fetch them without a null check.
    EXPECT_NE(doc.dbModify(), nullptr);
    EXPECT_NE(doc.dbDraw(), nullptr);
}
