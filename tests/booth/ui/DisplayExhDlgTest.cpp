/*
 * Checks the dialog that shows or hides booths by style and switches the annotation layers.
 * Ticking a style changes the dialog's own sheet; OK carries a changed sheet into memory, into the
 * drawing's dictionary and onto the booths, and sets the layers whether or not the sheet changed.
 * Cancel drops everything. The tests therefore look at the dialog's sheet, the shared sheet, the
 * stored text and the visibility of the booth entities separately.
 */
#include "booth/BoothTestSupport.h"

#include "booth/ui/DisplayExhDlg.h"
#include "db/DbLayer.h"

#include <QCheckBox>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace boothtest;

namespace displayexhdlgtest {

// Returned for a missing entry, so it cannot be mistaken for a sheet stored as empty text.
const QString kNoText = QStringLiteral("<absent>");

class DisplayExh : public BoothTest {
protected:
    static QString storedSheet()
    {
        return doc()->dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_style"), kNoText);
    }
    // Reads the entity's own flag and not that of its style. Together with setVisible this lets a
    // test put the two out of step.
    static bool visible(const ExhEntity& booth)
    {
        return booth.id().open<cad::db::Entity>(cad::db::kForRead)->isVisible();
    }
    static void setVisible(const ExhEntity& booth, bool on)
    {
        booth.id()
            .open<cad::db::Entity>(cad::db::kForWrite)
            ->setVisibility(on ? cad::db::kVisible : cad::db::kInvisible);
    }
    static QCheckBox* box(DisplayExhDlg& d, const char* name) { return d.findChild<QCheckBox*>(QLatin1String(name)); }
    // Toggles the style's row as a user does: the row made current, then Space.
    static void toggle(DisplayExhDlg& d, const QString& style)
    {
        auto* list = d.findChild<QListView*>(QStringLiteral("listView"));
        const QList<QStandardItem*> rows = d.model()->findItems(style);
        // Exactly one row must match before rows[0] is used. A failure here returns from the
        // helper, not from the test.
        ASSERT_EQ(rows.size(), 1);
        list->setCurrentIndex(rows[0]->index());
        // The key goes through the view, so its handling of the check box is tested along with the
        // model.
        QTest::keyClick(list, Qt::Key_Space);
    }
    static Qt::CheckState rowState(DisplayExhDlg& d, const QString& style)
    {
        // The style must be in the list: value(0) is a null pointer when nothing matches.
        return d.model()->findItems(style).value(0)->checkState();
    }
};

} // namespace displayexhdlgtest

using namespace displayexhdlgtest;

TEST_F(DisplayExh, ListShowsEveryStyleWithItsFlag)
{
    DisplayExhDlg d(*doc());
    ASSERT_EQ(d.model()->rowCount(), 4);
    const struct {
        const char* name;
        Qt::CheckState state;
    } rows[] = {{"标摊", Qt::Checked}, {"光地", Qt::Checked}, {"Hidden", Qt::Unchecked}, {"NoHeight", Qt::Checked}};
    for (int i = 0; i < 4; ++i) {
        const QStandardItem* row = d.model()->item(i);
        EXPECT_EQ(row->text(), QString::fromUtf8(rows[i].name));
        EXPECT_TRUE(row->isCheckable());
        EXPECT_EQ(row->checkState(), rows[i].state);
        // The user data holds the row's index, 0 to 3.
        EXPECT_EQ(row->data(Qt::UserRole).toInt(), i);
    }
    // Names cannot be edited in place.
    EXPECT_EQ(d.findChild<QListView*>(QStringLiteral("listView"))->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("显示设置"));
}

TEST_F(DisplayExh, HidingAStyleHidesItsBoothsAndStoresTheSheetShowingAgainShowsThem)
{
    const ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    const ExhEntity b = booth(3000, 0, 3000, 3000, QStringLiteral("A2"));
    const ExhEntity bare = booth(0, 5000, 3000, 3000, QStringLiteral("B1"), QStringLiteral("光地"));
    // The sheet has no style of this name, so neither hiding nor showing may reach this booth. It
    // starts hidden to reveal an unwanted show.
    const ExhEntity lost = booth(5000, 5000, 3000, 3000, QStringLiteral("C1"), QStringLiteral("Gone"));
    setVisible(lost, false);
    // No sheet is stored yet, so the text found later must come from OK.
    ASSERT_EQ(storedSheet(), kNoText);
    {
        DisplayExhDlg d(*doc());
        toggle(d, QStringLiteral("标摊"));
        EXPECT_EQ(rowState(d, QStringLiteral("标摊")), Qt::Unchecked);
        // The tick has changed the dialog's own sheet, while the shared one still has the style
        // visible.
        EXPECT_FALSE(d.sheet().findStyle(QStringLiteral("标摊"))->isVisible());
        // Nothing reaches the drawing before OK.
        EXPECT_TRUE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊"))->isVisible());
        EXPECT_TRUE(visible(a));
        d.findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(visible(a));
    EXPECT_FALSE(visible(b));
    EXPECT_TRUE(visible(bare));
    EXPECT_FALSE(visible(lost)); // its style is not in the sheet: left as it was
    EXPECT_FALSE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊"))->isVisible());
    QString text;
    ExhStyleMan::styleSheet()->toXmlString(text);
    // The stored text is the XML of the sheet in memory, so reopening the drawing gives the same
    // flags.
    EXPECT_EQ(storedSheet(), text);
    CXMLSS stored;
    ASSERT_TRUE(stored.fromXmlString(storedSheet()));
    EXPECT_FALSE(stored.findStyle(QStringLiteral("标摊"))->isVisible());

    {
        // A new dialog starts from the flags the first one left behind.
        DisplayExhDlg d(*doc());
        EXPECT_EQ(rowState(d, QStringLiteral("标摊")), Qt::Unchecked);
        toggle(d, QStringLiteral("标摊"));
        d.on_pushButton_ok_clicked();
    }
    EXPECT_TRUE(visible(a));
    EXPECT_TRUE(visible(b));
    EXPECT_FALSE(visible(lost));
    ASSERT_TRUE(stored.fromXmlString(storedSheet()));
    EXPECT_TRUE(stored.findStyle(QStringLiteral("标摊"))->isVisible());
}

TEST_F(DisplayExh, EveryBoothOfAListedStyleFollowsItsFlagOnceTheSheetChanged)
{
    // Booths out of step with their styles' flags: OK with an unchanged sheet leaves them,
    // a change of another style's flag sets them all.
    const ExhEntity hidden = booth(0, 0, 3000, 3000, QStringLiteral("H1"), QStringLiteral("Hidden"));
    const ExhEntity shown = booth(4000, 0, 3000, 3000, QStringLiteral("S1"));
    // Both booths are set against their styles: Hidden is off but its booth shows, and the other
    // way round for the second.
    setVisible(hidden, true);
    setVisible(shown, false);
    {
        DisplayExhDlg d(*doc());
        d.on_pushButton_ok_clicked();
    }
    EXPECT_TRUE(visible(hidden));
    EXPECT_FALSE(visible(shown));
    {
        DisplayExhDlg d(*doc());
        // Neither booth uses this style. Changing its flag is enough to make the sheet differ, and
        // then booths of the other listed styles are set as well.
        toggle(d, QStringLiteral("光地"));
        d.on_pushButton_ok_clicked();
    }
    EXPECT_FALSE(visible(hidden));
    EXPECT_TRUE(visible(shown));
}

TEST_F(DisplayExh, UncheckedAndCheckedAgainWritesNoSheetButStillSetsTheLayers)
{
    const ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    // Hidden under a visible style, this booth would reappear if OK went through the booths.
    setVisible(a, false);
    DbLayer* layers = doc()->dbLayer();
    ASSERT_TRUE(layers->isLayerOn(QStringLiteral("lumo_num")));
    {
        DisplayExhDlg d(*doc());
        toggle(d, QStringLiteral("标摊"));
        toggle(d, QStringLiteral("标摊"));
        // The sheets are compared by content, so two toggles amount to no change.
        EXPECT_TRUE(d.sheet().isEqual(*ExhStyleMan::styleSheet()));
        // A layer box is changed as well, to show that OK applies the layers even when it writes
        // no sheet.
        box(d, "checkBox_num")->setChecked(false);
        d.on_pushButton_ok_clicked();
    }
    EXPECT_EQ(storedSheet(), kNoText);
    EXPECT_FALSE(visible(a)); // no booth was touched
    EXPECT_FALSE(layers->isLayerOn(QStringLiteral("lumo_num")));
}

TEST_F(DisplayExh, LayerBoxesReadAndSwitchTheirLayersMissingOnesSkipped)
{
    booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    DbLayer* layers = doc()->dbLayer();
    const struct {
        const char* box;
        const char* layer;
    } boxes[] = {{"checkBox_num", "lumo_num"}, {"checkBox_squ", "lumo_squ"}, {"checkBox_mark", "lumo_mark"},
                 {"checkBox_cn", "lumo_cn"},   {"checkBox_en", "lumo_en"},   {"checkBox_fill", "lumo_fill"}};
    // Start: fills off, the English layer missing, the others on.
    ASSERT_TRUE(layers->setLayerOn(QStringLiteral("lumo_fill"), false));
    // Erased only if present, so the test does not depend on whether the booth created this layer.
    if (layers->hasLayer(QStringLiteral("lumo_en"))) {
        ASSERT_TRUE(layers->eraseLayer(QStringLiteral("lumo_en")));
    }
    ASSERT_FALSE(layers->hasLayer(QStringLiteral("lumo_en")));
    {
        DisplayExhDlg d(*doc());
        for (const auto& b : boxes) {
            SCOPED_TRACE(b.box);
            const QString layer = QString::fromLatin1(b.layer);
            // Expected at the start: the layer switched off and the missing one are unticked, the
            // other four ticked.
            const bool on = layer != QStringLiteral("lumo_fill") && layer != QStringLiteral("lumo_en");
            ASSERT_TRUE(box(d, b.box));
            EXPECT_EQ(box(d, b.box)->isChecked(), on);
            // Inverting every box gives each existing layer something to do: the fill layer goes
            // on, the others go off.
            box(d, b.box)->setChecked(!on);
        }
        d.on_pushButton_ok_clicked();
    }
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box);
        const QString layer = QString::fromLatin1(b.layer);
        if (layer == QStringLiteral("lumo_en")) {
            // Ticking the box of a missing layer must not create it.
            EXPECT_FALSE(layers->hasLayer(layer));
            continue;
        }
        EXPECT_EQ(layers->isLayerOn(layer), layer == QStringLiteral("lumo_fill"));
    }
}

TEST_F(DisplayExh, CancelChangesNothing)
{
    const ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    {
        DisplayExhDlg d(*doc());
        toggle(d, QStringLiteral("标摊"));
        // A style and a layer are both changed, so Cancel has one edit of each kind to drop.
        box(d, "checkBox_mark")->setChecked(false);
        d.findChild<QPushButton*>(QStringLiteral("pushButton_cancel"))->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(visible(a));
    EXPECT_TRUE(ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊"))->isVisible());
    EXPECT_EQ(storedSheet(), kNoText);
    EXPECT_TRUE(doc()->dbLayer()->isLayerOn(QStringLiteral("lumo_mark")));
}
