#pragma once

#include <cstddef>

class DbDocument;
class MvDwgViewCtrl;

// Process-wide access to the current document and to the drawing view (the main window is
// the widget layer's, widgets/AppWindow.h).
class AppContext {
public:
    static AppContext* instance();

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
        // Vectorises up to most of the entities changed while held (in parts, under a
        // progress, before the hold ends); answers how many are left.
        size_t prepare(size_t most);
        // Should this hold be the last to go, the view is drawn at its next paint, not at
        // once (when a roll-back follows that holds it again).
        void drawLater() { m_drawNow = false; }

    private:
        bool m_drawNow = true;
    };
    bool sceneHeld() const;
    // How the view's layer holds a view and lets it go (drawn at once or at its next
    // paint), and prepares its changes.
    static void setSceneHoldHandler(void (*hold)(MvDwgViewCtrl* view, bool held, bool drawNow),
                                    size_t (*prepare)(MvDwgViewCtrl* view, size_t most));

    // While one lives the drawing is in the middle of a change or a read that lets events
    // run (an undo under its progress, an open, a loop over many objects): a save that
    // falls due then waits until the last has gone.
    class WorkScope {
    public:
        WorkScope();
        ~WorkScope();
        WorkScope(const WorkScope&) = delete;
        WorkScope& operator=(const WorkScope&) = delete;
    };
    bool drawingInWork() const;

private:
    AppContext() = default;
};
