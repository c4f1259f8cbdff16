#pragma once

#include "cad/db/HostAppServices.h"

#include <QString>

#include <functional>

// The program's host services: how the CAD core finds fonts and other files, and how
// the program reads and creates databases. One instance, created and started by the
// first instance() call.
class DbService : public cad::db::HostAppServices {
public:
    // The program's command registration, run once when the services start (drawing
    // commands first, then the exhibition commands).
    using CommandRegistration = void (*)();
    // Sets the registration functions; when the services have already started they run
    // at once. Either may be null.
    static void setCommandRegistration(CommandRegistration drawing, CommandRegistration exhibition);

    static DbService* instance();
    // Deletes the instance; nothing when there is none.
    static void release();
    static bool exists();

    // ".shx" fonts (and fonts named without extension, which get ".shx") are looked up by
    // base name in "fonts/" of the support folder without regard to case; other files,
    // and fonts not found there, through the default search and then in the support
    // folder.
    QString findFile(const QString& fileName, cad::db::Database* db = nullptr,
                     cad::db::FindFileHint hint = cad::db::FindFileHint::Default) override;

    // While a sink is set, the core's progress meter reports to it: done of total steps
    // of the task under way.
    using ProgressSink = std::function<void(qsizetype done, qsizetype total)>;
    void setProgressSink(ProgressSink sink);
    // A sink's place within a drawing's read, in steps of `of`: the file's pages decoded take
    // the first fifth, its objects read the rest.
    qsizetype readStep(qsizetype done, qsizetype total, qsizetype of) const;

    void progressStart(const QString& displayString) override;
    void progressSetLimit(qsizetype max) override;
    void progressMeter() override;
    void progressStop() override;

private:
    ProgressSink m_progressSink;
    bool m_decoding = false;
    qsizetype m_progressDone = 0;
    qsizetype m_progressLimit = 0;

    DbService();
    ~DbService() override;
    static void runCommandRegistration();
};
