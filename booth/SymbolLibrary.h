#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace cad::db {
class Database;
}

// The utility-symbol library that ships with the program, and the preview images of
// symbol drawings.
namespace symbollibrary {

// The drawing's model space drawn on black, fitted into an image of that size.
QImage renderPreview(cad::db::Database* db, const QSize& size = QSize(128, 128));
// Stores the image as the drawing's preview (a bitmap, written into the file on save).
void setPreview(cad::db::Database* db, const QImage& image);
// Writes every symbol of the shipped library as dir/<type>/<name>.dwg with its preview.
bool writeLibrary(const QString& dir, QString* error);

} // namespace symbollibrary
