#pragma once

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/ge/Matrix3d.h"

#include <QList>
#include <QString>
#include <memory>

class DbDimStyle;
class DbDict;
class DbDraw;
class DbLayer;
class DbLinetype;
class DbModify;
class DbQuery;
class DbReactor;

// The open drawing: the drawing database, one of each service object through which
// the program reads and changes it, and the document reactors called after a drawing
// was opened or created and before it is written.
class DbDocument {
public:
    explicit DbDocument(const cad::db::DatabasePtr& db = cad::db::DatabasePtr());
    ~DbDocument();
    DbDocument(const DbDocument&) = delete;
    DbDocument& operator=(const DbDocument&) = delete;

    // Reads a DWG file and makes it the drawing: linetypes of "acad.lin" are loaded and
    // every reactor's afterOpen runs (each on its own: a failing one does not stop the
    // others). False when the file could not be read; the previous drawing then stays.
    bool open(const QString& path);
    // Why the last open failed: the error code and its description (Ok after a success).
    cad::ErrorCode lastOpenErrorCode() const;
    QString lastOpenError() const;
    // Makes a new drawing from "template.dwg" in the support folder: each reactor gets
    // afterNew, then afterOpen. False when the template cannot be read; the previous
    // drawing then stays. The new drawing keeps the template's file name.
    bool newFromTemplate();
    // Writes the drawing (DWG 2007) under its own file name or under path, after every
    // reactor's beforeSave. The write is atomic: on failure the old file is untouched
    // and the result is false.
    bool save();
    bool saveAs(const QString& path);
    // Writes a copy of the drawing to path the same way; the drawing keeps its file name
    // and stays as modified as it was.
    bool saveCopy(const QString& path);
    // Why the last save failed (Ok after a success).
    cad::ErrorCode lastSaveErrorCode() const;
    QString lastSaveError() const;

    cad::db::DatabasePtr database() const;
    // Replaces the drawing; no reactor is called.
    void setDatabase(const cad::db::DatabasePtr& db);
    // Reads a DWG file as a side drawing (partial loading); null for an empty or missing
    // path or a file that cannot be read. The document's drawing is not touched.
    cad::db::DatabasePtr readDatabase(const QString& path) const;
    // Without a drawing: a new database that becomes the drawing. With one: a separate
    // new database with the drawing's measurement (the argument is then not used).
    cad::db::DatabasePtr createDatabase(bool createDefault, cad::db::MeasurementValue measurement);
    // The current space's user coordinate system.
    cad::ge::Matrix3d ucsMatrix() const;

    DbModify* dbModify() const;
    DbQuery* dbQuery() const;
    DbLayer* dbLayer() const;
    DbLinetype* dbLinetype() const;
    DbDimStyle* dbDimStyle() const;
    DbDict* dbDict() const;
    DbDraw* dbDraw() const;

    // Appends a reactor (the document owns it from then on) and gives it this document.
    void addReactor(DbReactor* reactor);
    // Every document made from then on starts with a reactor of make() (before its own
    // entity reactor); the layers above register theirs at start-up.
    static void addStartupReactor(DbReactor* (*make)());
    const QList<DbReactor*>& reactors() const;

private:
    cad::db::HostAppServices* services() const;
    void loadLinetypes();
    bool writeTo(const QString& path, bool copy = false);

    struct Private;
    std::unique_ptr<Private> d;
};
