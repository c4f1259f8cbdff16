// makesymbols DIR: writes the utility-symbol library, one drawing per symbol in a folder per
// type (DIR/<type>/<name>.dwg), each with a preview image drawn by the graphics system.

#include "booth/SymbolLibrary.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    // Fonts and painting need a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: makesymbols DIR\n");
        return 2;
    }
    QString error;
    if (!symbollibrary::writeLibrary(args[0], &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 2;
    }
    return 0;
}
