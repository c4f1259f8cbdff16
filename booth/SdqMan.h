#pragma once

#include "cad/db/BlockReference.h"
#include "cad/db/ObjectId.h"
#include "db/DvQueryResult.h"
#include "db/TCondition.h"

#include <QList>
#include <QString>

class DbDocument;
class Progress;
class ExhEntity;

// Utility symbols (water, power, gas): block references of drawings of the symbol library
// ("maps/<type>/<name>.dwg" in the support folder) that carry their type and name as
// XData. Works on the document its caller gives.
class SdqMan {
public:
    explicit SdqMan(DbDocument* doc) : m_doc(doc) {}

    // The symbol of the library file inserted at the position: a definition of its own and
    // a reference on layer "lumo_" + type with the symbol's XData. Null when the file does
    // not read as a drawing.
    cad::db::ObjectPtr<cad::db::BlockReference> insertSymbol(const QString& path, const cad::ge::Point3d& position);
    // The symbol inserted again from the library file of its type and name (a non-empty
    // new type or name replaces its own), at its position; the old reference erased, and its
    // definition when nothing else uses it. The new id, or id when nothing was replaced.
    cad::db::ObjectId replaceSymbol(const cad::db::ObjectId& id, const QString& newType, const QString& newName);
    // replaceSymbol for each id (each library file read once); the valid results in order.
    cad::db::ObjectIdArray replaceSymbols(const cad::db::ObjectIdArray& ids, const QString& newType,
                                          const QString& newName);
    // Every symbol reference of model space that passes the condition (null passes all).
    DvQueryResult selectSymbols(const TConditionPtr& condition = TConditionPtr()) const;
    // The type and name of a symbol reference; true when both are set.
    bool symbolInfo(const cad::db::ObjectId& id, QString& type, QString& name) const;
    static bool isSymbol(const cad::db::ObjectPtr<cad::db::Object>& object);
    // type + "/" + name + ".dwg" of the reference.
    QString symbolFile(const cad::db::ObjectId& id) const;

    // The library's folder ("maps" in the support folder).
    static QString libraryDir();
    // The library file of a type and name: empty unless both are single path parts and the
    // file exists inside the library.
    static QString libraryFile(const QString& type, const QString& name);
    // True for an existing file directly inside a type folder of the library.
    static bool isLibraryFile(const QString& path);
    // The symbol types (folders of the library) and the symbol files of a type, each sorted
    // by name ignoring case.
    static QStringList symbolTypes();
    static QStringList symbolFiles(const QString& type);

    // The symbols whose extents no booth outline contains, in order. A booth whose outline
    // is refused (ExhMan::damagedOutlines) holds the symbols inside its box: the check
    // names that booth instead. With progress, each booth and then each symbol is a step;
    // when it is cancelled, the answer is incomplete.
    static cad::db::ObjectIdArray straySymbols(const cad::db::ObjectIdArray& symbols, const QList<ExhEntity>& booths,
                                               Progress* progress = nullptr);

private:
    DbDocument* doc() const;

    DbDocument* m_doc;
};
