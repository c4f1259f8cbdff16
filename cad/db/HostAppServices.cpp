/*
 * Supplies the default host services: integer settings, file lookup, progress reporting and the
 * reading of drawings. Reading goes through one process-wide format record, so registerFileFormat
 * has to supply both a reader and a writer before readFile is called; until then fileFormat
 * throws. ProgressParts spreads a job of several parts over a single progress meter.
 */
#include "cad/db/HostAppServices.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/FileFormat.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace cad::db {

HostAppServices::HostAppServices()
{
    // Keys are upper case because setting() and setSetting() fold names before using them.
    m_settings = {
        {QStringLiteral("PICKFIRST"), 1}, {QStringLiteral("PICKADD"), 2},        {QStringLiteral("PICKBOX"), 3},
        {QStringLiteral("GRIPSIZE"), 5},  {QStringLiteral("GRIPOBJLIMIT"), 100}, {QStringLiteral("GRIPCOLOR"), 160},
        {QStringLiteral("GRIPHOVER"), 3}, {QStringLiteral("GRIPHOT"), 1},        {QStringLiteral("GRIPS"), 1},
        {QStringLiteral("APERTURE"), 10},
    };
}

HostAppServices::~HostAppServices() = default;

ProgressParts::ProgressParts(HostAppServices* services, const QString& what, int parts)
    : m_services(services), m_limit(qsizetype(std::max(parts, 1)) * kPartSteps)
{
    if (m_services) {
        m_services->progressStart(what);
        m_services->progressSetLimit(m_limit);
    }
}

// Stopping here ends the meter on early returns and exceptions as well.
ProgressParts::~ProgressParts()
{
    if (m_services)
        m_services->progressStop();
}

// Moves the meter to an absolute position: part 1, half done, means 1.5 * kPartSteps ticks in
// total. Only the missing ticks are sent, so an earlier position has no effect.
void ProgressParts::to(int part, size_t done, size_t total)
{
    // A part with nothing to do counts as finished, which also avoids dividing by zero.
    const qsizetype into = total > 0 ? qsizetype(std::min(done, total) * size_t(kPartSteps) / total) : kPartSteps;
    const qsizetype step = std::min(m_limit, qsizetype(std::max(part, 0)) * kPartSteps + into);
    for (; m_services && m_done < step; ++m_done)
        m_services->progressMeter();
}

QString HostAppServices::findFile(const QString& fileName, Database* db, FindFileHint)
{
    if (fileName.isEmpty())
        return QString();
    QFileInfo direct(fileName);
    // An absolute path is final: if the file is missing, no folder is searched.
    if (direct.isAbsolute())
        return direct.isFile() ? direct.absoluteFilePath() : QString();
    QStringList dirs;
    // The drawing's own folder comes before the search paths, so a file beside it wins.
    if (db && !db->getFilename().isEmpty())
        dirs << QFileInfo(db->getFilename()).absolutePath();
    dirs << m_searchPaths;
    const QString base = QFileInfo(fileName).fileName();
    for (const QString& d : dirs) {
        QDir dir(d);
        if (dir.exists(fileName))
            return QFileInfo(dir.filePath(fileName)).absoluteFilePath();
        // Case-insensitive match of the base name, as drawings name files in any case.
        const QStringList entries = dir.entryList(QDir::Files);
        for (const QString& e : entries)
            if (e.compare(base, Qt::CaseInsensitive) == 0)
                return QFileInfo(dir.filePath(e)).absoluteFilePath();
    }
    // The last resort is the path relative to the current directory.
    if (direct.isFile())
        return direct.absoluteFilePath();
    return QString();
}

DatabasePtr HostAppServices::readFile(const QString& path, bool, bool, int, const QString&)
{
    return fileFormat().read(path, this);
}

namespace {

// A function-local static is built on first use, so registration works even during static
// initialisation.
FileFormat& registeredFormat()
{
    static FileFormat format;
    return format;
}

} // namespace

void registerFileFormat(const FileFormat& format) { registeredFormat() = format; }

const FileFormat& fileFormat()
{
    const FileFormat& format = registeredFormat();
    if (!format.read || !format.write)
        throw Error(ErrorCode::NotImplemented, QStringLiteral("no drawing file format is registered"));
    return format;
}

DatabasePtr HostAppServices::createDatabase(bool createDefault, MeasurementValue measurement)
{
    return Database::create(createDefault, measurement, this);
}

// An unknown name reads as 0, just like a setting stored as 0.
int HostAppServices::setting(const QString& name) const { return m_settings.value(name.toUpper(), 0); }

void HostAppServices::setSetting(const QString& name, int value) { m_settings.insert(name.toUpper(), value); }

HostAppServices* HostAppServices::defaultServices()
{
    static HostAppServices services;
    return &services;
}

} // namespace cad::db
