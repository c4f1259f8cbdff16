#include "app/BoothCommands.h"

#include "app/CommandBase.h"
#include "app/GetOptionDlg.h"
#include "booth/ui/BoothPicker.h"
#include "booth/ExhMan.h"
#include "cad/ed/Exceptions.h"
#include "cad/text/MTextParser.h"
#include "view/MvDwgViewCtrl.h"
#include "view/PointInput.h"
#include "widgets/DialogProgress.h"

#include <QMessageBox>
#include <QObject>

#include <memory>

namespace boothcommands_detail {

void tell(cad::ed::CommandContext* context, const QString& text)
{
    QMessageBox::information(CommandBase::window(context), QString(), text, QMessageBox::Ok);
}

} // namespace boothcommands_detail

using namespace boothcommands_detail;

BoothCommandScope::BoothCommandScope(cad::ed::CommandContext* context)
    : m_document(&CommandBase::document(context)), m_prompts(CommandBase::view(context))
{
}

void runMergeExh(cad::ed::CommandContext* context)
{
    const BoothCommandScope scope(context);
    QList<ExhEntity> booths;
    // Selected booths are read inside the merge's own progress.
    std::unique_ptr<DialogProgress> progress;
    CDwgViewCtrl* view = CommandBase::view(context);
    if (view && !view->selectedIds().empty()) {
        const DvQueryResultExt ids = ExhMan(boothDocument()).query(selectEntities(QObject::tr("\nplease select exh:")));
        progress = std::make_unique<DialogProgress>(QObject::tr("merging booths..."), qsizetype(ids.size()),
                                                    nullptr, true);
        booths = ids.booths(progress.get());
        if (progress->cancelled())
            return;
        progress->startPart(qsizetype(ids.size()));
    } else {
        // Clicks inside booths pick them until an empty answer; the picked booths stay
        // highlighted until the command ends.
        BoothPicker picker;
        for (;;) {
            cad::db::ObjectId id;
            const BoothPicker::Result r = picker.pick(QObject::tr("\nplease select exh:"), &id);
            if (r == BoothPicker::Result::Cancelled)
                return;
            if (r == BoothPicker::Result::Done)
                break;
            if (r == BoothPicker::Result::Missed || picker.isHighlighted(id))
                continue;
            ExhEntity booth;
            if (!ExhEntity::isExhEntity(id) || !booth.loadEntity(id)) {
                BoothPicker::tellMissed();
                continue;
            }
            booths.append(booth);
            picker.keepHighlighted(id);
        }
    }
    if (booths.isEmpty())
        return;
    ExhEntity damaged;
    ExhMan::MergeResult result;
    if (!progress)
        progress = std::make_unique<DialogProgress>(QObject::tr("merging booths..."), booths.size(), nullptr, true);
    result = ExhMan::mergeBooths(booths, &damaged, progress.get());
    progress.reset();
    switch (result) {
    case ExhMan::MergeResult::Failed: tell(context, QObject::tr("merge fail!")); break;
    case ExhMan::MergeResult::DamagedOutline:
        tell(context, QObject::tr("merge fail!") + QLatin1Char('\n') + damagedOutlineText(damaged));
        break;
    // The command's undo record takes back what was written.
    case ExhMan::MergeResult::Cancelled: throw cad::ed::Cancel();
    default: break;
    }
}

QString damagedOutlineText(const ExhEntity& booth)
{
    return QObject::tr("exh num:") + cad::text::mtextToPlainText(booth.numLabel().text) + QLatin1Char('\t') +
           QObject::tr("damaged outline (crosses itself or is no single polygon)");
}

void runCheckExh(cad::ed::CommandContext* context)
{
    const BoothCommandScope scope(context);
    const ExhMan man(boothDocument());
    QList<ExhEntity> damaged;
    QList<ExhEntity> found;
    {
        DialogProgress progress(QObject::tr("checking booths..."), int(man.query().size()), nullptr, true);
        found = man.checkOverlaps(&damaged, &progress);
        if (progress.cancelled())
            return;
    }
    if (found.isEmpty() && damaged.isEmpty()) {
        tell(context, QObject::tr("all right!"));
        return;
    }
    QStringList rows;
    for (const ExhEntity& b : found)
        rows << QObject::tr("exh num:") + cad::text::mtextToPlainText(b.numLabel().text);
    for (const ExhEntity& b : damaged)
        rows << damagedOutlineText(b);
    found += damaged;
    const int chosen = getListOption(QObject::tr("found the  intersect exh"), rows, false, CommandBase::window(context));
    if (chosen < 0)
        return;
    if (CDwgViewCtrl* view = CommandBase::view(context))
        view->zoomToEntity(found[chosen].id());
}

void runExhAutoHideMark(cad::ed::CommandContext* context)
{
    const BoothCommandScope scope(context);
    ExhMan man(boothDocument());
    DialogProgress progress(QObject::tr("hiding edge marks..."), int(man.query().size()), nullptr, true);
    // Cancelled: the command's undo record takes back the marks written so far.
    if (!man.autoHideAllMarks(&progress))
        throw cad::ed::Cancel();
}
