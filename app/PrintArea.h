#pragma once

#include "app/Plotting.h"
#include "cad/ge/Extents3d.h"

#include <QString>

class QDialog;

// The area of the drawing the print and export dialogs put on the page: the extents, the
// stored rectangle (display) or a window picked in the drawing view. The stored rectangle
// starts as the rectangle the view shows.
class PrintArea {
public:
    explicit PrintArea(PrintAreaMode mode);

    PrintAreaMode mode() const { return m_mode; }
    const cad::ge::Extents3d& rect() const { return m_rect; }
    // Set while a window pick has taken the dialog off the screen: its exec runs again.
    bool reshow() const { return m_reshow; }
    void clearReshow() { m_reshow = false; }

    // An item of the area box: "窗口" picks a window, "范围" takes the extents and stores the
    // view's rectangle, "显示" prints the stored rectangle.
    void choose(const QString& item, QDialog* dialog);
    // Hides the dialog (its exec ends) and asks for two corners in the drawing view; the
    // window, in either order of its corners, becomes the area. A cancelled corner keeps the
    // area as it was. The dialog shows again in every case.
    void pickWindow(QDialog* dialog);

    // Runs the dialog modally again and again while a window pick took it off the screen.
    void execUntilDone(QDialog* dialog);

    // The world rectangle the main window's view shows (empty without a view).
    static cad::ge::Extents3d viewRect();

    static QString windowItem();
    static QString extentsItem();
    static QString displayItem();

private:
    cad::ge::Extents3d m_rect;
    PrintAreaMode m_mode;
    bool m_reshow = false;
};
