#pragma once

#include "cad/RefPtr.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/ObjectId.h"
#include "cad/ed/SelectionSet.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/Drawable.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QObject;

namespace cad::db {
class Database;
}
namespace cad::ed {
class CommandContext;
}
namespace cad::gs {
class LayoutHelper;
class Model;
class View;
} // namespace cad::gs

// Grips: the small filled squares at the editing points of the selected objects (their grip
// points), drawn over the drawing in the view; the grip under the cursor is highlighted.
// A click on grips makes them hot and stretches the objects by them: the user moves the
// pointer, stretched copies follow it with a rubber band from the base point, and a pick
// moves the grip points of the real objects as one undoable change.
//
// Grips follow the working selection (none beyond GRIPOBJLIMIT objects) and the drawing's
// changes, undo and redo included. Grips at the same place are drawn once.
class GripManager : public cad::gi::Drawable, private cad::db::DatabaseObserver {
public:
    enum Status { kWarm = 0, kHover = 1, kHot = 2, kDragImage = 3 };

    struct GripData {
        cad::db::ObjectId id;
        int index = 0; // the object's grip point number
        cad::ge::Point3d point;
        Status status = kWarm;
        bool invisible = false;
        bool shared = false;
    };
    using Grips = std::vector<GripData*>;
    using SelectionGetter = std::function<cad::ed::SelectionSetPtr()>;

    GripManager();
    ~GripManager() override;
    GripManager(const GripManager&) = delete;
    GripManager& operator=(const GripManager&) = delete;

    void initialize(cad::gs::LayoutHelper* device, cad::gs::Model* model, cad::ed::CommandContext* context,
                    SelectionGetter selection);
    void uninitialize();

    // The working selection changed: grips of objects that left it go, new ones get grips.
    void selectionChanged(const cad::ed::SelectionSetPtr& set);
    void refreshEntityGrips(const cad::db::ObjectId& id);
    void removeEntityGrips(const cad::db::ObjectId& id);
    void markSharedGrips();

    // The first grip within GRIPSIZE pixels of a window point and every grip at its place.
    void gripsAt(int x, int y, Grips& out);
    void gripsWithStatus(Status status, Grips& out);
    // Highlights the warm grips under the cursor; true when the highlight changed.
    bool onMouseMove(int x, int y) { return hoverAt(x, y); }
    bool hoverAt(int x, int y);
    bool clearHover();

    // A left click while no prompt waits: Shift toggles the grips under it between hot and
    // warm; a plain click makes them hot (unless a grip is hot already) and stretches by
    // the hot grips. False when no grip is under the click.
    bool onLeftClick(int x, int y, bool shift);
    bool dragInProgress() const { return m_dragging; }

    bool isDisabled() const { return m_disabled; }
    int gripSize() const { return m_gripSize; }
    int gripObjectLimit() const { return m_gripObjLimit; }
    // Colour index of a grip of a status.
    int colorOf(Status status) const;
    // Objects with grips, and their grips.
    size_t numObjects() const { return m_map.size(); }
    const std::vector<std::unique_ptr<GripData>>* gripsOf(const cad::db::ObjectId& id) const;
    // The grips of these objects are not drawn (nor hit) while they are dragged elsewhere.
    void setGripsHidden(const cad::db::ObjectIdArray& ids, bool hidden);
    bool areGripsHidden(const cad::db::ObjectId& id) const { return m_hidden.count(id) != 0; }

    // --- drawable: the grips ---
    uint32_t setAttributes(cad::gi::DrawableTraits* traits) const override;
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override;

    static QString stretchPrompt();
    static QString basePointPrompt();

private:
    struct Drag {
        cad::db::ObjectId id;
        std::vector<int> indices;
    };
    class StretchJig;
    enum class Keyword { None, Base, Copy, Undo, Exit };
    static Keyword keywordOf(const QString& text);

    void objectChanged(const cad::db::Database* db, const cad::db::Object* obj, cad::db::ChangeKind kind) override;
    void databaseGoodbye(const cad::db::Database* db) override;
    void setDisabled(bool disabled);
    void flushPending();
    // Builds the object's grips again once the running change is done.
    void schedule(const cad::db::ObjectId& id);
    void changed();
    cad::gs::View* activeView() const;
    void stretch(const std::vector<Drag>& drags, const cad::ge::Point3d& base);
    static void moveEntity(const Drag& drag, const cad::ge::Vector3d& offset);
    static cad::db::ObjectId placeCopy(const Drag& drag, const cad::ge::Vector3d& offset);

    cad::RefPtr<cad::gs::LayoutHelper> m_device;
    cad::ed::CommandContext* m_context = nullptr;
    cad::gs::Model* m_model = nullptr;
    cad::gs::View* m_shownIn = nullptr;
    cad::db::Database* m_db = nullptr;
    bool m_disabled = true;
    bool m_observing = false;
    std::map<cad::db::ObjectId, std::vector<std::unique_ptr<GripData>>> m_map;
    Grips m_hover;
    std::vector<cad::db::ObjectId> m_pending; // changed objects whose grips are to be rebuilt
    bool m_dragging = false;
    int m_gripSize = 5;
    int m_gripObjLimit = 100;
    int m_colors[3] = {160, 3, 1}; // warm, hover, hot
    SelectionGetter m_selection;
    std::unique_ptr<QObject> m_timerContext;
    std::set<cad::db::ObjectId> m_hidden;
};
