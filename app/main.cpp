#include "app/CommandRegistration.h"
#include "app/QtTranslations.h"
#include "app/morva.h"
#include "cad/dwg/DwgIo.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "db/DbService.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QDebug>
#include <QTranslator>

int main(int argc, char* argv[])
{
    useChineseDates();
    QApplication app(argc, argv);
    // Narrow strings are UTF-8 throughout (Qt's own rule); nothing to set.

    QTranslator translator;
    const bool loaded = translator.load(QStringLiteral(":/cn.qm"));
    qDebug() << loaded;
    QCoreApplication::installTranslator(&translator);
    installQtTranslations();

    cad::dwg::registerDwgFileFormat();
    DbService::setCommandRegistration(registerDrawingCommands, registerExhibitionCommands);
    DbService::instance();

    morva::showMainWindow();
    morva* window = morva::instance();
    window->openAtStart(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (AppContext::instance()->currentDocument()->database())
        window->view()->zoomExtents();

    const int result = QApplication::exec();
    DbService::release();
    return result;
}
