#include "common/AppContext.h"

#include <QMainWindow>
#include <QPointer>

namespace {
QPointer<QMainWindow>& appContextWindow()
{
    static QPointer<QMainWindow> window;
    return window;
}

DbDocument* (*&documentFactory())()
{
    static DbDocument* (*make)() = nullptr;
    return make;
}

MvDwgViewCtrl*& appContextView()
{
    static MvDwgViewCtrl* view = nullptr;
    return view;
}
} // namespace

AppContext* AppContext::instance()
{
    static AppContext* ctx = new AppContext;
    return ctx;
}

QMainWindow* AppContext::mainWindow() const { return appContextWindow().data(); }

void AppContext::setMainWindow(QMainWindow* window) { appContextWindow() = window; }

QMenuBar* AppContext::menuBar() const
{
    QMainWindow* w = mainWindow();
    return w ? w->menuBar() : nullptr;
}

DbDocument* AppContext::currentDocument() const
{
    static DbDocument* doc = documentFactory() ? documentFactory()() : nullptr;
    return doc;
}

void AppContext::setDocumentFactory(DbDocument* (*make)()) { documentFactory() = make; }

MvDwgViewCtrl* AppContext::view() const { return appContextView(); }

void AppContext::setView(MvDwgViewCtrl* view) { appContextView() = view; }
