#include "app/SymbolCommands.h"

#include "app/BoothCommands.h"
#include "app/CommandBase.h"
#include "app/GetOptionDlg.h"
#include "booth/ExhMan.h"
#include "booth/SdqMan.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/DialogProgress.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>

void runCheckSdq(cad::ed::CommandContext* context)
{
    const BoothCommandScope scope(context);
    SdqMan sdq;
    const DvQueryResult symbols = sdq.selectSymbols();
    QWidget* parent = CommandBase::window(context);
    if (symbols.empty()) {
        QMessageBox::information(parent, QString(), QObject::tr("not found sdq!"), QMessageBox::Ok);
        return;
    }
    cad::db::ObjectIdArray stray;
    QList<ExhEntity> damaged;
    {
        // Three parts: the booths' outlines read, the symbols tested against them, and the
        // outlines looked at for damage. Cancel stops the check.
        const DvQueryResult ids = ExhMan(boothDocument()).query();
        const qsizetype n = qsizetype(ids.size());
        DialogProgress progress(QObject::tr("checking symbols..."), 3 * n + qsizetype(symbols.size()), nullptr, true);
        const QList<ExhEntity> booths = ExhMan::outlines(ids, false, &progress);
        progress.startPart(n);
        stray = SdqMan::straySymbols(symbols, booths, &progress);
        progress.startPart(2 * n + qsizetype(symbols.size()));
        // Booths whose outline is damaged are named after the stray symbols.
        damaged = ExhMan::damagedOutlines(booths, &progress);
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
        rows << damagedOutlineText(ExhEntity(b.id()));
        stray.push_back(b.id());
    }
    const int chosen = getListOption(QObject::tr("found the  intersect sdq"), rows, false, parent);
    if (chosen < 0)
        return;
    if (CDwgViewCtrl* view = CommandBase::view(context))
        view->zoomToEntity(stray[size_t(chosen)]);
}
