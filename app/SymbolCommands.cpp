#include "app/SymbolCommands.h"

#include "app/BoothCommands.h"
#include "app/GetOptionDlg.h"
#include "app/morva.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/SdqMan.h"
#include "common/AppContext.h"
#include "view/MvDwgViewCtrl.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>

void runCheckSdq()
{
    SdqMan sdq;
    const DvQueryResult symbols = sdq.selectSymbols();
    QWidget* parent = AppContext::instance()->mainWindow();
    if (symbols.empty()) {
        QMessageBox::information(parent, QString(), QObject::tr("not found sdq!"), QMessageBox::Ok);
        return;
    }
    const QList<ExhEntity> booths = ExhMan::outlines(ExhStyleMan::exhMan().query(), false);
    cad::db::ObjectIdArray stray = SdqMan::straySymbols(symbols, booths);
    // Booths whose outline is damaged are named after the stray symbols.
    const QList<ExhEntity> damaged = ExhMan::damagedOutlines(booths);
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
    const int chosen = getListOption(QObject::tr("found the  intersect sdq"), rows, false);
    if (chosen < 0 || !morva::exists())
        return;
    if (MvDwgViewCtrl* view = morva::instance()->view())
        view->zoomToEntity(stray[size_t(chosen)]);
}
