// Commands act on the drawing of the context they are run with, not on the main window's:
// a second document (a real drawing of another program, and a new drawing without a
// document of its own) gets the change, the window's drawing stays as it was.

#include "BoothToolsSupport.h"
#include "CommandTestSupport.h"

#include "app/CommandBase.h"
#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DrawExhbDlg.h"
#include "booth/ui/LumoItemEditDlg.h"
#include "booth/ui/RenameExhNumDlg.h"
#include "booth/ui/SearchExhDlg.h"
#include "cad/ed/CommandContext.h"
#include "cad/text/MTextParser.h"
#include "db/DbDict.h"
#include "view/ViewTestSupport.h"
#include "widgets/GetOptionDlg.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

using namespace commandtest;

namespace commandcontexttest {

// The ids come back by value, so a caller can erase or add entities while it walks the list, as
// the loop over the cases in EditsAskInTheContextsViewAndChangeItsDrawing does.
cad::db::ObjectIdArray modelSpaceOf(cad::db::Database* db)
{
    return db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds();
}

// Counts by isKindOf, so entities of a class derived from Line count as well.
size_t linesIn(cad::db::Database* db)
{
    size_t n = 0;
    for (const cad::db::ObjectId& id : modelSpaceOf(db))
        if (id.open<cad::db::Entity>(cad::db::kForRead)->isKindOf(cad::db::Line::desc()))
            ++n;
    return n;
}

// Contexts here pair the main window's view with another database. A command that takes its
// drawing from the view instead of from the context therefore changes the wrong one, and the tests
// see it.
class CommandContexts : public CommandTest {
protected:
    // Runs a command on the context, answering its prompts in the main window's view.
    void run(const cad::ed::CommandContextPtr& context, const char* name, std::initializer_list<const char*> steps)
    {
        // The answers are queued before the command starts, because executeCommand comes back only
        // after the prompts have been dealt with.
        runScript(answers(steps));
        // A command ended by Escape may leave by this exception. That is a normal end here; the
        // test judges the drawing afterwards.
        try {
            cad::ed::commandStack().executeCommand(QString::fromLatin1(name), context.get(),
                                                   cad::ed::CommandStack::kAllNames);
        } catch (const cad::ed::Cancel&) {
        }
        settle();
    }
};

// The booths of the drawing, each as "<number> <min x>,<min y> <max x>,<max y>", sorted.
QStringList boothsIn(cad::db::Database* db)
{
    // Compares booths as text, so that number and position are checked together and a failure
    // prints both. Entities that are not booths are skipped.
    QStringList rows;
    for (const cad::db::ObjectId& id : modelSpaceOf(db)) {
        if (!ExhEntity::isExhEntity(id))
            continue;
        const ExhEntity b(document(), id);
        const cad::ge::Extents3d& e = b.extents();
        // The label holds MText, so it is reduced to plain text first; formatting codes in it
        // would otherwise make the number differ from the expected one.
        rows << QStringLiteral("%1 %2,%3 %4,%5")
                    .arg(cad::text::mtextToPlainText(b.numLabel().text), coord(e.minPoint().x), coord(e.minPoint().y),
                         coord(e.maxPoint().x), coord(e.maxPoint().y));
    }
    // Makes the result independent of the order in model space. The order is that of text, so
    // expected lists must be written that way: C-01 before C-02, but C-10 before C-2.
    rows.sort();
    return rows;
}

// The rows of now that before does not hold.
QStringList added(const QStringList& before, const QStringList& now)
{
    // Whole rows are compared, so a booth that was moved, resized or renumbered counts as added. A
    // booth that disappeared is not reported, nor is a new one whose row equals an old one. The
    // order of now is kept, so sorted input gives sorted output.
    QStringList rows;
    for (const QString& row : now)
        if (!before.contains(row))
            rows << row;
    return rows;
}

// Booth commands, their dialogs and prompts answered as a user would, on the same two kinds
// of context.
class BoothCommandContexts : public CommandContexts {
protected:
    void SetUp() override
    {
        // Must come first: document(), used below, belongs to the main window that the base
        // fixture provides.
        CommandContexts::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a drawing
        // that did not open.
        ASSERT_TRUE(m_other.open(testpaths::thirdSamplesDir() + QStringLiteral("/sample_AC1018.dwg")));
        // Opening a document makes its booth settings the process's; in the program they are
        // the main window's.
        ExhStyleMan::loadStyles(document());
        m_fresh = cad::db::Database::create(true, cad::db::kMetric);
    }

    // The raw db pointer is borrowed. m_other and m_fresh belong to the fixture and outlive any
    // list made in a test body.
    struct Context {
        const char* what;
        cad::ed::CommandContextPtr context;
        cad::db::Database* db;
    };
    // Builds new contexts at every call, but over the same two databases, so changes made through
    // an earlier list remain. The drawing with a document comes first;
    // EditWeStoresTheHallListInTheContextsDrawing relies on that when it takes front().
    std::vector<Context> contexts()
    {
        std::vector<Context> all;
        all.push_back({"a drawing read from a file, with its document",
                       cad::ed::CommandContext::create(cmdView(), m_other.database()), m_other.database().get()});
        // Set for the first context alone. The second stays without a document, which is the case
        // where a command cannot count on finding one.
        CommandBase::setDocument(all.back().context.get(), &m_other);
        all.push_back(
            {"a new drawing without a document", cad::ed::CommandContext::create(cmdView(), m_fresh), m_fresh.get()});
        return all;
    }

    // Runs the command on the context; user holds the answers to its dialogs and prompts.
    void runWith(const cad::ed::CommandContextPtr& context, const char* name,
                 const std::function<void(boothtools::UserScript&)>& answers)
    {
        // The script lives until the command has ended, so answers may capture locals of the test
        // by reference, as CheckExhListsTheContextsOverlaps does with its rows.
        boothtools::UserScript user;
        answers(user);
        try {
            cad::ed::commandStack().executeCommand(QString::fromLatin1(name), context.get(),
                                                   cad::ed::CommandStack::kAllNames);
        } catch (const cad::ed::Cancel&) {
        }
        settle();
        // The script's destructor also reports unused steps, but by count alone; this check adds
        // the name of the command that asked too little.
        EXPECT_TRUE(user.done()) << name;
    }

    // drawExh: a row of columns booths of 3 x 3 m from number, its lower left corner at the point.
    void drawRow(const cad::ed::CommandContextPtr& context, const char* number, int columns, const char* at)
    {
        // Number and column count are typed in; the booth size stays as the dialog offers it, and
        // the 3000 in the expected extents depends on that. With "C-01", 2 columns and
        // "10000,20000", C-01 spans x 10000 to 13000 and C-02 13000 to 16000.
        runWith(context, "drawExh", [&](boothtools::UserScript& user) {
            const QString first = QString::fromLatin1(number);
            const QString count = QString::number(columns);
            // Captures copies, since this answer runs later, during the command, when the locals
            // of the enclosing lambda are gone.
            user.dialog<DrawExhbDlg>([first, count](DrawExhbDlg* d) {
                boothtools::setText(d, "lineEdit_BoothNum", first);
                boothtools::setText(d, "lineEdit_colnum", count);
                boothtools::click(d, "pushButton_Ok");
            });
            user.prompt(at);
        });
    }

    // The main window's drawing got nothing.
    void expectWindowUntouched()
    {
        // Works because the tests that call this put nothing into the window's drawing themselves.
        // The modified flag complements the entity check: a change outside model space, such as a
        // dictionary entry, adds no entity.
        EXPECT_TRUE(modelSpaceIds().empty());
        EXPECT_FALSE(database()->isModified());
    }

    DbDocument m_other;
    cad::db::DatabasePtr m_fresh;
};

// A second drawing in a view of its own, beside the main window: commands run on a context of
// that view must ask there. The main window's view is watched: a prompt that waits there is
// counted and cancelled (the command then ends without a change).
class SecondViewContexts : public CommandContexts {
protected:
    // The second view is attached after its drawing has its line, and the watch starts last, when
    // both views are in place.
    void SetUp() override
    {
        CommandContexts::SetUp();
        m_db = cad::db::Database::create(true, cad::db::kMetric);
        m_line = viewtest::addLine(m_db, cad::ge::Point3d(0, 0, 0), cad::ge::Point3d(40, 20, 0));
        m_second = std::make_unique<viewtest::ViewWindow>();
        m_second->attach(m_db);
        m_watch = new QTimer(window());
        // The timer is also the context object of the connection, so deleting it removes the
        // lambda that uses this fixture.
        QObject::connect(m_watch, &QTimer::timeout, m_watch, [this] {
            // Runs while a command waits for input. Without the cancel, a prompt in the main
            // window would go unanswered, since the script types into the second view.
            if (cmdView()->isPromptWaiting()) {
                ++m_askedInMainWindow;
                cmdView()->cancelRunningInput();
            }
        });
        m_watch->start(5);
    }
    // Undoes SetUp in reverse: the watch goes first because it polls the main window's view, then
    // the second window, and the base fixture last. m_db is a member and so outlives the view that
    // shows it.
    void TearDown() override
    {
        delete m_watch;
        m_second.reset();
        CommandContexts::TearDown();
    }
    // Runs the command on a context of the second view, the typed lines answering its prompts there.
    void runInSecond(const char* name, std::initializer_list<const char*> lines, DbDocument* doc = nullptr)
    {
        // Each line becomes one step. Text is typed and confirmed with Enter, "" is a bare Enter,
        // and null is Escape. The lambdas keep the bare pointer, so the lines must outlive the
        // command; string literals do.
        std::vector<std::function<void()>> steps;
        for (const char* line : lines)
            steps.push_back([this, line] {
                if (line) {
                    m_second->type(QString::fromLatin1(line));
                    m_second->enter();
                } else {
                    m_second->escape();
                }
            });
        m_second->script(std::move(steps));
        // Unlike run(), this pairs the context with the second view, so both the prompts and the
        // changes belong there.
        const cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(m_second->view, m_db);
        // With the default null the context is given no document, as for the plain edit commands;
        // the booth tool passes one.
        CommandBase::setDocument(context.get(), doc);
        try {
            cad::ed::commandStack().executeCommand(QString::fromLatin1(name), context.get(),
                                                   cad::ed::CommandStack::kAllNames);
        } catch (const cad::ed::Cancel&) {
        }
        settle();
    }
    // The lines of the second drawing, each as "<start> <end>", sorted.
    QStringList secondLines() const
    {
        // Start and end are written as stored, not ordered, so a command that swapped the ends of
        // a line would fail the comparison.
        QStringList rows;
        for (const cad::db::ObjectId& id : modelSpaceOf(m_db.get()))
            if (id.open<cad::db::Entity>(cad::db::kForRead)->isKindOf(cad::db::Line::desc())) {
                auto l = id.open<cad::db::Line>(cad::db::kForRead);
                rows << QStringLiteral("%1,%2 %3,%4")
                            .arg(coord(l->startPoint().x), coord(l->startPoint().y), coord(l->endPoint().x),
                                 coord(l->endPoint().y));
            }
        rows.sort();
        return rows;
    }

    cad::db::DatabasePtr m_db;
    // The line each edit case is reset to; other entities are erased between cases.
    cad::db::ObjectId m_line;
    std::unique_ptr<viewtest::ViewWindow> m_second;
    // Deleted by hand in TearDown, before its parent, the main window, could do it.
    QTimer* m_watch = nullptr;
    // Never reset within a test, so in a loop over cases one stray prompt also fails the checks of
    // the cases after it.
    int m_askedInMainWindow = 0;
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
    // Both kinds of context get the same input, and counts are taken as differences because the
    // drawing from a file may already hold lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(cmdView(), c.db);
        CommandBase::setDocument(context.get(), c.document);
        const size_t before = linesIn(c.db.get());
        const size_t entitiesBefore = modelSpaceOf(c.db.get()).size();

        // Three points and a bare Enter give two segments, 0,0 to 10,0 and 10,0 to 10,5, hence the
        // + 2 below.
        run(context, "LINE", {"0,0", "10,0", "10,5", ""});

        EXPECT_EQ(linesIn(c.db.get()), before + 2);
        // Together with the line count this shows that nothing besides the two lines was added.
        EXPECT_EQ(modelSpaceOf(c.db.get()).size(), entitiesBefore + 2);
        EXPECT_TRUE(modelSpaceIds().empty());
        EXPECT_FALSE(database()->isModified());
    }
}

TEST_F(CommandContexts, UndoStepsBackTheContextsDrawing)
{
    // Both drawings hold one change to undo; only the context's is taken back.
    auto addLine = [](cad::db::Database* db) {
        // The record brackets the append, so that the whole addition is one step for UNDO.
        db->startUndoRecord();
        auto line = cad::db::Line::createObject();
        line->setDatabaseDefaults(db);
        line->setEndPoint(cad::ge::Point3d(5, 5, 0));
        db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite)->appendEntity(line);
        db->closeUndoRecord();
    };
    const cad::db::DatabasePtr other = cad::db::Database::create(true, cad::db::kMetric);
    addLine(other.get());
    // The window's drawing is changed last, so an undo that went for the most recent change
    // anywhere would hit it and fail both checks below.
    addLine(database().get());
    const cad::ed::CommandContextPtr context = cad::ed::CommandContext::create(cmdView(), other);

    run(context, "UNDO", {});

    EXPECT_TRUE(modelSpaceOf(other.get()).empty());
    EXPECT_EQ(modelSpaceIds().size(), 1u);
}

TEST_F(BoothCommandContexts, DrawExhDrawsIntoTheContextsDrawing)
{
    for (const Context& c : contexts()) {
        SCOPED_TRACE(c.what);
        // Taken before drawing, so booths already in the sample drawing drop out of the
        // comparison.
        const QStringList before = boothsIn(c.db);

        drawRow(c.context, "C-01", 2, "10000,20000");

        EXPECT_EQ(added(before, boothsIn(c.db)), QStringList({"C-01 10000.0000,20000.0000 13000.0000,23000.0000",
                                                              "C-02 13000.0000,20000.0000 16000.0000,23000.0000"}));
        expectWindowUntouched();
    }
}

TEST_F(BoothCommandContexts, MergeExhJoinsTheContextsBooths)
{
    for (const Context& c : contexts()) {
        SCOPED_TRACE(c.what);
        // Taken before the row is drawn: if the merge left either original booth behind, it would
        // show up in the added rows.
        const QStringList before = boothsIn(c.db);
        drawRow(c.context, "M-01", 2, "10000,20000");

        // A click inside each booth, then Enter.
        runWith(c.context, "mergeExh", [](boothtools::UserScript& user) {
            // The centre of M-01, which spans 10000 to 13000 by 20000 to 23000; the next point is
            // the centre of M-02, 3000 further right.
            user.prompt("11500,21500");
            user.prompt("14500,21500");
            user.prompt("");
        });

        // The joined booth covers both, x 10000 to 16000, and carries M-01, the number of the
        // booth clicked first.
        EXPECT_EQ(added(before, boothsIn(c.db)), QStringList({"M-01 10000.0000,20000.0000 16000.0000,23000.0000"}));
        expectWindowUntouched();
    }
}

TEST_F(BoothCommandContexts, RenameExhRenumbersTheContextsBooths)
{
    for (const Context& c : contexts()) {
        SCOPED_TRACE(c.what);
        const QStringList before = boothsIn(c.db);
        // Starting at 7 keeps the old numbers, R-07 and R-08, apart from the new ones, so a booth
        // that was not renumbered is noticed.
        drawRow(c.context, "R-07", 2, "60000,0");

        // From 1 in pick order: the right booth first, then the left one; Escape ends.
        runWith(c.context, "renameExh", [](boothtools::UserScript& user) {
            user.dialog<RenameExhNumDlg>([](RenameExhNumDlg* d) {
                boothtools::setText(d, "lineEdit_StartNum", QStringLiteral("1"));
                boothtools::click(d, "radioButton_Sort");
                boothtools::click(d, "pushButton_ok");
            });
            // This point lies in R-08 (x 63000 to 66000) and the next in R-07. Picking right to
            // left tells pick order from order by position: R-08 becomes R-01 and R-07 becomes
            // R-02.
            user.prompt("64500,1500");
            user.prompt("61500,1500");
            user.prompt(nullptr);
        });

        EXPECT_EQ(added(before, boothsIn(c.db)), QStringList({"R-01 63000.0000,0.0000 66000.0000,3000.0000",
                                                              "R-02 60000.0000,0.0000 63000.0000,3000.0000"}));
        expectWindowUntouched();
    }
}

TEST_F(BoothCommandContexts, CheckExhListsTheContextsOverlaps)
{
    for (const Context& c : contexts()) {
        SCOPED_TRACE(c.what);
        // K-01 spans x -50000 to -47000 and K-02 -49000 to -46000, so they overlap by 2000 over
        // their full height.
        drawRow(c.context, "K-01", 1, "-50000,-50000");
        drawRow(c.context, "K-02", 1, "-49000,-50000");

        QStringList rows;
        runWith(c.context, "checkExh", [&rows](boothtools::UserScript& user) {
            user.dialog<GetOptionDlg>([&rows](GetOptionDlg* d) {
                for (int i = 0; i < d->model()->rowCount(); ++i)
                    rows << d->model()->item(i)->text();
                // Closes the dialog without a choice once its rows have been copied; the command
                // waits until it is gone.
                d->reject();
            });
        });

        rows.sort();
        const QString numberText = QObject::tr("exh num:");
        // Both partners of the overlap are expected. The list is compared whole, so the sample
        // drawing must bring no overlaps of its own.
        EXPECT_EQ(rows, QStringList({numberText + QStringLiteral("K-01"), numberText + QStringLiteral("K-02")}));
        expectWindowUntouched();
    }
}

TEST_F(BoothCommandContexts, EditWeStoresTheHallListInTheContextsDrawing)
{
    // The context with a document is used because the result is read back through that document's
    // dictionary.
    const Context c = contexts().front();
    runWith(c.context, "editWe", [](boothtools::UserScript& user) {
        user.dialog<LumoItemEditDlg>([](LumoItemEditDlg* d) {
            d->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"))->setPlainText(QStringLiteral("东馆"));
            d->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        });
    });
    // A default that differs from any real entry, so a missing key cannot be mistaken for one
    // stored empty.
    const QString absent = QStringLiteral("<absent>");
    EXPECT_EQ(m_other.dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_we"), absent),
              QStringLiteral("东馆"));
    EXPECT_EQ(document()->dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_we"), absent), absent);
    expectWindowUntouched();
}

TEST_F(BoothCommandContexts, SearchExhListsTheContextsBooths)
{
    for (const Context& c : contexts()) {
        SCOPED_TRACE(c.what);
        drawRow(c.context, "S-01", 2, "30000,0");

        // No answers are queued: the search dialog stays open after the command has returned, and
        // is read and closed below.
        runWith(c.context, "searchExh", [](boothtools::UserScript&) {});

        SearchExhDlg* d = SearchExhDlg::instance();
        ASSERT_TRUE(d && d->isVisible());
        QStringList numbers;
        for (int r = 0; r < d->table()->model()->rowCount(); ++r)
            numbers << d->table()->model()->index(r, 0).data().toString();
        // Closed before the checks and the next context, so the next pass cannot take this dialog
        // for the one its own command shows.
        d->close();
        // Looks for the two numbers instead of comparing the whole list, since the sample drawing
        // may have booths of its own.
        EXPECT_TRUE(numbers.contains(QStringLiteral("S-01"))) << numbers.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(numbers.contains(QStringLiteral("S-02"))) << numbers.join(QLatin1Char(' ')).toStdString();
        expectWindowUntouched();
    }
}

TEST_F(SecondViewContexts, EditsAskInTheContextsViewAndChangeItsDrawing)
{
    const struct {
        const char* name;
        std::initializer_list<const char*> lines; // after the selection, which is the whole drawing
        QStringList lines_after;
    } cases[] = {
        {"move", {"0,0", "5,5"}, {"5.0000,5.0000 45.0000,25.0000"}},
        {"rotate", {"0,0", "90"}, {"0.0000,0.0000 -20.0000,40.0000"}},
        {"scale", {"0,0", "2"}, {"0.0000,0.0000 80.0000,40.0000"}},
        {"co", {"0,0", "0,100", nullptr}, {"0.0000,0.0000 40.0000,20.0000", "0.0000,100.0000 40.0000,120.0000"}},
        {"del", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the one line.
        for (const cad::db::ObjectId& id : modelSpaceOf(m_db.get()))
            if (id != m_line)
                id.open<cad::db::Entity>(cad::db::kForWrite)->erase();
        // Needed after a case that erased the line, as del does. The object has to be opened as an
        // erased one before the erase can be taken back.
        if (m_line.isErased())
            m_line.open<cad::db::Entity>(cad::db::kForWrite, true)->erase(false);
        auto line = m_line.open<cad::db::Line>(cad::db::kForWrite);
        line->setStartPoint(cad::ge::Point3d(0, 0, 0));
        line->setEndPoint(cad::ge::Point3d(40, 20, 0));
        // Releases the write access, so that the command can open the line itself.
        line.reset();
        // Selected in advance, so the first scripted line answers the question for the base point
        // and not one for a selection.
        m_second->view->selectAll();

        runInSecond(c.name, c.lines);

        EXPECT_EQ(secondLines(), c.lines_after);
        EXPECT_EQ(m_askedInMainWindow, 0);
        EXPECT_TRUE(modelSpaceIds().empty());
        EXPECT_FALSE(database()->isModified());
    }
}

TEST_F(SecondViewContexts, BoothToolPicksInTheContextsViewAndWritesItsDrawing)
{
    ExhStyleMan::loadStyles(document());
    // Wraps the second view's own database, so booths created through this document appear in the
    // drawing the command is run on.
    DbDocument secondDoc(m_db);
    for (const auto& [number, x] : {std::pair{"M-01", 10000.0}, std::pair{"M-02", 13000.0}}) {
        ExhEntity b(&secondDoc);
        b.setSize(3000, 3000);
        b.numLabel().text = QString::fromLatin1(number);
        ASSERT_TRUE(b.createEntity(cad::ge::Point3d(x, 20000, 0), true));
    }

    // A click inside each booth, then Enter.
    runInSecond("mergeExh", {"11500,21500", "14500,21500", ""}, &secondDoc);

    // The whole list can be compared: the drawing was new, and the line from SetUp is no booth, so
    // boothsIn passes over it.
    EXPECT_EQ(boothsIn(m_db.get()), QStringList({"M-01 10000.0000,20000.0000 16000.0000,23000.0000"}));
    EXPECT_EQ(m_askedInMainWindow, 0);
    EXPECT_TRUE(modelSpaceIds().empty());
    EXPECT_FALSE(database()->isModified());
}
