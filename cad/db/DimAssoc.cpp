/*
 * Keeps up to four point references in two parallel arrays, one flag and one reference per slot.
 * Setting and removing write both arrays together. Reads go by the flag, so an empty slot is never
 * returned as a reference.
 */
#include "cad/db/DimAssoc.h"

#include "cad/Error.h"
#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(DimAssoc, Object, "AcDbDimAssoc", "DIMASSOC")

CAD_DB_SETTER(DimAssoc, setDimensionId, const ObjectId&, m_dimension)
CAD_DB_SETTER(DimAssoc, setTransSpace, bool, m_transSpace)
CAD_DB_SETTER(DimAssoc, setRotatedType, int, m_rotatedType)

namespace {
void dimAssocCheckIndex(int index)
{
    if (index < 0 || index >= DimAssoc::kMaxPoints)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("no such dimension point"));
}
} // namespace

int DimAssoc::associativity() const
{
    // Slots 0 and 2 filled give 1 + 4 = 5.
    int bits = 0;
    for (int i = 0; i < kMaxPoints; ++i)
        if (m_has[size_t(i)])
            bits |= 1 << i;
    return bits;
}

bool DimAssoc::hasPointRef(int index) const { return index >= 0 && index < kMaxPoints && m_has[size_t(index)]; }

const OsnapPointRef& DimAssoc::pointRef(int index) const
{
    dimAssocCheckIndex(index);
    if (!m_has[size_t(index)])
        throw Error(ErrorCode::OutOfRange, QStringLiteral("dimension point has no reference"));
    return m_refs[size_t(index)];
}

void DimAssoc::setPointRef(int index, const OsnapPointRef& ref)
{
    // The index is checked before write access, and both before any change.
    dimAssocCheckIndex(index);
    assertWriteEnabled();
    m_has[size_t(index)] = true;
    m_refs[size_t(index)] = ref;
}

void DimAssoc::removePointRef(int index)
{
    dimAssocCheckIndex(index);
    assertWriteEnabled();
    m_has[size_t(index)] = false;
    // Emptying the slot matters because visitReferences walks all four slots without looking at
    // m_has.
    m_refs[size_t(index)] = OsnapPointRef{};
}

void DimAssoc::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    v.visit(m_dimension, ReferenceKind::SoftPointer);
    for (OsnapPointRef& r : m_refs) {
        for (ObjectId& id : r.mainIds)
            v.visit(id, ReferenceKind::SoftPointer);
    }
}

} // namespace cad::db
