#include "db/DbDict.h"

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"

#include <QDebug>

using namespace cad::db;

namespace dbdict_detail {

bool keyAccepted(const QString& key) { return !key.isEmpty() && key.size() < DbDict::kMaxKeyLength; }

// Makes sure the drawing has a registered application of that name; false when the name
// cannot be one.
bool ensureRegApp(Database* db, const QString& name)
{
    ObjectPtr<RegAppTable> table = db->getRegAppTableId().open<RegAppTable>(kForRead);
    if (table->has(name))
        return true;
    if (!isValidSymbolName(name))
        return false;
    ObjectPtr<RegAppTableRecord> rec = RegAppTableRecord::createObject();
    rec->setName(name);
    table->upgradeOpen();
    table->add(rec);
    return true;
}

// The string after the application's head, if there is one: the second item of
// obj->xData(key), read in place (queries read it from every booth of a hall).
bool xDataString(const Object* obj, const QString& key, QString& out)
{
    if (!obj || !keyAccepted(key))
        return false;
    bool headSeen = false;
    for (XDataAppView a : obj->packedXData()) {
        if (!a.isNamed(key))
            continue;
        if (headSeen) {
            // The first application of that name had no items: the next one's head follows.
            out = toQString(a.name());
            return true;
        }
        if (!a.empty()) {
            out = toQString(a.front().getString());
            return true;
        }
        headSeen = true;
    }
    return false;
}

// The stored text of a value: numbers of floating type with at most 15 significant digits,
// so that computed values such as 3 * 3.3 are kept as 9.9 rather than 9.899999999999999.
QString dbDictValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Float: return QString::number(double(value.toFloat()), 'g', 6);
    default: return value.toString();
    }
}

} // namespace dbdict_detail

using namespace dbdict_detail;

QString DbDict::getString(const QString& dictName, const QString& key, const QString& defaultValue) const
{
    try {
        DatabasePtr db = document ? document->database() : DatabasePtr();
        if (!db)
            return defaultValue;
        ObjectPtr<Dictionary> nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForRead);
        const ObjectId subId = nod->getAt(toOdString(dictName));
        if (!subId.isValid())
            return defaultValue;
        ObjectPtr<Dictionary> sub = subId.tryOpen<Dictionary>(kForRead);
        if (!sub)
            return defaultValue;
        const ObjectId entryId = sub->getAt(toOdString(key));
        if (!entryId.isValid())
            return defaultValue;
        ObjectPtr<Xrecord> rec = entryId.open<Xrecord>(kForRead);
        const ResBufChain& data = rec->rbChain();
        if (data.empty())
            return defaultValue;
        return toQString(data.front().getString());
    } catch (const cad::Error& e) {
        qDebug() << "reading the drawing setting" << dictName << key << "failed:" << e.description();
        return defaultValue;
    }
}

bool DbDict::setString(const QString& dictName, const QString& key, const QString& value)
{
    try {
        DatabasePtr db = document ? document->database() : DatabasePtr();
        if (!db)
            return false;
        ObjectPtr<Dictionary> nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForRead);
        ObjectId subId = nod->getAt(toOdString(dictName));
        if (!subId.isValid()) {
            nod->upgradeOpen();
            subId = nod->setAt(toOdString(dictName), Dictionary::createObject());
        }
        nod.reset();
        ObjectPtr<Dictionary> sub = subId.open<Dictionary>(kForWrite);
        ObjectPtr<Xrecord> rec = Xrecord::createObject();
        rec->setFromRbChain({ResBuf(kDxfXdAsciiString, toOdString(value))});
        sub->setAt(toOdString(key), rec);
        return true;
    } catch (const cad::Error& e) {
        qDebug() << "writing the drawing setting" << dictName << key << "failed:" << e.description();
        return false;
    }
}

bool DbDict::writeXData(Object* obj, const QString& key, const QString& text, Database* fallbackDb)
{
    if (!obj || !keyAccepted(key))
        return false;
    Database* db = obj->database() ? obj->database() : fallbackDb;
    if (!db || !ensureRegApp(db, toOdString(key)))
        return false;
    if (!obj->isWriteEnabled())
        obj->upgradeOpen();
    obj->setXData({ResBuf(kDxfRegAppName, toOdString(key)), ResBuf(kDxfXdAsciiString, toOdString(text))});
    return true;
}

bool DbDict::setXData(const ObjectPtr<Object>& obj, const QString& key, const QVariant& value)
{
    DatabasePtr docDb = document ? document->database() : DatabasePtr();
    return writeXData(obj.get(), key, dbDictValueText(value), docDb.get());
}

bool DbDict::setXData(const ObjectId& id, const QString& key, const QVariant& value)
{
    if (!id.isValid() || !keyAccepted(key))
        return false;
    ObjectPtr<Object> obj = id.safeOpenObject(kForWrite);
    return setXData(obj, key, value);
}

bool DbDict::setXDataHandle(const ObjectId& id, const QString& key, const ObjectId& ref)
{
    return setXData(id, key, ref.getHandle().ascii());
}

bool DbDict::setXDataHandle(const ObjectPtr<Object>& obj, const QString& key, const ObjectId& ref)
{
    return setXData(obj, key, ref.getHandle().ascii());
}

QString DbDict::xDataText(const Object* obj, const QString& key, const QString& defaultValue)
{
    QString text;
    return xDataString(obj, key, text) ? text : defaultValue;
}

bool DbDict::xDataTextIs(const Object* obj, const QString& key, const QString& value)
{
    // As xDataText(obj, key, QString()) == value, read in place.
    // The text up to its first NUL equals value: one pass, no search for the NUL first.
    auto is = [&](auto text) {
        const qsizetype n = value.size();
        if (text.size() < n)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text[i];
            if (c != value[i] || c.isNull())
                return false;
        }
        return text.size() == n || QChar(text[n]).isNull();
    };
    if (!obj || !keyAccepted(key))
        return value.isEmpty();
    bool headSeen = false;
    for (XDataAppView a : obj->packedXData()) {
        if (!a.isNamed(key))
            continue;
        if (headSeen)
            return a.visitName(is);
        if (!a.empty()) {
            const XDataItem first = a.front();
            return first.isString() ? first.visitString(is) : toQString(first.getString()) == value;
        }
        headSeen = true;
    }
    return value.isEmpty();
}

QString DbDict::getXData(const ObjectPtr<Object>& obj, const QString& key, const QString& defaultValue) const
{
    return xDataText(obj.get(), key, defaultValue);
}

QString DbDict::getXData(const ObjectId& id, const QString& key, const QString& defaultValue) const
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    return getXData(obj, key, defaultValue);
}

ObjectId DbDict::getXDataId(const ObjectPtr<Object>& obj, const QString& key) const
{
    const QString text = getXData(obj, key, QString());
    if (text.isEmpty() || !obj || !obj->database())
        return ObjectId();
    bool ok = false;
    const Handle h = Handle::fromAscii(text, &ok);
    if (!ok || h.isNull())
        return ObjectId();
    return obj->database()->getObjectId(h, false);
}

ObjectId DbDict::getXDataId(const ObjectId& id, const QString& key) const
{
    ObjectPtr<Object> obj = id.safeOpenObject(kForRead);
    return getXDataId(obj, key);
}

QVariant DbDict::getXDataVariant(const ObjectId& id, const QString& key, const QString& defaultValue) const
{
    return QVariant(getXData(id, key, defaultValue));
}

QVariant DbDict::getXDataVariant(const ObjectPtr<Object>& obj, const QString& key, const QString& defaultValue) const
{
    return QVariant(getXData(obj, key, defaultValue));
}
