// GoogleTest entry point shared by every test executable. GoogleTest is set up
// before the application so that test discovery needs no display.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Qt keeps state between runs in the user's configuration (the file dialog's last
    // folder, among others); each test process gets a fresh one, so that no run of a test
    // changes what a later one starts from.
    QTemporaryDir config;
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
