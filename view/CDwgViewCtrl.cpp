#include "view/CDwgViewCtrl.h"

#include "cad/Error.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Entity.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/NoUndoScope.h"
#include "cad/db/SymbolTables.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/InputTracker.h"
#include "cad/ed/SelectionPrompt.h"
#include "cad/ge/Matrix3d.h"
#include "cad/gs/Device.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"
#include "cad/gs/ViewPicker.h"
#include "view/RegenCmd.h"
#include "view/ZoomWindow.h"

#include <QObject>
#include <algorithm>
#include <cmath>

using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace dwgviewctrl {

// A flag and the input mode for the time of a selection prompt.
class SelectingScope {
public:
    SelectingScope(bool& selecting, CDwgViewCtrl::ViewInputMode& mode, CursorDrawable* cursor)
        : m_selecting(selecting), m_mode(mode), m_savedSelecting(selecting), m_savedMode(mode), m_cursor(cursor)
    {
        m_selecting = true;
        m_mode = CDwgViewCtrl::kSelectionPrompt;
        if (m_cursor)
            m_cursor->setPickBox(true);
    }
    ~SelectingScope()
    {
        m_selecting = m_savedSelecting;
        m_mode = m_savedMode;
        if (m_cursor)
            m_cursor->setPickBox(m_savedSelecting);
    }

private:
    bool& m_selecting;
    CDwgViewCtrl::ViewInputMode& m_mode;
    bool m_savedSelecting;
    CDwgViewCtrl::ViewInputMode m_savedMode;
    CursorDrawable* m_cursor;
};

QString formatPoint(const Point3d& p) { return QString::asprintf("%.6f,%.6f,%.6f", p.x, p.y, p.z); }

} // namespace dwgviewctrl

using namespace dwgviewctrl;

// Input mode, tracker and snap drawable for the time of one prompt, put back also when the
// prompt ends by an exception.
class CDwgViewCtrl::PromptScope {
public:
    PromptScope(CDwgViewCtrl& view, ViewInputMode mode, cad::ed::InputTracker* tracker, PromptLoop::Frame& frame)
        : m_view(view), m_savedMode(view.m_inputMode), m_savedTracker(view.m_tracker)
    {
        m_view.m_inputMode = mode;
        m_view.m_prompts.push(frame);
        m_view.setInputTracker(tracker);
        m_view.m_editor.addSnapDrawable(m_view.activeView());
    }
    ~PromptScope()
    {
        m_view.setInputTracker(m_savedTracker);
        m_view.m_editor.removeSnapDrawable(m_view.activeView());
        m_view.m_prompts.pop();
        m_view.m_inputMode = m_savedMode;
        m_view.unwound();
    }

private:
    CDwgViewCtrl& m_view;
    ViewInputMode m_savedMode;
    cad::ed::InputTracker* m_savedTracker;
};

CDwgViewCtrl::CDwgViewCtrl() : m_runner(*this, [this] { unwound(); })
{
    m_context = cad::ed::CommandContext::create(this);
    m_editor.setSelectionCallback([this](EditorObject*) { onSelectionChanged(); });
}

CDwgViewCtrl::~CDwgViewCtrl()
{
    // Whatever still waits ends; no command is started any more.
    m_runner.stop();
    releaseDevice();
}

QString CDwgViewCtrl::commandPrompt() { return QObject::tr("Command:"); }

QString CDwgViewCtrl::unknownCommandMessage(const QString& name)
{
    return QObject::tr("Unknown command \"%1\".").arg(name);
}

// ---- prompts ---------------------------------------------------------------------------

void CDwgViewCtrl::putString(const QString& text) { appendHistory(text); }

Qt::KeyboardModifiers CDwgViewCtrl::getKeyState() const { return m_modifiers; }

void CDwgViewCtrl::updateModifiers(int flags)
{
    Qt::KeyboardModifiers m = Qt::NoModifier;
    if (flags & kShift)
        m |= Qt::ShiftModifier;
    if (flags & kControl)
        m |= Qt::ControlModifier;
    m_modifiers = m;
}

int CDwgViewCtrl::promptOptions() const { return m_prompts.options(); }

void CDwgViewCtrl::unwound()
{
    if (busy())
        return;
    m_prompts.clearCancel();
    m_runner.scheduleWaiting();
}

Point3d CDwgViewCtrl::cursorPoint() const { return m_cursor ? m_cursor->position() : Point3d(); }

bool CDwgViewCtrl::isFarPoint(const Point3d& p)
{
    return !(std::fabs(p.x) <= kFarCoordinate && std::fabs(p.y) <= kFarCoordinate && std::fabs(p.z) <= kFarCoordinate);
}

bool CDwgViewCtrl::acceptsPoint(cad::ed::BaseIO* io, const Point3d& p)
{
    if (!isFarPoint(p))
        return true;
    if (io)
        io->putString(
            QObject::tr("The point is too far out (coordinates up to %1); enter another.").arg(QStringLiteral("1e12")));
    return false;
}

Point3d CDwgViewCtrl::getPoint(const QString& prompt, int options, cad::ed::PointTracker* tracker)
{
    putString(prompt);
    QString word;
    if (m_runner.nextAnswer(word) || typedAhead(word)) {
        if (!word.isEmpty())
            putString(word);
        Point3d p;
        if (!cad::ed::StringIO::parsePoint(word, p))
            throw cad::ed::OtherInput(word);
        if (acceptsPoint(this, p))
            return p;
        // A point too far out is asked for again.
        putString(prompt);
    }
    for (;;) {
        bool far = false;
        const Point3d p = waitForPoint(prompt, options, tracker, far);
        if (!far)
            return p;
        putString(prompt);
    }
}

Point3d CDwgViewCtrl::waitForPoint(const QString& prompt, int options, cad::ed::PointTracker* tracker, bool& far)
{
    setPrompt(prompt);

    PromptLoop::Frame frame;
    frame.options = options;
    frame.dragFromPress = m_leftDown;
    {
        PromptScope scope(*this, kPointPrompt, tracker, frame);
        if (tracker)
            tracker->setValue(cursorPoint());
        m_prompts.wait(frame);
    }
    // A capture lasts until the release or the end of the prompt after the one that took it.
    m_captured = false;
    switch (frame.kind) {
    case PromptLoop::kPointAnswer:
        if ((options & cad::ed::kGptBeginDrag) && m_leftDown)
            m_captured = true;
        setPrompt(QString());
        setInputText(QString());
        putString(formatPoint(frame.point));
        return frame.point;
    case PromptLoop::kTextAnswer: {
        setPrompt(QString());
        setInputText(QString());
        if (!frame.text.isEmpty())
            putString(frame.text);
        Point3d p;
        if (!cad::ed::StringIO::parsePoint(frame.text, p))
            throw cad::ed::OtherInput(frame.text);
        far = !acceptsPoint(this, p);
        return p;
    }
    default:
        setPrompt(QString());
        setInputText(QString());
        throw cad::ed::Cancel();
    }
}

QString CDwgViewCtrl::getString(const QString& prompt, int options, cad::ed::StringTracker* tracker)
{
    putString(prompt);
    QString word;
    if (m_runner.nextAnswer(word) || typedAhead(word)) {
        if (tracker)
            tracker->setValue(word);
        return word;
    }
    setPrompt(prompt);

    PromptLoop::Frame frame;
    frame.options = options;
    if (tracker)
        m_input.reset(true);
    {
        PromptScope scope(*this, kStringPrompt, tracker, frame);
        m_prompts.wait(frame);
    }
    m_captured = false;
    if (frame.kind == PromptLoop::kTextAnswer)
        return frame.text;
    throw cad::ed::Cancel();
}

bool CDwgViewCtrl::typedAhead(QString& word)
{
    PromptLoop::TypedAnswer answer;
    if (!m_prompts.takeTypedAhead(answer))
        return false;
    if (answer.cancel)
        throw cad::ed::Cancel();
    word = answer.text;
    return true;
}

void CDwgViewCtrl::dropTypedAhead() { m_prompts.dropTypedAhead(); }

void CDwgViewCtrl::setInputTracker(cad::ed::InputTracker* tracker)
{
    cad::gs::View* view = activeView();
    if (m_tracker)
        m_tracker->removeDrawables(view);
    m_tracker = tracker;
    m_basePoint = nullptr;
    m_trackerDraws = false;
    if (!tracker)
        return;
    m_trackerDraws = tracker->addDrawables(view) != 0;
    if (auto* def = dynamic_cast<cad::ed::PointDefTracker*>(tracker)) {
        m_storedBasePoint = def->basePoint();
        if (cad::ed::PointDefTracker::hasBasePoint(m_storedBasePoint)) {
            m_basePoint = &m_storedBasePoint;
            def->setValue(m_storedBasePoint);
        }
    }
}

bool CDwgViewCtrl::answerPrompt(const QString& text)
{
    if (!m_prompts.isWaiting())
        return false;
    m_input.reset(false);
    if (!m_prompts.isOpen()) {
        m_prompts.typeAhead({false, text});
        return true;
    }
    m_prompts.current()->text = text;
    respond(kTextResponse);
    return true;
}

void CDwgViewCtrl::cancelRunningInput() { m_prompts.cancelAll(busy()); }

void CDwgViewCtrl::setWindowClosed(bool closed)
{
    m_prompts.setWindowClosed(closed);
    if (closed) {
        m_runner.dropPending();
        cancelRunningInput();
    }
}

// ---- selection prompts -------------------------------------------------------------------

cad::db::ObjectIdArray CDwgViewCtrl::selectedIds() const
{
    const cad::ed::SelectionSetPtr set = m_editor.workingSelectionSet();
    return set ? set->objectIds() : cad::db::ObjectIdArray();
}

bool CDwgViewCtrl::isOnLayerWith(const cad::db::ObjectId& id, LayerState state)
{
    auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
    if (!entity)
        return false;
    auto layer = entity->layerId().tryOpen<cad::db::LayerTableRecord>(cad::db::kForRead);
    if (!layer)
        return false;
    return state == kHiddenLayer ? layer->isOff() || layer->isFrozen() : layer->isLocked();
}

cad::db::ObjectIdArray CDwgViewCtrl::withoutLayer(cad::db::ObjectIdArray ids, LayerState state)
{
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [state](const cad::db::ObjectId& id) { return isOnLayerWith(id, state); }),
              ids.end());
    return ids;
}

cad::db::ObjectIdArray CDwgViewCtrl::withoutLockedSaid(const cad::db::ObjectIdArray& ids)
{
    cad::db::ObjectIdArray kept = withoutLayer(ids, kLockedLayer);
    if (kept.size() < ids.size())
        appendHistory(QObject::tr("%1 object(s) on locked layers left out.").arg(ids.size() - kept.size()));
    return kept;
}

cad::db::ObjectIdArray CDwgViewCtrl::getSelection(const QString& prompt)
{
    // What the commands get they change: objects on locked layers stay out, and the
    // history says how many.
    const cad::db::ObjectIdArray selected = selectedIds();
    if (!selected.empty())
        return withoutLockedSaid(selected);
    SelectingScope scope(m_selecting, m_inputMode, m_cursor.get());
    const cad::ed::SelectionSetPtr set = m_context->select(prompt, 0);
    return set ? withoutLockedSaid(set->objectIds()) : cad::db::ObjectIdArray();
}

cad::db::ObjectId CDwgViewCtrl::pickSingle(const QString& prompt)
{
    SelectingScope scope(m_selecting, m_inputMode, m_cursor.get());
    const cad::ed::SelectionSetPtr set = m_context->select(prompt, cad::ed::kSelSingleEntity | cad::ed::kSelSinglePass);
    if (!set || set->isEmpty())
        return cad::db::ObjectId();
    return set->objectIds().front();
}

bool CDwgViewCtrl::unselect()
{
    const bool any = m_editor.unselect();
    if (any)
        redraw();
    return any;
}

void CDwgViewCtrl::selectAll()
{
    cad::db::Database* db = m_context ? m_context->database() : nullptr;
    if (!db)
        return;
    const cad::db::ObjectId space = db->getTILEMODE() ? db->getModelSpaceId() : db->getPaperSpaceId();
    cad::ed::SelectionSetPtr set = cad::ed::SelectionSet::create(m_context->databasePtr());
    if (auto block = space.tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead)) {
        for (const cad::db::ObjectId& id : block->entityIds()) {
            // Objects the user cannot see are not taken.
            if (isOnLayerWith(id, kHiddenLayer))
                continue;
            set->append(id);
            if (m_picker)
                m_picker->highlight(cad::ed::SelectionPath(cad::db::ObjectIdArray{id}), true);
        }
    }
    m_editor.setWorkingSelectionSet(set);
    m_editor.selectionChanged();
    redraw();
}

// ---- input settings ----------------------------------------------------------------------

void CDwgViewCtrl::setOsnapEnabled(bool on) { m_editor.setOsnap(on, m_editor.osnapModes()); }

void CDwgViewCtrl::setOsnapModes(uint32_t modes) { m_editor.setOsnap(m_editor.isOsnapOn(), modes); }

uint32_t CDwgViewCtrl::osnapModes() const { return m_editor.osnapModes(); }

bool CDwgViewCtrl::isOsnapEnabled() const { return m_editor.isOsnapOn(); }

// ---- commands ----------------------------------------------------------------------------

cad::db::HostAppServices* CDwgViewCtrl::services() const
{
    cad::db::Database* db = m_context ? m_context->database() : nullptr;
    if (db && db->appServices())
        return db->appServices();
    return cad::db::HostAppServices::defaultServices();
}

void CDwgViewCtrl::executeCommand(const QString& commandLine, bool echo) { m_runner.execute(commandLine, echo); }

bool CDwgViewCtrl::deferUntilIdle(std::function<void()> action) { return m_runner.deferUntilIdle(std::move(action)); }

cad::ed::CommandPtr CDwgViewCtrl::lookupCommand(const QString& name)
{
    if (name.compare(QLatin1String("REGEN"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("RE"), Qt::CaseInsensitive) == 0)
        return cad::ed::CommandPtr(new RegenCmd(this));
    return m_editor.command(name);
}

// ---- typed characters --------------------------------------------------------------------

void CDwgViewCtrl::onChar(int character, int repeatCount, int flags)
{
    const QString before = m_input.text();
    if (m_prompts.isOpen())
        m_prompts.current()->text = before;
    const int repeat = std::max(1, repeatCount);

    if (character == kBackspace) {
        for (int i = 0; i < repeat; ++i)
            m_input.removeChar();
    } else if (character == kEscape) {
        if (m_prompts.isWaiting() && !m_prompts.isOpen())
            m_prompts.typeAhead({true, QString()}); // for the next prompt: this one has its answer
        else
            respond(kCancelResponse);
        m_input.reset(false);
        if (m_inputMode == kIdle && !m_prompts.isWaiting())
            unselect();
    } else {
        for (int i = 0; i < repeat; ++i) {
            if (character == kBlank && m_inputMode == kIdle && !m_prompts.isWaiting() && m_input.text().isEmpty()
                && !m_trackerDraws) {
                if (!lastCommandLine().isEmpty()) {
                    setInputText(QString());
                    executeCommand(lastCommandLine(), true);
                }
                return;
            }
            if (m_input.addChar(QChar(character))) {
                if (m_inputMode == kIdle)
                    setPrompt(QString());
                continue;
            }
            const QString answer = m_input.text();
            m_input.reset(false);
            if (!m_prompts.isWaiting()) {
                setInputText(QString());
                if (answer.isEmpty()) {
                    if (!lastCommandLine().isEmpty())
                        executeCommand(lastCommandLine(), true);
                    else
                        setPrompt(QString());
                } else {
                    executeCommand(answer, true);
                }
                return;
            }
            if (!m_prompts.isOpen()) {
                // The prompt has its answer and has not ended yet: this one is for the next.
                m_prompts.typeAhead({false, answer});
                break;
            }
            if (m_inputMode == kPointPrompt || m_inputMode == kStringPrompt) {
                m_prompts.current()->text = answer;
                respond(kTextResponse);
            }
            break;
        }
    }

    if (m_inputMode == kStringPrompt && m_tracker && m_prompts.isOpen() && m_input.text() != before) {
        if (auto* st = dynamic_cast<cad::ed::StringTracker*>(m_tracker)) {
            st->setValue(m_input.text());
            if (m_trackerDraws) {
                if (cad::gs::View* view = activeView())
                    view->invalidate();
                redraw();
            }
        }
    }
    setInputText(m_input.text());
}

// ---- mouse -------------------------------------------------------------------------------

void CDwgViewCtrl::setCursorShown(bool shown)
{
    if (!m_cursor || m_cursor->isShown() == shown)
        return;
    m_cursor->setShown(shown);
    if (cad::gs::View* view = activeView())
        view->requestRedraw();
    redraw();
}

void CDwgViewCtrl::moveCursor(const QPoint& pos)
{
    if (m_cursor) {
        m_cursor->setPosition(pos.x(), pos.y());
        if (cad::gs::View* view = activeView())
            view->requestRedraw();
    }
}

void CDwgViewCtrl::applyOrtho(Point3d& point) const
{
    if (!m_basePoint)
        return;
    if (std::fabs(point.y - m_basePoint->y) < std::fabs(point.x - m_basePoint->x))
        point.y = m_basePoint->y;
    else
        point.x = m_basePoint->x;
}

bool CDwgViewCtrl::pointFromMouse(const QPoint& pos, Point3d& point, bool constrain, bool snap)
{
    point = m_editor.toEyeToWorld(pos.x(), pos.y());
    const int options = promptOptions();
    if (!(options & cad::ed::kGptNoUcsProjection) && !m_editor.toUcsToWorld(point))
        return false;
    if (!constrain)
        return true;
    if (m_ortho && m_basePoint && !m_editor.isSelectionClick())
        applyOrtho(point);
    else if (snap)
        m_editor.snap(point, m_basePoint);
    return true;
}

void CDwgViewCtrl::onMouseMove(const QPoint& pos, int flags)
{
    if (!isReady())
        return;
    updateModifiers(flags);
    moveCursor(pos);
    if (pos == m_lastMousePos)
        return;
    if (flags & kMiddleButton) {
        if (m_lastMousePos.x() >= 0)
            m_editor.pan(pos.x() - m_lastMousePos.x(), pos.y() - m_lastMousePos.y());
        m_lastMousePos = pos;
        redraw();
        return;
    }
    m_lastMousePos = pos;
    if (m_inputMode == kIdle) {
        m_editor.onMouseMove(flags, pos.x(), pos.y());
    } else if (m_inputMode == kPointPrompt) {
        Point3d p = m_editor.toEyeToWorld(pos.x(), pos.y());
        const int options = promptOptions();
        const bool orthoApplies = m_ortho && m_basePoint && !m_editor.isSelectionClick();
        if (orthoApplies)
            applyOrtho(p);
        if (!(options & cad::ed::kGptNoUcsProjection) && !m_editor.toUcsToWorld(p))
            return;
        if (!orthoApplies && !(options & cad::ed::kGptNoOsnap))
            m_editor.snap(p, m_basePoint);
        if (auto* pt = dynamic_cast<cad::ed::PointTracker*>(m_tracker))
            pt->setValue(p);
    }
    redraw();
}

void CDwgViewCtrl::onMButtonDown(const QPoint& pos, int flags)
{
    updateModifiers(flags);
    m_lastMousePos = pos;
}

void CDwgViewCtrl::onLButtonDown(const QPoint& pos, int flags)
{
    if (!isReady())
        return;
    updateModifiers(flags);
    moveCursor(pos);
    m_leftDown = true;
    m_lastMousePos = pos;
    if (m_inputMode == kIdle && !m_prompts.isWaiting()) {
        if (m_editor.onLeftClick(flags, pos.x(), pos.y(), this))
            redraw();
        return;
    }
    if (m_inputMode == kPointPrompt && m_prompts.isWaiting()) {
        Point3d p;
        if (!pointFromMouse(pos, p, true, !(promptOptions() & cad::ed::kGptNoOsnap)))
            return;
        m_prompts.current()->point = p;
        respond(kPointResponse);
    }
    redraw();
}

void CDwgViewCtrl::onLButtonUp(const QPoint& pos, int flags)
{
    if (!isReady())
        return;
    updateModifiers(flags);
    const bool wasDown = m_leftDown;
    m_leftDown = false;
    // Every release ends a capture.
    const bool captured = m_captured;
    m_captured = false;
    if (m_inputMode == kPointPrompt && m_prompts.isOpen()) {
        PromptLoop::Frame* frame = m_prompts.current();
        const bool endsDrag = (frame->options & cad::ed::kGptEndDrag) && frame->dragFromPress && wasDown;
        if (captured || endsDrag) {
            Point3d p;
            if (!pointFromMouse(pos, p, false, false))
                return;
            frame->point = p;
            respond(kPointResponse);
        }
    }
    // What the click changed may have moved the drawing's centres.
    m_editor.osnapManager().trackCentres(m_database.get());
}

void CDwgViewCtrl::onLButtonDblClk(const QPoint& pos, int flags)
{
    if (!isReady())
        return;
    updateModifiers(flags);
    moveCursor(pos);
    if (m_editor.onLeftDoubleClick(flags, pos.x(), pos.y(), this))
        redraw();
}

void CDwgViewCtrl::onRButtonDblClk(const QPoint& pos, int flags)
{
    if (!isReady())
        return;
    updateModifiers(flags);
    m_editor.onRightDoubleClick(flags, pos.x(), pos.y());
    redraw();
}

void CDwgViewCtrl::onMouseWheel(const QPoint& pos, int delta, int flags)
{
    if (!isReady() || delta == 0)
        return;
    updateModifiers(flags);
    moveCursor(pos);
    m_editor.onMouseWheel(flags, pos.x(), pos.y(), delta);
    moveCursor(pos);
    redraw();
}

bool CDwgViewCtrl::beginDragCallback(const Point3d&) { return true; }

bool CDwgViewCtrl::doubleClickCallback(int, int, int) { return true; }

// ---- the device --------------------------------------------------------------------------

bool CDwgViewCtrl::isReady() const { return m_device && !m_attaching; }

cad::gs::View* CDwgViewCtrl::activeView() const { return m_device ? m_device->activeView() : nullptr; }

void CDwgViewCtrl::attachDatabase(const cad::db::DatabasePtr& database, cad::gs::ColorRef background)
{
    releaseDevice();
    m_database = database;
    m_attaching = true;
    m_background = background;
    m_giContext = std::make_unique<cad::gi::ContextForDbDatabase>(database.get());
    m_giContext->enableGsModel(true);
    m_giContext->setPaletteBackground(background);

    // A saved hall knows its extents: the zoom needs no extents of its entities.
    createDevice(false);
    if (!zoomToRecordedExtents())
        zoomExtents();
    // Vectorised while the view is not shown yet: a build's progress may let events run.
    if (cad::gs::View* view = activeView())
        view->prepareFrame();

    m_context = cad::ed::CommandContext::create(this, database);
    if (cad::gs::View* view = activeView()) {
        m_picker = std::make_unique<cad::gs::ViewPicker>(view, m_device->gsModel());
        m_picker->setPickBox(std::max(1, services()->getPICKBOX()));
        m_context->setPicker(m_picker.get());
    }
    m_editor.initialize(m_device.get(), m_context.get());
    m_attaching = false;

    if (cad::gs::View* view = activeView()) {
        m_axis = createAxisDrawable(view);
        m_cursor = createCursorDrawable(view);
        m_cursor->setPickBox(m_selecting);
    }
    redraw();
}

bool CDwgViewCtrl::createDevice(bool zoomToExtents)
{
    cad::RefPtr<cad::gs::Device> device;
    try {
        device = createRenderDevice();
    } catch (const cad::Error&) {
        device.reset();
    }
    if (!device)
        return false;
    device->setBackgroundColor(m_background);
    if (!m_giContext || !m_giContext->database())
        return false;
    m_device = cad::gs::setupActiveLayoutViews(device.get(), m_giContext.get());
    if (!m_device)
        return false;
    onSize(clientRect());
    if (zoomToExtents)
        zoomExtents();
    redraw();
    return true;
}

void CDwgViewCtrl::releaseDevice()
{
    if (m_device) {
        if (cad::gs::View* view = activeView()) {
            if (m_axis)
                view->erase(m_axis.get());
            if (m_cursor)
                view->erase(m_cursor.get());
        }
    }
    m_editor.uninitialize();
    if (m_context)
        m_context->setPicker(nullptr);
    m_picker.reset();
    m_device.reset();
    m_axis.reset();
    m_cursor.reset();
}

void CDwgViewCtrl::onSize(const QRect& rect)
{
    if (!m_device)
        return;
    m_device->onSize(cad::gs::DCRect(cad::gs::DCPoint(0, rect.height()), cad::gs::DCPoint(rect.width(), 0)));
}

void CDwgViewCtrl::onPaint()
{
    if (!isReady())
        return;
    try {
        m_device->update();
    } catch (const cad::Error&) {
        // The next paint tries again.
    }
    m_editor.frameShown();
}

bool CDwgViewCtrl::hasEntities() const
{
    if (!m_database)
        return false;
    const cad::db::ObjectId space =
        m_database->getTILEMODE() ? m_database->getModelSpaceId() : m_database->getPaperSpaceId();
    auto block = space.tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
    return block && !block->entityIds().empty();
}

void CDwgViewCtrl::zoomExtents()
{
    if (!m_device || m_device->numViews() == 0)
        return;
    cad::gs::View* view = m_device->viewAt(0);
    cad::ge::Extents3d eye;
    const bool any = hasEntities() && view->viewExtents(eye) && eye.isValidExtents();
    const double size = any ? std::max(eye.maxPoint().x - eye.minPoint().x, eye.maxPoint().y - eye.minPoint().y) : 0.0;
    if (any && std::isfinite(size) && size > kFlatTolerance) {
        view->zoomToExtents(1.02);
    } else {
        // Nothing to show, or one point: a hall-sized plan window (100 m by 70 m), at the
        // origin or about the point.
        const double unit = m_database && m_database->getMEASUREMENT() == cad::db::kEnglish ? 25.4 : 1.0;
        const double w = kDefaultFieldWidthMm / unit, h = kDefaultFieldHeightMm / unit;
        Point3d target(w / 2.0, h / 2.0, 0.0);
        if (any && std::isfinite(size))
            target = view->eyeToWorldMatrix() * eye.center();
        view->setView(target + Vector3d::kZAxis(), target, Vector3d::kYAxis(), w, h, cad::gs::View::kParallel);
    }
    redraw();
}

bool CDwgViewCtrl::zoomToRecordedExtents()
{
    cad::gs::View* view = m_device && m_device->numViews() > 0 ? m_device->viewAt(0) : nullptr;
    if (!view || !m_database || !m_database->getTILEMODE())
        return false;
    const Point3d lo = m_database->getEXTMIN(), hi = m_database->getEXTMAX();
    const cad::ge::Extents3d recorded(lo, hi);
    for (double v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
        if (!std::isfinite(v) || std::fabs(v) >= 1e19)
            return false;
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z) || std::max(hi.x - lo.x, hi.y - lo.y) <= kFlatTolerance)
        return false;
    auto space = m_database->getModelSpaceId().tryOpen<cad::db::BlockTableRecord>(cad::db::kForRead);
    if (!space)
        return false;
    // The references' insertion points: inside, and spread over most of the box.
    cad::ge::Extents3d points;
    const double slack = 1e-6 * std::max({1.0, hi.x - lo.x, hi.y - lo.y});
    for (const cad::db::ObjectId& id : space->entityIds()) {
        auto ref = id.tryOpen<cad::db::BlockReference>(cad::db::kForRead);
        if (!ref)
            continue;
        const Point3d p = ref->position();
        if (p.x < lo.x - slack || p.x > hi.x + slack || p.y < lo.y - slack || p.y > hi.y + slack)
            return false;
        points.addPoint(p);
    }
    if (!points.isValidExtents())
        return false;
    const cad::ge::Vector3d spread = points.diagonal();
    if (!(hi.x - lo.x <= 1.5 * spread.x && hi.y - lo.y <= 1.5 * spread.y))
        return false;
    const cad::ge::Matrix3d toEye = view->viewingMatrix();
    cad::ge::Extents3d eye;
    for (int i = 0; i < 8; ++i)
        eye.addPoint(toEye * recorded.corner(i));
    view->zoomToEyeExtents(eye, 1.02);
    redraw();
    return true;
}

void CDwgViewCtrl::recordDrawingExtents()
{
    cad::gs::View* view = activeView();
    cad::gs::Model* model = m_device ? m_device->gsModel() : nullptr;
    if (!view || !model || !m_database || model->database() != m_database.get())
        return;
    model->prepare(view);
    cad::ge::Extents3d world;
    if (!model->extents(m_database->getModelSpaceId(), cad::ge::Matrix3d(), world))
        world = cad::ge::Extents3d();
    m_database->recordExtents(world);
}

void CDwgViewCtrl::onMButtonDblClk(int x, int y)
{
    if (!isReady())
        return;
    zoomExtents();
    moveCursor(QPoint(x, y));
    redraw();
}

void CDwgViewCtrl::zoomToEntity(const cad::db::ObjectId& id)
{
    auto entity = id.tryOpen<cad::db::Entity>(cad::db::kForRead);
    cad::gs::View* view = activeView();
    if (!entity || !view)
        return;
    cad::ge::Extents3d ext;
    if (!entity->getGeomExtents(ext) || !ext.isValidExtents())
        return;
    // A side without size (a horizontal line, a point) gets a tenth of the other, a point
    // a square of kPointFieldMm.
    Point3d low = ext.minPoint(), high = ext.maxPoint();
    const double w = high.x - low.x, h = high.y - low.y;
    const double unit = m_database && m_database->getMEASUREMENT() == cad::db::kEnglish ? 25.4 : 1.0;
    const double pad = std::max(std::max(w, h) / 10.0, kPointFieldMm / unit) / 2.0;
    if (w <= kFlatTolerance) {
        low.x -= pad;
        high.x += pad;
    }
    if (h <= kFlatTolerance) {
        low.y -= pad;
        high.y += pad;
    }
    zoomWindow(low, high, view);
}

void CDwgViewCtrl::regen()
{
    if (!m_device)
        return;
    m_device->invalidate();
    if (cad::gs::Model* model = m_device->gsModel())
        model->invalidate(cad::gs::kInvalidateAll);
    redraw();
}

bool CDwgViewCtrl::isRegenRequired(cad::gs::View* view) const
{
    cad::gs::Device* device = view ? view->device() : nullptr;
    if (!device || !device->hasProperty(QStringLiteral("RegenCoef")))
        return false;
    return device->property(QStringLiteral("RegenCoef")).toDouble() > 1.0;
}

void CDwgViewCtrl::propagateViewChanges(bool force)
{
    cad::gs::View* view = activeView();
    if (!view || !m_database)
        return;
    auto vp = view->viewportObjectId().tryOpen<cad::db::ViewportTableRecord>(cad::db::kForRead);
    if (!vp)
        return;

    const Point3d target = view->target();
    Vector3d direction = view->position() - target;
    if (direction.isZeroLength()) {
        direction = view->eyeToWorldMatrix() * Vector3d::kZAxis();
        direction = direction.isZeroLength() ? Vector3d::kZAxis() : direction.normal();
    }
    direction = direction.normal();
    Vector3d standardUp = direction.isParallelTo(Vector3d::kZAxis())
                              ? Vector3d::kYAxis()
                              : (Vector3d::kZAxis() - direction * direction.z).normal();
    const double a = standardUp.angleTo(view->upVector(), direction);
    double twist = a < 1e-12 ? 0.0 : 2.0 * M_PI - a;
    if (twist >= 2.0 * M_PI - 1e-12)
        twist = 0.0;

    cad::db::ViewData data = vp->view();
    const bool perspective = view->isPerspective();
    const bool same = data.target.isEqualTo(target) && data.viewDirection.normal().isEqualTo(direction)
                      && std::fabs(data.viewTwist - twist) <= 1e-10 && data.center.x == 0.0 && data.center.y == 0.0
                      && std::fabs(data.width - view->fieldWidth()) <= 1e-10
                      && std::fabs(data.height - view->fieldHeight()) <= 1e-10 && bool(data.viewMode & 1) == perspective
                      && std::fabs(data.lensLength - view->lensLength()) <= 1e-10;
    int mode = int(view->mode());
    if (mode < 1 || mode > 6)
        mode = 0;
    if (same && !force && data.renderMode == mode)
        return;

    data.target = target;
    data.viewDirection = direction;
    data.viewTwist = twist;
    data.center = cad::ge::Point2d(0.0, 0.0);
    data.width = view->fieldWidth();
    data.height = view->fieldHeight();
    data.viewMode = perspective ? (data.viewMode | 1) : (data.viewMode & ~1);
    data.lensLength = view->lensLength();
    data.renderMode = mode;
    vp.reset();
    // The camera is no part of the drawing's undo history, and moving it changes nothing
    // that would need saving.
    try {
        const cad::db::NoUndoScope noUndo(*m_database);
        auto writable = view->viewportObjectId().tryOpen<cad::db::ViewportTableRecord>(cad::db::kForWrite);
        if (writable)
            writable->setView(data);
    } catch (const cad::Error&) {
    }
    if (!same && isRegenRequired(view))
        regen();
}

cad::ge::Extents3d CDwgViewCtrl::viewExtents() const
{
    cad::gs::View* view = activeView();
    if (!view)
        return cad::ge::Extents3d();
    const Point3d t = view->target();
    const double w = view->fieldWidth() / 2.0;
    const double h = view->fieldHeight() / 2.0;
    return cad::ge::Extents3d(Point3d(t.x - w, t.y - h, t.z), Point3d(t.x + w, t.y + h, t.z));
}

Point3d CDwgViewCtrl::screenToWorld(double x, double y) const
{
    return CursorDrawable::pixelToWorld(activeView(), x, y);
}
