#pragma once

#include "cad/cm/Color.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

// Colours: black (and an invalid colour) is "by layer", opaque white is colour index 7,
// anything else a true colour; alpha is dropped.
cad::cm::Color toOdCmColor(const QColor& color);
// Colour index 7 reads as white and "by layer" as black; anything else as its components.
QColor toQColor(const cad::cm::Color& color);

cad::ge::Point2d toPoint2d(const cad::ge::Point3d& p);
cad::ge::Point3d toPoint3d(const cad::ge::Point2d& p);
cad::ge::Point2dArray toPoint2dArray(const cad::ge::Point3dArray& points);
// Left = min x, top = min y, width and height from the box.
QRectF extentsToRect(const cad::ge::Extents3d& extents);

// File name without directory and extension; empty when the path has no separator.
QString fileBaseName(const QString& path);
// Name of the directory that holds the file; empty when there is none.
QString lastDirName(const QString& path);
// Drops trailing zeros after the decimal point, and the point when nothing follows it.
// Texts with an exponent are left unchanged.
QString trimNumber(const QString& number);
