#include "widgets/FormParts.h"

#include <QComboBox>
#include <QWidget>
#include <gtest/gtest.h>

TEST(FormParts, ComboBox)
{
    QWidget parent;
    const QStringList items{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")};
    QComboBox* box = createComboBox(&parent, QStringLiteral("b"), items, false);
    EXPECT_EQ(box->parent(), &parent);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_FALSE(box->isEditable());
    QComboBox* other = createComboBox(&parent, QStringLiteral("x"), items, true);
    EXPECT_EQ(other->currentIndex(), 0);
    EXPECT_TRUE(other->isEditable());
}
