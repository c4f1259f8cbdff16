#pragma once

#include "cad/ed/Command.h"

class EditorObject;
class RealTimeTracker;

namespace cad::gs {
class View;
}

// A view command of the editor (ZOOM, 3DORBIT, DOLLY): it moves the camera of the editor's
// active view and never changes the drawing.
class NavigationCmd : public cad::ed::Command {
public:
    explicit NavigationCmd(EditorObject* editor) : m_editor(editor) {}

    QString groupName() const override { return globalName(); }

    // The press, drag and release loop: a press starts a step of the tracker, every move
    // while the button is held follows it, the release ends it. Escape, Enter or any typed
    // text ends the loop; the camera stays where the last move left it.
    static void runDragLoop(cad::ed::CommandContext* context, cad::gs::View* view, RealTimeTracker& tracker);

    // Options of the loop's prompts: a press answers the first and captures the mouse, the
    // release answers the second; neither snaps nor is projected onto the UCS plane.
    static constexpr int kPressOptions = 0x80000052;
    static constexpr int kReleaseOptions = 0x80000062;

protected:
    // The active view of the editor, or null.
    cad::gs::View* activeView() const;
    EditorObject* editor() const { return m_editor; }

private:
    EditorObject* m_editor;
};
