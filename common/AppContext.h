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

    // While one lives, the drawing view keeps the picture it shows and draws what changed
    // once the last has gone (a loop changing many entities under a progress dialog would
    // otherwise have the view drawn again at each step).
    class SceneHold {
    public:
        SceneHold();
        ~SceneHold();
        SceneHold(const SceneHold&) = delete;
        SceneHold& operator=(const SceneHold&) = delete;
    };
    bool sceneHeld() const;
    // How the view's layer holds a view and lets it go.
    static void setSceneHoldHandler(void (*hold)(MvDwgViewCtrl* view, bool held));

private:
    AppContext() = default;
};
