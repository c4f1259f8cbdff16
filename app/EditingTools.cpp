#include "app/EditingTools.h"

#include "booth/ExhMan.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/ed/Exceptions.h"
#include "cad/ge/Extents3d.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "db/DbService.h"
#include "view/EditProgress.h"
#include "view/ErrorMessage.h"
#include "view/PointInput.h"
#include "widgets/GetOptionDlg.h"
#include "widgets/LoopProgress.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QScopeGuard>
#include <sys/stat.h>

#include <optional>

using cad::db::ObjectIdArray;
using cad::ge::Point3d;

namespace editingtools {

namespace {

// The objects to work on and a base point; false when either was not given.
bool objectsAndBase(const Prompts& prompts, ObjectIdArray& ids, Point3d& base)
{
    ids = prompts.select(QString());
    return !ids.empty() && prompts.plainPoint(QString(), &base);
}

// From now on the core's progress meter moves progress over [from, to) of its steps (of a
// drawing's read when reading: its pages decoded, then its objects).
template <class P>
void meterMoves(P& progress, qsizetype from, qsizetype to, bool reading = false)
{
    DbService::instance()->setProgressSink([&progress, from, to, reading](qsizetype done, qsizetype limit) {
        if (limit > 0)
            progress.step(
                from
                + (reading ? DbService::instance()->readStep(done, limit, to - from) : done * (to - from) / limit));
    });
}

const QString& markerPrefix()
{
    static const QString prefix = QStringLiteral("copy#");
    return prefix;
}

} // namespace

void moveObjects(const Prompts& prompts)
{
    ObjectIdArray ids;
    Point3d base;
    if (objectsAndBase(prompts, ids, base))
        prompts.drag(ids, base, kDragRubberBand, QString(), cad::ge::Extents3d());
}

void mirrorObjects(DbDocument& doc, const Prompts& prompts)
{
    ObjectIdArray ids = prompts.select(QString());
    if (ids.empty())
        return;
    const int option = getKeywordOption(QObject::tr("please select [d\tdelete old/c\tcopy]"), false);
    if (option < 0)
        return;
    Point3d first, second;
    if (!prompts.plainPoint(QObject::tr("select point:"), &first)
        || !prompts.mirrorLine(QString(), &second, first, ids))
        return;
    const bool keepOld = option == 1;
    // Three parts: the booths' definitions counted, the booths written anew as mirrored
    // booths, the other objects mirrored as they are (copied, mirrored, appended).
    const qsizetype n = qsizetype(ids.size());
    EditProgress progress(QObject::tr("mirroring objects..."), 3 * n);
    ExhMan(&doc).mirrorBooths(ids, first, second, !keepOld, &progress);
    if (!ids.empty() && !progress.cancelled()) {
        progress.startPart(2 * n);
        if (keepOld) {
            progress.setTotal(2 * n + 3 * qsizetype(ids.size()));
            DbModify::appendChangedCopies(
                doc.database().get(), ids,
                [&](const cad::db::EntityPtrArray& copies, Progress* p) {
                    DbModify::mirrorEntities(first, second, copies, p);
                },
                progress);
        } else {
            DbModify::mirrorIds(first, second, ids, &progress);
        }
    }
    progress.complete();
}

void deleteObjects(const Prompts& prompts)
{
    const ObjectIdArray ids = prompts.select(QString());
    if (ids.empty())
        return;
    EditProgress progress(QObject::tr("erasing objects..."), qsizetype(ids.size()));
    DbModify::eraseIds(ids, &progress);
    progress.complete();
}

void rotateObjects(const Prompts& prompts)
{
    ObjectIdArray ids;
    Point3d base, point;
    if (objectsAndBase(prompts, ids, base))
        prompts.rotate(QObject::tr("select point or angle"), &point, base, ids);
}

void repeatCopyObjects(const Prompts& prompts)
{
    ObjectIdArray ids;
    Point3d base;
    if (!objectsAndBase(prompts, ids, base))
        return;
    int options = kDragCopy | kDragRubberBand;
    cad::ge::Extents3d extents;
    if (ids.size() > 40) {
        options |= kDragFrame;
        extents = DbModify::extentsOf(ids);
    }
    while (prompts.drag(ids, base, options, QString(), extents)) {
    }
}

void scaleObjects(const Prompts& prompts)
{
    ObjectIdArray ids;
    Point3d base, point;
    if (objectsAndBase(prompts, ids, base))
        prompts.scale(QString(), &point, base, ids);
}

QString sideDrawingPath() { return appFilePath(QStringLiteral("tmp/copy.dwg")); }

QString clipboardMarker(const QString& path) { return markerPrefix() + path; }

QString sideDrawingOfMarker(const QString& text)
{
    if (!text.startsWith(markerPrefix()))
        return QString();
    const QString path = text.mid(markerPrefix().size());
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString folder = QDir(appFilePath(QStringLiteral("tmp"))).canonicalPath();
    if (folder.isEmpty() || info.canonicalPath() != folder)
        return QString();
    struct stat st {};
    if (::stat(QFile::encodeName(info.canonicalFilePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return info.canonicalFilePath();
}

void copyToClipboard(DbDocument& doc, const Prompts& prompts)
{
    const ObjectIdArray ids = prompts.select(QString());
    if (ids.empty())
        return;
    // One progress over the clone into the side drawing and its write, moved by the core's
    // meter; the planner's input waits meanwhile (nothing changes the drawing while it is read).
    constexpr qsizetype kCloned = 500, kAll = 1000;
    LoopProgress progress(QObject::tr("copying objects..."), kAll);
    const auto noSteps = qScopeGuard([] { DbService::instance()->setProgressSink({}); });
    meterMoves(progress, 0, kCloned);
    const cad::db::DatabasePtr side = doc.createDatabase(true, doc.database()->getMEASUREMENT());
    if (!side)
        throw PlannerError(cad::ErrorCode::Internal, QObject::tr("copy: no drawing could be made"));
    // The side drawing is written once and dropped: nothing to undo in it.
    side->disableUndoRecording(true);
    doc.dbModify()->copyToDatabase(side, ids);
    const QString path = sideDrawingPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    meterMoves(progress, kCloned, kAll);
    try {
        // Atomic: a failed write keeps the previous side drawing.
        side->writeFile(path);
    } catch (const cad::Error& e) {
        throw PlannerError(e.code(), QObject::tr("copy: %1").arg(plannerErrorText(e, "copy:")));
    }
    QGuiApplication::clipboard()->setText(clipboardMarker(path), QClipboard::Clipboard);
}

void pasteFromClipboard(DbDocument& doc, const Prompts& prompts)
{
    const QString path = sideDrawingOfMarker(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    if (path.isEmpty())
        return;
    // One progress from the read on, the view held until the objects are placed (they are
    // left out of it while they are dragged): the side drawing read, its objects inserted.
    constexpr qsizetype kRead = 500, kAll = 1000;
    std::optional<EditProgress> progress(std::in_place, QObject::tr("pasting objects..."), kAll);
    auto noSteps = qScopeGuard([] { DbService::instance()->setProgressSink({}); });
    meterMoves(*progress, 0, kRead, true);
    const cad::db::DatabasePtr side = doc.readDatabase(path);
    if (!side || progress->cancelled()) {
        progress->complete();
        return;
    }
    progress->step(kRead);
    // the clone into the drawing steps the meter too
    meterMoves(*progress, kRead, kAll);
    const ObjectIdArray ids = doc.dbModify()->pasteFromDatabase(side, doc.database());
    DbService::instance()->setProgressSink({});
    noSteps.dismiss();
    progress->step(kAll);
    if (ids.empty() || progress->cancelled()) {
        progress->complete();
        return;
    }
    const cad::ge::Extents3d extents = DbModify::extentsOf(ids);
    const Point3d base = extents.isValidExtents() ? extents.minPoint() : Point3d();
    progress->finish();
    Point3d landed;
    if (!prompts.drag(ids, base, kDragHide | kDragPointOnly, QString(), extents, &landed))
        // Rolls the command's record back: the inserted objects and what they brought go.
        progress->abandon();
    // Moved under a progress of its own, which holds the view from here on: the objects are
    // drawn while it is up.
    EditProgress place(QObject::tr("moving objects..."), qsizetype(ids.size()));
    progress.reset();
    if (!(landed - base).isZeroLength())
        DbModify::transformIds(cad::ge::Matrix3d::translation(landed - base), ids, &place);
    place.complete();
}

} // namespace editingtools
