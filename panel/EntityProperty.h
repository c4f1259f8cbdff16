#pragma once

#include "cad/db/ObjectId.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

// One property of a drawing object, read and written by its key (the "name" of a column
// of the property panel's definition). The object's kind is the exact name of its class:
// "AcDbPolyline", "AcDbLine", "AcDbCircle", "AcDbArc", "AcDbMText", "AcDbBlockReference"
// (a booth or a utility symbol besides its own keys); any other class has no keys.
// Everything works on the current document and on the GUI thread.
//
// Units: coordinates, radii and heights in drawing units; a booth's "width" and
// "height" in metres; the texts of a booth's labels as plain text (read without their
// format codes, written escaped so that they show as typed); a block reference's "angle" in degrees; an arc's "angle1" and
// "angle2" in radians. Colours are QColor values (black writes "by layer", white
// colour index 7).
//
// A null or erased id raises cad::Error from every call.

// The class name under which the property panel looks the object up: the run-time class
// name ("AcDbLine", ...), for a booth "AcDbBlockReferenceExh", for a utility symbol that is
// no booth "AcDbBlockReferenceSdq".
QString propertyClassName(const cad::db::ObjectId& id);

// The value, or an empty QString when the kind has no such key.
QVariant getEntityProperty(const cad::db::ObjectId& id, const QString& key);

// Writes the key and returns the object's id: a booth written through one of its own keys
// is re-created, and the new reference's id is returned (the old id is erased). A key the
// kind does not have writes nothing and returns id, except on a booth, which any key
// other than "layer", "x", "y" and "angle" re-creates; a key the booth only reads (the
// area's text) writes nothing. A value that checkEntityPropertyOn refuses writes nothing
// and returns id. The four "..._bystyle" keys
// set *reload (when given) to true; nothing sets it back.
cad::db::ObjectId setEntityProperty(const cad::db::ObjectId& id, const QString& key, const QVariant& value,
                                    bool* reload);

// Writes the key to every id in order under one new undo record, and puts each returned
// id back in its place, so the list names the re-created booths. False, with nothing
// written, when checkEntityPropertyOn refuses the value. progress, when given, is told the
// number of ids written after each one.
bool applyEntityProperty(cad::db::ObjectIdArray& ids, const QString& key, const QVariant& value, bool* reload,
                         const std::function<void(size_t done)>& progress = {});

// Why the value cannot be written to the key, or an empty text when it can: radii, text
// and label heights must be numbers above zero, a booth's width and height from 0.1 m to
// 1000 m, coordinates and angles numbers, a line weight one of the drawing's codes, a
// layer, linetype or text style ("fontName") one that the current drawing holds.
QString checkEntityProperty(const QString& key, const QVariant& value);
// Why the value cannot be a number (above zero when asked), or an empty text when it can;
// name stands for the value in the text.
QString numberRefusal(const QString& name, const QVariant& value, bool aboveZero);
// The same for these objects: besides, a booth's label is no higher than the booth's
// longer side. setEntityProperty and applyEntityProperty write only what this takes.
QString checkEntityPropertyOn(const cad::db::ObjectIdArray& ids, const QString& key, const QVariant& value);

// The keys that objects looked up under the class name (see propertyClassName) have, in
// the order of their tables: the block reference's own keys first for a booth and a
// symbol. writable is false for a key that is only read here ("path"). Empty for a class
// with no keys.
struct EntityPropertyKey {
    QString key;
    bool writable = false;
};
std::vector<EntityPropertyKey> entityPropertyKeys(const QString& className);

// A symbol drawing chosen to replace symbols: true when the file's canonical path lies
// directly in a type folder of the symbol library ("maps/<type>/<name>.dwg" in the support
// folder), with the type and name taken from that canonical path.
bool symbolLibraryPath(const QString& path, QString* type, QString* name);
