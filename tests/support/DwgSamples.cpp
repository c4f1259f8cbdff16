#include "support/DwgSamples.h"

#include "cad/db/ProxyEntity.h"

#include <QDirIterator>

namespace dwgsamples {

QStringList dwgFilesUnder(const QString& dir)
{
    QStringList files;
    if (dir.isEmpty())
        return files;
    QDirIterator it(dir, {QStringLiteral("*.dwg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QString kindOf(const cad::db::Object* o)
{
    if (auto* p = dynamic_cast<const cad::db::ProxyEntity*>(o))
        return p->originalDxfName();
    if (auto* p = dynamic_cast<const cad::db::ProxyObject*>(o))
        return p->originalDxfName();
    return QString::fromLatin1(o->isA().dxfName);
}

} // namespace dwgsamples
