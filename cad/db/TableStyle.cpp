/*
 * Guards changes to a table style with the write check and reports the text styles its rows refer
 * to.
 */
#include "cad/db/TableStyle.h"

#include "cad/Error.h"
#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(TableStyle, Object, "AcDbTableStyle", "TABLESTYLE")

CAD_DB_SETTER(TableStyle, setData, const Data&, m_data)

void TableStyle::setDescription(const QString& text)
{
    assertWriteEnabled();
    m_data.description = text;
}

void TableStyle::setRowStyle(RowType row, const RowStyle& style)
{
    // Negated so that NaN is refused too; throwing here leaves the stored row unchanged.
    if (!(style.textHeight > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("text height %1").arg(style.textHeight));
    assertWriteEnabled();
    m_data.rows[size_t(row)] = style;
}

void TableStyle::visitReferences(ReferenceVisitor& v)
{
    Object::visitReferences(v);
    // The rows' text styles are the only object ids in Data.
    for (RowStyle& r : m_data.rows)
        v.visit(r.textStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
