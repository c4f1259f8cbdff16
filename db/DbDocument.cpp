/*
 * Holds one drawing database and swaps, writes and replaces it as a whole, while the service
 * objects made by the constructor live on and find the current drawing through the document.
 * Opening or starting a drawing reads into a local pointer first, makes it the document's only on
 * success, loads linetypes and then runs the reactors. Saving goes the other way: reactors first,
 * then the file. Failures of the engine are caught here and come back as false or null, with the
 * reason of the last open and the last save kept for the caller.
 */
#include "db/DbDocument.h"

#include "cad/Error.h"
#include "cad/db/FileFormat.h"
#include "cad/db/NoUndoScope.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "db/DbQuery.h"
#include "db/DbReactor.h"
#include "db/DbReactorEntity.h"
#include "db/DbReferenceKeys.h"
#include "db/DbService.h"

#include <QDebug>
#include <QFileInfo>
#include <exception>

using namespace cad::db;

namespace {
// The list is a local static, so it is built on first use. A static initialiser in another source
// file can therefore register a reactor maker before the globals of this file are set up.
QList<DbReactor* (*)()>& startupReactors()
{
    static QList<DbReactor* (*)()> makers;
    return makers;
}

DbDocument* makeDocument() { return new DbDocument; }
// The application's one document is made here, where the type is known.
[[maybe_unused]] const bool documentFactorySet = (AppContext::setDocumentFactory(makeDocument), true);
} // namespace

// Reactors are raw pointers that the document owns and deletes itself; the unique pointers take
// care of the rest. The open and save results are kept apart, so a save does not wipe the reason
// of a failed open.
struct DbDocument::Private {
    std::unique_ptr<DbModify> modify;
    std::unique_ptr<DbQuery> query;
    std::unique_ptr<DbLayer> layer;
    std::unique_ptr<DbLinetype> linetype;
    std::unique_ptr<DbDimStyle> dimStyle;
    std::unique_ptr<DbDict> dict;
    std::unique_ptr<DbDraw> draw;
    DatabasePtr db;
    QList<DbReactor*> reactors;
    cad::ErrorCode openErrorCode = cad::ErrorCode::Ok;
    QString openError;
    cad::ErrorCode saveErrorCode = cad::ErrorCode::Ok;
    QString saveError;
};

namespace dbdocument_detail {

// Runs one reactor call; an error is logged and does not reach the other reactors.
template <class F>
void callReactor(const char* what, F&& call)
{
    // Only these two kinds of exception stop here; anything else thrown by a reactor leaves the
    // loop that called it.
    try {
        call();
    } catch (const cad::Error& e) {
        qDebug() << "document reactor" << what << "failed:" << e.description();
    } catch (const std::exception& e) {
        qDebug() << "document reactor" << what << "failed:" << e.what();
    }
}

} // namespace dbdocument_detail

using namespace dbdocument_detail;

// The drawing and the services are in place before the first reactor is attached, so a reactor's
// setDocument already finds a complete document. Later calls follow the order of attachment:
// startup reactors as registered, then the entity reactor. No afterOpen runs for a drawing passed
// in here.
DbDocument::DbDocument(const DatabasePtr& db) : d(std::make_unique<Private>())
{
    DbReferenceKeys::install();
    d->db = db;
    d->layer = std::make_unique<DbLayer>();
    d->layer->setDocument(this);
    d->dict = std::make_unique<DbDict>();
    d->dict->setDocument(this);
    d->draw = std::make_unique<DbDraw>();
    d->draw->setDocument(this);
    d->query = std::make_unique<DbQuery>();
    d->query->setDocument(this);
    d->linetype = std::make_unique<DbLinetype>();
    d->linetype->setDocument(this);
    d->dimStyle = std::make_unique<DbDimStyle>();
    d->dimStyle->setDocument(this);
    d->modify = std::make_unique<DbModify>();
    d->modify->setDocument(this);
    for (DbReactor* (*make)() : startupReactors())
        addReactor(make());
    addReactor(new DbReactorEntity);
}

void DbDocument::addStartupReactor(DbReactor* (*make)())
{
    // A maker registered twice counts once, so a document does not get two reactors from it.
    if (!startupReactors().contains(make))
        startupReactors().append(make);
}

// This body runs before d is released, so the services and the drawing still exist while the
// reactors are deleted.
DbDocument::~DbDocument()
{
    for (DbReactor* r : d->reactors)
        delete r;
}

// The drawing's own host services win; the shared instance serves when there is no drawing or it
// has none.
HostAppServices* DbDocument::services() const
{
    if (d->db && d->db->appServices())
        return d->db->appServices();
    return DbService::instance();
}

void DbDocument::loadLinetypes()
{
    // A missing or unreadable linetype file is only logged: the drawing counts as opened all the
    // same. Callers set d->db first, as it is used here unchecked.
    try {
        d->db->loadLineTypeFile(QStringLiteral("*"), toOdString(supportFilePath(QStringLiteral("acad.lin"))),
                                kDltNotApplicable, 0);
    } catch (const cad::Error& e) {
        qDebug() << "loading the linetypes failed:" << e.description();
    }
}

bool DbDocument::open(const QString& path)
{
    DatabasePtr db;
    d->openErrorCode = cad::ErrorCode::Ok;
    d->openError.clear();
    try {
        db = services()->readFile(toOdString(path), false, false, 0x40, QString());
    } catch (const cad::Error& e) {
        qDebug() << "opening" << path << "failed:" << e.description();
        d->openErrorCode = e.code();
        d->openError = e.description();
        return false;
    }
    // A null result without an exception leaves no description, so only the code tells of this
    // failure.
    if (!db) {
        d->openErrorCode = cad::ErrorCode::FileRead;
        return false;
    }
    // From here on open() succeeds. The linetypes are loaded before the loop so that each
    // afterOpen can already use them.
    d->db = db;
    loadLinetypes();
    for (DbReactor* r : d->reactors)
        callReactor("after open", [r] { r->afterOpen(); });
    return true;
}

cad::ErrorCode DbDocument::lastOpenErrorCode() const { return d->openErrorCode; }

QString DbDocument::lastOpenError() const { return d->openError; }

bool DbDocument::newFromTemplate()
{
    const QString templatePath = supportFilePath(QStringLiteral("template.dwg"));
    // A failure here is logged by readDatabase at most; lastOpenErrorCode() still speaks of the
    // last open().
    DatabasePtr db = readDatabase(templatePath);
    if (!db)
        return false;
    if (db->getFilename().isEmpty())
        db->setFilename(templatePath);
    d->db = db;
    loadLinetypes();
    // Each reactor gets both calls before the next one gets any, so the second reactor's afterNew
    // runs after the first one's afterOpen.
    for (DbReactor* r : d->reactors) {
        callReactor("after new", [r] { r->afterNew(); });
        callReactor("after open", [r] { r->afterOpen(); });
    }
    return true;
}

// Shared by save, saveAs and saveCopy. A failing beforeSave is logged and the file is still
// written; an empty path or no drawing is refused before any reactor runs.
bool DbDocument::writeTo(const QString& path, bool copy)
{
    d->saveErrorCode = cad::ErrorCode::Ok;
    d->saveError.clear();
    if (!d->db || path.isEmpty()) {
        d->saveErrorCode = cad::ErrorCode::InvalidInput;
        return false;
    }
    {
        // What the reactors write before the file is part of saving: nothing to undo, and
        // the drawing is no more modified than it was.
        const cad::db::NoUndoScope noUndo(*d->db);
        for (DbReactor* r : d->reactors)
            callReactor("before save", [r] { r->beforeSave(); });
    }
    try {
        // A copy goes through the file format directly instead of the database's writeFile, which
        // keeps the drawing's name and modified state out of it.
        if (copy)
            cad::db::fileFormat().write(d->db.get(), path);
        else
            d->db->writeFile(toOdString(path));
        return true;
    } catch (const cad::Error& e) {
        qDebug() << "saving" << path << "failed:" << e.description();
        d->saveErrorCode = e.code();
        d->saveError = e.description();
        return false;
    }
}

cad::ErrorCode DbDocument::lastSaveErrorCode() const { return d->saveErrorCode; }

QString DbDocument::lastSaveError() const { return d->saveError; }

// With no drawing the path is empty, which writeTo turns into InvalidInput.
bool DbDocument::save() { return writeTo(d->db ? toQString(d->db->getFilename()) : QString()); }

bool DbDocument::saveAs(const QString& path) { return writeTo(path); }

bool DbDocument::saveCopy(const QString& path) { return writeTo(path, true); }

DatabasePtr DbDocument::database() const { return d->db; }

void DbDocument::setDatabase(const DatabasePtr& db) { d->db = db; }

DatabasePtr DbDocument::readDatabase(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return DatabasePtr();
    try {
        DatabasePtr db = services()->readFile(toOdString(path), false, true, 0x40, QString());
        // A database that comes back unnamed takes the path it was read from, so getFilename() has
        // an answer for it.
        if (db && db->getFilename().isEmpty())
            db->setFilename(path);
        return db;
    } catch (const cad::Error& e) {
        qDebug() << "reading" << path << "failed:" << e.description();
        return DatabasePtr();
    }
}

// Only the first branch changes the document, and it calls neither loadLinetypes nor the reactors.
DatabasePtr DbDocument::createDatabase(bool createDefault, MeasurementValue measurement)
{
    try {
        if (!d->db) {
            d->db = DbService::instance()->createDatabase(createDefault, measurement);
            return d->db;
        }
        return services()->createDatabase(createDefault, d->db->getMEASUREMENT());
    } catch (const cad::Error& e) {
        qDebug() << "creating a database failed:" << e.description();
        return DatabasePtr();
    }
}

cad::ge::Matrix3d DbDocument::ucsMatrix() const
{
    if (!d->db)
        return cad::ge::Matrix3d();
    cad::ge::Point3d origin;
    cad::ge::Vector3d x, y;
    // TILEMODE is on in model space; paper space keeps its own coordinate system in the PUCS
    // variables.
    if (d->db->getTILEMODE()) {
        origin = d->db->getUCSORG();
        x = d->db->getUCSXDIR();
        y = d->db->getUCSYDIR();
    } else {
        origin = d->db->getPUCSORG();
        x = d->db->getPUCSXDIR();
        y = d->db->getPUCSYDIR();
    }
    // The drawing stores only the X and Y directions. Z follows by the right-hand rule: X (1,0,0)
    // and Y (0,1,0) give (0,0,1).
    const cad::ge::Vector3d z = x.crossProduct(y).normal();
    return cad::ge::Matrix3d::coordSystem(origin, x, y, z);
}

DbModify* DbDocument::dbModify() const { return d->modify.get(); }
DbQuery* DbDocument::dbQuery() const { return d->query.get(); }
DbLayer* DbDocument::dbLayer() const { return d->layer.get(); }
DbLinetype* DbDocument::dbLinetype() const { return d->linetype.get(); }
DbDimStyle* DbDocument::dbDimStyle() const { return d->dimStyle.get(); }
DbDict* DbDocument::dbDict() const { return d->dict.get(); }
DbDraw* DbDocument::dbDraw() const { return d->draw.get(); }

// Must not be called from inside a reactor call: the loops above walk this same list, and an
// append can move its storage. Null is ignored, so a maker may return none.
void DbDocument::addReactor(DbReactor* reactor)
{
    if (!reactor)
        return;
    d->reactors.append(reactor);
    reactor->setDocument(this);
}

const QList<DbReactor*>& DbDocument::reactors() const { return d->reactors; }
