#pragma once

class DbDocument;
class MvDwgViewCtrl;
class QMainWindow;
class QMenuBar;

// Process-wide access to the main window and to the current document.
class AppContext {
public:
    static AppContext* instance();

    // The main window, once it has registered itself (null before).
    QMainWindow* mainWindow() const;
    static void setMainWindow(QMainWindow* window);
    QMenuBar* menuBar() const;
    // The one document, created without a drawing on the first call (by the factory the
    // document layer sets; null without one).
    DbDocument* currentDocument() const;
    static void setDocumentFactory(DbDocument* (*make)());
    // The main window's drawing view, once it has registered itself (null before and after).
    MvDwgViewCtrl* view() const;
    static void setView(MvDwgViewCtrl* view);

private:
    AppContext() = default;
};
