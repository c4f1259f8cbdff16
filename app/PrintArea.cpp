/*
 * Keeps the area to print as a mode and a rectangle, set from an item of the area box or from two
 * picked corners. A pick happens inside the dialog's exec: pickWindow hides the dialog, which ends
 * that exec once the slot returns, and sets m_reshow so that execUntilDone runs it again.
 */
#include "app/PrintArea.h"

#include "app/morva.h"
#include "cad/ed/Exceptions.h"
#include "view/DwgJig.h"
#include "view/MvDwgViewCtrl.h"

#include <QDialog>
#include <algorithm>

using cad::ge::Point3d;

PrintArea::PrintArea(PrintAreaMode mode) : m_rect(viewRect()), m_mode(mode) {}

QString PrintArea::windowItem() { return QStringLiteral("窗口"); }

QString PrintArea::extentsItem() { return QStringLiteral("范围"); }

QString PrintArea::displayItem() { return QStringLiteral("显示"); }

cad::ge::Extents3d PrintArea::viewRect()
{
    MvDwgViewCtrl* view = morva::instance()->view();
    return view ? view->viewExtents() : cad::ge::Extents3d();
}

void PrintArea::choose(const QString& item, QDialog* dialog)
{
    if (item == windowItem()) {
        pickWindow(dialog);
    } else if (item == extentsItem()) {
        m_mode = AreaExtents;
        m_rect = viewRect();
    } else if (item == displayItem()) {
        // The rectangle is left alone, so after a window pick this prints the picked rectangle.
        m_mode = AreaDisplay;
    }
}

void PrintArea::pickWindow(QDialog* dialog)
{
    if (dialog) {
        dialog->hide();
        // A modal dialog would keep the drawing view from receiving the clicks.
        dialog->setModal(false);
    }
    m_reshow = true;
    MvDwgViewCtrl* view = morva::instance()->view();
    if (view && view->isReady()) {
        try {
            const Point3d first = view->getPoint(QStringLiteral("请选择区域左上角"));
            cad::RefPtr<RectFrameJig> frame(new RectFrameJig(first));
            const Point3d second = view->getPoint(QStringLiteral("请选择区域右下角"), 0, frame.get());
            // Corners (30, 10) and (5, 40) become (5, 10) to (30, 40).
            m_rect = cad::ge::Extents3d(
                Point3d(std::min(first.x, second.x), std::min(first.y, second.y), std::min(first.z, second.z)),
                Point3d(std::max(first.x, second.x), std::max(first.y, second.y), std::max(first.z, second.z)));
            m_mode = AreaWindow;
        } catch (const cad::ed::Cancel&) {
            // Also typed text (OtherInput): the area stays.
        }
    }
    if (dialog)
        dialog->show();
}

void PrintArea::execUntilDone(QDialog* dialog)
{
    do {
        // Shown again by a window pick, it becomes modal only when shown anew.
        dialog->hide();
        dialog->setModal(true);
        // Without this, one pick would keep the loop running for good, even after OK or cancel.
        clearReshow();
        dialog->exec();
    } while (m_reshow);
}
