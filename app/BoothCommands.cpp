#include "app/BoothCommands.h"

#include "app/GetOptionDlg.h"
#include "app/morva.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/ed/Exceptions.h"
#include "cad/text/MTextParser.h"
#include "common/AppContext.h"
#include "view/MvDwgViewCtrl.h"
#include "view/PointInput.h"
#include "widgets/LoopProgress.h"

#include <QMessageBox>
#include <QObject>

namespace boothcommands_detail {

void tell(const QString& text)
{
    QMessageBox::information(AppContext::instance()->mainWindow(), QString(), text, QMessageBox::Ok);
}

} // namespace boothcommands_detail

using namespace boothcommands_detail;

void runMergeExh()
{
    const cad::db::ObjectIdArray ids = selectEntities(QObject::tr("\nplease select exh:"));
    if (ids.empty())
        return;
    const QList<ExhEntity> booths = ExhStyleMan::exhMan().query(ids).booths();
    ExhEntity damaged;
    switch (ExhMan::mergeBooths(booths, &damaged)) {
    case ExhMan::MergeResult::Failed: tell(QObject::tr("merge fail!")); break;
    case ExhMan::MergeResult::DamagedOutline:
        tell(QObject::tr("merge fail!") + QLatin1Char('\n') + damagedOutlineText(damaged));
        break;
    default: break;
    }
}

QString damagedOutlineText(const ExhEntity& booth)
{
    return QObject::tr("exh num:") + cad::text::mtextToPlainText(booth.numLabel().text) + QLatin1Char('\t') +
           QObject::tr("damaged outline (crosses itself or is no single polygon)");
}

void runCheckExh()
{
    QList<ExhEntity> damaged;
    QList<ExhEntity> found;
    {
        LoopProgress progress(QObject::tr("checking booths..."), int(ExhStyleMan::exhMan().query().size()),
                              nullptr, true);
        found = ExhStyleMan::exhMan().checkOverlaps(&damaged, &progress);
        if (progress.cancelled())
            return;
    }
    if (found.isEmpty() && damaged.isEmpty()) {
        tell(QObject::tr("all right!"));
        return;
    }
    QStringList rows;
    for (const ExhEntity& b : found)
        rows << QObject::tr("exh num:") + b.numLabel().text;
    for (const ExhEntity& b : damaged)
        rows << damagedOutlineText(b);
    found += damaged;
    const int chosen = getListOption(QObject::tr("found the  intersect exh"), rows, false);
    if (chosen < 0 || !morva::exists())
        return;
    if (MvDwgViewCtrl* view = morva::instance()->view())
        view->zoomToEntity(found[chosen].id());
}

void runExhAutoHideMark()
{
    LoopProgress progress(QObject::tr("hiding edge marks..."), int(ExhStyleMan::exhMan().query().size()),
                          nullptr, true);
    // Cancelled: the command's undo record takes back the marks written so far.
    if (!ExhStyleMan::exhMan().autoHideAllMarks(&progress))
        throw cad::ed::Cancel();
}
