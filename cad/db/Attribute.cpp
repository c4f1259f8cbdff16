/*
 * Holds the tag, flags and optional multi-line data of block attributes on top of a single-line
 * Text. A definition is the template: setAttributeFromBlock copies it into an attribute and
 * transforms the copy into place. Multi-line content is stored as plain data, from which toMText
 * builds a temporary MText to draw, measure or transform. What a definition draws depends on
 * whether it sits in a layout or inside another block.
 */
#include "cad/db/Attribute.h"

#include "cad/db/Database.h"
#include "cad/db/MText.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(AttributeDefinition, Text, "AcDbAttributeDefinition", "ATTDEF")
CAD_DB_DEFINE_MEMBERS(Attribute, Text, "AcDbAttribute", "ATTRIB")

namespace attribute {

ObjectPtr<MText> toMText(const Text& t, const MTextAttributeData& d)
{
    auto m = MText::createObject();
    // Database defaults come first, so that the properties of t and the values in d, set after
    // them, win.
    if (Database* db = t.database())
        m->setDatabaseDefaults(db);
    m->setPropertiesFrom(&t);
    m->setNormal(t.normal());
    m->setLocation(d.location);
    m->setDirection(d.direction);
    m->setContents(d.contents);
    // Unusable values in d are passed over and leave what the new MText already has: a height of
    // 0, an attachment of 12 or a spacing factor of 5 changes nothing.
    if (d.height > 0.0)
        m->setTextHeight(d.height);
    m->setWidth(d.width > 0.0 ? d.width : 0.0);
    m->setRectHeight(d.rectHeight);
    if (d.attachment >= 1 && d.attachment <= 9)
        m->setAttachment(MText::AttachmentPoint(d.attachment));
    m->setLineSpacingStyle(d.lineSpacingStyle);
    if (d.lineSpacingFactor >= 0.25 && d.lineSpacingFactor <= 4.0)
        m->setLineSpacingFactor(d.lineSpacingFactor);
    m->setTextStyle(t.textStyle());
    return m;
}

void transformMTextData(const Text& t, MTextAttributeData& d, const ge::Matrix3d& x)
{
    ObjectPtr<MText> m = toMText(t, d);
    m->transformBy(x);
    // Only placement and size are read back; contents, attachment and spacing in d stay. A height
    // of 0 in d is replaced by the height the MText really has.
    d.location = m->location();
    d.direction = m->direction();
    d.height = m->textHeight();
    d.width = m->width();
    d.rectHeight = m->rectHeight();
}

bool isInLayout(const Entity& e)
{
    const Database* db = e.database();
    ObjectId owner = e.ownerId();
    // Without a database or an owner the entity counts as being in a layout. The test for a
    // missing database must stay first, as the later ones use it.
    return !db || owner.isNull() || owner == db->getModelSpaceId() || owner == db->getPaperSpaceId();
}

} // namespace attribute

// ---- AttributeDefinition -------------------------------------------------------------

void AttributeDefinition::setTag(const QString& tag)
{
    assertWriteEnabled();
    m_tag = tag;
}

void AttributeDefinition::setPrompt(const QString& prompt)
{
    assertWriteEnabled();
    m_prompt = prompt;
}

void AttributeDefinition::setAttributeFlags(int flags)
{
    assertWriteEnabled();
    m_flags = flags;
}

void AttributeDefinition::setInvisible(bool on)
{
    // Only this bit changes and the other flags keep their state; setAttributeFlags makes the
    // write check.
    setAttributeFlags(on ? (m_flags | kInvisible) : (m_flags & ~kInvisible));
}
void AttributeDefinition::setConstant(bool on)
{
    setAttributeFlags(on ? (m_flags | kConstant) : (m_flags & ~kConstant));
}
void AttributeDefinition::setVerifiable(bool on)
{
    setAttributeFlags(on ? (m_flags | kVerifiable) : (m_flags & ~kVerifiable));
}
void AttributeDefinition::setPreset(bool on) { setAttributeFlags(on ? (m_flags | kPreset) : (m_flags & ~kPreset)); }

void AttributeDefinition::setLockPositionInBlock(bool on)
{
    assertWriteEnabled();
    m_lockPosition = on;
}

void AttributeDefinition::setFieldLength(int n)
{
    assertWriteEnabled();
    m_fieldLength = n;
}

void AttributeDefinition::setMTextAttributeData(bool isMText, const MTextAttributeData& data)
{
    assertWriteEnabled();
    // The data is kept even when isMText is false; the flag alone decides whether it is used.
    m_isMText = isMText;
    m_mtext = data;
}

ObjectPtr<MText> AttributeDefinition::mtextAttributeDefinition() const
{
    if (!m_isMText)
        return ObjectPtr<MText>();
    // Built anew on each call, so changing the returned MText does not change this definition.
    return attribute::toMText(*this, m_mtext);
}

QString AttributeDefinition::displayString() const
{
    // Where the block is defined the tag shows; a constant definition inside an inserted
    // block shows its text.
    return attribute::isInLayout(*this) ? m_tag : textString();
}

void AttributeDefinition::transformBy(const ge::Matrix3d& x)
{
    Text::transformBy(x);
    if (m_isMText)
        attribute::transformMTextData(*this, m_mtext, x);
}

bool AttributeDefinition::worldDraw(gi::WorldDraw* wd) const
{
    const bool inLayout = attribute::isInLayout(*this);
    // Inside a block a definition that is not constant draws nothing, nor does an invisible one;
    // in a layout neither flag hides it.
    if (!inLayout && !isConstant())
        return true;
    if (!inLayout && isInvisible())
        return true;
    if (m_isMText && !inLayout) {
        ObjectPtr<MText> m = mtextAttributeDefinition();
        return m->worldDraw(wd);
    }
    return Text::worldDraw(wd);
}

// ---- Attribute -----------------------------------------------------------------------

void Attribute::setTag(const QString& tag)
{
    assertWriteEnabled();
    m_tag = tag;
}

void Attribute::setAttributeFlags(int flags)
{
    assertWriteEnabled();
    m_flags = flags;
}

void Attribute::setInvisible(bool on) { setAttributeFlags(on ? (m_flags | kInvisible) : (m_flags & ~kInvisible)); }
void Attribute::setConstant(bool on) { setAttributeFlags(on ? (m_flags | kConstant) : (m_flags & ~kConstant)); }

void Attribute::setLockPositionInBlock(bool on)
{
    assertWriteEnabled();
    m_lockPosition = on;
}

void Attribute::setFieldLength(int n)
{
    assertWriteEnabled();
    m_fieldLength = n;
}

void Attribute::setMTextAttributeData(bool isMText, const MTextAttributeData& data)
{
    assertWriteEnabled();
    m_isMText = isMText;
    m_mtext = data;
}

ObjectPtr<MText> Attribute::mtextAttribute() const
{
    if (!m_isMText)
        return ObjectPtr<MText>();
    return attribute::toMText(*this, m_mtext);
}

void Attribute::setAttributeFromBlock(const AttributeDefinition* def, const ge::Matrix3d& xform)
{
    if (!def)
        return;
    copyTextDataFrom(*def);
    setPropertiesFrom(def);
    m_tag = def->tag();
    m_flags = def->attributeFlags();
    m_lockPosition = def->lockPositionInBlock();
    m_fieldLength = def->fieldLength();
    m_isMText = def->isMTextAttribute();
    m_mtext = def->mtextData();
    // Comes last because transformBy tests m_isMText and changes m_mtext, which must be copied by
    // then. A second call starts again from the definition's multi-line data, so its transforms do
    // not add up.
    transformBy(xform);
}

bool Attribute::getGeomExtents(ge::Extents3d& extents) const
{
    // Measures the same MText that worldDraw draws, so the box fits the multi-line text and not
    // the single-line one.
    if (m_isMText)
        return mtextAttribute()->getGeomExtents(extents);
    return Text::getGeomExtents(extents);
}

void Attribute::transformBy(const ge::Matrix3d& x)
{
    Text::transformBy(x);
    if (m_isMText)
        attribute::transformMTextData(*this, m_mtext, x);
}

bool Attribute::worldDraw(gi::WorldDraw* wd) const
{
    // Unlike for a definition, the invisible flag counts wherever the attribute sits, layout or
    // block.
    if (isInvisible())
        return true;
    if (m_isMText)
        return mtextAttribute()->worldDraw(wd);
    return Text::worldDraw(wd);
}

} // namespace cad::db
