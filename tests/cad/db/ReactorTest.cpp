// Database reactors and observers: what is told when, removal inside a callback, silence
// during undo and redo, and a write made inside objectModified (the entity stamp).

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cad;
using namespace cad::db;
using dbtest::addLine;

namespace {

// Records every notice as text ("appended 1A", "erased 1A", ...); optional hooks run inside.
class LogReactor : public DatabaseReactor {
public:
    QStringList log;
    // A hook left empty is skipped. The notice is logged before its hook runs, so whatever the
    // hook sets off appears after it in the log.
    std::function<void(const Object*)> onAppended, onModified, onOpened;
    void objectAppended(const Database*, const Object* o) override
    {
        log << QStringLiteral("appended ") + o->getHandle().ascii();
        if (onAppended)
            onAppended(o);
    }
    void objectOpenedForModify(const Database*, const Object* o) override
    {
        log << QStringLiteral("opened ") + o->getHandle().ascii();
        if (onOpened)
            onOpened(o);
    }
    void objectModified(const Database*, const Object* o) override
    {
        log << QStringLiteral("modified ") + o->getHandle().ascii();
        if (onModified)
            onModified(o);
    }
    void objectErased(const Database*, const Object* o, bool erased) override
    {
        // One callback serves both directions; the flag is false when an erased object comes back.
        log << (erased ? QStringLiteral("erased ") : QStringLiteral("unerased ")) + o->getHandle().ascii();
    }
    void headerSysVarChanged(const Database*, const QString& name) override { log << QStringLiteral("header ") + name; }
};

// Logs in the same wording as LogReactor, so the tests can compare what the two kinds of listener
// are told. Here one callback covers the four kinds of object change, and undo and redo have a
// callback of their own.
class LogObserver : public DatabaseObserver {
public:
    QStringList log;
    int undoRedoCalls = 0;
    void objectChanged(const Database*, const Object* o, ChangeKind kind) override
    {
        // Indexed by the value of the kind, so the order must match the enumerators of ChangeKind;
        // a kind added there needs a name here.
        static const char* const names[] = {"appended", "modified", "erased", "unerased"};
        log << QLatin1String(names[int(kind)]) + QLatin1Char(' ') + o->getHandle().ascii();
    }
    void headerChanged(const Database*, const QString& name) override { log << QStringLiteral("header ") + name; }
    void undoRedoDone(const Database*) override { ++undoRedoCalls; }
};

// Gives the handle text in the form the logs use, so expected entries can be put together from an
// id.
QString hex(const ObjectId& id) { return id.getHandle().ascii(); }

} // namespace

// An "opened" notice goes out at once, while "appended", "modified" and "erased" wait until the
// object is closed. The inner blocks exist to force that close at a known point.
TEST(Reactors, NoticesArriveAtCloseInOrder)
{
    DatabasePtr db = Database::create();
    LogReactor r;
    db->addReactor(&r);
    ObjectId line;
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto l = Line::createObject();
        // The line closes before model space, because locals are destroyed in reverse order of
        // declaration. That is why its "appended" comes ahead of the "modified" of model space. It
        // has no "opened" entry, being newly created rather than opened from the database.
        line = ms->appendEntity(l);
        l->setEndPoint({1, 0, 0});
        EXPECT_EQ(r.log, QStringList{QStringLiteral("opened ") + hex(db->getModelSpaceId())});
    }
    // The new line is told as appended only (its changes before the first close are part of it).
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("opened ") + hex(db->getModelSpaceId()),
                                  QStringLiteral("appended ") + hex(line),
                                  QStringLiteral("modified ") + hex(db->getModelSpaceId())}));
    r.log.clear();
    {
        auto l = line.open<Line>(kForWrite);
        // Two changes under one open make a single "modified" notice.
        l->setEndPoint({2, 0, 0});
        l->setStartPoint({1, 1, 0});
        EXPECT_EQ(r.log, QStringList{QStringLiteral("opened ") + hex(line)});
    }
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("opened ") + hex(line), QStringLiteral("modified ") + hex(line)}));
    r.log.clear();
    // Erasing is told as opened and erased, not as modified; unerasing alike.
    line.open<Line>(kForWrite)->erase();
    line.open<Line>(kForWrite, true)->erase(false);
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("opened ") + hex(line), QStringLiteral("erased ") + hex(line),
                                  QStringLiteral("opened ") + hex(line), QStringLiteral("unerased ") + hex(line)}));
    r.log.clear();
    // Adding the layer may be logged as well, so the check looks for the header entry instead of
    // comparing the whole log.
    db->setCLAYER(dbtest::addLayer(db.get(), QStringLiteral("A")));
    EXPECT_TRUE(r.log.contains(QStringLiteral("header CLAYER")));
    // The reactor is declared after the database and so is destroyed first; it has to be taken off
    // before the test ends, or the database would call a dead object when it says goodbye.
    db->removeReactor(&r);
    r.log.clear();
    addLine(db.get(), {0, 0, 0}, {1, 1, 0});
    EXPECT_TRUE(r.log.isEmpty());
}

TEST(Reactors, RemovalInsideACallback)
{
    struct Case {
        const char* name;
        int removeWhich; // -1 itself, else the index of another reactor
    };
    const Case cases[] = {{"removes itself", -1}, {"removes a later one", 2}, {"removes an earlier one", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reactors outlive the database, which tells them goodbye.
        LogReactor rs[3];
        DatabasePtr db = Database::create();
        for (LogReactor& r : rs)
            db->addReactor(&r);
        Database* raw = db.get();
        // Runs while the database is going through its reactors. Where reactor 1 stays, the second
        // line triggers the hook again, so removing a reactor that is already gone must be
        // harmless.
        rs[1].onAppended = [&](const Object*) { raw->removeReactor(c.removeWhich < 0 ? &rs[1] : &rs[c.removeWhich]); };
        addLine(db.get(), {0, 0, 0}, {1, 0, 0});
        // Turns the case into an index: -1 means reactor 1, the one that carries the hook.
        int removed = c.removeWhich < 0 ? 1 : c.removeWhich;
        for (int i = 0; i < 3; ++i) {
            bool heardFirst = rs[i].log.filter(QStringLiteral("appended")).size() == 1;
            // Everyone before the removal point heard the first append; a later reactor removed
            // before its turn did not.
            EXPECT_EQ(heardFirst, !(i == removed && i > 1)) << i;
        }
        for (LogReactor& r : rs)
            r.log.clear();
        addLine(db.get(), {0, 0, 0}, {2, 0, 0});
        // By the second line the removal has taken full effect: the removed reactor hears nothing,
        // and the other two hear the append exactly once.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rs[i].log.filter(QStringLiteral("appended")).size(), i == removed ? 0 : 1) << i;
        EXPECT_FALSE(db->hasReactor(&rs[removed]));
    }
}

TEST(Reactors, SilentDuringUndoAndRedoWhileObserversAreTold)
{
    DatabasePtr db = Database::create();
    LogReactor r;
    LogObserver o;
    db->addReactor(&r);
    db->addObserver(&o);
    // Everything up to the undo falls into this one record, so a single undo takes back both
    // lines, the layer and the CLAYER change.
    db->startUndoRecord();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    line.open<Line>(kForWrite)->setEndPoint({3, 0, 0});
    ObjectId gone = addLine(db.get(), {0, 0, 0}, {4, 0, 0});
    gone.open<Line>(kForWrite)->erase();
    db->setCLAYER(dbtest::addLayer(db.get(), QStringLiteral("A")));
    EXPECT_TRUE(o.log.contains(QStringLiteral("appended ") + hex(line)));
    r.log.clear();
    o.log.clear();

    db->undo();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join(QLatin1Char(',')).toStdString();
    // To an observer, undoing an append looks like an erase, and redoing it below looks like a
    // fresh "appended".
    EXPECT_TRUE(o.log.contains(QStringLiteral("erased ") + hex(line)));
    EXPECT_TRUE(o.log.contains(QStringLiteral("header CLAYER")));
    EXPECT_FALSE(o.log.contains(QStringLiteral("unerased ") + hex(gone))); // created and erased: stays away
    EXPECT_EQ(o.undoRedoCalls, 1);

    o.log.clear();
    db->redo();
    EXPECT_TRUE(r.log.isEmpty()) << r.log.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(o.log.contains(QStringLiteral("appended ") + hex(line)));
    EXPECT_TRUE(o.log.contains(QStringLiteral("header CLAYER")));
    // The count runs on from the undo: one call for that and one for the redo.
    EXPECT_EQ(o.undoRedoCalls, 2);
    // The redo restores the later change as well, so the end is at x = 3 and not at the 1 the line
    // was created with.
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(3, 0, 0));

    // A modification undone is told to observers as modified.
    db->startUndoRecord();
    // The new record started above keeps this change apart from the creation of the line; undoing
    // both together would be told as an erase.
    line.open<Line>(kForWrite)->setEndPoint({5, 0, 0});
    o.log.clear();
    db->undo();
    EXPECT_TRUE(o.log.contains(QStringLiteral("modified ") + hex(line)));
    db->removeObserver(&o);
    db->removeReactor(&r);
}

TEST(Reactors, AStampWrittenInsideTheNoticeSendsNoSecondNotice)
{
    // Like the program's entity stamp: every appended or modified entity gets XData written
    // by the reactor itself, upgrading the object it is handed.
    DatabasePtr db = Database::create();
    // Done before the reactor is added, so that registering the name leaves nothing in its log.
    dbtest::addRegApp(db.get(), QStringLiteral("modify_time"));
    LogReactor r;
    int stamps = 0;
    auto stamp = [&](const Object* o) {
        // Model space is told as modified when a line is added to it, and this check keeps it from
        // being stamped.
        if (!o->isKindOf<Entity>())
            return;
        auto* obj = const_cast<Object*>(o);
        // The object may arrive open for reading only, and writing XData needs write access.
        if (!obj->isWriteEnabled())
            obj->upgradeOpen();
        // The running number is stored as text, so the XData shows which stamp was written last.
        obj->setXData({ResBuf(kDxfRegAppName, QStringLiteral("modify_time")), ResBuf(1000, QString::number(++stamps))});
    };
    r.onAppended = stamp;
    r.onModified = stamp;
    db->addReactor(&r);

    db->startUndoRecord();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    // Had the stamp itself been told as a change, onModified would have stamped again and the
    // count would be above 1.
    EXPECT_EQ(stamps, 1);
    EXPECT_EQ(r.log.filter(hex(line)), QStringList{QStringLiteral("appended ") + hex(line)});
    EXPECT_EQ(line.open<Line>()->xData(QStringLiteral("modify_time")).at(1).getString(), QStringLiteral("1"));

    r.log.clear();
    line.open<Line>(kForWrite)->setEndPoint({2, 0, 0});
    EXPECT_EQ(stamps, 2);
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("opened ") + hex(line), QStringLiteral("modified ") + hex(line)}));
    {
        auto l = line.open<Line>();
        EXPECT_EQ(l->xData(QStringLiteral("modify_time")).at(1).getString(), QStringLiteral("2"));
        EXPECT_EQ(l->openMode(), kForRead); // the upgrade made inside the notice is not left behind
    }

    // Erasing writes no stamp.
    line.open<Line>(kForWrite)->erase();
    EXPECT_EQ(stamps, 2);
    // The stamp is part of the change: one undo takes back line and stamps.
    db->undo();
    EXPECT_TRUE(line.isErased());
    db->redo();
    // The redo repeats the erase too, so the line must be opened with erased objects allowed. The
    // value 2 shows that the later stamp came back, not just the first.
    EXPECT_EQ(line.open<Line>(kForRead, true)->xData(QStringLiteral("modify_time")).at(1).getString(),
              QStringLiteral("2"));

    // Non-entities are not stamped.
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    ObjectId x = nod->setAt(QStringLiteral("x"), Xrecord::createObject());
    // Closes the dictionary so that its own change is told before the stamps are counted.
    nod.reset();
    EXPECT_FALSE(x.open<Xrecord>()->hasXData(QStringLiteral("modify_time")));
    EXPECT_EQ(stamps, 2);
    db->removeReactor(&r);
}

// The hook copies what it sees during the notice. A notice sent before addLine had finished the
// line could show an unset end point or layer.
TEST(Reactors, TheEntityIsWholeWhenItsAppendIsTold)
{
    DatabasePtr db = Database::create();
    LogReactor r;
    ge::Point3d seenEnd;
    QString seenLayer;
    r.onAppended = [&](const Object* o) {
        if (auto* l = dynamic_cast<const Line*>(o)) {
            seenEnd = l->endPoint();
            seenLayer = l->layer();
        }
    };
    db->addReactor(&r);
    addLine(db.get(), {0, 0, 0}, {7, 0, 0});
    EXPECT_EQ(seenEnd, ge::Point3d(7, 0, 0));
    EXPECT_EQ(seenLayer, QStringLiteral("0"));
    db->removeReactor(&r);
}

TEST(Reactors, GoodbyeWhenTheDatabaseGoes)
{
    // Declared ahead of the database, so it is still alive when the goodbye arrives. No removal is
    // needed, since the database is gone afterwards.
    struct Bye : DatabaseReactor {
        int calls = 0;
        void goodbye(const Database*) override { ++calls; }
    } bye;
    DatabasePtr db = Database::create();
    db->addReactor(&bye);
    db.reset();
    EXPECT_EQ(bye.calls, 1);
}

TEST(Reactors, ObserversMayRemoveThemselvesOrOthersInsideACallback)
{
    // Removes its victim from inside the callback, at each call and not just the first, so a
    // repeated removal must do no harm.
    struct Removing : DatabaseObserver {
        Database* db = nullptr;
        DatabaseObserver* victim = nullptr;
        int calls = 0;
        void objectChanged(const Database*, const Object*, ChangeKind) override
        {
            ++calls;
            if (victim)
                db->removeObserver(victim);
        }
    };
    DatabasePtr db = Database::create();
    Removing a, b, c;
    a.db = b.db = c.db = db.get();
    a.victim = &c; // a later observer
    b.victim = &b; // itself
    db->addObserver(&a);
    db->addObserver(&b);
    db->addObserver(&c);
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    // Adding one line may be told as several changes, so only a lower bound holds for a. At the
    // first of them a removes c, then b is called and removes itself; later ones reach a alone.
    EXPECT_GE(a.calls, 1);
    EXPECT_EQ(b.calls, 1); // removed itself at its first call
    EXPECT_EQ(c.calls, 0); // removed before its turn
    int before = a.calls;
    db->undo(); // observers are told during undo: only a is left
    EXPECT_GT(a.calls, before);
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 0);
    // With b and c already removed, this takes off the last observer before the three are
    // destroyed, which happens ahead of the database.
    db->removeObserver(&a);
}
