#include "app/morva.h"

#include "app/About.h"
#include "app/CommandBase.h"

#include "app/MorvaForm.h"
#include "app/MvCmd.h"
#include "app/OpenReport.h"
#include "cad/dwg/DwgFileWrite.h"
#include "app/dyaction.h"
#include "cad/dwg/DwgIo.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "common/JsonVar.h"
#include "common/SysConfig.h"
#include "db/DbDocument.h"
#include "db/DbService.h"
#include "net/HttpHelpers.h"
#include "panel/LayerComboBox.h"
#include "panel/MvDocProperty.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/LoopProgress.h"

#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace morva_detail {

morva*& theWindow()
{
    static morva* window = nullptr;
    return window;
}

DbDocument* document() { return AppContext::instance()->currentDocument(); }

QString withBackslashes(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

// The recent files as stored: a JSON array of paths, newest first.
QStringList parseRecentFiles(const QString& text, bool* parsed = nullptr)
{
    jsx::jsonVar list;
    const bool ok = list.parse(text.toStdString()) && list.isArray();
    if (parsed)
        *parsed = ok;
    QStringList paths;
    if (ok)
        for (int i = 0; i < list.size(); ++i)
            paths << list.at(i).toQString();
    return paths;
}

// Milliseconds since the system started.
qint64 systemTicks()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

} // namespace morva_detail

using namespace morva_detail;

struct morva::Private {
    std::unique_ptr<MvCmd> cmd;
    MvDwgViewCtrl* view = nullptr;
    MvDocProperty* property = nullptr;
    QDockWidget* dock = nullptr;
    QTimer* autosave = nullptr;
    QList<dyaction*> recent;

    Ui::morvaClass ui;
    LayerComboBox* layerBox = nullptr;
    QTimer* modifiedCheck = nullptr;
    // Autosave name of the current unnamed drawing; made at its first autosave.
    QString autosaveName;
    // An autosave fell due while a command ran.
    bool autosavePending = false;
    // Files this session has written (their originals are kept as .bak).
    QSet<QString> written;
    // Why the last save failed, for the user.
    QString saveFailure;
    // The unwritable support folder was reported to the user.
    bool autosaveFailureShown = false;
    // The damaged file the current drawing was repaired from: never written over.
    QString repairedFrom;
};

morva* morva::instance()
{
    morva*& window = theWindow();
    if (!window)
        window = new morva;
    return window;
}

bool morva::exists() { return theWindow() != nullptr; }

void morva::showMainWindow()
{
    morva* window = instance();
    // Without a window manager nothing maximises the window: it is given the screen's
    // free area first, which a window manager then maximises.
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->showMaximized();
}

QString morva::titlePrefix() { return QStringLiteral("morva   -  "); }

morva::morva() : QMainWindow(nullptr), d(std::make_unique<Private>())
{
    theWindow() = this;
    AppContext::setMainWindow(this);
    d->ui.setupUi(this);

    auto* column = new QVBoxLayout(d->ui.widget);
    column->setDirection(QBoxLayout::BottomToTop);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    d->view = new MvDwgViewCtrl(d->ui.widget);
    AppContext::setView(d->view);
    column->addWidget(d->view);
    d->ui.widget->setLayout(column);

    d->layerBox = new LayerComboBox(d->ui.toolBar_layer);
    d->layerBox->setFixedHeight(30);
    d->layerBox->setFixedWidth(260);
    d->ui.toolBar_layer->addWidget(d->layerBox);
    connect(this, &morva::onOpenDb, d->layerBox, &LayerComboBox::init);
    connect(this, &morva::onOpenDb, this, &morva::resetTime);

    d->ui.action_print->setEnabled(false); // until a drawing is open
    d->cmd = std::make_unique<MvCmd>(d->ui.menuBar, nullptr);
    d->view->setOsnapEnabled(true);

    d->dock = new QDockWidget(this);
    d->dock->setMinimumWidth(150);
    d->dock->setAllowedAreas(Qt::LeftDockWidgetArea);
    d->property = new MvDocProperty(d->dock);
    connect(d->view, &MvDwgViewCtrl::onSelectionChange, d->property, &MvDocProperty::onSelectionChange);
    connect(this, &morva::onOpenDb, d->property, &MvDocProperty::attachDatabase);
    d->dock->setWidget(d->property);
    connect(d->view, &MvDwgViewCtrl::mousePosChanged, this, &morva::mousePosChanged);
    d->dock->hide();
    addDockWidget(Qt::LeftDockWidgetArea, d->dock);
    if (QAction* showProperty = d->cmd->showPropertyAction())
        connect(d->dock, &QDockWidget::visibilityChanged, showProperty, &QAction::setChecked);

    d->modifiedCheck = new QTimer;
    connect(d->modifiedCheck, &QTimer::timeout, this, &morva::onCheckModify);
    d->modifiedCheck->start(500);

    d->autosave = new QTimer;
    connect(d->autosave, &QTimer::timeout, this, &morva::timeout);

    connect(d->ui.action_last_open, &QMenu::aboutToShow, this, &morva::lastOpen);

    initNetworkManager();
    About::instance()->checkUpdate();

    setAcceptDrops(true);
}

morva::~morva() { AppContext::setView(nullptr); }

MvDwgViewCtrl* morva::view() const { return d->view; }

void morva::showPropertyDock(bool show) { d->dock->setVisible(show); }

QDockWidget* morva::propertyDock() const { return d->dock; }

MvCmd* morva::dispatcher() const { return d->cmd.get(); }

LayerComboBox* morva::layerComboBox() const { return d->layerBox; }

QTimer* morva::autosaveTimer() const { return d->autosave; }

const Ui::morvaClass& morva::form() const { return d->ui; }

void morva::mousePosChanged(cad::ge::Point3d pt)
{
    statusBar()->showMessage(QStringLiteral("%1,  %2").arg(pt.x).arg(pt.y));
}

// ---- state of the drawing --------------------------------------------------------------

bool morva::isNamedFile() const
{
    const cad::db::DatabasePtr db = document()->database();
    if (!db)
        return false;
    const QString name = db->getFilename();
    return !name.isEmpty()
           && withBackslashes(name) != withBackslashes(supportFilePath(QStringLiteral("template.dwg")));
}

bool morva::isModified() const
{
    const cad::db::DatabasePtr db = document()->database();
    return db && db->isModified();
}

void morva::setTitle(QString path) { setWindowTitle(titlePrefix() + path); }

bool morva::isViewBusy() const { return d->view->isCommandRunning() || d->view->isPromptWaiting(); }

void morva::onCheckModify()
{
    d->ui.action_print->setEnabled(bool(document()->database()));
    if (!document()->database())
        return;
    QString title = windowTitle();
    title.remove(QLatin1Char('*'));
    if (isModified())
        title += QLatin1Char('*');
    setWindowTitle(title);
    d->cmd->updateUndoRedoActions();
    runPendingAutosave();
}

int morva::checkSave()
{
    if (!isModified())
        return -1;
    QMessageBox box(QMessageBox::Information, tr("save"), tr("the dwg has changed, is saved?"), QMessageBox::NoButton,
                    this);
    // Only the three buttons end the box: none of them is an escape button.
    QPushButton* yes = box.addButton(tr("yes"), QMessageBox::AcceptRole);
    QPushButton* no = box.addButton(tr("no"), QMessageBox::AcceptRole);
    box.addButton(tr("cancel"), QMessageBox::AcceptRole);
    box.setDefaultButton(yes);
    box.exec();
    const int answer = box.clickedButton() == yes ? 0 : box.clickedButton() == no ? 1 : 2;
    if (answer == 0 && !save())
        return 2;
    return answer;
}

void morva::closeEvent(QCloseEvent* event)
{
    if (d->view->deferUntilIdle([this] { close(); })) {
        event->ignore();
        return;
    }
    if (checkSave() == 2)
        event->ignore();
    else
        event->accept();
}

// ---- open and new ------------------------------------------------------------------------

void morva::showNewDrawing(const QString& title)
{
    const cad::db::DatabasePtr db = document()->database();
    // The editor draws and edits model space: a drawing saved on a layout opens showing
    // model space, its layouts kept as they are.
    if (!db->getTILEMODE())
        db->setTILEMODE(true);
    // What opening or creating did to the drawing (linetypes, booth settings) is its
    // starting state: nothing to undo, not modified.
    db->clearUndo();
    db->setSaved();
    d->view->releaseDevice();
    d->view->attachDatabase(db);
    CommandBase::setDocument(d->view->commandContext(), document());
    d->autosaveName.clear();
    d->autosavePending = false;
    setTitle(title);
    emit onOpenDb();
}

void morva::recordRecentFile(const QString& path)
{
    const QStringList old = parseRecentFiles(getSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]")));
    jsx::jsonVar list;
    list.append(jsx::jsonVar(path));
    for (int i = 0; i < old.size() && i < 10; ++i)
        if (QFileInfo(old.at(i)).absoluteFilePath() != path)
            list.append(jsx::jsonVar(old.at(i)));
    setSysConfig(QStringLiteral("lastOpen"), QString::fromStdString(list.toJson()).trimmed());
}

bool morva::open() { return open(QString()); }

bool morva::open(QString path)
{
    // Stored and compared as absolute paths: a relative one means nothing from another folder.
    if (!path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    if (d->view->deferUntilIdle([this, path] { open(path); }))
        return false;
    if (checkSave() == 2)
        return false;
    if (path.isEmpty()) {
        path = QFileDialog::getOpenFileName(this, tr("Open dwg file"), QString(), tr("cad Files (*.dwg)"));
        if (path.isEmpty())
            return false;
        path = QFileInfo(path).absoluteFilePath();
    }
    const cad::db::DatabasePtr current = document()->database();
    if (current && current->getFilename() == path)
        return true;
    // A whole hall takes seconds to open: a progress dialog stays up until the drawing is on
    // screen. On 100,000 booths reading the objects takes about 60 % of the time, what the
    // read and the reactors do after them 5 %, the view 27 % and the save's plan 8 %.
    constexpr qsizetype kRead = 600, kOpened = 650, kShown = 920, kAll = 1000;
    LoopProgress progress(tr("opening the drawing..."), kAll, this);
    DbService::instance()->setProgressSink([&progress](qsizetype done, qsizetype limit) {
        if (limit > 0)
            progress.step(done * kRead / limit);
    });
    const bool opened = document()->open(path);
    DbService::instance()->setProgressSink({});
    if (!opened) {
        progress.finish();
        QMessageBox::information(this, tr("error!"),
                                 tr("open file error!") + path + QLatin1Char('\n')
                                     + OpenReport::failureReason(document()->lastOpenErrorCode(), document()->lastOpenError()),
                                 QMessageBox::Ok);
        return false;
    }
    progress.step(kOpened);
    recordRecentFile(path);
    showNewDrawing(path);
    progress.step(kShown);
    const cad::db::Database::ReadDamage& damage = document()->database()->readDamage();
    d->repairedFrom = damage.repaired() ? path : QString();
    // What a save would not keep, told before the planner saves (a drawing the writer
    // cannot even plan for fails its save with the reason).
    cad::dwg::SaveLoss loss;
    try {
        loss = cad::dwg::whatASaveLeavesOut(document()->database().get());
    } catch (const cad::Error&) {
    }
    progress.finish();
    for (const QString& line : OpenReport::damageLines(damage, loss.unreadable))
        d->view->putString(line);
    const QString lossLine = OpenReport::saveLossLine(loss.kinds);
    if (!lossLine.isEmpty())
        d->view->putString(lossLine);
    const QString fonts = OpenReport::fontLine(document()->database().get());
    if (!fonts.isEmpty())
        d->view->putString(fonts);
    const QString shapeFiles = OpenReport::shapeFileLine(document()->database().get());
    if (!shapeFiles.isEmpty())
        d->view->putString(shapeFiles);
    return true;
}

void morva::openAtStart(const QString& path)
{
    if (path.isEmpty() || !open(path))
        newDb();
}

bool morva::newDb()
{
    if (d->view->deferUntilIdle([this] { newDb(); }))
        return false;
    if (checkSave() == 2)
        return false;
    cleanBackup();
    d->repairedFrom.clear();
    if (!document()->newFromTemplate()) {
        QMessageBox::information(this, tr("error!"), tr("create file error!"), QMessageBox::Ok);
        return false;
    }
    showNewDrawing(QObject::tr("no name"));
    return true;
}

// ---- saving ------------------------------------------------------------------------------

bool morva::keepOriginal(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (d->written.contains(key))
        return true;
    try {
        // A file that cannot be saved at all gets no backup either.
        const QString target = cad::dwg::resolveSaveTarget(key);
        if (!QFileInfo(target).isFile())
            return true;
        QFile original(target);
        if (!original.open(QIODevice::ReadOnly))
            throw cad::Error(cad::ErrorCode::FileAccess, QStringLiteral("cannot read %1: no permission").arg(target));
        const QFileInfo info(key);
        // Made under a temporary name and renamed over the old .bak once complete.
        cad::dwg::writeFileAtomically(info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
                                          + QStringLiteral(".bak"),
                                      original.readAll());
    } catch (const cad::Error& e) {
        qWarning("could not keep %s as .bak: %s", qPrintable(key), qPrintable(e.description()));
        d->saveFailure = OpenReport::saveFailureReason(e.code(), e.description());
        return false;
    }
    d->written.insert(key);
    return true;
}

bool morva::writeDrawing(const QString& path)
{
    d->saveFailure.clear();
    if (!keepOriginal(path))
        return false;
    if (!document()->saveAs(path)) {
        d->saveFailure = OpenReport::saveFailureReason(document()->lastSaveErrorCode(), document()->lastSaveError());
        qWarning("could not save %s: %s", qPrintable(path), qPrintable(document()->lastSaveError()));
        return false;
    }
    // Later saves of this session keep the original of the session, or make none for a new file.
    d->written.insert(QFileInfo(path).absoluteFilePath());
    return true;
}

QString morva::lastSaveFailure() const { return d->saveFailure; }

void morva::showSaveFailure()
{
    QMessageBox box(QMessageBox::Information, tr("error!"), QObject::tr("save file error!"), QMessageBox::Ok, this);
    box.setInformativeText(d->saveFailure);
    box.exec();
}

bool morva::save()
{
    if (!document()->database())
        return false;
    if (!isNamedFile() || !d->repairedFrom.isEmpty())
        return saveAs(QString());
    if (!writeDrawing(document()->database()->getFilename())) {
        showSaveFailure();
        return false;
    }
    cleanBackup();
    return true;
}

bool morva::saveAs() { return saveAs(QString()); }

bool morva::saveAs(QString path)
{
    if (!document()->database())
        return false;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QObject::tr("select path to save"), QString(),
                                            QObject::tr("cad Files (*.dwg)"));
        if (path.isEmpty())
            return false;
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".dwg");
    }
    if (!d->repairedFrom.isEmpty() && QFileInfo(path).absoluteFilePath() == d->repairedFrom) {
        QMessageBox::information(this, tr("error!"),
                                 tr("The drawing was repaired: save it under another name, the damaged file is kept."),
                                 QMessageBox::Ok);
        return false;
    }
    if (!writeDrawing(path)) {
        showSaveFailure();
        return false;
    }
    cleanBackup();
    d->repairedFrom.clear();
    setTitle(path);
    return true;
}

void morva::backup() {}

void morva::cleanBackup() {}

// ---- autosave ----------------------------------------------------------------------------

void morva::resetTime()
{
    if (getSysConfig(QStringLiteral("autosave"), QStringLiteral("1")) == QLatin1String("0")) {
        d->autosave->stop();
        return;
    }
    d->autosave->start(autosaveMinutes() * minuteMs());
}

int morva::autosaveMinutes()
{
    bool ok = false;
    const int minutes = getSysConfig(QStringLiteral("savetime"), QStringLiteral("5")).toInt(&ok);
    if (!ok)
        return 5;
    return std::clamp(minutes, kMinSaveMinutes, kMaxSaveMinutes);
}

int& morva::minuteMs()
{
    static int ms = 60000;
    return ms;
}

void morva::setAutosaveMinuteLength(int ms) { minuteMs() = ms; }

QString morva::autosaveFileName()
{
    if (d->autosaveName.isEmpty()) {
        // Each unnamed drawing gets a name of its own, even a second one in the same second.
        static qint64 lastTick = -1;
        qint64 tick = std::max(systemTicks(), lastTick + 1);
        const QString pattern = QObject::tr("template-%1.dwg");
        while (QFileInfo::exists(supportFilePath(pattern.arg(tick))))
            ++tick;
        lastTick = tick;
        d->autosaveName = pattern.arg(tick);
    }
    return d->autosaveName;
}

void morva::timeout()
{
    if (!document()->database())
        return;
    if (isViewBusy()) {
        // Saved once the command has returned.
        d->autosavePending = true;
        return;
    }
    d->autosavePending = false;
    if (!isModified())
        return;
    // A repaired drawing is never written over its damaged original: it autosaves as an
    // unnamed one does.
    if (isNamedFile() && d->repairedFrom.isEmpty()) {
        // In place, without a word when it fails (the reason goes to the trace).
        writeDrawing(document()->database()->getFilename());
        return;
    }
    const QString path = supportFilePath(autosaveFileName());
    if (writeDrawing(path)) {
        cleanBackup();
        setTitle(path);
        return;
    }
    // Said once a session; later intervals try again silently.
    if (d->autosaveFailureShown)
        return;
    d->autosaveFailureShown = true;
    QMessageBox box(QMessageBox::Warning, tr("error!"),
                    tr("autosave cannot write into the support folder: save the drawing under a name of your own"),
                    QMessageBox::Ok, this);
    box.setInformativeText(QDir::toNativeSeparators(path) + QLatin1Char('\n') + d->saveFailure);
    box.exec();
}

void morva::runPendingAutosave()
{
    if (d->autosavePending && !isViewBusy())
        timeout();
}

// ---- recent files ------------------------------------------------------------------------

void morva::lastOpen()
{
    QMenu* menu = d->ui.action_last_open;
    menu->clear();
    for (dyaction* entry : std::as_const(d->recent))
        entry->deleteLater();
    d->recent.clear();
    const QString text = getSysConfig(QStringLiteral("lastOpen"), QString());
    const QStringList paths = text.isEmpty() ? QStringList{QStringLiteral("无")} : parseRecentFiles(text);
    for (int i = 0; i < paths.size(); ++i) {
        auto* entry = new dyaction(QString::number(i + 1) + QLatin1Char(' ') + paths.at(i), paths.at(i), this);
        menu->addAction(entry);
        d->recent.append(entry);
    }
}

// ---- drops -------------------------------------------------------------------------------

QString morva::droppedDwgPath(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return QString();
    const QString path = data->urls().first().toLocalFile();
    return dyaction::isDwgPath(path) ? path : QString();
}

void morva::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedDwgPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void morva::dropEvent(QDropEvent* event)
{
    const QString path = droppedDwgPath(event->mimeData());
    if (!path.isEmpty())
        open(path);
}

#include "moc_morva.cpp"
