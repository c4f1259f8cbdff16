#pragma once

#include "cad/db/ObjectId.h"
#include "cad/db/detail/HandleMap.h"

#include <unordered_map>
#include <vector>

namespace cad::db {

class Database;

// What a clone does with a symbol-table record whose name the destination already has.
enum DuplicateRecordCloning {
    kDrcNotApplicable = 0,
    kDrcIgnore = 1,  // the destination's record wins
    kDrcReplace = 2, // the source's record replaces it
    kDrcXrefMangleName = 3,
    kDrcMangleName = 4,
    kDrcUnmangleName = 5,
};

enum class DeepCloneType { Copy, Explode, Block, Xref, Symbol, Insert, Wblock, Obj };

struct IdPair {
    ObjectId key;   // source
    ObjectId value; // clone (or the destination object it maps to)
    bool isCloned = false;
    bool isPrimary = false;
    bool isOwnerXlated = false;
};

// Source -> destination id map of a deep or wblock clone.
class IdMapping {
public:
    IdMapping() = default;

    Database* destDb() const { return m_dest; }
    void setDestDb(Database* db) { m_dest = db; }
    Database* origDb() const { return m_orig; }
    void setOrigDb(Database* db) { m_orig = db; }
    DuplicateRecordCloning duplicateRecordCloning() const { return m_drc; }
    void setDuplicateRecordCloning(DuplicateRecordCloning d) { m_drc = d; }
    DeepCloneType deepCloneContext() const { return m_context; }
    void setDeepCloneContext(DeepCloneType t) { m_context = t; }

    void assign(const IdPair& pair);
    // Fills pair.value (and flags) for pair.key; false when the key is not mapped.
    bool compute(IdPair& pair) const;
    ObjectId lookup(const ObjectId& key) const;
    bool contains(const ObjectId& key) const { return indexOf(key) != kNone; }
    void del(const ObjectId& key);

    // Pairs in the order they were assigned.
    const std::vector<IdPair>& pairs() const { return m_pairs; }
    size_t size() const { return m_pairs.size(); }

private:
    static constexpr size_t kNone = size_t(-1);
    size_t indexOf(const ObjectId& key) const;
    // Whether a key goes to the handle map (keys of the first key's database).
    bool byHandle(const ObjectId& key) const;

    Database* m_dest = nullptr;
    Database* m_orig = nullptr;
    DuplicateRecordCloning m_drc = kDrcIgnore;
    DeepCloneType m_context = DeepCloneType::Copy;
    std::vector<IdPair> m_pairs;
    // Index into m_pairs of each key: by handle for the database of the first key (kNone
    // once deleted), by id for keys of other databases.
    const Database* m_keyDb = nullptr;
    detail::HandleMap<size_t> m_byHandle;
    std::unordered_map<ObjectId, size_t> m_others;
};

} // namespace cad::db
