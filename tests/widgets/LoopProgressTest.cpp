#include "widgets/LoopProgress.h"

#include "widgets/AppWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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

// The default show-after time set for one test.
class ShowAfter {
public:
    explicit ShowAfter(int ms) { LoopProgress::setShowAfter(ms); }
    ~ShowAfter() { LoopProgress::setShowAfter(LoopProgress::kShowAfterMs); }
    ShowAfter(const ShowAfter&) = delete;
    ShowAfter& operator=(const ShowAfter&) = delete;
};

// Shows window at the given size; whether it came on screen.
bool exposed(QWidget& window, int width, int height)
{
    window.resize(width, height);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

bool hasVisibleCancel(QProgressDialog* dialog)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible())
            return true;
    return false;
}

} // namespace loopprogresstest

using namespace loopprogresstest;

TEST(LoopProgress, ALongLoopShowsItsProgressAndTheWindowRepaints)
{
    Counted window;
    ASSERT_TRUE(exposed(window, 200, 100));
    {
        // Shown from the first step on, as a loop past its delay.
        LoopProgress progress(QStringLiteral("working"), 100, &window, false, 0);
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
        EXPECT_FALSE(hasVisibleCancel(dialog));
        EXPECT_FALSE(progress.cancelled());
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

TEST(LoopProgress, CancelOverTheMainWindowStopsTheLoop)
{
    QMainWindow window;
    ASSERT_TRUE(exposed(window, 300, 200));
    AppWindow::setMainWindow(&window);
    const ShowAfter now(0);
    // Clicks Cancel on the first progress dialog that shows; its parent and whether it had the button.
    QWidget* parentSeen = nullptr;
    bool cancelShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QProgressDialog* d = shownDialog(); d && !d->wasCanceled()) {
            parentSeen = d->parentWidget();
            cancelShown = hasVisibleCancel(d);
            d->cancel();
        }
    });
    poll.start(1);
    {
        LoopProgress progress(QStringLiteral("working"), 1000000, nullptr, true);
        QElapsedTimer clock;
        clock.start();
        qsizetype i = 0;
        while (progress.step(i) && clock.elapsed() < 5000) {
            ++i;
            QTest::qSleep(1);
        }
        EXPECT_TRUE(progress.cancelled());
        EXPECT_LT(i, 1000000);
        // Once cancelled it stays so.
        EXPECT_FALSE(progress.step(i + 1));
        EXPECT_EQ(parentSeen, &window);
        EXPECT_TRUE(cancelShown);
    }
    EXPECT_EQ(shownDialog(), nullptr);
    AppWindow::setMainWindow(nullptr);
}

// Parts share one bar: each part's steps count on from its start, and the total can be set
// once the first part has looked.
TEST(LoopProgress, PartsMoveOneBar)
{
    QWidget window;
    ASSERT_TRUE(exposed(window, 300, 200));
    LoopProgress progress(QStringLiteral("working"), 10, &window, false, 0);
    EXPECT_TRUE(progress.step(3));
    QProgressDialog* d = shownDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value(), 3);
    progress.setTotal(40);
    EXPECT_EQ(d->maximum(), 40);
    progress.startPart(10);
    EXPECT_EQ(progress.partStart(), 10);
    QTest::qSleep(60); // past the time between two updates
    EXPECT_TRUE(progress.step(5));
    EXPECT_EQ(d->value(), 15);
}

// A click on Cancel stops the loop at its very next step; finish() closes the dialog for good.
TEST(LoopProgress, CancelStopsTheNextStepAndFinishClosesTheDialog)
{
    QWidget window;
    ASSERT_TRUE(exposed(window, 300, 200));
    {
        LoopProgress progress(QStringLiteral("working"), 100, &window, true, 0);
        EXPECT_TRUE(progress.step(0));
        ASSERT_TRUE(shownDialog());
        shownDialog()->cancel();
        EXPECT_FALSE(progress.step(1));
        EXPECT_TRUE(progress.cancelled());
    }
    LoopProgress progress(QStringLiteral("working"), 100, &window, false, 0);
    EXPECT_TRUE(progress.step(0));
    ASSERT_TRUE(progress.shown());
    progress.finish();
    EXPECT_FALSE(progress.shown());
    EXPECT_EQ(shownDialog(), nullptr);
    QTest::qSleep(60);
    EXPECT_TRUE(progress.step(1));
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST(LoopProgress, WithoutAParentOrMainWindowNothingShows)
{
    AppWindow::setMainWindow(nullptr);
    const ShowAfter now(0);
    LoopProgress progress(QStringLiteral("working"), 10, nullptr, true);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(progress.step(i));
        QTest::qSleep(5);
    }
    EXPECT_FALSE(progress.shown());
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST(LoopProgress, TheFirstStepShowsOnlyPastTheShowAfterTime)
{
    QWidget window;
    ASSERT_TRUE(exposed(window, 200, 100));
    struct Case {
        const char* name;
        int defaultMs; // set through setShowAfter
        int ownMs;     // given to the constructor
        bool shown;
    };
    const Case cases[] = {
        {"the default time", LoopProgress::kShowAfterMs, -1, false},
        {"a default set to 0", 0, -1, true},
        {"its own time of 0", LoopProgress::kShowAfterMs, 0, true},
        {"its own time over a default of 0", 0, 60000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShowAfter defaultTime(c.defaultMs);
        LoopProgress progress(QStringLiteral("working"), 10, &window, false, c.ownMs);
        EXPECT_TRUE(progress.step(0));
        EXPECT_EQ(progress.shown(), c.shown);
    }
}
