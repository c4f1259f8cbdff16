#pragma once

// Commands of the main window run from its command line and answered as a user would:
// typed lines in the drawing, clicks, and the dialogs they open.

#include "ShellTestSupport.h"

#include "cad/db/Entity.h"
#include "cad/ge/Extents3d.h"
#include "db/DbModify.h"

#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <vector>

namespace commandtest {

using namespace shelltest;

inline MvDwgViewCtrl* cmdView() { return window()->view(); }

inline void sendKey(Qt::Key k, const QString& text)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(cmdView(), &e);
}

// Types a line into the drawing and ends it with Enter (an empty line: Enter alone).
inline void typeLine(const QString& text)
{
    for (const QChar c : text)
        sendKey(c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()), QString(c));
    sendKey(Qt::Key_Return, QStringLiteral("\r"));
}

inline void sendEscape() { sendKey(Qt::Key_Escape, QStringLiteral("\x1b")); }

// Steps run one after the other, each once a new prompt waits (or, for a step that answers
// a dialog, once the dialog shows: see onDialog). Stuck for ten seconds: what waits is
// cancelled and the test fails on its results.
inline void runScript(std::vector<std::function<void()>> steps)
{
    struct State {
        std::vector<std::function<void()>> steps;
        size_t next = 0;
        quint64 serial = 0;
        QElapsedTimer clock;
    };
    auto state = std::make_shared<State>();
    state->steps = std::move(steps);
    state->serial = cmdView()->promptSerial();
    state->clock.start();
    auto* timer = new QTimer(window());
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [state, timer] {
        if (state->next >= state->steps.size()) {
            timer->deleteLater();
            return;
        }
        if (cmdView()->isPromptWaiting() && cmdView()->promptSerial() != state->serial) {
            state->serial = cmdView()->promptSerial();
            state->clock.restart();
            state->steps[state->next++]();
            return;
        }
        if (state->clock.elapsed() > 10000) {
            state->clock.restart();
            cmdView()->cancelRunningInput();
        }
    });
    timer->start();
}

inline std::function<void()> typed(const char* text)
{
    const QString t = QString::fromUtf8(text);
    return [t] { typeLine(t); };
}

inline std::function<void()> esc()
{
    return [] { sendEscape(); };
}

// Steps from answers: a text is typed, null is Escape.
inline std::vector<std::function<void()>> answers(std::initializer_list<const char*> list)
{
    std::vector<std::function<void()>> steps;
    for (const char* a : list)
        steps.push_back(a ? typed(a) : esc());
    return steps;
}

// Runs fn on the next modal dialog once it shows.
inline void onDialog(std::function<void(QDialog*)> fn)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            fn(dialog);
        }
    });
    timer->start();
}

// Chooses a row of the option picker once it shows.
inline void chooseRow(int row)
{
    onDialog([row](QDialog* d) {
        auto* dialog = qobject_cast<GetOptionDlg*>(d);
        ASSERT_TRUE(dialog);
        dialog->listView()->setCurrentIndex(dialog->model()->index(row, 0));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
    });
}

inline void runCommand(const QString& line, std::vector<std::function<void()>> steps)
{
    runScript(std::move(steps));
    cmdView()->executeCommand(line, true);
    settle();
}

inline cad::db::ObjectIdArray modelSpaceIds()
{
    return database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead)->entityIds();
}

// A coordinate with four decimals, no negative zero.
inline QString coord(double v) { return QString::number(double(qRound64(v * 1e4)) / 1e4 + 0.0, 'f', 4); }

// Every model-space entity: class, layer and extents (handles left out).
inline QStringList shapes(const cad::db::ObjectIdArray& ids)
{
    QStringList out;
    for (const cad::db::ObjectId& id : ids) {
        auto e = id.open<cad::db::Entity>(cad::db::kForRead);
        cad::ge::Extents3d ext;
        e->getGeomExtents(ext);
        out << QStringLiteral("%1 %2 %3,%4 %5,%6")
                   .arg(QLatin1String(e->isA().name), e->layer())
                   .arg(coord(ext.minPoint().x), coord(ext.minPoint().y), coord(ext.maxPoint().x),
                        coord(ext.maxPoint().y));
    }
    return out;
}

// A new drawing with nothing in model space and nothing to undo.
class CommandTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
        DbModify::eraseIds(modelSpaceIds());
        database()->clearUndo();
        database()->setSaved();
        cmdView()->historyBox()->clear();
    }
};

} // namespace commandtest
