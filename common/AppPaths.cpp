#include "common/AppPaths.h"

#include <QCoreApplication>

namespace {
QString& appPathsSupportOverride()
{
    static QString dir;
    return dir;
}

QString& appPathsAppOverride()
{
    static QString dir;
    return dir;
}

QString appPathsUpToNul(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}
} // namespace

QString appFilePath(const QString& relative)
{
    const QString& dir = appPathsAppOverride();
    return (dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir) + QLatin1Char('/') + relative;
}

void overrideAppDir(const QString& dir)
{
    QString d = dir;
    while (d.endsWith(QLatin1Char('/')))
        d.chop(1);
    appPathsAppOverride() = d;
}

QString supportFilePath(const QString& relative)
{
    const QString& dir = appPathsSupportOverride();
    if (!dir.isEmpty())
        return dir + QLatin1Char('/') + relative;
    return appFilePath(QStringLiteral("support/") + relative);
}

void overrideSupportDir(const QString& dir)
{
    QString d = dir;
    while (d.endsWith(QLatin1Char('/')))
        d.chop(1);
    appPathsSupportOverride() = d;
}

QString toOdString(const QString& text) { return appPathsUpToNul(text); }

QString toQString(const QString& text) { return appPathsUpToNul(text); }
