#include "db/DbService.h"

#include "common/AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace dbservice_detail {

DbService* g_instance = nullptr;
DbService::CommandRegistration g_drawingCommands = nullptr;
DbService::CommandRegistration g_exhibitionCommands = nullptr;
bool g_commandsRegistered = false;

// The file of that name in the folder, compared without regard to case; empty when none.
QString dbServiceFindIn(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(e);
    return QString();
}

} // namespace dbservice_detail

using namespace dbservice_detail;

DbService::DbService() = default;

DbService::~DbService() = default;

void DbService::setProgressSink(ProgressSink sink) { m_progressSink = std::move(sink); }

qsizetype DbService::readStep(qsizetype done, qsizetype total, qsizetype of) const
{
    if (total <= 0)
        return 0;
    const qsizetype decoded = of / 5;
    return m_decoding ? done * decoded / total : decoded + done * (of - decoded) / total;
}

void DbService::progressStart(const QString& displayString)
{
    m_decoding = displayString == QLatin1String("decoding the file");
    m_progressDone = 0;
    m_progressLimit = 0;
}

void DbService::progressSetLimit(qsizetype max) { m_progressLimit = max; }

void DbService::progressMeter()
{
    ++m_progressDone;
    if (m_progressSink)
        m_progressSink(m_progressDone, m_progressLimit);
}

void DbService::progressStop()
{
    if (m_progressSink && m_progressLimit > 0)
        m_progressSink(m_progressLimit, m_progressLimit);
}

void DbService::setCommandRegistration(CommandRegistration drawing, CommandRegistration exhibition)
{
    g_drawingCommands = drawing;
    g_exhibitionCommands = exhibition;
    if (g_instance)
        runCommandRegistration();
}

void DbService::runCommandRegistration()
{
    if (g_commandsRegistered || (!g_drawingCommands && !g_exhibitionCommands))
        return;
    g_commandsRegistered = true;
    if (g_drawingCommands)
        g_drawingCommands();
    if (g_exhibitionCommands)
        g_exhibitionCommands();
}

DbService* DbService::instance()
{
    if (!g_instance) {
        g_instance = new DbService;
        runCommandRegistration();
    }
    return g_instance;
}

void DbService::release()
{
    delete g_instance;
    g_instance = nullptr;
}

bool DbService::exists() { return g_instance != nullptr; }

QString DbService::findFile(const QString& fileName, cad::db::Database* db, cad::db::FindFileHint hint)
{
    QString name = fileName;
    const bool isFontHint = hint == cad::db::FindFileHint::FontFile || hint == cad::db::FindFileHint::CompiledShapeFile;
    if (isFontHint && !name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".shx");
    // Drawings name files with Windows paths; only the base name counts below.
    const QString base = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.right(4).toUpper() == QLatin1String(".SHX")) {
        const QString font = dbServiceFindIn(supportFilePath(QStringLiteral("fonts")), base);
        if (!font.isEmpty())
            return font;
    }
    const QString found = cad::db::HostAppServices::findFile(name, db, hint);
    if (!found.isEmpty() || base.isEmpty())
        return found;
    return dbServiceFindIn(supportFilePath(QString()), base);
}
