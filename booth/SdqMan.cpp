/*
 * Puts library drawings into a document as marked block references, finds them again and replaces
 * them. Insertion and replacement write the same three XData entries, which selection, recognition
 * and the reading of type and name depend on. Type and name also make up the library path, and
 * replacement goes through libraryFile to turn them into an existing file. The stray check works
 * on ids and booth outlines alone, without the manager's document.
 */
#include "booth/SdqMan.h"

#include "booth/BoothIndex.h"
#include "booth/ExhEntity.h"
#include "cad/Error.h"
#include "common/AppPaths.h"
#include "common/Conversions.h"
#include "common/Progress.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "db/DbDraw.h"
#include "db/DbQuery.h"
#include "db/PolygonTool.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <map>

using namespace cad::db;

namespace sdqman_detail {

// Stored with each inserted symbol: under another spelling of a key, the data of symbols already
// in drawings would not be found.
const QString kTypeKey = QStringLiteral("lumosdqtype");
const QString kNameKey = QStringLiteral("lumosqdname");
const QString kMarkKey = QStringLiteral("name");
const QString kMark = QStringLiteral("lumosdq");

// One file or folder name: no separators, no "." or "..", no NUL, no drive.
bool isPathPart(const QString& s)
{
    // The size test comes before s[1], which a one-character name does not have.
    return !s.isEmpty() && s != QLatin1String(".") && s != QLatin1String("..") && !s.contains(QLatin1Char('/'))
           && !s.contains(QLatin1Char('\\')) && !s.contains(QChar(0)) && !(s.size() >= 2 && s[1] == QLatin1Char(':'));
}

QStringList sortedEntries(const QString& dir, QDir::Filters filters, const QStringList& patterns = {})
{
    return QDir(dir).entryList(patterns, filters | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace sdqman_detail

using namespace sdqman_detail;

QString SdqMan::libraryDir() { return supportFilePath(QStringLiteral("maps")); }

QString SdqMan::libraryFile(const QString& type, const QString& name)
{
    if (!isPathPart(type) || !isPathPart(name))
        return QString();
    // Canonical paths resolve links and come back empty when nothing exists there, so this covers
    // both a missing library and a missing file; isLibraryFile then judges the place a link leads
    // to.
    const QString root = QDir(libraryDir()).canonicalPath();
    if (root.isEmpty())
        return QString();
    const QString file = QFileInfo(root + QLatin1Char('/') + type + QLatin1Char('/') + name + QStringLiteral(".dwg"))
                             .canonicalFilePath();
    if (file.isEmpty() || !isLibraryFile(file))
        return QString();
    return file;
}

// Goes up twice from the resolved file and expects the root. With the root "/s/maps",
// "/s/maps/a/b.dwg" leads back to "/s/maps"; "/s/maps/b.dwg" ends at "/s" and "/s/maps/a/c/b.dwg"
// at "/s/maps/a", so both are refused.
bool SdqMan::isLibraryFile(const QString& path)
{
    const QString root = QDir(libraryDir()).canonicalPath();
    const QFileInfo info(path);
    const QString file = info.canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    // directly in a type folder: <root>/<type>/<file>
    return QFileInfo(QFileInfo(file).absolutePath()).absolutePath() == root;
}

QStringList SdqMan::symbolTypes() { return sortedEntries(libraryDir(), QDir::Dirs); }

QStringList SdqMan::symbolFiles(const QString& type)
{
    if (!isPathPart(type))
        return QStringList();
    return sortedEntries(libraryDir() + QLatin1Char('/') + type, QDir::Files | QDir::Hidden, {QStringLiteral("*.dwg")});
}

DbDocument* SdqMan::doc() const
{
    if (!m_doc)
        throw cad::Error(cad::ErrorCode::NotApplicable, QStringLiteral("symbols without a drawing"));
    return m_doc;
}

ObjectPtr<BlockReference> SdqMan::insertSymbol(const QString& path, const cad::ge::Point3d& position)
{
    DbDocument* doc = this->doc();
    if (!doc)
        return ObjectPtr<BlockReference>();
    const QString type = lastDirName(path);
    const QString name = fileBaseName(path);
    const ObjectPtr<BlockTableRecord> block = doc->dbDraw()->insertDwgAsBlock(path, QString());
    if (!block)
        return ObjectPtr<BlockReference>();
    ObjectPtr<BlockReference> ref =
        doc->dbDraw()->addBlockReference(QStringLiteral("lumo_") + type, block->objectId(), position, true);
    if (!ref)
        return ref;
    DbDict* dict = doc->dbDict();
    const ObjectPtr<Object> obj(ref);
    // All three entries are needed: the mark lets selectSymbols find the reference, and type and
    // name let symbolInfo tell which library file it belongs to.
    dict->setXData(obj, kTypeKey, type);
    dict->setXData(obj, kNameKey, name);
    dict->setXData(obj, kMarkKey, kMark);
    return ref;
}

ObjectId SdqMan::replaceSymbol(const ObjectId& id, const QString& newType, const QString& newName)
{
    ObjectIdArray ids{id};
    const ObjectIdArray result = replaceSymbols(ids, newType, newName);
    return result.empty() ? id : result.front();
}

ObjectIdArray SdqMan::replaceSymbols(const ObjectIdArray& ids, const QString& newType, const QString& newName)
{
    ObjectIdArray result;
    DbDocument* doc = this->doc();
    if (!doc)
        return result;
    // Each library file is read once; every insertion still gets a definition of its own.
    std::map<QString, DatabasePtr> sources;
    // Shared by the whole loop and told of each new definition, because eraseExh is handed it when
    // the old reference goes.
    BoothDefinitionUse use(doc->database().get());
    for (const ObjectId& id : ids) {
        QString type, name;
        // The return value is not needed: new values can fill in a missing type or name, and if
        // one is still empty, libraryFile gives no file.
        symbolInfo(id, type, name);
        if (!newType.isEmpty())
            type = newType;
        if (!newName.isEmpty())
            name = newName;
        ObjectPtr<BlockReference> old = id.tryOpen<BlockReference>(kForRead);
        const QString file = libraryFile(type, name);
        // What cannot be replaced keeps its valid id in the result; an invalid id is dropped.
        if (!old || file.isEmpty()) {
            if (id.isValid())
                result.push_back(id);
            continue;
        }
        // Twenty symbols of one file cause one read and twenty insertions.
        auto it = sources.find(file);
        if (it == sources.end())
            it = sources.emplace(file, doc->readDatabase(file)).first;
        const ObjectPtr<BlockTableRecord> block = doc->dbDraw()->insertDatabaseAsBlock(it->second, QString());
        if (!block) {
            result.push_back(id);
            continue;
        }
        // The new reference is made before the old one is erased, so a failure up to here leaves
        // the old symbol in place.
        ObjectPtr<BlockReference> ref =
            doc->dbDraw()->addBlockReference(QStringLiteral("lumo_") + type, block->objectId(), old->position(), true);
        if (!ref) {
            result.push_back(id);
            continue;
        }
        DbDict* dict = doc->dbDict();
        const ObjectPtr<Object> obj(ref);
        dict->setXData(obj, kTypeKey, type);
        dict->setXData(obj, kNameKey, name);
        dict->setXData(obj, kMarkKey, kMark);
        // The position has been read, and the erase has to change this object, so the read access
        // is given up first.
        old.reset();
        use.add(block->objectId());
        ExhEntity::eraseExh(id, &use);
        result.push_back(ref->objectId());
    }
    return result;
}

DvQueryResult SdqMan::selectSymbols(const TConditionPtr& condition) const
{
    DbDocument* doc = this->doc();
    if (!doc)
        return DvQueryResult();
    // The mark decides, not the layer, so a symbol moved to another layer is still found.
    TConditionPtr isSymbolRef = TCondition::create(kMarkKey, kMark);
    return doc->dbQuery()->query(TConditionAnd::create(isSymbolRef, condition));
}

bool SdqMan::symbolInfo(const ObjectId& id, QString& type, QString& name) const
{
    // Cleared first, so callers that ignore the result see empty texts for an unreadable id rather
    // than those of the previous symbol.
    type.clear();
    name.clear();
    ObjectPtr<Object> obj = id.tryOpen<Object>(kForRead);
    if (!obj)
        return false;
    type = DbDict::xDataText(obj.get(), kTypeKey, QString());
    name = DbDict::xDataText(obj.get(), kNameKey, QString());
    return !type.isEmpty() && !name.isEmpty();
}

bool SdqMan::isSymbol(const ObjectPtr<Object>& object)
{
    return object && DbDict::xDataTextIs(object.get(), kMarkKey, kMark);
}

QString SdqMan::symbolFile(const ObjectId& id) const
{
    QString type, name;
    symbolInfo(id, type, name);
    return type + QLatin1Char('/') + name + QStringLiteral(".dwg");
}

ObjectIdArray SdqMan::straySymbols(const ObjectIdArray& symbols, const QList<ExhEntity>& booths, Progress* progress)
{
    ObjectIdArray stray;
    const BoothIndex index(booths);
    PolygonTool tool;
    std::vector<char> usable;
    usable.reserve(size_t(booths.size()));
    qsizetype done = 0;
    for (const ExhEntity& b : booths) {
        // Booths and symbols share one count: 3 booths and 10 symbols are steps 0 to 12. Cancelled
        // here, the answer is empty, which does not mean that there are no strays.
        if (progress && !progress->step(done++))
            return stray;
        usable.push_back(tool.isUsableOutline(b.edge().worldPoints) ? 1 : 0);
    }
    std::vector<int> candidates;
    for (const ObjectId& id : symbols) {
        if (progress && !progress->step(done++))
            return stray;
        cad::ge::Extents3d box;
        ObjectPtr<Entity> entity = id.tryOpen<Entity>(kForRead);
        bool inside = false;
        // An object that does not open or has no valid extents ends up among the strays.
        if (entity && entity->getGeomExtents(box) && box.isValidExtents()) {
            index.candidates(box, candidates);
            for (int i : candidates) {
                const cad::ge::Extents3d& b = index.box(i);
                // For a refused outline the booth's box stands in. Touching edges count: in a box
                // from 0 to 3000 a symbol reaching x = 3000 is inside, one reaching 3001 is not.
                // The index, the usable flags and the booths must share the same numbering.
                const bool inDamaged = !usable[size_t(i)] && b.isValidExtents() && b.minPoint().x <= box.minPoint().x
                                       && b.minPoint().y <= box.minPoint().y && b.maxPoint().x >= box.maxPoint().x
                                       && b.maxPoint().y >= box.maxPoint().y;
                if (inDamaged || tool.containsExtents(booths[i].edge().worldPoints, box)) {
                    inside = true;
                    break;
                }
            }
        }
        if (!inside)
            stray.push_back(id);
    }
    return stray;
}
