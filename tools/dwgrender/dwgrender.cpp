// dwgrender IN.dwg OUT.png [--size WIDTHxHEIGHT]: draws the drawing's model space, zoomed
// to its extents, into a PNG picture (1600 x 1000 unless told) as printing draws it.
// Exit status 0 when written; otherwise a one-line reason on stderr and exit status 2.

#include "app/Plotting.h"
#include "cad/Error.h"
#include "cad/HugePageHeap.h"
#include "cad/db/Database.h"
#include "cad/dwg/DwgIo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <cstdio>
#include <unistd.h>

using namespace cad;

namespace {

// Turns one drawing into a picture on a machine that may have no display. main settles the
// environment first, then builds the Qt application, sorts the arguments into files and size, and
// reads, renders and saves in one chain. Bad arguments, an empty rendering, a failed save and
// caught exceptions all return through fail, which gives them the same message form and exit
// status.
int fail(const QString& reason)
{
    std::fprintf(stderr, "dwgrender: %s\n", reason.toUtf8().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    cad::restartWithHugePageHeap(argv);
    // Drawing into an image needs no screen; Qt wants a private runtime folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The user id keeps users of one temporary folder apart: id 1000 gets runtime-1000. mkpath
        // also succeeds when the folder exists, and the variable is set only after the owner-only
        // permissions are.
        const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(getuid());
        if (QDir().mkpath(QString::fromLocal8Bit(runtime))
            && QFile::setPermissions(QString::fromLocal8Bit(runtime),
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // Both variables must be set by now, because Qt picks its platform plugin while this object is
    // built.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList files;
    QSize size(1600, 1000);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--size")) {
            // A missing value is matched as an empty string and fails like a malformed one. Five
            // digits at most keep toInt from overflowing; the test for 1 turns down sizes such as
            // 0x600.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"))
                                                  .match(i + 1 < args.size() ? args[i + 1] : QString());
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1)
                return fail(QStringLiteral("--size wants WIDTHxHEIGHT in pixels"));
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            ++i;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return fail(QStringLiteral("unknown option %1").arg(args[i]));
        } else {
            files << args[i];
        }
    }
    if (files.size() != 2)
        return fail(QStringLiteral("usage: dwgrender IN.dwg OUT.png [--size 1600x1000]"));
    try {
        RefPtr<db::Database> d = dwg::readDwgFile(files[0], nullptr);
        const QImage image = renderModelSpace(d.get(), size);
        if (image.isNull())
            return fail(QStringLiteral("the drawing could not be drawn"));
        // The format is named, so the output file may have any extension.
        if (!image.save(files[1], "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(files[1]));
        return 0;
    } catch (const Error& e) {
        return fail(e.description());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
