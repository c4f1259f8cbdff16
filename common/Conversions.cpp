#include "common/Conversions.h"

#include <QFileInfo>

cad::cm::Color toOdCmColor(const QColor& color)
{
    if (color.red() == 0 && color.green() == 0 && color.blue() == 0)
        return cad::cm::Color::byLayer();
    if (color.red() == 255 && color.green() == 255 && color.blue() == 255 && color.alpha() == 255)
        return cad::cm::Color::fromIndex(7);
    return cad::cm::Color::fromRgb(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

QColor toQColor(const cad::cm::Color& color)
{
    if (color.isByACI() && color.colorIndex() == 7)
        return QColor(255, 255, 255, 255);
    if (color.isByLayer())
        return QColor(0, 0, 0, 255);
    return QColor(color.red(), color.green(), color.blue(), 255);
}

cad::ge::Point2d toPoint2d(const cad::ge::Point3d& p) { return cad::ge::Point2d(p.x, p.y); }

cad::ge::Point3d toPoint3d(const cad::ge::Point2d& p) { return cad::ge::Point3d(p.x, p.y, 0.0); }

cad::ge::Point2dArray toPoint2dArray(const cad::ge::Point3dArray& points)
{
    cad::ge::Point2dArray out;
    out.reserve(points.size());
    for (const cad::ge::Point3d& p : points)
        out.push_back(toPoint2d(p));
    return out;
}

QRectF extentsToRect(const cad::ge::Extents3d& extents)
{
    const cad::ge::Point3d& mn = extents.minPoint();
    const cad::ge::Point3d& mx = extents.maxPoint();
    return QRectF(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
}

namespace {
qsizetype conversionsLastSeparator(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? slash : path.lastIndexOf(QLatin1Char('\\'));
}
} // namespace

QString fileBaseName(const QString& path)
{
    const qsizetype sep = conversionsLastSeparator(path);
    if (sep < 0)
        return QString();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot < sep)
        return path.mid(sep + 1);
    return path.mid(sep + 1, dot - sep - 1);
}

QString lastDirName(const QString& path)
{
    const QString dir = QFileInfo(path).path();
    const qsizetype sep = conversionsLastSeparator(dir);
    if (sep < 0)
        return QString();
    return dir.mid(sep + 1);
}

QString trimNumber(const QString& number)
{
    if (!number.contains(QLatin1Char('.')) || number.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return number;
    QString s = number;
    while (!s.isEmpty()) {
        const QChar last = s.back();
        if (last == QLatin1Char('0')) {
            s.chop(1);
        } else {
            if (last == QLatin1Char('.'))
                s.chop(1);
            break;
        }
    }
    return s;
}
