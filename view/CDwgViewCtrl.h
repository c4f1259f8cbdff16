#pragma once

#include "cad/RefPtr.h"
#include "cad/db/Database.h"
#include "cad/db/ObjectId.h"
#include "cad/ed/BaseIO.h"
#include "cad/ed/Command.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandInputBuffer.h"
#include "cad/ed/InputTracker.h"
#include "cad/ed/StringIO.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Point3d.h"
#include "cad/gs/GsDefs.h"
#include "view/CommandLineRunner.h"
#include "view/CursorDrawable.h"
#include "view/EditorObject.h"
#include "view/KXisDrawable.h"
#include "view/PromptLoop.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace cad::gi {
class ContextForDbDatabase;
}
namespace cad::gs {
class Device;
class LayoutHelper;
class View;
class ViewPicker;
} // namespace cad::gs

// The core of the drawing view: the render device, the command context, the editor object,
// the axis and cursor drawables and the command line. It is the user-input object of every
// command: prompts wait in its PromptLoop until the user picks a point, types an answer or
// cancels; its CommandLineRunner runs the command lines. Selection prompts pick in the
// device's view.
//
// The class has no window of its own: the widget (MvDwgViewCtrl) derives from it, supplies
// the window operations and the render device, and forwards its mouse and keyboard events.
//
// One command at a time: a command line asked for while a prompt waits or a command runs
// cancels what waits, lets it unwind (a command's undo record is rolled back) and then runs.
class CDwgViewCtrl : public cad::ed::BaseIO, public EditorObject::OleDragCallback {
public:
    enum ViewInputMode { kIdle = 0, kPointPrompt = 1, kStringPrompt = 2, kSelectionPrompt = 3 };
    enum ViewResponseKind { kNoResponse = 0, kPointResponse = 1, kTextResponse = 2, kCancelResponse = 4 };
    enum MouseFlags {
        kLeftButton = EditorObject::kLeftButton,
        kRightButton = EditorObject::kRightButton,
        kShift = EditorObject::kShift,
        kControl = EditorObject::kControl,
        kMiddleButton = EditorObject::kMiddleButton,
    };
    // Characters of onChar besides the printable ones.
    enum SpecialChars { kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13, kEscape = 27, kBlank = 32 };

    CDwgViewCtrl();
    ~CDwgViewCtrl() override;
    CDwgViewCtrl(const CDwgViewCtrl&) = delete;
    CDwgViewCtrl& operator=(const CDwgViewCtrl&) = delete;

    // --- user input of commands (BaseIO) ---
    // A text answer; the prompt goes into the history and the prompt line.
    QString getString(const QString& prompt, int options = 0, cad::ed::StringTracker* tracker = nullptr) override;
    // A line of the command history.
    void putString(const QString& text) override;
    // A world point: picked, or typed as "x,y" or "x,y,z" (decimal numbers, signs allowed).
    // Other typed text raises OtherInput with the text (empty for Enter or Space), Escape
    // raises Cancel.
    cad::ge::Point3d getPoint(const QString& prompt, int options = 0,
                              cad::ed::PointTracker* tracker = nullptr) override;
    // Typed points and distances beyond this on any axis are refused: the view could not
    // show them.
    static constexpr double kFarCoordinate = 1e12;
    static bool isFarPoint(const cad::ge::Point3d& p);
    // False, with a message to io, for a point too far out.
    static bool acceptsPoint(cad::ed::BaseIO* io, const cad::ge::Point3d& p);
    // Shift and Control as held at the last mouse or key event.
    Qt::KeyboardModifiers getKeyState() const override;

    // --- window operations (the widget) ---
    virtual void redraw() = 0;
    // Shows the prompt line; an empty text shows "Command:".
    virtual void setPrompt(const QString& text) = 0;
    virtual void setInputText(const QString& text) = 0;
    virtual void appendHistory(const QString& text) = 0;
    // A new render device for the window; null when none can be made.
    virtual cad::RefPtr<cad::gs::Device> createRenderDevice() = 0;
    // The window's client rectangle in pixels.
    virtual QRect clientRect() const = 0;

    // --- the drawing and the device ---
    // Binds a drawing: a device with the views of its active layout, zoomed to its extents,
    // a new command context, the editor, the axis and the cursor. The previous device is
    // released first.
    void attachDatabase(const cad::db::DatabasePtr& database, cad::gs::ColorRef background = 0);
    bool createDevice(bool zoomToExtents);
    virtual void releaseDevice();
    // True when a device exists and no attach runs.
    bool isReady() const;
    cad::gs::LayoutHelper* device() const { return m_device.get(); }
    cad::db::Database* database() const { return m_database.get(); }
    const cad::db::DatabasePtr& databasePtr() const { return m_database; }
    cad::ed::CommandContext* commandContext() const { return m_context.get(); }
    EditorObject& editor() { return m_editor; }
    const EditorObject& editor() const { return m_editor; }
    cad::gs::View* activeView() const;
    KXisDrawable* axisDrawable() const { return m_axis.get(); }
    CursorDrawable* cursorDrawable() const { return m_cursor.get(); }
    // The cross-hair shows while the pointer is over the view.
    void setCursorShown(bool shown);

    void onSize(const QRect& rect);
    void onPaint();

    // --- view operations ---
    // Shows the whole drawing, enlarged by 2 %; a drawing with nothing to show (or only a
    // point) gets a plan window of kDefaultFieldWidthMm by kDefaultFieldHeightMm.
    void zoomExtents();
    // Records the extents of the drawing's model space, as the view's cached geometry has
    // them, in its EXTMIN and EXTMAX (see Database::recordExtents): what a save writes.
    void recordDrawingExtents();
    static constexpr double kDefaultFieldWidthMm = 100000.0;
    static constexpr double kDefaultFieldHeightMm = 70000.0;
    // Side of the window about a point entity.
    static constexpr double kPointFieldMm = 1000.0;
    static constexpr double kFlatTolerance = 1e-9;
    void onMButtonDblClk(int x, int y);
    // Shows the entity's extents exactly (a flat side padded); nothing for an id that is no
    // entity or has no extents.
    void zoomToEntity(const cad::db::ObjectId& id);
    // Vectorises the drawing again and redraws.
    void regen();
    // Writes the view's camera into the drawing's active viewport when it changed (always with force).
    void propagateViewChanges(bool force = false);
    bool isRegenRequired(cad::gs::View* view) const;
    // The world rectangle the view shows.
    cad::ge::Extents3d viewExtents() const;
    // World point of a window pixel, z 0.
    cad::ge::Point3d screenToWorld(double x, double y) const;

    // --- commands ---
    // Runs a command line: echo ("Command: <text>") when asked, look-up without regard to
    // case among global and local names, an undo record unless the command's flags have
    // 0x1000000, roll-back on cancel or failure, errors into the history. A line of several
    // words runs its first word and answers the command's prompts with the following words;
    // a word left over after a command ends runs as the next command.
    void executeCommand(const QString& commandLine, bool echo = true);
    // The view's own commands for names the command stack does not know (REGEN, RE and the
    // editor's), or null.
    cad::ed::CommandPtr lookupCommand(const QString& name);
    const QString& lastCommandLine() const { return m_runner.lastLine(); }
    // True while a command runs (also while it waits in a prompt).
    bool isCommandRunning() const { return m_runner.isRunning(); }
    // Cancels the prompts that wait and every prompt of the running command until it has ended.
    void cancelRunningInput();
    // For what replaces or closes the drawing, which a waiting prompt still works with: true
    // when a prompt waits or a command runs; what waits is then cancelled and the action
    // runs once it has unwound. False (nothing done) when the view is idle.
    bool deferUntilIdle(std::function<void()> action);

    // --- selection ---
    // The selected objects when there are any; otherwise a selection prompt. Objects on
    // locked layers are left out: commands change what they get.
    cad::db::ObjectIdArray getSelection(const QString& prompt);
    // Ids of the working selection, in selection order.
    cad::db::ObjectIdArray selectedIds() const;
    // One object picked (the working selection is not consulted); null when none.
    cad::db::ObjectId pickSingle(const QString& prompt);
    bool unselect();
    // Selects every object of the active space that is not on a layer that is off or frozen.
    void selectAll();
    bool isSelecting() const { return m_selecting; }

    // --- settings of the input ---
    void setOsnapEnabled(bool on);
    void setOsnapModes(uint32_t modes);
    uint32_t osnapModes() const;
    bool isOsnapEnabled() const;
    void setOrtho(bool on) { m_ortho = on; }
    bool isOrtho() const { return m_ortho; }
    double wheelZoomFactor() const { return m_editor.wheelZoomFactor(); }
    void setWheelZoomFactor(double factor) { m_editor.setWheelZoomFactor(factor); }

    // --- prompt state ---
    ViewInputMode inputMode() const { return m_inputMode; }
    // True while a prompt waits for an answer.
    bool isPromptWaiting() const { return m_prompts.isWaiting(); }
    // Number of prompts started so far (tells one prompt from the next).
    quint64 promptSerial() const { return m_prompts.serial(); }
    // Options of the waiting point or string prompt.
    int promptOptions() const;
    cad::ge::Point3d cursorPoint() const;
    const cad::ed::CommandInputBuffer& inputBuffer() const { return m_input; }
    // Answers the waiting prompt with a typed text (the widget's input line); false when
    // no prompt waits.
    bool answerPrompt(const QString& text);
    // Answers typed ahead of the prompts of a command end with it.
    void dropTypedAhead();
    // The window was closed (prompts cancel at once) or shown again.
    void setWindowClosed(bool closed);
    void setInputTracker(cad::ed::InputTracker* tracker);

    // --- events of the window (positions in window pixels; MouseFlags) ---
    void onMouseMove(const QPoint& pos, int flags);
    void onMButtonDown(const QPoint& pos, int flags);
    void onLButtonDown(const QPoint& pos, int flags);
    void onLButtonUp(const QPoint& pos, int flags);
    void onLButtonDblClk(const QPoint& pos, int flags);
    void onRButtonDblClk(const QPoint& pos, int flags);
    // Zooms one step in (delta above 0) or out (below); a zero delta does nothing.
    void onMouseWheel(const QPoint& pos, int delta, int flags);
    // A typed character: Backspace, Return, Escape, blank or a printable character.
    void onChar(int character, int repeatCount = 1, int flags = 0);

    // The picker of selection prompts (null without a device).
    cad::gs::ViewPicker* picker() const { return m_picker.get(); }

    // --- EditorObject::OleDragCallback ---
    bool beginDragCallback(const cad::ge::Point3d& point) override;
    bool doubleClickCallback(int flags, int x, int y) override;

    // The "Command:" text of the prompt line and the echo.
    static QString commandPrompt();
    static QString unknownCommandMessage(const QString& name);

protected:
    // The editor's selection changed (the widget signals it).
    virtual void onSelectionChanged() {}

private:
    class PromptScope;
    friend class PromptScope;

    void respond(ViewResponseKind kind) { m_prompts.respond(PromptLoop::Answer(kind)); }
    // A prompt or a command line has ended: once nothing runs, what waits for that runs.
    void unwound();
    // The next answer typed ahead into word; false when there is none, Cancel for an Escape.
    bool typedAhead(QString& word);
    bool busy() const { return m_runner.isRunning() || m_prompts.isWaiting(); }
    // The active space holds an entity that is not erased.
    bool hasEntities() const;
    // The first zoom of a drawing from its recorded extents, when every block reference's
    // insertion point lies in them and they are not much larger than those points' box;
    // false (nothing done) otherwise.
    bool zoomToRecordedExtents();
    enum LayerState { kHiddenLayer, kLockedLayer };
    // The entity's layer is off or frozen (kHiddenLayer), or locked.
    static bool isOnLayerWith(const cad::db::ObjectId& id, LayerState state);
    static cad::db::ObjectIdArray withoutLayer(cad::db::ObjectIdArray ids, LayerState state);
    // One wait of the point prompt; far is set for a typed point too far out (refused).
    cad::ge::Point3d waitForPoint(const QString& prompt, int options, cad::ed::PointTracker* tracker, bool& far);
    // The ids without those on locked layers; the history tells how many were left out.
    cad::db::ObjectIdArray withoutLockedSaid(const cad::db::ObjectIdArray& ids);
    bool pointFromMouse(const QPoint& pos, cad::ge::Point3d& point, bool constrain, bool snap);
    void applyOrtho(cad::ge::Point3d& point) const;
    void moveCursor(const QPoint& pos);
    void updateModifiers(int flags);
    cad::db::HostAppServices* services() const;
    void setSelecting(bool on);

    bool m_attaching = true;
    cad::RefPtr<cad::gs::LayoutHelper> m_device;
    std::unique_ptr<cad::gs::ViewPicker> m_picker;
    std::unique_ptr<cad::gi::ContextForDbDatabase> m_giContext;
    cad::gs::ColorRef m_background = 0;
    EditorObject m_editor;
    cad::ed::CommandContextPtr m_context;
    cad::ed::CommandInputBuffer m_input;
    ViewInputMode m_inputMode = kIdle;
    PromptLoop m_prompts;
    QPoint m_lastMousePos{-1, -1};
    bool m_leftDown = false;
    bool m_captured = false;
    cad::ed::InputTracker* m_tracker = nullptr;
    bool m_trackerDraws = false;
    const cad::ge::Point3d* m_basePoint = nullptr;
    cad::ge::Point3d m_storedBasePoint;
    cad::db::DatabasePtr m_database;
    KXisDrawablePtr m_axis;
    CursorDrawablePtr m_cursor;
    bool m_selecting = false;
    bool m_ortho = false;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    CommandLineRunner m_runner;
};
