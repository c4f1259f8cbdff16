#include "db/DbReferenceKeys.h"

#include "cad/db/Database.h"

namespace {
const QString kEdgeMarkPrefix = QStringLiteral("_edgmark_");
} // namespace

const QStringList& DbReferenceKeys::fixedKeys()
{
    // Parts of a booth, named from its block reference: outline, number, Chinese and
    // English names, area, fill.
    static const QStringList keys{QStringLiteral("_edg"), QStringLiteral("_num"), QStringLiteral("_cn"),
                                  QStringLiteral("_en"),  QStringLiteral("_squ"), QStringLiteral("_fill")};
    return keys;
}

QString DbReferenceKeys::edgeMarkKey(int i) { return kEdgeMarkPrefix + QString::number(i); }

bool DbReferenceKeys::isReferenceKey(const QString& key)
{
    if (key.startsWith(kEdgeMarkPrefix, Qt::CaseInsensitive)) {
        const qsizetype n = key.size() - kEdgeMarkPrefix.size();
        if (n == 0)
            return false;
        for (qsizetype i = kEdgeMarkPrefix.size(); i < key.size(); ++i)
            if (key[i] < u'0' || key[i] > u'9')
                return false;
        return true;
    }
    return fixedKeys().contains(key, Qt::CaseInsensitive);
}

void DbReferenceKeys::install() { cad::db::Database::setXDataReferenceTest(&DbReferenceKeys::isReferenceKey); }
