// Run by ./dev test, every test has an X display of its own while it runs: no window of a
// test beside it can take its keyboard focus, get its keys or cover its windows in a grab.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

namespace owndisplaytest {

QStringList xdotoolLines(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(20000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace owndisplaytest

using namespace owndisplaytest;

TEST(OwnDisplay, EveryWindowOnTheTestsDisplayIsItsOwn)
{
    const QByteArray displays = qgetenv("MORVA_TEST_DISPLAYS");
    if (displays.isEmpty())
        GTEST_SKIP() << "not run with a display for each test (./dev test gives one)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is missing";
    // The display ctest gave this test is the one the application uses.
    const QByteArray group = qgetenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    ASSERT_TRUE(group.startsWith("id:x")) << "ctest gave the test no display: " << group.constData();
    EXPECT_EQ(qgetenv("DISPLAY"), ':' + group.mid(4).split(',').front());

    QWidget window;
    const QString title = QStringLiteral("own-display-%1").arg(QCoreApplication::applicationPid());
    window.setWindowTitle(title);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    const QString ours = QString::number(window.winId());
    // The listing sees the window (it is named once the display has it); every visible window
    // belongs to this process.
    QStringList visible;
    QElapsedTimer clock;
    clock.start();
    while (!visible.contains(ours) && clock.elapsed() < 20000) {
        visible = xdotoolLines(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral(".")});
        if (!visible.contains(ours))
            QTest::qWait(100);
    }
    ASSERT_TRUE(visible.contains(ours)) << title.toStdString() << " is not among " << visible.join(u' ').toStdString();
    for (const QString& id : visible) {
        const QString pid = xdotoolLines({QStringLiteral("getwindowpid"), id}).join(u' ');
        EXPECT_EQ(pid.toStdString(), std::to_string(QCoreApplication::applicationPid()))
            << "window " << id.toStdString() << " "
            << xdotoolLines({QStringLiteral("getwindowname"), id}).join(u' ').toStdString();
    }
}
