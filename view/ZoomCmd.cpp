#include "view/ZoomCmd.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Entity.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gs/View.h"
#include "view/RTZoomTracker.h"
#include "view/ZoomWindow.h"

using cad::ge::Point3d;

namespace zoomcmd {

enum KeywordIndex { kExtents = 3, kWindow = 6 };

// The extents of the model space's entities in the view's eye coordinates; false without any.
bool blockExtentsInView(cad::db::Database* db, const cad::gs::View* view, cad::ge::Extents3d& eye)
{
    if (!db)
        return false;
    auto block = db->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
    if (!block)
        return false;
    cad::ge::Extents3d world;
    for (const cad::db::ObjectId& id : block->entityIds()) {
        auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
        cad::ge::Extents3d e;
        if (entity && entity->getGeomExtents(e) && e.isValidExtents())
            world.addExt(e);
    }
    if (!world.isValidExtents())
        return false;
    eye = world;
    eye.transformBy(view->viewingMatrix());
    return true;
}

} // namespace zoomcmd

QString ZoomCmd::prompt()
{
    return QStringLiteral("Specify corner of window, enter a scale factor (nX or nXP), or\n"
                          "[All/Center/Dynamic/Extents/Previous/Scale/Window/Object] <real time>:");
}

QString ZoomCmd::keywords() { return QStringLiteral("All Center Dynamic Extents Previous Scale Window Object"); }

QString ZoomCmd::badInputMessage() { return QStringLiteral("Requires a distance, numberX, or option keyword."); }

void ZoomCmd::zoomViewExtents(cad::gs::View* view, cad::db::Database* db)
{
    if (!view)
        return;
    cad::ge::Extents3d eye;
    if (!view->viewExtents(eye) && !zoomcmd::blockExtentsInView(db, view, eye)) {
        const bool metric = !db || db->getMEASUREMENT() == cad::db::kMetric;
        eye = cad::ge::Extents3d(Point3d(), metric ? Point3d(297, 210, 0) : Point3d(11, 8.5, 0));
        eye.transformBy(view->viewingMatrix());
    }
    view->zoomToEyeExtents(eye, 1.02);
}

void ZoomCmd::execute(cad::ed::CommandContext* context)
{
    cad::gs::View* view = activeView();
    if (!context || !view)
        return;
    try {
        const Point3d first = context->getPoint(prompt(), int(0xc0000040), nullptr, keywords());
        const Point3d second = context->getPoint(QString(), 0x4a, &first);
        zoomWindow(first, second, view);
    } catch (const cad::ed::EmptyInput&) {
        RTZoomTracker tracker;
        runDragLoop(context, view, tracker);
    } catch (const cad::ed::OtherInput& e) {
        const QString text = e.string().trimmed();
        // A leading decimal number, then nothing, "X" or "XP".
        qsizetype end = 0;
        while (end < text.size()
               && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.')
                   || (end == 0 && (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')))))
            ++end;
        bool number = false;
        const double factor = text.left(end).toDouble(&number);
        const QString rest = text.mid(end);
        if (number && (rest.isEmpty() || rest.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0)) {
            if (factor > 0.0)
                view->zoom(factor);
            return;
        }
        if (number && rest.compare(QLatin1String("XP"), Qt::CaseInsensitive) == 0)
            return;
        const int keyword = cad::ed::UserIO::findKeyword(keywords(), text);
        if (keyword == zoomcmd::kExtents) {
            zoomViewExtents(view, context->database());
        } else if (keyword == zoomcmd::kWindow) {
            const Point3d a = context->getPoint(QStringLiteral("选择一个顶点:"), 0x42);
            const Point3d b = context->getPoint(QStringLiteral("选择对角顶点:"), 0x4a, &a);
            zoomWindow(a, b, view);
        } else if (keyword < 0) {
            context->putError(badInputMessage());
        }
    }
}
