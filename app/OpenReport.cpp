#include "app/OpenReport.h"

#include "cad/db/SymbolTables.h"
#include "cad/text/FontManager.h"

#include <QDebug>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

QString OpenReport::failureReason(cad::ErrorCode code, const QString& description)
{
    using cad::ErrorCode;
    switch (code) {
    case ErrorCode::NotADwgFile: return tr("not a DWG file");
    case ErrorCode::UnsupportedVersion: {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(?:AC|MC)([0-9.]{3,4})")).match(description);
        const QString version = m.hasMatch() ? m.captured(0) : QString();
        // Release codes below AC1012 are R12 and earlier.
        if (m.hasMatch() && m.captured(1) < QLatin1String("1012"))
            return tr("unsupported version %1: drawings of R12 and earlier cannot be opened").arg(version);
        return tr("unsupported version %1").arg(version);
    }
    case ErrorCode::FileNotFound: return tr("the file does not exist");
    case ErrorCode::FileAccess:
    case ErrorCode::FileRead: return tr("the file cannot be read");
    case ErrorCode::NotApplicable:
        if (description.contains(QLatin1String("encrypted")))
            return tr("the drawing is protected by a password");
        break;
    case ErrorCode::CorruptFile:
        if (description.contains(QLatin1String("AcDb:Handles")) || description.contains(QLatin1String("object map")))
            return tr("damaged object map");
        if (description.contains(QLatin1String("AcDb:Classes")))
            return tr("damaged class section");
        if (description.contains(QLatin1String("tables or model space")))
            return tr("the drawing's tables are damaged");
        return tr("damaged file header");
    default: break;
    }
    // The reader's own words stay in the log.
    qWarning().noquote() << "open failed:" << description;
    return tr("the file cannot be opened");
}

QString OpenReport::saveFailureReason(cad::ErrorCode code, const QString& description)
{
    // The writer ends its description with one of these reasons.
    static const struct {
        const char* ending;
        const char* reason;
    } reasons[] = {
        {"no permission (read-only file)", QT_TR_NOOP("the file is read-only")},
        {"no permission (read-only file system)", QT_TR_NOOP("the disk is read-only")},
        {"no permission", QT_TR_NOOP("no permission to write there")},
        {"disk full (file size limit reached)", QT_TR_NOOP("the file is larger than allowed")},
        {"disk full", QT_TR_NOOP("the disk is full")},
        {"folder missing", QT_TR_NOOP("the folder does not exist")},
        {"name too long", QT_TR_NOOP("the file name is too long")},
        {"too many symbolic links", QT_TR_NOOP("too many symbolic links")},
        {"it is a folder", QT_TR_NOOP("a folder has that name")},
        {"too large for one DWG file", QT_TR_NOOP("the drawing is too large to be saved in one file")},
    };
    for (const auto& r : reasons)
        if (description.endsWith(QLatin1String(r.ending)))
            return tr(r.reason);
    // The writer names what a DWG file cannot hold.
    static const QRegularExpression xdata(QStringLiteral(
        "the XData text of (\\d+) characters of application (.*) of object ([0-9A-Fa-f]+) \\((\\w*)\\) is too long"));
    if (const QRegularExpressionMatch m = xdata.match(description); m.hasMatch())
        return tr("object %1 (%2) holds a text of %3 characters under \"%4\", more than the %5 a drawing file can keep; shorten it and save again")
            .arg(m.captured(3), m.captured(4), m.captured(1), m.captured(2).left(60), QString::number(32752));
    static const QRegularExpression text(QStringLiteral("a text of (\\d+) characters is too long"));
    if (const QRegularExpressionMatch m = text.match(description); m.hasMatch())
        return tr("the drawing holds a text of %1 characters, more than a drawing file can keep").arg(m.captured(1));
    if (code == cad::ErrorCode::DiskFull)
        return tr("the disk is full");
    if (code == cad::ErrorCode::FileAccess)
        return tr("no permission to write there");
    qWarning().noquote() << "save failed:" << description;
    return tr("the file could not be written");
}

QStringList OpenReport::damageLines(const cad::db::Database::ReadDamage& damage, int unreadableLeftOut)
{
    QStringList lines;
    if (damage.skippedObjects > 0)
        lines << tr("%1 objects could not be read and were left out").arg(damage.skippedObjects);
    const int leftOut = std::clamp(unreadableLeftOut, 0, damage.unreadableObjects);
    if (damage.unreadableObjects > leftOut)
        lines << tr("%1 objects could not be read and are kept unchanged").arg(damage.unreadableObjects - leftOut);
    if (leftOut > 0)
        lines << tr("%1 objects could not be read and a save would leave them out").arg(leftOut);
    if (!damage.skippedSections.isEmpty())
        lines
            << tr("damaged parts of the file were skipped: %1").arg(damage.skippedSections.join(QStringLiteral(", ")));
    if (damage.truncated)
        lines << tr("the file ends early: what followed the cut is missing");
    if (damage.repaired())
        lines << tr("the drawing was repaired; saving asks for a new name and leaves the damaged file as it is");
    // Objects read in part are said also beside the other lines (a layer that lost its linetype).
    if (!damage.warnings.isEmpty() && (lines.isEmpty() || damage.partlyRead > 0))
        lines << tr("parts of the file are damaged but were read");
    return lines;
}

QString OpenReport::saveLossLine(const std::map<QString, int>& kinds)
{
    if (kinds.empty())
        return QString();
    // The kinds with the most objects first; a long list names the first ten.
    std::vector<std::pair<int, QString>> byCount;
    int total = 0;
    for (const auto& [kind, count] : kinds) {
        byCount.emplace_back(-count, kind);
        total += count;
    }
    std::sort(byCount.begin(), byCount.end());
    QStringList names;
    for (size_t i = 0; i < byCount.size() && i < 10; ++i)
        names << QStringLiteral("%1 (%2)").arg(byCount[i].second).arg(-byCount[i].first);
    QString list = names.join(QStringLiteral(", "));
    if (byCount.size() > 10)
        list += tr(" and %1 more kinds").arg(byCount.size() - 10);
    return tr("a save would leave out %1 objects of this drawing: %2").arg(total).arg(list);
}

QString OpenReport::fontLine(const cad::db::Database* db)
{
    using namespace cad::db;
    if (!db)
        return QString();
    QStringList names, seen;
    auto check = [&](const QString& file) {
        const QString name = file.trimmed();
        const QString lower = name.toLower();
        if (name.isEmpty() || seen.contains(lower) || lower.endsWith(QLatin1String(".ttf"))
            || lower.endsWith(QLatin1String(".ttc")) || lower.endsWith(QLatin1String(".otf")))
            return;
        seen << lower;
        const QString problem = cad::text::FontManager::instance().shapeFontProblem(name, db);
        if (!problem.isEmpty())
            names << tr("%1 (%2)").arg(name, problem);
    };
    ObjectPtr<TextStyleTable> table = db->getTextStyleTableId().open<TextStyleTable>(kForRead);
    if (!table)
        return QString();
    for (SymbolTableIterator it(table.get()); !it.done(); it.step()) {
        ObjectPtr<TextStyleTableRecord> style = it.getRecordId().open<TextStyleTableRecord>(kForRead);
        if (!style)
            continue;
        QString typeface;
        bool bold = false, italic = false;
        int charset = 0, pitch = 0;
        style->font(typeface, bold, italic, charset, pitch);
        if (!typeface.trimmed().isEmpty() || style->isShapeFile())
            continue; // a TrueType face, or the shapes of SHAPE entities and linetypes
        check(style->fileName());
        check(style->bigFontFileName());
    }
    return names.isEmpty() ? QString() : tr("fonts drawn with a substitute: %1").arg(names.join(QStringLiteral(", ")));
}

QString OpenReport::shapeFileLine(const cad::db::Database* db)
{
    using namespace cad::db;
    if (!db)
        return QString();
    ObjectPtr<TextStyleTable> table = db->getTextStyleTableId().open<TextStyleTable>(kForRead);
    if (!table)
        return QString();
    QStringList names, seen;
    for (SymbolTableIterator it(table.get()); !it.done(); it.step()) {
        ObjectPtr<TextStyleTableRecord> style = it.getRecordId().open<TextStyleTableRecord>(kForRead);
        if (!style || !style->isShapeFile())
            continue;
        const QString name = style->fileName().trimmed();
        if (name.isEmpty() || seen.contains(name.toLower()))
            continue;
        seen << name.toLower();
        QString problem;
        if (!cad::text::FontManager::instance().shapeFile(name, db, &problem))
            names << tr("%1 (%2)").arg(name, problem);
    }
    return names.isEmpty() ? QString()
                           : tr("shapes drawn without their shape file: %1").arg(names.join(QStringLiteral(", ")));
}
