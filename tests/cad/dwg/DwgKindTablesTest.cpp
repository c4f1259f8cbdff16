// The tables of record kinds of the DWG reader and writer: one row for a key, and every
// kind the writer frames is read back from its type or class as an object of its class.

#include "cad/db/Object.h"
#include "cad/dwg/DwgReaderImpl.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace cad;
using namespace cad::dwg;

namespace dwg_kind_tables_test {

bool sameKey(const DwgReadKind& a, const DwgReadKind& b)
{
    if (a.dxfName || b.dxfName)
        return a.dxfName && b.dxfName && std::strcmp(a.dxfName, b.dxfName) == 0;
    return a.type == b.type;
}

// The reader's row for a key in a version; null without one.
const DwgReadKind* readRow(int type, const char* dxfName, FileVersion ver)
{
    for (std::span<const DwgReadKind> rows : {entityReadKinds(), objectReadKinds()})
        for (const DwgReadKind& k : rows)
            if (ver >= k.from && ver <= k.to
                && (dxfName ? k.dxfName && std::strcmp(k.dxfName, dxfName) == 0 : !k.dxfName && k.type == type))
                return &k;
    return nullptr;
}

TEST(DwgKindTables, ReaderHasOneRowForAKeyInEachVersion)
{
    std::vector<const DwgReadKind*> all;
    for (std::span<const DwgReadKind> rows : {entityReadKinds(), objectReadKinds()})
        for (const DwgReadKind& k : rows)
            all.push_back(&k);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_LE(all[i]->from, all[i]->to) << (all[i]->dxfName ? all[i]->dxfName : "") << " " << all[i]->type;
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(sameKey(*all[i], *all[j]) && all[i]->from <= all[j]->to && all[j]->from <= all[i]->to)
                << "rows " << i << " and " << j << " share " << (all[i]->dxfName ? all[i]->dxfName : "") << " type "
                << all[i]->type;
    }
}

TEST(DwgKindTables, WriterHasOneRowForAClass)
{
    std::set<const db::ClassInfo*> seen;
    for (std::span<const DwgWriteKind> rows : {entityWriteKinds(), objectWriteKinds()})
        for (const DwgWriteKind& k : rows) {
            EXPECT_TRUE(seen.insert(&k.desc()).second) << k.desc().name;
            EXPECT_EQ(k.type == kWriteClass, k.dxfName != nullptr) << k.desc().name;
        }
}

// What the writer frames with a type or class of its own (AC1021), the reader reads as an
// object of the same class from that type or class.
TEST(DwgKindTables, WrittenKindsReadBackAsTheirClass)
{
    int checked = 0;
    for (std::span<const DwgWriteKind> rows : {entityWriteKinds(), objectWriteKinds()})
        for (const DwgWriteKind& w : rows) {
            if (w.type == kWriteWhole)
                continue;
            const char* what = w.desc().name;
            const DwgReadKind* r = readRow(w.type, w.dxfName, FileVersion::R2007);
            ASSERT_NE(r, nullptr) << what;
            EXPECT_EQ(r->entity, w.entity) << what;
            const db::ObjectPtr<db::Object> made = r->make();
            EXPECT_EQ(&made->isA(), &w.desc()) << what << " is read as " << made->isA().name;
            ++checked;
        }
    EXPECT_GT(checked, 40);
}

} // namespace dwg_kind_tables_test
