#include "cad/db/Dictionary.h"

#include "cad/db/Database.h"

#include <mutex>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Dictionary, Object, "AcDbDictionary", "DICTIONARY")
CAD_DB_DEFINE_MEMBERS(DictionaryWithDefault, Dictionary, "AcDbDictionaryWithDefault", "ACDBDICTIONARYWDFLT")
CAD_DB_DEFINE_MEMBERS(Xrecord, Object, "AcDbXrecord", "XRECORD")

namespace {
// Indexes are built rarely and once: one lock serves every dictionary.
std::mutex g_dictionaryIndex;
} // namespace

Dictionary::Dictionary(const Dictionary& o)
    : Object(o), m_entries(o.m_entries), m_indexed(false), m_hardOwner(o.m_hardOwner), m_mergeStyle(o.m_mergeStyle)
{
}

Dictionary& Dictionary::operator=(const Dictionary& o)
{
    if (this == &o)
        return *this;
    Object::operator=(o);
    m_entries = o.m_entries;
    m_index.clear();
    m_indexed.store(false, std::memory_order_release);
    m_hardOwner = o.m_hardOwner;
    m_mergeStyle = o.m_mergeStyle;
    return *this;
}

int Dictionary::indexOf(const QString& name) const
{
    if (!m_indexed.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_dictionaryIndex);
        if (!m_indexed.load(std::memory_order_relaxed))
            reindex();
    }
    auto it = m_index.constFind(name.toUpper());
    return it == m_index.constEnd() ? -1 : it.value();
}

void Dictionary::reindex() const
{
    m_index.clear();
    for (int i = 0; i < int(m_entries.size()); ++i)
        m_index.insert(m_entries[size_t(i)].name.toUpper(), i);
    m_indexed.store(true, std::memory_order_release);
}

ObjectId Dictionary::getAt(const QString& name, bool getErased) const
{
    int i = indexOf(name);
    if (i < 0)
        return ObjectId();
    const ObjectId& id = m_entries[size_t(i)].id;
    if (!getErased && id.isErased())
        return ObjectId();
    return id;
}

ObjectPtr<Object> Dictionary::getAt(const QString& name, OpenMode mode) const { return getAt(name).openObject(mode); }

bool Dictionary::has(const ObjectId& id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id)
            return true;
    return false;
}

QString Dictionary::nameAt(const ObjectId& id) const
{
    for (const Entry& e : m_entries)
        if (e.id == id)
            return e.name;
    return QString();
}

ObjectId Dictionary::setAt(const QString& name, const ObjectPtr<Object>& obj)
{
    if (name.isEmpty() || !obj)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("dictionary entry without name or object"));
    assertWriteEnabled();
    ObjectId id = obj->objectId();
    if (id.isNull()) {
        Database* db = database();
        if (!db || !isDatabaseResident())
            throw Error(ErrorCode::InvalidInput, QStringLiteral("dictionary is not in a database"));
        id = db->addObject(obj, objectId());
    } else {
        obj->upgradeOpen();
        obj->setOwnerId(objectId());
    }
    int i = indexOf(name);
    if (i >= 0) {
        ObjectId old = m_entries[size_t(i)].id;
        m_entries[size_t(i)].id = id;
        m_entries[size_t(i)].name = name;
        if (old != id) {
            if (ObjectPtr<Object> o = old.openObject(kForWrite))
                o->erase();
        }
    } else {
        m_entries.push_back({name, id});
        m_index.insert(name.toUpper(), int(m_entries.size()) - 1);
    }
    return id;
}

bool Dictionary::remove(const QString& name)
{
    int i = indexOf(name);
    if (i < 0)
        return false;
    assertWriteEnabled();
    m_entries.erase(m_entries.begin() + i);
    reindex();
    return true;
}

bool Dictionary::remove(const ObjectId& id)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return remove(m_entries[i].name);
    return false;
}

bool Dictionary::setName(const QString& oldName, const QString& newName)
{
    int i = indexOf(oldName);
    if (i < 0 || newName.isEmpty())
        return false;
    int j = indexOf(newName);
    if (j >= 0 && j != i)
        return false;
    assertWriteEnabled();
    m_entries[size_t(i)].name = newName;
    reindex();
    return true;
}

size_t Dictionary::numEntries() const
{
    size_t n = 0;
    for (const Entry& e : m_entries)
        if (!e.id.isErased())
            ++n;
    return n;
}

std::vector<Dictionary::Entry> Dictionary::entries(bool skipErased) const
{
    if (!skipErased)
        return m_entries;
    std::vector<Entry> out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        if (!e.id.isErased())
            out.push_back(e);
    return out;
}

void Dictionary::appendRawEntry(const QString& name, const ObjectId& id)
{
    // The index is built at the first lookup.
    m_entries.push_back({name, id});
    m_indexed.store(false, std::memory_order_release);
}

void Dictionary::setTreatElementsAsHard(bool hard)
{
    assertWriteEnabled();
    m_hardOwner = hard;
}

void Dictionary::setMergeStyle(DuplicateRecordCloning style)
{
    assertWriteEnabled();
    m_mergeStyle = style;
}

void Dictionary::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    for (Entry& e : m_entries)
        v.visit(e.id, m_hardOwner ? ReferenceKind::HardOwner : ReferenceKind::SoftOwner);
}

void Dictionary::subErase(bool erasing)
{
    if (!erasing)
        return;
    for (const Entry& e : m_entries) {
        ObjectPtr<Object> o = e.id.openObject(kForWrite);
        if (o && o->ownerId() == objectId())
            o->erase();
    }
}

void DictionaryWithDefault::setDefaultId(const ObjectId& id)
{
    assertWriteEnabled();
    m_default = id;
}

void DictionaryWithDefault::visitReferences(ReferenceVisitor& v)
{
    Dictionary::visitReferences(v);
    v.visit(m_default, ReferenceKind::HardPointer);
}

namespace {
// Kept data is decoded rarely and once: one lock serves every record.
std::mutex g_xrecordDecode;
} // namespace

Xrecord::Xrecord(const Xrecord& o)
    : Object(o), m_data(o.rbChain()), m_fileData(o.m_fileData), m_format(o.m_format), m_mergeStyle(o.m_mergeStyle)
{
}

Xrecord& Xrecord::operator=(const Xrecord& o)
{
    if (this == &o)
        return *this;
    Object::operator=(o);
    m_data = o.rbChain();
    m_fileData = o.m_fileData;
    m_format = o.m_format;
    m_decoded.store(true, std::memory_order_release);
    m_mergeStyle = o.m_mergeStyle;
    return *this;
}

const ResBufChain& Xrecord::rbChain() const
{
    if (!m_decoded.load(std::memory_order_acquire))
        decodeFileData();
    return m_data;
}

void Xrecord::decodeFileData() const
{
    std::lock_guard lock(g_xrecordDecode);
    if (m_decoded.load(std::memory_order_relaxed))
        return;
    m_data = m_format->decode(m_fileData, database());
    m_decoded.store(true, std::memory_order_release);
}

void Xrecord::dropFileData()
{
    m_fileData = QByteArray();
    m_format = nullptr;
    m_decoded.store(true, std::memory_order_release);
}

void Xrecord::setFromRbChain(const ResBufChain& chain)
{
    assertWriteEnabled();
    dropFileData();
    m_data = chain;
}

void Xrecord::setFromRbChain(ResBufChain&& chain)
{
    assertWriteEnabled();
    dropFileData();
    m_data = std::move(chain);
}

void Xrecord::setFileData(QByteArray bytes, const XrecordDataFormat* format)
{
    assertWriteEnabled();
    m_data.clear();
    m_fileData = std::move(bytes);
    m_format = format;
    m_decoded.store(format == nullptr, std::memory_order_release);
}

void Xrecord::setMergeStyle(DuplicateRecordCloning style)
{
    assertWriteEnabled();
    m_mergeStyle = style;
}

void Xrecord::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    rbChain();
    bool changed = false;
    for (ResBuf& rb : m_data) {
        if (!std::holds_alternative<ObjectId>(rb.value()))
            continue;
        ObjectId id = rb.getObjectId();
        int c = rb.restype();
        ReferenceKind k = ReferenceKind::SoftPointer;
        if ((c >= 340 && c <= 349) || (c >= 390 && c <= 399))
            k = ReferenceKind::HardPointer;
        else if (c >= 350 && c <= 359)
            k = ReferenceKind::SoftOwner;
        else if (c >= 360 && c <= 369)
            k = ReferenceKind::HardOwner;
        v.visit(id, k);
        if (id != rb.getObjectId()) {
            rb.setObjectId(id);
            changed = true;
        }
    }
    // The file's bytes name the old handles.
    if (changed)
        dropFileData();
}

} // namespace cad::db
