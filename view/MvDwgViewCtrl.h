#pragma once

#include "cad/ge/Point3d.h"
#include "view/CDwgViewCtrl.h"
#include "view/ViewFrame.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;

// The drawing view widget: the render device draws into it (ViewFrame), with the command
// line below it (a prompt field and an input field in one framed row, and the history
// box), placed into the layout of the container it is built with. It turns the widget's
// mouse, wheel, key, focus, resize and paint events into the view control's handlers,
// offers a context menu for the common editing commands and signals selection changes
// and the cursor's world position.
class MvDwgViewCtrl : public QWidget, public CDwgViewCtrl {
    Q_OBJECT
public:
    // The container must already have a layout; the command row and the history box are
    // added to it (the caller adds the widget itself).
    explicit MvDwgViewCtrl(QWidget* container);
    ~MvDwgViewCtrl() override;

    void emitSelectionChange();

    QLineEdit* promptField() { return &m_promptField; }
    QLineEdit* inputField() { return &m_inputField; }
    QTextEdit* historyBox() { return &m_history; }
    QLabel* commandRow() const { return m_commandRow; }
    // The history as lines.
    QStringList historyLines() const;
    // The frame as shown (drawn first where it is out of date).
    QImage grabFramebuffer() { return m_frame.grab(); }
    bool isOpenGL() const { return m_frame.isOpenGL(); }
    // Wheel notches show the last scene scaled (see ViewFrame::zoomStep).
    bool showsScaledScene() const { return m_frame.showsScaledScene(); }
    // Paints the frame now (see ViewFrame::paintNow).
    void paintNow() { m_frame.paintNow(); }
    // See ViewFrame::holdScene.
    void holdScene(bool held, bool drawNow = true) { m_frame.holdScene(held, drawNow); }
    bool sceneHeld() const { return m_frame.sceneHeld(); }
    // Vectorises up to most of the drawing's changed entities (without drawing them);
    // answers how many are left.
    size_t prepareScene(size_t most);

    // CDwgViewCtrl
    void redraw() override;
    void setPrompt(const QString& text) override;
    void setInputText(const QString& text) override;
    void appendHistory(const QString& text) override;
    cad::RefPtr<cad::gs::Device> createRenderDevice() override;
    QRect clientRect() const override;
    void releaseDevice() override;

    // Lines the history keeps; the oldest drop off.
    static constexpr int kHistoryLines = 500;
    // Wheel delta of one notch.
    static constexpr int kWheelNotch = 120;

    // Mouse flags of a Qt event.
    static int toMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

signals:
    void onSelectionChange();
    void mousePosChanged(cad::ge::Point3d pt);

public slots:
    void menuTriggered(QAction* action);
    bool onEnterCmd(QString strCmd);
    void onEnterReturn();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    void onSelectionChanged() override { emitSelectionChange(); }

private:
    void runTyped(const QString& text);
    void takeKeyboard();
    void fitPromptField();
    void showContextMenu(const QPoint& globalPos);

    QLineEdit m_promptField;
    QLineEdit m_inputField;
    QTextEdit m_history;
    QLabel* m_commandRow = nullptr;
    bool m_typingInView = false;
    ViewFrame m_frame;
    // Wheel delta not yet a whole notch.
    int m_wheelDelta = 0;
    // A right press opens its menu once no second press made it a double click.
    QTimer m_menuTimer;
    QPoint m_menuPos;
    QElapsedTimer m_rightPress;
    QElapsedTimer m_rightDoubleClick;
    static constexpr int kPromptPadding = 6;
};
