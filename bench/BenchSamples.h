#pragma once
// The shared DWG samples for the benchmarks, found at run time so that no compile carries
// the checkout's absolute path (ccache then hits in every clone).
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace benchsamples {

// One of the example drawings: from MORVA_SAMPLES_DIR, MORVA_SHARED_DIR/dwg-samples, beside
// the checkout (<checkout>/build/bin/<bench> -> <checkout>/../shared), or /work/shared.
inline QByteArray example(const char* name)
{
    const QString exeDir =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString shared = qEnvironmentVariable("MORVA_SHARED_DIR");
    const QStringList dirs = {qEnvironmentVariable("MORVA_SAMPLES_DIR"),
                              shared.isEmpty() ? QString() : shared + QStringLiteral("/dwg-samples"),
                              exeDir + QStringLiteral("/../../../shared/dwg-samples"),
                              QStringLiteral("/work/shared/dwg-samples")};
    for (const QString& dir : dirs) {
        if (dir.isEmpty())
            continue;
        QFile f(dir + QStringLiteral("/examples/") + QLatin1String(name));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return QByteArray();
}

} // namespace benchsamples
