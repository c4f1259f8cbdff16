#pragma once

// Xrecord data as DWG files hold it: items of a group code (RS) and its value, byte aligned;
// texts in UTF-16 in files of 2007 and later, in a code page before.

#include "cad/db/Dictionary.h"
#include "cad/dwg/DwgSections.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace cad::dwg {

// The format of the Xrecord data of files of ver; codePage is the drawing's (for texts
// before 2007). It lives as long as the program.
const db::XrecordDataFormat* xrecordDataFormat(FileVersion ver, int codePage);
// Whether the format's texts are in UTF-16, as the writer writes them.
bool xrecordDataIsUtf16(const db::XrecordDataFormat* format);

// Checks every item of the data (raises cad::Error for an item cut short or of an unknown
// group code) and returns the bytes the items take.
size_t checkXrecordData(const QByteArray& bytes, bool utf16);
// The group codes and handles of the data's references to objects, in order.
std::vector<std::pair<int, uint64_t>> xrecordDataReferences(const QByteArray& bytes, bool utf16);

} // namespace cad::dwg
