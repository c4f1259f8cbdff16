#include "widgets/LoopProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace loopprogresstest {

// A window that counts how often it was painted.
class Counted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

QProgressDialog* shownDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace loopprogresstest

using namespace loopprogresstest;

TEST(LoopProgress, ALongLoopShowsItsProgressAndTheWindowRepaints)
{
    Counted window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        // Shown from the first step on, as a loop past its delay.
        LoopProgress progress(QStringLiteral("working"), 100, &window, 0);
        const int before = window.paints;
        for (int i = 0; i < 100; ++i) {
            window.update();
            progress.step(i);
            QTest::qSleep(2);
        }
        EXPECT_TRUE(progress.shown());
        QProgressDialog* dialog = shownDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->labelText(), QStringLiteral("working"));
        EXPECT_EQ(dialog->maximum(), 100);
        EXPECT_GT(dialog->value(), 50);
        EXPECT_EQ(dialog->parentWidget(), &window);
        // The window was painted while the loop ran, without a return to the event loop.
        EXPECT_GT(window.paints, before);
    }
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST(LoopProgress, AShortLoopShowsNothing)
{
    LoopProgress progress(QStringLiteral("working"), 1000, nullptr);
    for (int i = 0; i < 1000; ++i)
        progress.step(i);
    EXPECT_FALSE(progress.shown());
    EXPECT_EQ(shownDialog(), nullptr);
}
