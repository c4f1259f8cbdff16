/*
 * Reports the text styles, arrow blocks and linetypes that detail and section view styles refer
 * to, after the references of their shared base. The other code here is type registration and
 * plain setters.
 */
#include "cad/db/ViewStyles.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_ABSTRACT(ModelDocViewStyle, Object, "AcDbModelDocViewStyle")
CAD_DB_DEFINE_MEMBERS(DetailViewStyle, ModelDocViewStyle, "AcDbDetailViewStyle", "ACDBDETAILVIEWSTYLE")
CAD_DB_DEFINE_MEMBERS(SectionViewStyle, ModelDocViewStyle, "AcDbSectionViewStyle", "ACDBSECTIONVIEWSTYLE")

CAD_DB_SETTER(ModelDocViewStyle, setDescription, const QString&, m_description)
CAD_DB_SETTER(ModelDocViewStyle, setDisplayName, const QString&, m_displayName)
CAD_DB_SETTER(ModelDocViewStyle, setModifiedForRecompute, bool, m_modified)
CAD_DB_SETTER(ModelDocViewStyle, setViewStyleFlags, int, m_viewStyleFlags)
CAD_DB_SETTER(DetailViewStyle, setData, const DetailViewStyleData&, m_data)
CAD_DB_SETTER(SectionViewStyle, setData, const SectionViewStyleData&, m_data)

void DetailViewStyle::visitReferences(ReferenceVisitor& v)
{
    ModelDocViewStyle::visitReferences(v);
    // Names each object id in DetailViewStyleData; one added there must be added here. Pointers
    // hand the visitor the members themselves, where a list of ids would hold copies.
    for (ObjectId* id : {&m_data.identifierStyle, &m_data.arrowSymbol, &m_data.boundaryLinetype,
                         &m_data.viewLabelTextStyle, &m_data.connectionLinetype, &m_data.borderLinetype})
        v.visit(*id, ReferenceKind::HardPointer);
}

void SectionViewStyle::visitReferences(ReferenceVisitor& v)
{
    ModelDocViewStyle::visitReferences(v);
    // Covers each object id in SectionViewStyleData, with the two arrow ends listed separately.
    // Ids that are not set are passed on as well.
    for (ObjectId* id : {&m_data.identifierStyle, &m_data.arrowStartSymbol, &m_data.arrowEndSymbol,
                         &m_data.planeLinetype, &m_data.bendLinetype, &m_data.viewLabelTextStyle})
        v.visit(*id, ReferenceKind::HardPointer);
}

} // namespace cad::db
