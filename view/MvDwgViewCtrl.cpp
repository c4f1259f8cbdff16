#include "view/MvDwgViewCtrl.h"

#include "cad/Error.h"
#include "cad/gs/LayoutHelper.h"
#include "common/AppContext.h"
#include "view/UndoProgressDialog.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

namespace mvdwgviewctrl {

// Runs an event handler of the view control. An error of the core must not cross Qt's
// event loop: it is written to the debug output and the event is over.
template <class F>
void guarded(F&& handler)
{
    try {
        handler();
    } catch (const cad::Error& e) {
        qDebug() << e.description();
    }
}

} // namespace mvdwgviewctrl

using mvdwgviewctrl::guarded;

MvDwgViewCtrl::MvDwgViewCtrl(QWidget* container)
    : QWidget(container), m_promptField(this), m_inputField(this), m_history(container), m_frame(this, this)
{
    AppContext::setSceneHoldHandler(
        [](MvDwgViewCtrl* view, bool held, bool drawNow) { view->holdScene(held, drawNow); },
        [](MvDwgViewCtrl* view, size_t most) { return view->prepareScene(most); });
    installUndoProgressDialog();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    m_menuTimer.setSingleShot(true);
    connect(&m_menuTimer, &QTimer::timeout, this, [this] { showContextMenu(m_menuPos); });

    m_commandRow = new QLabel(container);
    m_commandRow->setFixedHeight(20);
    m_commandRow->setFrameStyle(QFrame::Box);
    auto* rowLayout = new QHBoxLayout(m_commandRow);
    rowLayout->setSpacing(0);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    m_promptField.setParent(m_commandRow);
    m_inputField.setParent(m_commandRow);
    rowLayout->addWidget(&m_promptField);
    rowLayout->addWidget(&m_inputField);
    if (QLayout* layout = container ? container->layout() : nullptr) {
        layout->addWidget(m_commandRow);
        layout->addWidget(&m_history);
    }
    m_commandRow->setVisible(true);
    m_promptField.setVisible(true);
    m_inputField.setVisible(true);
    m_history.setVisible(true);

    m_promptField.setReadOnly(true);
    m_promptField.setFrame(false);
    m_promptField.setFixedHeight(18);
    m_promptField.setFocusPolicy(Qt::NoFocus);
    m_inputField.setFrame(false);
    m_inputField.setFixedHeight(18);
    m_history.setReadOnly(true);
    m_history.setAcceptRichText(false);
    m_history.document()->setMaximumBlockCount(kHistoryLines);
    m_history.setFixedHeight(100);
    m_promptField.setText(commandPrompt());
    fitPromptField();

    m_inputField.installEventFilter(this);
    connect(&m_inputField, &QLineEdit::textChanged, this, &MvDwgViewCtrl::onEnterCmd);
    connect(&m_inputField, &QLineEdit::returnPressed, this, &MvDwgViewCtrl::onEnterReturn);
}

MvDwgViewCtrl::~MvDwgViewCtrl()
{
    m_inputField.removeEventFilter(this);
    // The device goes before the window it draws into.
    releaseDevice();
}

void MvDwgViewCtrl::emitSelectionChange() { emit onSelectionChange(); }

QStringList MvDwgViewCtrl::historyLines() const
{
    QString text = m_history.toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

int MvDwgViewCtrl::toMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= kLeftButton;
    if (buttons & Qt::RightButton)
        flags |= kRightButton;
    if (buttons & Qt::MiddleButton)
        flags |= kMiddleButton;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShift;
    if (modifiers & Qt::ControlModifier)
        flags |= kControl;
    return flags;
}

// ---- window operations of the view control -----------------------------------------------

void MvDwgViewCtrl::redraw() { m_frame.requestFrame(); }

void MvDwgViewCtrl::setPrompt(const QString& text)
{
    m_promptField.setText(text.isEmpty() ? commandPrompt() : text);
    fitPromptField();
    setFocus();
}

void MvDwgViewCtrl::fitPromptField()
{
    // The field is as wide as its text; the input field takes the rest of the row.
    const QMargins margins = m_promptField.textMargins() + m_promptField.contentsMargins();
    const int textWidth = QFontMetrics(m_promptField.font()).horizontalAdvance(m_promptField.text());
    m_promptField.setFixedWidth(textWidth + margins.left() + margins.right() + kPromptPadding);
    m_promptField.setCursorPosition(0);
}

void MvDwgViewCtrl::setInputText(const QString& text)
{
    {
        const QScopedValueRollback<bool> typing(m_typingInView, true);
        m_inputField.setText(text);
    }
    setFocus();
}

void MvDwgViewCtrl::appendHistory(const QString& text)
{
    // Plain text: names read from drawings or typed by the user are never markup.
    QTextCursor cursor(m_history.document());
    cursor.movePosition(QTextCursor::End);
    if (!m_history.document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    if (QScrollBar* bar = m_history.verticalScrollBar())
        bar->setValue(bar->maximum());
}

cad::RefPtr<cad::gs::Device> MvDwgViewCtrl::createRenderDevice() { return m_frame.createDevice(); }

size_t MvDwgViewCtrl::prepareScene(size_t most)
{
    cad::gs::LayoutHelper* helper = isReady() ? device() : nullptr;
    if (!helper || !helper->gsModel())
        return 0;
    if (most > 0)
        helper->gsModel()->prepare(helper->activeView(), most);
    return helper->gsModel()->pendingCount();
}

void MvDwgViewCtrl::releaseDevice()
{
    m_frame.release([this] { CDwgViewCtrl::releaseDevice(); });
}

QRect MvDwgViewCtrl::clientRect() const { return QRect(0, 0, width(), height()); }

// ---- command line ----------------------------------------------------------------------

void MvDwgViewCtrl::runTyped(const QString& text)
{
    // Text typed while a prompt waits answers it; otherwise it is a command line.
    if (!answerPrompt(text))
        executeCommand(text, true);
}

void MvDwgViewCtrl::onEnterReturn()
{
    if (m_typingInView)
        return;
    const QString text = m_inputField.text();
    {
        const QScopedValueRollback<bool> typing(m_typingInView, true);
        m_inputField.clear();
    }
    runTyped(text);
    setFocus();
}

bool MvDwgViewCtrl::onEnterCmd(QString strCmd)
{
    if (m_typingInView || strCmd.isEmpty() || strCmd.back() != QLatin1Char(' '))
        return false;
    {
        const QScopedValueRollback<bool> typing(m_typingInView, true);
        m_inputField.clear();
    }
    if (isPromptWaiting())
        runTyped(strCmd.chopped(1));
    else
        executeCommand(strCmd, true);
    setFocus();
    return true;
}

void MvDwgViewCtrl::menuTriggered(QAction* action)
{
    if (!action)
        return;
    const QString name = action->objectName();
    if (name == QLatin1String("enter"))
        onChar(kReturn, 1, 0);
    else if (name == QLatin1String("cancel"))
        onChar(kEscape, 1, 0);
    else
        executeCommand(name, true);
}

// ---- events ------------------------------------------------------------------------------

void MvDwgViewCtrl::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const int flags = toMouseFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        guarded([&] { onLButtonDown(event->position().toPoint(), flags); });
    else if (event->button() == Qt::MiddleButton)
        onMButtonDown(event->position().toPoint(), flags);
    else if (event->button() == Qt::RightButton)
        m_rightPress.start();
    QWidget::mousePressEvent(event);
}

void MvDwgViewCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        guarded([&] { onLButtonUp(event->position().toPoint(), toMouseFlags(event->buttons(), event->modifiers())); });
    event->ignore();
}

void MvDwgViewCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::MiddleButton)
        guarded([&] { onMButtonDblClk(pos.x(), pos.y()); });
    else if (event->button() == Qt::LeftButton)
        guarded([&] { onLButtonDblClk(pos, toMouseFlags(event->buttons(), event->modifiers())); });
    else if (event->button() == Qt::RightButton) {
        // The plan view instead of the menu of the first press.
        m_menuTimer.stop();
        m_rightDoubleClick.start();
        guarded([&] { onRButtonDblClk(pos, toMouseFlags(event->buttons(), event->modifiers())); });
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MvDwgViewCtrl::takeKeyboard()
{
    // Keys typed with the pointer over the drawing are commands. The command line's own
    // field keeps what is being typed there; a cell editor of the panel loses the focus
    // and so is committed and closed first. Another window (a dialog, an open list)
    // keeps its keys.
    QWidget* focus = QApplication::focusWidget();
    if (focus == this || focus == &m_inputField || !isActiveWindow() || QApplication::activePopupWidget())
        return;
    setFocus(Qt::MouseFocusReason);
}

void MvDwgViewCtrl::mouseMoveEvent(QMouseEvent* event)
{
    takeKeyboard();
    setCursorShown(true);
    const QPoint pos = event->position().toPoint();
    guarded([&] { onMouseMove(pos, toMouseFlags(event->buttons(), event->modifiers())); });
    QWidget::mouseMoveEvent(event);
    emit mousePosChanged(screenToWorld(pos.x(), pos.y()));
}

void MvDwgViewCtrl::wheelEvent(QWheelEvent* event)
{
    // Small deltas (fine wheels, touchpads) add up to whole notches; each notch is one step.
    m_wheelDelta += event->angleDelta().y();
    const int notches = m_wheelDelta / kWheelNotch;
    m_wheelDelta -= notches * kWheelNotch;
    for (int i = 0; i < std::abs(notches); ++i)
        guarded([&] {
            m_frame.zoomStep([&] {
                onMouseWheel(event->position().toPoint(), notches > 0 ? kWheelNotch : -kWheelNotch,
                             toMouseFlags(event->buttons(), event->modifiers()));
            });
        });
    event->accept();
}

void MvDwgViewCtrl::keyPressEvent(QKeyEvent* event)
{
    int character = 0;
    switch (event->key()) {
    case Qt::Key_Backspace: character = kBackspace; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: character = kReturn; break;
    case Qt::Key_Escape: character = kEscape; break;
    case Qt::Key_Space: character = kBlank; break;
    default: break;
    }
    const QScopedValueRollback<bool> typing(m_typingInView, true);
    if (character) {
        guarded([&] { onChar(character, 1, 0); });
        return;
    }
    // Printable text as typed (any case, any script); function, arrow and editing keys do nothing.
    for (const QChar c : event->text())
        if (c.isPrint())
            guarded([&] { onChar(c.unicode(), 1, 0); });
}

void MvDwgViewCtrl::inputMethodEvent(QInputMethodEvent* event)
{
    const QScopedValueRollback<bool> typing(m_typingInView, true);
    for (const QChar c : event->commitString())
        if (c.isPrint())
            guarded([&] { onChar(c.unicode(), 1, 0); });
    event->accept();
}

void MvDwgViewCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // No cross-hair stays where the pointer left (a zoom from the toolbar would move it).
    setCursorShown(false);
}

void MvDwgViewCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    setCursor(Qt::BlankCursor);
}

void MvDwgViewCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    setCursor(Qt::ArrowCursor);
}

bool MvDwgViewCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the input field cancels like Escape in the drawing.
    if (watched == &m_inputField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        {
            const QScopedValueRollback<bool> typing(m_typingInView, true);
            m_inputField.clear();
        }
        onChar(kEscape, 1, 0);
        return true;
    }
    // An empty field has nothing to undo, redo, select or copy: those keys are the window's.
    if (watched == &m_inputField && event->type() == QEvent::ShortcutOverride && m_inputField.text().isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        for (QKeySequence::StandardKey k :
             {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll, QKeySequence::Copy})
            if (key->matches(k)) {
                event->ignore();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void MvDwgViewCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    const int interval = QApplication::doubleClickInterval();
    if (event->reason() == QContextMenuEvent::Mouse && m_rightPress.isValid() && m_rightPress.elapsed() < 100) {
        // The menu of a right press waits for the double-click time: a second press makes
        // it a right double click, which shows the plan view and no menu.
        if (m_menuTimer.isActive() || (m_rightDoubleClick.isValid() && m_rightDoubleClick.elapsed() < interval))
            return;
        m_menuPos = event->globalPos();
        m_menuTimer.start(interval);
        return;
    }
    showContextMenu(event->globalPos());
}

void MvDwgViewCtrl::showContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    auto addEntry = [&menu](const QString& text, const QString& name) {
        QAction* a = menu.addAction(text);
        a->setObjectName(name);
        menu.addSeparator();
        menu.addSeparator();
    };
    if (inputMode() != kIdle || isPromptWaiting()) {
        menu.addSeparator();
        menu.addSeparator();
        addEntry(tr("enter"), QStringLiteral("enter"));
        addEntry(tr("cancel"), QStringLiteral("cancel"));
    } else {
        addEntry(tr("move"), QStringLiteral("move"));
        addEntry(tr("rotate"), QStringLiteral("rotate"));
        addEntry(tr("scale"), QStringLiteral("scale"));
        addEntry(tr("copy"), QStringLiteral("copy"));
        addEntry(tr("del"), QStringLiteral("del"));
    }
    connect(&menu, &QMenu::triggered, this, &MvDwgViewCtrl::menuTriggered);
    menu.exec(globalPos);
}

void MvDwgViewCtrl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowClosed(false);
}

void MvDwgViewCtrl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The window closed: whatever waits for input is cancelled.
    if (!event->spontaneous() && !window()->isVisible())
        setWindowClosed(true);
}

void MvDwgViewCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_frame.resize(width(), height());
}

void MvDwgViewCtrl::paintEvent(QPaintEvent* event) { m_frame.paint(event); }

#include "moc_MvDwgViewCtrl.cpp"
