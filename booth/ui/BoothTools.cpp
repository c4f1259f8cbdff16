/*
 * Runs the booth merge, the overlap check, the hiding of edge marks and the symbol check as
 * commands: each hands its work to ExhMan or SdqMan under a progress that can be cancelled. The
 * two checks build their rows beside a list of objects in the same order, so the chosen row is
 * also the index of the object to zoom to. A cancel while only reading simply returns; a cancel
 * once writing may have begun throws cad::ed::Cancel and leaves the roll-back to the command's
 * undo record.
 */
#include "booth/ui/BoothTools.h"

#include "booth/ExhMan.h"
#include "booth/SdqMan.h"
#include "booth/ui/BoothPicker.h"
#include "cad/ed/Exceptions.h"
#include "cad/text/MTextParser.h"
#include "view/CDwgViewCtrl.h"
#include "view/PointInput.h"
#include "widgets/DialogProgress.h"
#include "widgets/GetOptionDlg.h"

#include <QMessageBox>
#include <QObject>

#include <memory>

namespace boothtools_detail {

void tell(QWidget* parent, const QString& text) { QMessageBox::information(parent, QString(), text, QMessageBox::Ok); }

} // namespace boothtools_detail

using namespace boothtools_detail;

void runMergeExh(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    QList<ExhEntity> booths;
    // Selected booths are read inside the merge's own progress.
    std::unique_ptr<DialogProgress> progress;
    CDwgViewCtrl* view = prompts.view();
    // A standing selection goes through prompts.select in one step; without one, or without a
    // view, the booths are clicked one by one.
    if (view && !view->selectedIds().empty()) {
        const DvQueryResultExt ids = ExhMan(&doc).query(prompts.select(QObject::tr("\nplease select exh:")));
        progress =
            std::make_unique<DialogProgress>(QObject::tr("merging booths..."), qsizetype(ids.size()), nullptr, true);
        booths = ids.booths(progress.get());
        if (progress->cancelled())
            return;
        // The reading took the first ids.size() steps; the merge counts on from there.
        progress->startPart(qsizetype(ids.size()));
    } else {
        // Clicks inside booths pick them until an empty answer; the picked booths stay
        // highlighted until the command ends.
        BoothPicker picker(doc, prompts);
        // The picker lives in this branch alone, so its destructor takes the highlights off before
        // the merge starts.
        for (;;) {
            cad::db::ObjectId id;
            const BoothPicker::Result r = picker.pick(QObject::tr("\nplease select exh:"), &id);
            if (r == BoothPicker::Result::Cancelled)
                return;
            if (r == BoothPicker::Result::Done)
                break;
            // A booth clicked twice is skipped, so it enters the merge only once.
            if (r == BoothPicker::Result::Missed || picker.isHighlighted(id))
                continue;
            ExhEntity booth(&doc);
            // pick may return an object that is no booth; it counts as a miss and the asking goes
            // on.
            if (!ExhEntity::isExhEntity(id) || !booth.loadEntity(id)) {
                picker.tellMissed();
                continue;
            }
            booths.append(booth);
            picker.keepHighlighted(id);
        }
    }
    if (booths.isEmpty())
        return;
    // Handed to mergeBooths to be filled, and read only when the result is DamagedOutline.
    ExhEntity damaged(&doc);
    ExhMan::MergeResult result;
    if (!progress)
        progress = std::make_unique<DialogProgress>(QObject::tr("merging booths..."), booths.size(), nullptr, true);
    result = ExhMan::mergeBooths(booths, &damaged, progress.get());
    // Closed first, so that it does not stand over the message boxes below.
    progress.reset();
    switch (result) {
    case ExhMan::MergeResult::Failed: tell(parent, QObject::tr("merge fail!")); break;
    case ExhMan::MergeResult::DamagedOutline:
        tell(parent, QObject::tr("merge fail!") + QLatin1Char('\n') + damagedOutlineText(damaged));
        break;
    // The command's undo record takes back what was written.
    case ExhMan::MergeResult::Cancelled: throw cad::ed::Cancel();
    default: break;
    }
}

QString damagedOutlineText(const ExhEntity& booth)
{
    // The label holds MText, so it is turned into plain text before it goes into a message or a
    // list row.
    return QObject::tr("exh num:") + cad::text::mtextToPlainText(booth.numLabel().text) + QLatin1Char('\t')
           + QObject::tr("damaged outline (crosses itself or is no single polygon)");
}

void runCheckExh(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    const ExhMan man(&doc);
    QList<ExhEntity> damaged;
    QList<ExhEntity> found;
    {
        // The inner scope closes the progress before a message or the list opens.
        DialogProgress progress(QObject::tr("checking booths..."), int(man.query().size()), nullptr, true);
        found = man.checkOverlaps(&damaged, &progress);
        if (progress.cancelled())
            return;
    }
    if (found.isEmpty() && damaged.isEmpty()) {
        tell(parent, QObject::tr("all right!"));
        return;
    }
    QStringList rows;
    for (const ExhEntity& b : found)
        rows << QObject::tr("exh num:") + cad::text::mtextToPlainText(b.numLabel().text);
    for (const ExhEntity& b : damaged)
        rows << damagedOutlineText(b);
    // Appended in the order of the rows: with 2 overlapping booths and 1 damaged one, row 2 is
    // found[2], the damaged booth.
    found += damaged;
    const int chosen = getListOption(QObject::tr("found the  intersect exh"), rows, false, parent);
    if (chosen < 0)
        return;
    if (CDwgViewCtrl* view = prompts.view())
        view->zoomToEntity(found[chosen].id());
}

void runExhAutoHideMark(DbDocument& doc)
{
    ExhMan man(&doc);
    DialogProgress progress(QObject::tr("hiding edge marks..."), int(man.query().size()), nullptr, true);
    // Cancelled: the command's undo record takes back the marks written so far.
    if (!man.autoHideAllMarks(&progress))
        throw cad::ed::Cancel();
}

void runCheckSdq(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    SdqMan sdq(&doc);
    const DvQueryResult symbols = sdq.selectSymbols();
    if (symbols.empty()) {
        QMessageBox::information(parent, QString(), QObject::tr("not found sdq!"), QMessageBox::Ok);
        return;
    }
    cad::db::ObjectIdArray stray;
    QList<ExhEntity> damaged;
    {
        // Three parts: the booths' outlines read, the symbols tested against them, and the
        // outlines looked at for damage. Cancel stops the check.
        const DvQueryResult ids = ExhMan(&doc).query();
        const qsizetype n = qsizetype(ids.size());
        // With 100 booths and 40 symbols the total is 340: the outlines take the first 100 steps,
        // the symbol test starts at 100 with room for 140, and the damage test starts at 240.
        DialogProgress progress(QObject::tr("checking symbols..."), 3 * n + qsizetype(symbols.size()), nullptr, true);
        const QList<ExhEntity> booths = ExhMan::outlines(ids, false, &progress);
        progress.startPart(n);
        stray = SdqMan::straySymbols(symbols, booths, &progress);
        progress.startPart(2 * n + qsizetype(symbols.size()));
        // Booths whose outline is damaged are named after the stray symbols.
        damaged = ExhMan::damagedOutlines(booths, &progress);
        // One test serves all three parts: after a cancel in any of them the partial results are
        // dropped and no list is shown.
        if (progress.cancelled())
            return;
    }
    if (stray.empty() && damaged.isEmpty()) {
        QMessageBox::information(parent, QString(), QObject::tr("all sdq right!"), QMessageBox::Ok);
        return;
    }
    QStringList rows;
    for (const cad::db::ObjectId& id : stray) {
        QString type, name;
        sdq.symbolInfo(id, type, name);
        rows << QObject::tr("exh num:") + name + QLatin1Char('\t') + type;
    }
    for (const ExhEntity& b : damaged) {
        rows << damagedOutlineText(ExhEntity(&doc, b.id()));
        // Added behind the symbols so that stray stays in step with rows and the chosen row can
        // index it.
        stray.push_back(b.id());
    }
    const int chosen = getListOption(QObject::tr("found the  intersect sdq"), rows, false, parent);
    if (chosen < 0)
        return;
    if (CDwgViewCtrl* view = prompts.view())
        view->zoomToEntity(stray[size_t(chosen)]);
}
