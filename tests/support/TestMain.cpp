// GoogleTest entry point shared by every test executable. GoogleTest is set up
// before the application so that test discovery needs no display.
#include "cad/dwg/DwgIo.h"
#include "common/AppPaths.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

// Mesa's software GL driver is unloaded when the application ends, before the leak check,
// which then cannot name the driver as the home of its own leaks: keep it loaded.
static void keepGlDriverLoaded()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"})
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
            return;
}
#endif

// The X display ctest gave this test for its own ("id:x<number>,slots:1"; see
// test-displays.sh) becomes its DISPLAY, so that no window of another test shares it.
static void useOwnDisplay()
{
    const QByteArray group = qgetenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    const qsizetype at = group.indexOf("id:x");
    if (at < 0)
        return;
    const QByteArray number = group.mid(at + 4).split(',').front();
    if (!number.isEmpty())
        qputenv("DISPLAY", ':' + number);
}

// The program's files beside the executable (support/, tmp/) become those of a private
// folder holding a copy of the build's support/: no test writes into the build's own.
static void useOwnAppFolder(const QTemporaryDir& folder)
{
    const QString from = testpaths::binDir() + QStringLiteral("/support");
    const QString to = folder.path() + QStringLiteral("/support");
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir())
            QDir().mkpath(target);
        else if (QDir().mkpath(QFileInfo(target).path()))
            QFile::copy(path, target);
    }
    overrideAppDir(folder.path());
}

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
    useOwnDisplay();
#if defined(__SANITIZE_ADDRESS__)
    keepGlDriverLoaded();
#endif
    QApplication app(argc, argv);
    QTemporaryDir appFolder;
    if (appFolder.isValid())
        useOwnAppFolder(appFolder);
    cad::dwg::registerDwgFileFormat();
    return RUN_ALL_TESTS();
}
