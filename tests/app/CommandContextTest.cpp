// Commands act on the drawing of the context they are run with, not on the main window's:
// a second document (a real drawing of another program, and a new drawing without a
// document of its own) gets the change, the window's drawing stays as it was.

#include "CommandTestSupport.h"

#include "app/CommandBase.h"
#include "cad/ed/CommandContext.h"

using namespace commandtest;

namespace commandcontexttest {

cad::db::ObjectIdArray modelSpaceOf(cad::db::Database* db)
{
    return db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds();
}

size_t linesIn(cad::db::Database* db)
{
    size_t n = 0;
    for (const cad::db::ObjectId& id : modelSpaceOf(db))
        if (id.open<cad::db::Entity>(cad::db::kForRead)->isKindOf(cad::db::Line::desc()))
            ++n;
    return n;
}

class CommandContexts : public CommandTest {
protected:
    // Runs a command on the context, answering its prompts in the main window's view.
    void run(const cad::ed::CommandContextPtr& context, const char* name, std::initializer_list<const char*> steps)
    {
        runScript(answers(steps));
        try {
            cad::ed::commandStack().executeCommand(QString::fromLatin1(name), context.get(),
                                                   cad::ed::CommandStack::kAllNames);
        } catch (const cad::ed::Cancel&) {
        }
        settle();
    }
};

} // namespace commandcontexttest

using namespace commandcontexttest;

TEST_F(CommandContexts, LineGoesIntoTheContextsDrawing)
{
    DbDocument other;
    ASSERT_TRUE(other.open(testpaths::thirdSamplesDir() + QStringLiteral("/sample_AC1018.dwg")));
    const cad::db::DatabasePtr fresh = cad::db::Database::create(true, cad::db::kMetric);
    const struct {
        const char* what;
        cad::db::DatabasePtr db;
        DbDocument* document; // null: the context makes its own
    } cases[] = {
        {"a drawing read from a file, with its document", other.database(), &other},
        {"a new drawing without a document", fresh, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(cmdView(), c.db);
        CommandBase::setDocument(context.get(), c.document);
        const size_t before = linesIn(c.db.get());
        const size_t entitiesBefore = modelSpaceOf(c.db.get()).size();

        run(context, "LINE", {"0,0", "10,0", "10,5", ""});

        EXPECT_EQ(linesIn(c.db.get()), before + 2);
        EXPECT_EQ(modelSpaceOf(c.db.get()).size(), entitiesBefore + 2);
        EXPECT_TRUE(modelSpaceIds().empty());
        EXPECT_FALSE(database()->isModified());
    }
}

TEST_F(CommandContexts, UndoStepsBackTheContextsDrawing)
{
    // Both drawings hold one change to undo; only the context's is taken back.
    auto addLine = [](cad::db::Database* db) {
        db->startUndoRecord();
        auto line = cad::db::Line::createObject();
        line->setDatabaseDefaults(db);
        line->setEndPoint(cad::ge::Point3d(5, 5, 0));
        db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite)->appendEntity(line);
        db->closeUndoRecord();
    };
    const cad::db::DatabasePtr other = cad::db::Database::create(true, cad::db::kMetric);
    addLine(other.get());
    addLine(database().get());
    const cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(cmdView(), other);

    run(context, "UNDO", {});

    EXPECT_TRUE(modelSpaceOf(other.get()).empty());
    EXPECT_EQ(modelSpaceIds().size(), 1u);
}
