#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace cad::dwg {

// File format generations.

enum class FileVersion {
    R13 = 0, // AC1012
    R14,     // AC1014
    R2000,   // AC1015
    R2004,   // AC1018
    R2007,   // AC1021
    R2010,   // AC1024
    R2013,   // AC1027
    R2018,   // AC1032
};

// The sections of a DWG file, decoded from the file's container (locators of R13-R2000,
// the paged and compressed sections of 2004 and later, the Reed-Solomon pages of 2007):
// plain bytes, ready for the object-level reader.
struct DwgSections {
    FileVersion version = FileVersion::R2000;
    QByteArray versionText; // the first six bytes, e.g. "AC1018"
    int maintenanceVersion = 0;
    int codepage = 0; // code page index from the file header
    // Section data by name: "AcDb:Header", "AcDb:Classes", "AcDb:Handles",
    // "AcDb:AcDbObjects", "AcDb:Preview", "AcDb:SummaryInfo", "AcDb:AuxHeader",
    // "AcDb:AppInfo", "AcDb:ObjFreeSpace", "AcDb:Template", ... (what the file has).
    // For R13-R2000 the names are the same; "AcDb:AcDbObjects" is then the whole file and
    // object offsets of the handle map are absolute file positions.
    std::map<QString, QByteArray> sections;
    // Offset to subtract from an object-map offset to index "AcDb:AcDbObjects".
    int64_t objectsBase = 0;
    // Damage the container reader passed over: optional sections left out, and one line per
    // section that was damaged (left out, or read although its checksum failed).
    QStringList skippedSections;
    QStringList warnings;
    // Byte ranges of a section whose pages could not be read, zero-filled (AcDb:AcDbObjects:
    // the objects whose records lie there are missing).
    struct ByteRange {
        uint64_t begin = 0, end = 0;
    };
    std::map<QString, std::vector<ByteRange>> lostBytes;
    // Where the first object record may start, for walking the objects of a file whose object
    // map was lost (after the classes before 2004, after the section's marker from 2004 on).
    uint64_t objectsStart = 4;
    // The file ends early (a cut): what lay beyond it is missing.
    bool truncated = false;
    // The sections were found without the file's maps (by walking its pages, or past a
    // damaged locator): a needed section not found is lost, not absent.
    bool recovered = false;
    // A section the drawing needs (header, classes, object map) was lost or left out:
    // the drawing reads without it.
    bool lost(const QString& name) const
    {
        return !section(name) && (truncated || recovered || skippedSections.contains(name));
    }

    const QByteArray* section(const QString& name) const
    {
        auto it = sections.find(name);
        return it == sections.end() ? nullptr : &it->second;
    }
};

// Version from the first six bytes; raises cad::Error ("not a DWG file", "unsupported
// version AC1009") for anything else.
FileVersion fileVersionOf(const QByteArray& firstSixBytes);

// Decodes the container of a whole file. Every length and offset is checked against the
// data; a damaged file raises cad::Error with a short reason.
DwgSections readContainer(const QByteArray& file);
// The same, telling progress (on the calling thread) how many of the file's bytes are
// decoded (2007 files).
DwgSections readContainer(const QByteArray& file, const std::function<void(uint64_t done, uint64_t total)>& progress);

// Builds a whole file around the sections, in the container of `sections.version` (R2007;
// maintenanceVersion and codepage go into the file header). Header, Classes, Handles and
// AcDbObjects are required; every section given is written. pagesPacked, when given, is
// told on the calling thread how many of the file's pages are packed. Raises cad::Error
// ("too large for one DWG file") rather than write a file that would not be read back.
QByteArray writeContainer(const DwgSections& sections,
                          const std::function<void(size_t done, size_t total)>& pagesPacked = {});

// The R13-R2000 container (file header with section locators), used by readContainer.
DwgSections readR13Container(const QByteArray& file);

} // namespace cad::dwg
