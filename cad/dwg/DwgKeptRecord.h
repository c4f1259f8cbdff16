#pragma once

// Where the object's own data and handles lie in the record a reader kept of an object it
// does not model, and which kinds can be carried into another file version with them.

#include "cad/db/ProxyEntity.h"
#include "cad/db/ResBuf.h"

#include <cstdint>
#include <vector>

namespace cad::dwg {

struct DwgClass;

struct KeptRecordLayout {
    uint64_t dataBegin = 0, dataEnd = 0;       // bits of the record after the common data
    uint64_t textsBegin = 0, textsEnd = 0;     // the texts of 2007 and later (empty: none)
    uint64_t handlesBegin = 0, handlesEnd = 0; // the whole handles after owner, reactors and extension dictionary
};

// The layout of a kept non-graphical record; false when the record does not parse or is of
// another object.
bool keptRecordLayout(const db::ProxyData& pd, uint64_t handle, KeptRecordLayout& out);

// How a kept record goes into a 2007 file.
struct KeptConversion {
    KeptRecordLayout layout;
    uint64_t dataBegin = 0; // the object's own data (after the fields of a proxy that wraps it)
    int dataVersion = -1;   // FileVersion the own data is laid out in
    // Fields of files before 2007 written anew: texts go into the text stream, colours of
    // files before 2004 (an index) take the true-colour form.
    struct Field {
        uint64_t begin = 0, end = 0; // bits inside the data
        QString text;
        QByteArray encoded;                  // a text of a file before 2007 as stored, in the drawing's code page
        int colorIndex = -1;                 // >= 0: a colour, not a text
        int64_t longValue = -1;              // >= 0: the bits become this long value
        int shortValue = -1;                 // >= 0: the bits become this short value
        bool drop = false;                   // the bits have no place in 2007
        bool zeroDouble = false;             // the bits become a double of 0 (a field 2007 adds)
        uint64_t copyBegin = 0, copyEnd = 0; // copyEnd > copyBegin: these bits of the record instead
        QByteArray put;                      // putBits > 0: these bits instead (fields written anew)
        uint64_t putBits = 0;
    };
    std::vector<Field> fields;
    bool ownTexts = true;     // the record's texts (2007 and later) follow the fields' texts
    uint64_t ownTextsEnd = 0; // > 0: of them only those before this bit (the others have no place in 2007)
    // Handles 2007 has that the record's version lacks: a null handle of the code before the
    // own handle of that index.
    struct HandleInsert {
        size_t before = 0;
        int code = 5;
    };
    std::vector<HandleInsert> handleInserts;
    bool unwrapped = false;   // a proxy of an older file, written as the class it stands for
    db::ResBufChain acadKept; // then: its "ACAD" XData items without the round-trip data
};

// Whether the kept record of an object of another version may be written into a 2007 file:
// kinds whose data is laid out alike in that version and in 2007, apart from texts that
// older files keep inside the data. acadXData is the object's XData of application "ACAD"
// (a proxy of an older file names there the data format of what it wraps).
bool keptRecordConversion(const db::ProxyData& pd, uint64_t handle, const db::ResBufChain& acadXData,
                          KeptConversion& out);
bool keptRecordConvertible(const db::ProxyData& pd, uint64_t handle, const db::ResBufChain& acadXData = {});

// The layout of a kept entity record of 2000 or later (its own data, texts and handles
// after the common entity data and handles); false when it does not parse.
bool keptEntityLayout(const db::ProxyData& pd, KeptRecordLayout& out);

// The same for a kept entity of another version (its own data after a 2007 entity header):
// kinds whose own data is laid out alike, apart from fields that are rewritten or left out.
bool keptEntityConversion(const db::ProxyEntity* entity, KeptConversion& out);

// How a kept record of a class the core does not model goes into a 2007 file as the format's
// proxy entity or proxy object: the class it stands for, its own data in the format of the
// version it was read from, its texts (2007 and later) and its own object references. A kept
// proxy record is taken apart the same way: the data it wraps goes on unchanged.
struct KeptProxy {
    KeptRecordLayout layout;
    uint64_t dataBegin = 0;     // the wrapped data (after the fields of a proxy record)
    uint32_t drawingFormat = 0; // the data's version | maintenance version << 16
    bool dxfData = false;       // the wrapped data is in the DXF form
};
bool keptProxy(const db::Object* obj, const db::ProxyData& pd, KeptProxy& out);

// The class number a proxy record of the file names (ACAD_PROXY_ENTITY, ACAD_PROXY_OBJECT
// of 2000 and later, or of R13 and R14); -1 when the record is no proxy or does not parse.
int keptProxyClassNumber(const db::ProxyData& pd, uint64_t handle);

// The objects the object's own handles refer to (absolute handles, nulls left out).
std::vector<uint64_t> keptRecordReferences(const db::ProxyData& pd, uint64_t handle);

// The class a proxy record of an older file stands for, named by the round-trip XData its
// writer attached; null when it has none or names no class of the file.
const DwgClass* wrappedProxyClass(const db::Object* obj, const std::vector<DwgClass>& classes);

} // namespace cad::dwg
