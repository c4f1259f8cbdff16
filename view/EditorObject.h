#pragma once

#include "cad/RefPtr.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/ObjectId.h"
#include "cad/ed/Command.h"
#include "cad/ed/SelectionSet.h"
#include "cad/ge/Plane.h"
#include "cad/ge/Point3d.h"
#include "view/GripManager.h"
#include "view/OSnapManager.h"

#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;

namespace cad::ed {
class CommandContext;
}
namespace cad::gs {
class LayoutHelper;
class Model;
class View;
} // namespace cad::gs

// The part of the view that edits with the mouse while no prompt waits: the working
// selection (the selected objects, shared with the commands through the command context),
// clicks and windows that select, panning and wheel zoom, and the conversion of window
// pixels into world points for the prompts. Object snap, grips and the navigation commands
// plug in here (snap, the mouse handlers, command()).
class EditorObject {
public:
    // What a press on an object that is already selected does: a drag may begin there.
    class OleDragCallback {
    public:
        virtual ~OleDragCallback() = default;
        // True when a drag began (the click is then consumed).
        virtual bool beginDragCallback(const cad::ge::Point3d& point) = 0;
        // A left double click at a window position.
        virtual bool doubleClickCallback(int flags, int x, int y) = 0;
    };

    // Mouse flag bits of the handlers.
    enum MouseFlags { kLeftButton = 1, kRightButton = 2, kShift = 4, kControl = 8, kMiddleButton = 0x10 };

    using SelectionCallback = std::function<void(EditorObject*)>;

    // The key of the working selection set in the command context's data.
    static QString workingSelectionKey();

    EditorObject();
    virtual ~EditorObject();
    EditorObject(const EditorObject&) = delete;
    EditorObject& operator=(const EditorObject&) = delete;

    // Binds the editor to a device and a command context (a drawing was attached).
    void initialize(cad::gs::LayoutHelper* device, cad::ed::CommandContext* context);
    // Clears the working selection and forgets device and context.
    void uninitialize();
    bool isInitialized() const { return m_context != nullptr; }
    // The view painted a frame: after the first frame of a drawing its centres are walked
    // in slices, one at each turn of the event loop while no work holds the drawing.
    void frameShown();
    // The longest slice of that walk between two turns of the event loop (tests set 0).
    static constexpr int kCentreSliceMs = 40;
    static void setCentreSlice(int ms);

    cad::gs::LayoutHelper* device() const { return m_device.get(); }
    cad::ed::CommandContext* commandContext() const { return m_context; }
    // The model the editor draws its marks in (grips, snap marker), over the drawing.
    cad::gs::Model* gsModel() const { return m_gsModel.get(); }

    // --- selection ---
    // The set under workingSelectionKey(); made empty when the context has none. Null
    // without a command context.
    cad::ed::SelectionSetPtr workingSelectionSet() const;
    void setWorkingSelectionSet(const cad::ed::SelectionSetPtr& set);
    // The selection changed: grips follow, then the selection callback runs.
    void selectionChanged();
    void setSelectionCallback(SelectionCallback callback) { m_selectionCallback = std::move(callback); }
    // Un-highlights and clears the working selection and signals the change; true when an
    // entity was un-highlighted.
    bool unselect();
    // True while a click's selection runs (its picks may snap; ortho rests).
    bool isSelectionClick() const { return m_selectionClick; }
    // Puts to[i] in the place of each selected from[i] (objects written anew under new ids)
    // and signals the change when one was selected. Undo and redo, which bring back one of
    // the two and erase the other, keep the one that is there selected.
    void replaceSelected(const cad::db::ObjectIdArray& from, const cad::db::ObjectIdArray& to);

    // --- object snap ---
    void setOsnap(bool on, uint32_t modes);
    void setOsnap(bool on) { setOsnap(on, m_osnapModes); }
    bool isOsnapOn() const { return m_osnapOn; }
    uint32_t osnapModes() const { return m_osnapModes; }
    // Moves the point to a snap point of the drawing near it; false when nothing snapped
    // (always while object snap is off).
    bool snap(cad::ge::Point3d& point, const cad::ge::Point3d* basePoint);
    // The snap marker shows in the view while a prompt waits (prompts may nest).
    void addSnapDrawable(cad::gs::View* view);
    void removeSnapDrawable(cad::gs::View* view);
    OSnapManager& osnapManager() { return m_osnap; }
    const OSnapManager& osnapManager() const { return m_osnap; }

    // --- grips ---
    GripManager& gripManager() { return m_grips; }
    const GripManager& gripManager() const { return m_grips; }
    bool dragInProgress() const { return m_grips.dragInProgress(); }

    // --- commands of the editor ---
    // The editor's own command of that global name (exact comparison): ZOOM, 3DORBIT, DOLLY
    // and those added, tried in that order; null when none has the name.
    cad::ed::CommandPtr command(const QString& name) const;
    void addCommand(const cad::ed::CommandPtr& command);

    // --- views and coordinates ---
    cad::gs::View* activeView() const;
    cad::gs::View* activeTopView() const { return activeView(); }
    cad::gs::View* activeViewport() const { return activeView(); }
    cad::db::ObjectId activeViewportId() const;
    // The UCS plane of the active viewport (world XY without one).
    cad::ge::Plane ucsPlane() const;
    // World point of a window pixel on the view's eye plane.
    cad::ge::Point3d toEyeToWorld(int x, int y) const;
    // Moves the point along the viewing direction onto the UCS plane; false, the point
    // unchanged, when they do not meet.
    bool toUcsToWorld(cad::ge::Point3d& point) const;
    // Moves the view so that the drawing follows a mouse move of (dx, dy) pixels.
    void pan(double dx, double dy);
    // The pixel in eye coordinates (depth 0).
    cad::ge::Point3d toScreenEye(int x, int y) const;
    // The point's x and y in the active viewport's UCS (z 0).
    cad::ge::Point3d toUcsCoordinates(const cad::ge::Point3d& point) const;
    // The standard views, looked at along kPresetDirections.
    enum PresetView {
        kTop,
        kBottom,
        kLeft,
        kRight,
        kFront,
        kBack,
        kSouthWestIso,
        kSouthEastIso,
        kNorthEastIso,
        kNorthWestIso,
        kPresetViewCount
    };
    // Clears the selection and shows a standard view about the same target, keeping the
    // field size and the projection; other numbers do nothing.
    void setPresetView(int view);

    double wheelZoomFactor() const { return m_wheelZoomFactor; }
    void setWheelZoomFactor(double factor) { m_wheelZoomFactor = factor; }

    // --- mouse in the idle view ---
    // A left click: selects the object under it or opens a selection window. True when handled.
    virtual bool onLeftClick(int flags, int x, int y, OleDragCallback* dragCallback);
    virtual bool onMouseMove(int flags, int x, int y);
    // Zooms about the cursor: magnifies by 1 / wheelZoomFactor() for a delta of 1 or more,
    // reduces by wheelZoomFactor() otherwise. Always true.
    virtual bool onMouseWheel(int flags, int x, int y, int delta);
    // Makes the device's view under (x, y) active (the topmost of several); true when the
    // active view changed, the selection then cleared.
    virtual bool onLeftDoubleClick(int flags, int x, int y, OleDragCallback* dragCallback);
    // Clears the selection and shows the plan view with the same field. Always true.
    virtual bool onRightDoubleClick(int flags, int x, int y);

private:
    // Undo and redo may erase selected objects: they leave the working selection.
    class UndoWatch : public cad::db::DatabaseObserver {
    public:
        explicit UndoWatch(EditorObject& editor) : m_editor(editor) {}
        ~UndoWatch() override { watch(nullptr); }
        void watch(cad::db::Database* db);
        void objectChanged(const cad::db::Database*, const cad::db::Object*, cad::db::ChangeKind) override {}
        void undoRedoDone(const cad::db::Database*) override { m_editor.dropErasedFromSelection(); }
        void databaseGoodbye(const cad::db::Database*) override { m_db = nullptr; }

    private:
        EditorObject& m_editor;
        cad::db::Database* m_db = nullptr;
    };
    void dropErasedFromSelection();
    // Objects written anew: the new id of an old one, and the old id of a new one.
    std::map<cad::db::ObjectId, cad::db::ObjectId> m_newerOf, m_olderOf;

    cad::RefPtr<cad::gs::LayoutHelper> m_device;
    bool m_osnapOn = true;
    bool m_selectionClick = false;
    uint32_t m_osnapModes = ~0u; // every snap mode until the user picks some
    OSnapManager m_osnap;
    // The first walk of the drawing's centres waits for the first frame, then for the
    // event loop (a large hall takes a while); gone with the drawing.
    bool m_centresWaiting = false;
    std::unique_ptr<QTimer> m_centresLater;
    GripManager m_grips;
    int m_snapDrawableDepth = 0;
    cad::RefPtr<cad::gs::Model> m_gsModel;
    cad::ed::CommandContext* m_context = nullptr;
    std::vector<cad::ed::CommandPtr> m_commands;
    SelectionCallback m_selectionCallback;
    double m_wheelZoomFactor = 0.7;
    UndoWatch m_undoWatch{*this};
};
