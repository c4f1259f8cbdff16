#include "widgets/AppWindow.h"

#include <QMainWindow>
#include <QPointer>

namespace {
QPointer<QMainWindow>& registeredWindow()
{
    static QPointer<QMainWindow> window;
    return window;
}
} // namespace

QMainWindow* AppWindow::mainWindow() { return registeredWindow().data(); }

void AppWindow::setMainWindow(QMainWindow* window) { registeredWindow() = window; }

QMenuBar* AppWindow::menuBar()
{
    QMainWindow* w = mainWindow();
    return w ? w->menuBar() : nullptr;
}
