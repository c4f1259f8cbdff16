#include "app/morva.h"

#include "app/About.h"
#include "app/CommandBase.h"

#include "app/MorvaForm.h"
#include "app/MvCmd.h"
#include "app/OpenReport.h"
#include "app/dyaction.h"
#include "cad/FileWrite.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"
#include "cad/gs/Model.h"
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
#include "widgets/AppWindow.h"
#include "widgets/LoopProgress.h"

#include <QApplication>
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
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>
#include <sys/stat.h>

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

// What a file was when this session last read or wrote it: another program's save
// changes its time, its size or (written anew and renamed) its inode.
struct FileStamp {
    QString path;
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    static FileStamp of(const QString& path)
    {
        FileStamp stamp;
        stamp.path = QFileInfo(path).absoluteFilePath();
        struct stat st {};
        if (::stat(QFile::encodeName(stamp.path).constData(), &st) != 0)
            return stamp;
        stamp.exists = true;
        stamp.size = qint64(st.st_size);
        stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.inode = quint64(st.st_ino);
        stamp.device = quint64(st.st_dev);
        return stamp;
    }
    bool sameFile(const FileStamp& o) const
    {
        return exists == o.exists && size == o.size && mtimeNs == o.mtimeNs && inode == o.inode && device == o.device;
    }
};

// Keys typed this shortly before keep an autosave waiting: the planner is typing.
constexpr qint64 kTypingPauseMs = 1000;

// What a change dropped from the redo stack (an undone paste of a whole hall, say) is freed
// while the drawing is idle, a slice at a time, so that the change itself does not wait.
constexpr int kFreeIdleMs = 100, kFreeSliceMs = 20;
constexpr size_t kFreePart = 1000;

// Frees for about a slice; true when more waits.
bool freeDroppedSlice(cad::db::Database& db)
{
    QElapsedTimer clock;
    clock.start();
    while (db.freeDroppedRedo(kFreePart))
        if (clock.elapsed() >= kFreeSliceMs)
            return true;
    return false;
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
    QTimer* freeDropped = nullptr;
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
    // The planner answered no to saving the changes: autosave never writes them.
    bool changesRefused = false;
    // An autosave is writing.
    bool autosaving = false;
    // A question about saving is up, or its answer is being carried out.
    int asking = 0;
    // Where autosave copies a drawing it may not write in place (repaired, or its file
    // changed by someone else); made once per drawing.
    QString recoveryName;
    bool recoveryTold = false;
    // The drawing's file as this session last read or wrote it.
    FileStamp stamp;
    // The last key pressed in the program.
    QElapsedTimer lastKey;
    // The mouse buttons held, as the last mouse event said.
    Qt::MouseButtons buttons;
    // The progress the writes of a save move (see followSave).
    LoopProgress* saveProgress = nullptr;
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
    AppWindow::setMainWindow(this);
    d->ui.setupUi(this);

    auto* column = new QVBoxLayout(d->ui.widget);
    column->setDirection(QBoxLayout::BottomToTop);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    d->view = new MvDwgViewCtrl(d->ui.widget);
    AppContext::setView(d->view);
    column->addWidget(d->view);
    d->ui.widget->setLayout(column);
    // What is said about a damaged settings file goes to the history.
    setSysConfigReporter([view = QPointer<MvDwgViewCtrl>(d->view)](const QString& text) {
        if (view)
            view->appendHistory(text);
    });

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

    d->freeDropped = new QTimer(this);
    connect(d->freeDropped, &QTimer::timeout, this, [this] {
        const cad::db::DatabasePtr db = document()->database();
        const bool more =
            db && db->hasDroppedRedo() && !AppContext::instance()->drawingInWork() && freeDroppedSlice(*db);
        d->freeDropped->setInterval(more ? 0 : kFreeIdleMs);
    });
    d->freeDropped->start(kFreeIdleMs);

    connect(d->ui.action_last_open, &QMenu::aboutToShow, this, &morva::lastOpen);

    initNetworkManager();
    About::instance()->checkUpdate();

    setAcceptDrops(true);
    // Autosave waits while the planner types.
    qApp->installEventFilter(this);
}

morva::~morva() { AppContext::setView(nullptr); }

MvDwgViewCtrl* morva::view() const { return d->view; }

void morva::showPropertyDock(bool show) { d->dock->setVisible(show); }

QDockWidget* morva::propertyDock() const { return d->dock; }

MvCmd* morva::dispatcher() const { return d->cmd.get(); }

LayerComboBox* morva::layerComboBox() const { return d->layerBox; }

QTimer* morva::autosaveTimer() const { return d->autosave; }

const Ui::morvaClass& morva::form() const { return d->ui; }

bool morva::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: d->lastKey.start(); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: d->buttons = static_cast<QMouseEvent*>(event)->buttons(); break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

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
    return !name.isEmpty() && withBackslashes(name) != withBackslashes(supportFilePath(QStringLiteral("template.dwg")));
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
    // A drawing being opened is not yet the one on screen: what opening does to it is no
    // change of the planner's (it becomes the saved state once shown).
    if (document()->database() != d->view->databasePtr())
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
    // The box's loop runs timers up to its very end: no autosave before the answer counts.
    ++d->asking;
    const auto answered = qScopeGuard([this] { --d->asking; });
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
    if (answer == 1)
        d->changesRefused = true;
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
    d->changesRefused = false;
    d->recoveryName.clear();
    d->recoveryTold = false;
    d->stamp = isNamedFile() ? FileStamp::of(db->getFilename()) : FileStamp();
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
        if (path.isEmpty()) {
            tellRefusedChangesStay();
            return false;
        }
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
            progress.step(DbService::instance()->readStep(done, limit, kRead));
    });
    const bool opened = document()->open(path);
    DbService::instance()->setProgressSink({});
    if (!opened) {
        progress.finish();
        QMessageBox::information(
            this, tr("error!"),
            tr("open file error!") + path + QLatin1Char('\n')
                + OpenReport::failureReason(document()->lastOpenErrorCode(), document()->lastOpenError()),
            QMessageBox::Ok);
        tellRefusedChangesStay();
        return false;
    }
    progress.step(kOpened);
    recordRecentFile(path);
    {
        // The view vectorises the hall before its first frame: the dialog moves meanwhile.
        cad::gs::Model::setBuildProgress([&progress](size_t done, size_t total) {
            progress.step(kOpened + qsizetype(done) * (kShown - kOpened) / qsizetype(std::max<size_t>(total, 1)));
        });
        const auto quiet = qScopeGuard([] { cad::gs::Model::setBuildProgress({}); });
        showNewDrawing(path);
    }
    progress.step(kShown);
    // The drawing is on screen before the save's plan, which takes a while on a large hall.
    d->view->paintNow();
    const cad::db::Database::ReadDamage& damage = document()->database()->readDamage();
    d->repairedFrom = damage.repaired() ? path : QString();
    // What a save would not keep, told before the planner saves (a drawing the writer
    // cannot even plan for fails its save with the reason).
    cad::dwg::SaveLoss loss;
    try {
        loss = cad::dwg::whatASaveLeavesOut(document()->database().get(), [&progress](size_t done, size_t total) {
            progress.step(kShown + qsizetype(done * size_t(kAll - kShown) / std::max<size_t>(total, 1)));
        });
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
        tellRefusedChangesStay();
        return false;
    }
    showNewDrawing(QObject::tr("no name"));
    return true;
}

// ---- saving ------------------------------------------------------------------------------

namespace {
constexpr qsizetype kSaveSteps = 1000;
// Of a save's progress, the backup of the file it replaces takes the first tenth.
constexpr qsizetype kBackupSteps = 100;
} // namespace

void morva::followSave(LoopProgress* progress)
{
    d->saveProgress = progress;
    if (!progress) {
        DbService::instance()->setProgressSink({});
        return;
    }
    // The writer's steps fill what the backup left of the bar.
    DbService::instance()->setProgressSink([progress](qsizetype done, qsizetype limit) {
        if (limit > 0)
            progress->step(done * (kSaveSteps - progress->partStart()) / limit);
    });
}

bool morva::keepOriginal(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    if (d->written.contains(key))
        return true;
    try {
        // A file that cannot be saved at all gets no backup either.
        const QString target = cad::resolveSaveTarget(key);
        if (!QFileInfo(target).isFile())
            return true;
        QFile original(target);
        if (!original.open(QIODevice::ReadOnly))
            throw cad::Error(cad::ErrorCode::FileAccess, QStringLiteral("cannot read %1: no permission").arg(target));
        const QFileInfo info(key);
        // Made under a temporary name and renamed over the old .bak once complete.
        LoopProgress* progress = d->saveProgress;
        cad::writeFileAtomically(info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
                                     + QStringLiteral(".bak"),
                                 original.readAll(), [progress](qint64 done, qint64 total) {
                                     if (progress && total > 0)
                                         progress->step(done * kBackupSteps / total);
                                 });
        if (progress)
            progress->startPart(kBackupSteps);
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
    // A write of a large hall takes seconds: unless the autosave shows its own, a progress
    // dialog moves with the writes, the windows repainting while the planner's input waits.
    std::optional<LoopProgress> saving;
    if (!d->saveProgress) {
        saving.emplace(tr("Saving the drawing..."), kSaveSteps, this);
        followSave(&*saving);
    }
    const auto unfollow = qScopeGuard([this, &saving] {
        if (saving)
            followSave(nullptr);
    });
    if (!keepOriginal(path))
        return false;
    // The file tells its extents: the next open zooms without measuring every entity.
    d->view->recordDrawingExtents();
    if (!document()->saveAs(path)) {
        d->saveFailure = OpenReport::saveFailureReason(document()->lastSaveErrorCode(), document()->lastSaveError());
        qWarning("could not save %s: %s", qPrintable(path), qPrintable(document()->lastSaveError()));
        return false;
    }
    // Later saves of this session keep the original of the session, or make none for a new file.
    d->written.insert(QFileInfo(path).absoluteFilePath());
    d->stamp = FileStamp::of(path);
    return true;
}

bool morva::changedOnDisk(const QString& path) const
{
    const FileStamp now = FileStamp::of(path);
    // A file gone since is made anew: nobody's work is lost.
    return now.exists && d->stamp.exists && d->stamp.path == now.path && !d->stamp.sameFile(now);
}

int morva::askChangedOnDisk(const QString& path)
{
    ++d->asking;
    const auto answered = qScopeGuard([this] { --d->asking; });
    QMessageBox box(QMessageBox::Warning, tr("file changed"),
                    tr("%1 was changed by another program or person since this drawing was opened or saved here.")
                        .arg(QDir::toNativeSeparators(path)),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("Overwriting it discards those changes (the file as it is now is kept as .bak)."));
    QPushButton* overwrite = box.addButton(tr("overwrite"), QMessageBox::DestructiveRole);
    QPushButton* saveElsewhere = box.addButton(tr("save as"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveElsewhere);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == overwrite ? 0 : box.clickedButton() == saveElsewhere ? 1 : 2;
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
    const QString path = document()->database()->getFilename();
    if (changedOnDisk(path)) {
        const int answer = askChangedOnDisk(path);
        if (answer == 1)
            return saveAs(QString());
        if (answer == 2)
            return false;
        // The .bak keeps what is written over: the other's work.
        d->written.remove(QFileInfo(path).absoluteFilePath());
    }
    if (!writeDrawing(path)) {
        showSaveFailure();
        return false;
    }
    cleanBackup();
    d->changesRefused = false;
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
        // "展馆.v2" is a name, not a kind of file.
        if (QFileInfo(path).suffix().compare(QLatin1String("dwg"), Qt::CaseInsensitive) != 0) {
            path += QStringLiteral(".dwg");
            // The dialog asked about the name without it.
            if (QFileInfo::exists(path)) {
                QMessageBox box(QMessageBox::Question, QObject::tr("select path to save"),
                                tr("%1 already exists. Replace it?").arg(QDir::toNativeSeparators(path)),
                                QMessageBox::NoButton, this);
                QPushButton* replace = box.addButton(tr("yes"), QMessageBox::YesRole);
                box.setDefaultButton(box.addButton(tr("no"), QMessageBox::NoRole));
                box.exec();
                if (box.clickedButton() != replace)
                    return false;
            }
        }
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
    d->changesRefused = false;
    d->recoveryName.clear();
    d->recoveryTold = false;
    setTitle(path);
    return true;
}

void morva::backup() {}

void morva::cleanBackup() {}

void morva::tellRefusedChangesStay()
{
    if (d->changesRefused && isModified())
        d->view->putString(tr(
            "The changes you chose not to save stay in the drawing and are not autosaved; save the drawing yourself to keep them."));
}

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

namespace morva_detail {

// A name in the support folder made from pattern and the tick count, never one of an
// earlier drawing of this run nor a file already there.
QString uniqueSupportName(const QString& pattern)
{
    static qint64 lastTick = -1;
    qint64 tick = std::max(systemTicks(), lastTick + 1);
    while (QFileInfo::exists(supportFilePath(pattern.arg(tick))))
        ++tick;
    lastTick = tick;
    return pattern.arg(tick);
}

} // namespace morva_detail

QString morva::autosaveFileName()
{
    if (d->autosaveName.isEmpty())
        d->autosaveName = uniqueSupportName(QObject::tr("template-%1.dwg"));
    return d->autosaveName;
}

QString morva::recoveryFileName()
{
    if (d->recoveryName.isEmpty()) {
        const cad::db::DatabasePtr db = document()->database();
        QString base = db ? QFileInfo(db->getFilename()).completeBaseName() : QString();
        base.replace(QLatin1Char('%'), QLatin1Char('_'));
        d->recoveryName = uniqueSupportName(QObject::tr("%1-recovered-%2.dwg").arg(base, QStringLiteral("%1")));
    }
    return d->recoveryName;
}

bool morva::autosaveMustWait() const
{
    // Not while the drawing changes (a command, an undo, an open, a loop under progress),
    // not inside a dialog (a save question's answer may be no), not while the planner types
    // or drags, and not inside itself.
    if (d->autosaving || d->asking > 0 || isViewBusy() || AppContext::instance()->drawingInWork()
        || QApplication::activeModalWidget())
        return true;
    // A drag: the display says a button is held, and so did the last mouse event seen here
    // (either alone can miss a release that went elsewhere).
    if ((d->buttons & QGuiApplication::mouseButtons()) != Qt::NoButton || !d->view->inputField()->text().isEmpty())
        return true;
    return d->lastKey.isValid() && d->lastKey.elapsed() < kTypingPauseMs;
}

void morva::timeout()
{
    if (!document()->database())
        return;
    if (autosaveMustWait()) {
        // Saved once the change, the dialog or the typing is over.
        d->autosavePending = true;
        return;
    }
    d->autosavePending = false;
    if (!isModified() || d->changesRefused)
        return;
    // A write of a large hall takes seconds: the status line says so meanwhile, and a
    // progress dialog moves with the writer's steps, the windows repainting while the
    // planner's input waits for the write.
    d->autosaving = true;
    statusBar()->showMessage(tr("Autosaving the drawing..."));
    statusBar()->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoopProgress progress(tr("Autosaving the drawing..."), kSaveSteps, this);
    followSave(&progress);
    const auto done = qScopeGuard([this] {
        followSave(nullptr);
        QApplication::restoreOverrideCursor();
        statusBar()->clearMessage();
        d->autosaving = false;
    });
    const bool named = isNamedFile();
    const QString own = named ? document()->database()->getFilename() : QString();
    const bool repaired = !d->repairedFrom.isEmpty();
    if (named && (repaired || changedOnDisk(own))) {
        // Never over the damaged original, nor over someone else's work: a recovery copy
        // beside the autosave files; the drawing keeps its name and stays unsaved.
        const QString copy = supportFilePath(recoveryFileName());
        d->saveFailure.clear();
        if (!document()->saveCopy(copy)) {
            qWarning("could not autosave %s: %s", qPrintable(copy), qPrintable(document()->lastSaveError()));
            return;
        }
        if (!d->recoveryTold) {
            d->recoveryTold = true;
            d->view->putString(
                repaired
                    ? tr("Autosave keeps the repaired drawing in %1; the damaged file stays as it was.")
                          .arg(QDir::toNativeSeparators(copy))
                    : tr("%1 was changed by someone else: autosave did not write over it and keeps this drawing in %2.")
                          .arg(QDir::toNativeSeparators(own), QDir::toNativeSeparators(copy)));
        }
        return;
    }
    if (named) {
        // In place, without a word when it fails (the reason goes to the trace).
        writeDrawing(own);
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
    progress.finish();
    QMessageBox box(QMessageBox::Warning, tr("error!"),
                    tr("autosave cannot write into the support folder: save the drawing under a name of your own"),
                    QMessageBox::Ok, this);
    box.setInformativeText(QDir::toNativeSeparators(path) + QLatin1Char('\n') + d->saveFailure);
    box.exec();
}

void morva::runPendingAutosave()
{
    if (d->autosavePending && !autosaveMustWait())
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
