// Booth commands that re-create or change many booths, in one undo record each: undo
// gives back the drawing as it was, object by object (the lists of blocks and tables as
// stored, erased entries included), and redo the drawing the command left.

#include "BoothTestSupport.h"

#include "booth/ui/DisplayExhDlg.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Hatch.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "xmlconfig/CXMLSS.h"

#include <functional>
#include <string>

using namespace cad::db;
using boothtest::BoothTest;
using cad::ge::Point3d;

namespace boothundotest {

QString handles(const ObjectIdArray& ids)
{
    QStringList out;
    for (const ObjectId& id : ids)
        out << id.handle().ascii() + (id.isErased() ? QStringLiteral("(erased)") : QString());
    return out.join(QLatin1Char(' '));
}

QString point(const Point3d& p) { return QStringLiteral("%1,%2,%3").arg(p.x).arg(p.y).arg(p.z); }

// One line per object that is not erased, in handle order: what the booth commands read
// and write of it.
QStringList drawingPicture(Database* db)
{
    QStringList lines;
    db->forEachObject([&](Object* o) {
        if (o->isErased())
            return;
        QString line = o->handle().ascii() + QLatin1Char(' ') + QLatin1String(o->isA().name) + QStringLiteral(" owner ")
                       + o->ownerId().handle().ascii();
        for (const XDataApp& app : o->xDataApps()) {
            line += QStringLiteral(" [") + app.app;
            for (const ResBuf& rb : app.items)
                line += QLatin1Char(' ') + rb.getString();
            line += QLatin1Char(']');
        }
        if (auto* e = dynamic_cast<const Entity*>(o))
            line += QStringLiteral(" layer %1 visible %2").arg(e->layer()).arg(e->isVisible());
        if (auto* ref = dynamic_cast<const BlockReference*>(o))
            line +=
                QStringLiteral(" block %1 at %2").arg(ref->blockTableRecord().handle().ascii(), point(ref->position()));
        if (auto* block = dynamic_cast<const BlockTableRecord*>(o))
            line += QStringLiteral(" name %1 holds %2").arg(block->getName(), handles(block->rawEntityIds()));
        if (auto* table = dynamic_cast<const SymbolTable*>(o))
            line += QStringLiteral(" records ") + handles(table->recordIds(false));
        if (auto* dict = dynamic_cast<const Dictionary*>(o))
            for (const Dictionary::Entry& entry : dict->rawEntries())
                line += QStringLiteral(" %1=%2").arg(entry.name, entry.id.handle().ascii());
        if (auto* text = dynamic_cast<const MText*>(o))
            line += QStringLiteral(" \"%1\" at %2 height %3")
                        .arg(text->contents(), point(text->location()))
                        .arg(text->textHeight());
        if (auto* pline = dynamic_cast<const Polyline*>(o))
            for (unsigned i = 0; i < pline->numVerts(); ++i)
                line += QLatin1Char(' ') + point(pline->getPointAt(i));
        if (auto* hatch = dynamic_cast<const Hatch*>(o))
            for (int i = 0; i < hatch->numLoops(); ++i)
                line += QStringLiteral(" loop of %1").arg(handles(hatch->getAssocObjIdsAt(i)));
        lines << line;
    });
    return lines;
}

// The lines that only one of the pictures has, or nothing when they are the same.
std::string pictureDifference(const QStringList& got, const QStringList& want)
{
    std::string out;
    for (const QString& l : got)
        if (!want.contains(l))
            out += "+ " + l.toStdString() + "\n";
    for (const QString& l : want)
        if (!got.contains(l))
            out += "- " + l.toStdString() + "\n";
    if (out.empty() && got != want)
        out = "the same lines in another order\n";
    return out;
}

struct BoothCommand {
    const char* name;
    std::function<void(const QList<ExhEntity>& booths)> run;
};

} // namespace boothundotest
using namespace boothundotest;

TEST_F(BoothTest, CommandsOnManyBoothsAreUndoneAndRedoneExactly)
{
    const BoothCommand commands[] = {
        {"re-create every booth", [](const QList<ExhEntity>&) { ExhStyleMan::exhMan().query().recreateAll(true); }},
        {"mirror every other booth, the old ones erased",
         [](const QList<ExhEntity>& booths) {
             ObjectIdArray ids;
             for (int i = 0; i < booths.size(); i += 2)
                 ids.push_back(booths[i].id());
             ExhMan(doc()).mirrorBooths(ids, Point3d(0, -1000, 0), Point3d(10, -1000, 0), true);
         }},
        {"merge two neighbours",
         [](const QList<ExhEntity>& booths) {
             ASSERT_EQ(ExhMan::mergeBooths({booths[0], booths[1]}), ExhMan::MergeResult::Merged);
         }},
        // The copy shares its original's definition: it gets one of its own first.
        {"hide the marks", [](const QList<ExhEntity>&) { ExhStyleMan::exhMan().autoHideAllMarks(); }},
        {"display settings hide a style",
         [](const QList<ExhEntity>&) {
             CXMLSS sheet;
             ExhStyleMan::styleSheet()->copyTo(sheet);
             sheet.findStyle(QStringLiteral("标摊"))->setVisible(false);
             DisplayExhDlg::applyStyleVisibility(*doc(), sheet);
         }},
    };
    for (const BoothCommand& c : commands) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A row of three touching booths, one of them an L, and a plain copy of the first.
        QList<ExhEntity> booths = {
            booth(0, 0, 3000, 3000, QStringLiteral("A1")), booth(3000, 0, 3000, 3000, QStringLiteral("A2")),
            shaped(6000, 0,
                   boothtest::ring({{0, 0}, {3000, 0}, {3000, 1500}, {1500, 1500}, {1500, 3000}, {0, 3000}, {0, 0}}),
                   QStringLiteral("A3"))};
        EntityPtrArray copy = DbModify::cloneEntities({booths[0].id()});
        copy[0]->transformBy(cad::ge::Matrix3d::translation(cad::ge::Vector3d(0, 5000, 0)));
        doc()->dbDraw()->appendToModelSpace(copy);
        copy.clear();
        db->startUndoRecord();
        const QStringList before = drawingPicture(db.get());
        c.run(booths);
        const QStringList after = drawingPicture(db.get());
        ASSERT_NE(before, after);

        for (int round = 0; round < 2; ++round) {
            db->undo();
            EXPECT_EQ(pictureDifference(drawingPicture(db.get()), before), "") << "undo " << round;
            db->redo();
            EXPECT_EQ(pictureDifference(drawingPicture(db.get()), after), "") << "redo " << round;
        }
        db->undo();
        // A new change drops the redo; the drawing stays as it was.
        db->startUndoRecord();
        booths[2].setWebId(QStringLiteral("W1"), true);
        db->undo();
        EXPECT_EQ(pictureDifference(drawingPicture(db.get()), before), "");
        TearDown();
    }
}
