#pragma once

// The sample drawing with raster images (Leader: five images of one definition, which names
// "/Users/rurban/Pictures/your name.jpeg"), copied into a fresh folder with a picture of
// four coloured quarters beside it under the name the definition gives.

#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>

namespace imagetest {

inline const QString kPictureName = QStringLiteral("your name.jpeg");

// Colours of the picture's quarters: top left, top right, bottom left, bottom right.
inline constexpr QRgb kQuarters[4] = {0xFFF01E78u, 0xFF1EF078u, 0xFF781EF0u, 0xFFF0F01Eu};

// The quarter colour of pixel (x, y) (y down) of a w x h picture.
inline QRgb quarterOf(int x, int y, int w, int h) { return kQuarters[(x * 2 >= w ? 1 : 0) + (y * 2 >= h ? 2 : 0)]; }

inline bool isQuarterColor(QRgb c)
{
    for (QRgb q : kQuarters)
        if ((c & 0xFFFFFF) == (q & 0xFFFFFF))
            return true;
    return false;
}

inline QImage quarteredPicture(int w = 300, int h = 168)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, quarterOf(x, y, w, h));
    return img;
}

// The drawing of a version ("2004", "2010") copied into a fresh folder; empty when the
// samples are missing.
inline QString copyOfLeader(const char* version)
{
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        return QString();
    const QString from = dir + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/Leader.dwg");
    const QString to = testpaths::tempDir() + QStringLiteral("/Leader.dwg");
    if (!QFile::exists(from) || !QFile::copy(from, to))
        return QString();
    return to;
}

// Writes the picture file beside a drawing: the picture as PNG, or the bytes given.
inline bool putPicture(const QString& drawing, const QImage& picture)
{
    return picture.save(QFileInfo(drawing).absolutePath() + QLatin1Char('/') + kPictureName, "PNG");
}
inline bool putPictureBytes(const QString& drawing, const QByteArray& bytes)
{
    QFile f(QFileInfo(drawing).absolutePath() + QLatin1Char('/') + kPictureName);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace imagetest
