#pragma once

#include "cad/RefPtr.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace cad::db {

class Database;
using DatabasePtr = RefPtr<Database>;

enum MeasurementValue { kEnglish = 0, kMetric = 1 };

enum class FindFileHint {
    Default,
    FontFile, // a text style's font (SHX or TrueType)
    CompiledShapeFile,
    TrueTypeFontFile,
    FontMapFile,
    PatternFile,
    LinetypeFile,
    XRefDrawing,
    EmbeddedImageFile,
};

// What the core asks of the application: files, settings and progress display, and
// the reading and creating of databases. The program derives its own services from
// this class; a process-wide default exists for tools and tests.
class HostAppServices {
public:
    HostAppServices();
    virtual ~HostAppServices();

    // Full path of a file the core looks for; empty when not found. The default searches
    // the path as given, the folder of the database's file and the search paths.
    virtual QString findFile(const QString& fileName, Database* db = nullptr,
                             FindFileHint hint = FindFileHint::Default);

    // Reads a drawing file through the registered file format (cad/db/FileFormat.h);
    // raises cad::Error on failure.
    virtual DatabasePtr readFile(const QString& path, bool allowCPConversion = false, bool partialLoad = false,
                                 int shareMode = 0x40, const QString& password = QString());
    // Creates a database, with the standard tables and styles when createDefault is true.
    virtual DatabasePtr createDatabase(bool createDefault = true, MeasurementValue measurement = kEnglish);

    // Progress meter (does nothing by default): a long task calls progressStart, then
    // progressSetLimit with its number of steps, progressMeter once a step, and progressStop.
    virtual void progressStart(const QString& displayString) {}
    virtual void progressSetLimit(qsizetype max) {}
    virtual void progressMeter() {}
    virtual void progressStop() {}

    // Folders searched by findFile after the file's own location.
    void setSearchPaths(const QStringList& paths) { m_searchPaths = paths; }
    const QStringList& searchPaths() const { return m_searchPaths; }

    // Host settings, by name; unknown names read as 0.
    int setting(const QString& name) const;
    void setSetting(const QString& name, int value);
    int getPICKFIRST() const { return setting(QStringLiteral("PICKFIRST")); }
    int getPICKADD() const { return setting(QStringLiteral("PICKADD")); }
    int getPICKBOX() const { return setting(QStringLiteral("PICKBOX")); }
    int getGRIPSIZE() const { return setting(QStringLiteral("GRIPSIZE")); }
    int getGRIPOBJLIMIT() const { return setting(QStringLiteral("GRIPOBJLIMIT")); }
    int getGRIPCOLOR() const { return setting(QStringLiteral("GRIPCOLOR")); }
    int getGRIPHOVER() const { return setting(QStringLiteral("GRIPHOVER")); }
    int getGRIPHOT() const { return setting(QStringLiteral("GRIPHOT")); }
    int getGRIPS() const { return setting(QStringLiteral("GRIPS")); }
    int getAPERTURE() const { return setting(QStringLiteral("APERTURE")); }

    // The process-wide default services (used when a database is made without any).
    static HostAppServices* defaultServices();

private:
    QStringList m_searchPaths;
    QHash<QString, int> m_settings;
};

// The host's progress meter over a task done in parts one after the other: started with
// parts × kPartSteps steps when made, moved on as the parts go, stopped when it ends.
// Without services it does nothing.
class ProgressParts {
public:
    static constexpr qsizetype kPartSteps = 1000;

    ProgressParts(HostAppServices* services, const QString& what, int parts);
    ~ProgressParts();
    ProgressParts(const ProgressParts&) = delete;
    ProgressParts& operator=(const ProgressParts&) = delete;

    // done of total of part `part` (counted from 0) are finished; never goes back.
    void to(int part, size_t done, size_t total);

private:
    HostAppServices* m_services;
    qsizetype m_done = 0;
    qsizetype m_limit;
};

} // namespace cad::db
