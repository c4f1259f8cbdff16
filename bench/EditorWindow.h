#pragma once
// The editor's main window for benchmarks that drive it as a user does: Chinese texts,
// DWG as the drawing format, the program's commands, shown at 1600 x 1000 (a warning when
// the screen has another size) and waited for until the display maps it; and the CPU
// seconds of a process.

#include "app/CommandRegistration.h"
#include "app/morva.h"
#include "cad/dwg/DwgIo.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"
#include "db/DbService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace editorwindow {

// The program's files beside the executable become those of a private folder holding a
// copy of the build's support/: the settings and recent files a run records stay there.
inline void useOwnAppFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return;
    const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/support");
    const QString to = folder.path() + QStringLiteral("/support");
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (QDir().mkpath(QFileInfo(target).path()))
            QFile::copy(path, target);
    }
    overrideAppDir(folder.path());
}

// The hall tools/makehall writes at path, made once (through a ".part" file, so that a
// failed run leaves none); path, or "" when makehall failed.
inline QString madeHall(const QString& path, int booths)
{
    if (QFileInfo::exists(path))
        return path;
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QCoreApplication::applicationDirPath() + QStringLiteral("/makehall"),
               {path + QStringLiteral(".part"), QString::number(booths)});
    if (!make.waitForFinished(600000) || make.exitCode() != 0)
        return QString();
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

// Needs the QApplication made; answers whether the window was mapped.
inline bool showEditorWindow()
{
    useOwnAppFolder();
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/cn.qm")))
        QCoreApplication::installTranslator(&translator);
    cad::dwg::registerDwgFileFormat();
    DbService::setCommandRegistration(registerDrawingCommands, registerExhibitionCommands);
    DbService::instance();
    morva::showMainWindow();
    if (QScreen* screen = morva::instance()->screen(); screen && screen->size() != QSize(1600, 1000))
        std::fprintf(stderr, "The screen is %dx%d, not 1600x1000.\n", screen->size().width(), screen->size().height());
    QWindow* window = morva::instance()->windowHandle();
    QElapsedTimer wait;
    wait.start();
    while (!(window && window->isExposed()) && wait.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        window = morva::instance()->windowHandle();
    }
    return window && window->isExposed();
}

// Runs the registered benchmarks; nothing is saved: the drawings are left as they are.
inline int runBenchmarksAndClose()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (DbDocument* document = AppContext::instance()->currentDocument()) {
        if (document->database())
            document->database()->setSaved();
        morva::instance()->hide();
    }
    DbService::release();
    return 0;
}

// CPU seconds of a process (all its threads) from /proc; -1 when unknown.
inline double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// The longest stretch in ms without a turn of the event loop, seen by a timer of intervalMs.
class FreezeMeter {
public:
    explicit FreezeMeter(int intervalMs = 5)
    {
        m_clock.start();
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_frozen);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_frozen = std::max(m_frozen, now - m_last);
        m_last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0, m_frozen = 0;
};

} // namespace editorwindow
