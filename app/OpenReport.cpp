#include "app/OpenReport.h"

#include <QRegularExpression>

QString OpenReport::failureReason(cad::ErrorCode code, const QString& description)
{
    using cad::ErrorCode;
    switch (code) {
    case ErrorCode::NotADwgFile:
        return tr("not a DWG file");
    case ErrorCode::UnsupportedVersion: {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(?:AC|MC)([0-9.]{3,4})")).match(description);
        const QString version = m.hasMatch() ? m.captured(0) : QString();
        // Release codes below AC1012 are R12 and earlier.
        if (m.hasMatch() && m.captured(1) < QLatin1String("1012"))
            return tr("unsupported version %1: drawings of R12 and earlier cannot be opened").arg(version);
        return tr("unsupported version %1").arg(version);
    }
    case ErrorCode::FileNotFound:
        return tr("the file does not exist");
    case ErrorCode::FileAccess:
    case ErrorCode::FileRead:
        return tr("the file cannot be read");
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
    default:
        break;
    }
    return description;
}

QStringList OpenReport::damageLines(const cad::db::Database::ReadDamage& damage)
{
    QStringList lines;
    if (damage.skippedObjects > 0)
        lines << tr("%1 objects could not be read and were left out").arg(damage.skippedObjects);
    if (damage.unreadableObjects > 0)
        lines << tr("%1 objects could not be read and are kept unchanged").arg(damage.unreadableObjects);
    if (!damage.skippedSections.isEmpty())
        lines << tr("damaged parts of the file were skipped: %1").arg(damage.skippedSections.join(QStringLiteral(", ")));
    if (damage.truncated)
        lines << tr("the file ends early: what followed the cut is missing");
    if (damage.repaired())
        lines << tr("the drawing was repaired; saving asks for a new name and leaves the damaged file as it is");
    if (lines.isEmpty() && !damage.warnings.isEmpty())
        lines << tr("parts of the file are damaged but were read");
    return lines;
}
