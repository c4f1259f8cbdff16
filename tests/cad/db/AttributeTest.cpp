/*
 * Checks how attributes take over the data of a definition and what definitions and attributes
 * draw. A helper builds the definition used by the first two tests, with a tag and a text that
 * differ, so the recorded string tells which of them was drawn. Drawing goes to a recorder whose
 * list of texts is compared after worldDraw.
 */
#include "cad/db/Attribute.h"
#include "TextTestDraw.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace attributetest {

// Returns a new definition per call that is not in any block yet, so a caller can append it or use
// it loose.
ObjectPtr<AttributeDefinition> makeDefinition(Database* db)
{
    auto def = AttributeDefinition::createObject();
    def->setDatabaseDefaults(db);
    def->setTag(QStringLiteral("BOOTH_NO"));
    def->setPrompt(QStringLiteral("Booth number"));
    def->setTextString(QStringLiteral("A-000"));
    def->setHeight(50.0);
    def->setPosition(ge::Point3d(10.0, 20.0, 0.0));
    return def;
}

TEST(Attributes, AttributeTakesTheDefinitionPlacedByTheBlockTransform)
{
    DatabasePtr db = Database::create(true, kMetric);
    auto def = makeDefinition(db.get());
    def->setVerifiable(true);
    def->setColorIndex(3);
    // Matrices apply from right to left: (10, 20) is doubled to (20, 40), turned to (-40, 20) and
    // moved to (960, 20). The height of 50 doubles to 100.
    ge::Matrix3d x = ge::Matrix3d::translation(ge::Vector3d(1000.0, 0.0, 0.0))
                     * ge::Matrix3d::rotation(ge::kHalfPi, ge::Vector3d::kZAxis()) * ge::Matrix3d::scaling(2.0);
    auto att = Attribute::createObject();
    att->setAttributeFromBlock(def.get(), x);
    EXPECT_EQ(att->tag(), QStringLiteral("BOOTH_NO"));
    EXPECT_EQ(att->textString(), QStringLiteral("A-000"));
    EXPECT_TRUE(att->isVerifiable());
    EXPECT_EQ(att->colorIndex(), 3);
    EXPECT_DOUBLE_EQ(att->height(), 100.0);
    EXPECT_NEAR(att->position().x, 1000.0 - 40.0, 1e-9);
    EXPECT_NEAR(att->position().y, 20.0, 1e-9);
    EXPECT_NEAR(att->rotation(), ge::kHalfPi, 1e-12);
}

TEST(Attributes, DefinitionShowsItsTagOnlyWhereTheBlockIsDefined)
{
    DatabasePtr db = Database::create(true, kMetric);
    {
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        ObjectId id = ms->appendEntity(makeDefinition(db.get()));
        texttest::RecordingDraw wd;
        id.open<AttributeDefinition>()->worldDraw(&wd);
        ASSERT_EQ(wd.texts.size(), 1u);
        EXPECT_EQ(wd.texts[0].text, QStringLiteral("BOOTH_NO"));
    }
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("booth"));
    ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    auto open = blockId.open<BlockTableRecord>(kForWrite);
    ObjectId variable = open->appendEntity(makeDefinition(db.get()));
    auto constant = makeDefinition(db.get());
    constant->setConstant(true);
    ObjectId constantId = open->appendEntity(constant);
    // Both pointers to the block are released before its definitions are opened through their ids.
    open.reset();
    block.reset();
    texttest::RecordingDraw a, b;
    variable.open<AttributeDefinition>()->worldDraw(&a);
    EXPECT_TRUE(a.texts.empty());
    // A constant definition gets no attribute in the references, so it has to draw its own text,
    // and the value rather than the tag.
    constantId.open<AttributeDefinition>()->worldDraw(&b);
    ASSERT_EQ(b.texts.size(), 1u);
    EXPECT_EQ(b.texts[0].text, QStringLiteral("A-000"));
}

TEST(Attributes, InvisibleAttributeDrawsNothingAndMultilineFormDraws)
{
    DatabasePtr db = Database::create(true, kMetric);
    auto att = Attribute::createObject();
    att->setDatabaseDefaults(db.get());
    att->setTextString(QStringLiteral("x"));
    att->setInvisible(true);
    texttest::RecordingDraw hidden;
    att->worldDraw(&hidden);
    EXPECT_TRUE(hidden.texts.empty());
    att->setInvisible(false);
    MTextAttributeData data;
    // The code \P is a paragraph break, so the contents make two lines, recorded as two texts.
    data.contents = QStringLiteral("Line 1\\PLine 2");
    data.height = 10.0;
    data.location = ge::Point3d(5.0, 5.0, 0.0);
    att->setMTextAttributeData(true, data);
    texttest::RecordingDraw shown;
    att->worldDraw(&shown);
    EXPECT_EQ(shown.texts.size(), 2u);
    att->transformBy(ge::Matrix3d::translation(ge::Vector3d(100.0, 0.0, 0.0)));
    // The multiline data has a location of its own, which must follow the attribute: 5 + 100 =
    // 105.
    EXPECT_NEAR(att->mtextData().location.x, 105.0, 1e-9);
}

} // namespace attributetest
