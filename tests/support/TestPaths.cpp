#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testpaths {

namespace {
QString sharedDir(const QString& sub)
{
    const QStringList candidates = {
        qEnvironmentVariable("MORVA_SHARED_DIR"),
        QStringLiteral(MORVA_SOURCE_DIR "/../shared"),
        QStringLiteral("/work/shared"),
    };
    for (const QString& c : candidates) {
        if (c.isEmpty())
            continue;
        QFileInfo fi(c + QLatin1Char('/') + sub);
        if (fi.isDir())
            return QDir::cleanPath(fi.absoluteFilePath());
    }
    return QString();
}
} // namespace

QString samplesDir() { return sharedDir(QStringLiteral("dwg-samples")); }
QString moreSamplesDir() { return sharedDir(QStringLiteral("dwg-more")); }
QString thirdSamplesDir() { return sharedDir(QStringLiteral("dwg-third")); }
QString oracleDir() { return sharedDir(QStringLiteral("tools/dwg-oracle")); }
QString sourceDir() { return QStringLiteral(MORVA_SOURCE_DIR); }
QString binDir() { return QStringLiteral(MORVA_BIN_DIR); }

QString tempDir()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

} // namespace testpaths
