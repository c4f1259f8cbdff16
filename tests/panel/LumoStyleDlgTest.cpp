/*
 * Checks the dialog that edits the booth style sheet: one tab per style, a tree of parts and
 * values on its page, and buttons to add, delete, save and cancel. Edits go from a page's model
 * into the dialog's own working styles and reach the style manager, the sheet stored in the
 * drawing and the booths only on save, so the tests compare these places. Modal dialogs block the
 * call that opens them; timers or prepared answers deal with them from inside the nested event
 * loop. The fixture loads the styles and sets the document before a dialog is made.
 */
#include "app/ShellTestSupport.h"

#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockReference.h"
#include "db/DbDict.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "panel/CInterfaceDatasStyle.h"
#include "panel/FormStandStyle.h"
#include "panel/LumoStyleDlg.h"
#include "widgets/DialogInput.h"
#include "widgets/GModelItemDelegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <memory>

using namespace shelltest;
using namespace cad::db;

namespace lumostyletest {

using D = GModelItemDelegate;

QString storedSheet()
{
    // Comes from the drawing's dictionary and is empty when nothing was stored, unlike
    // managerSheet, which writes out the sheet held in memory. After a save the two must be equal.
    return document()->dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_style"), QString());
}

QString managerSheet()
{
    QString text;
    ExhStyleMan::styleSheet()->toXmlString(text);
    return text;
}

// The value cell of part partId, value valueId on a page.
QModelIndex valueCell(FormStandStyle* form, const QString& partId, const QString& valueId)
{
    QStandardItemModel* model = form->model();
    // Row numbers of the model equal positions in the style, for parts and for the values below
    // them, so an id found in the style gives the row.
    const CSSItem& style = *form->style();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (style.at(size_t(i)).id() != partId)
            continue;
        const QModelIndex part = model->index(i, 0);
        for (int j = 0; j < model->rowCount(part); ++j)
            if (style.at(size_t(i)).at(size_t(j)).id() == valueId)
                return model->index(j, 1, part);
    }
    // An invalid index tells of an unknown part or value; edit stops on it without touching the
    // model.
    return QModelIndex();
}

// Changes a value as the delegate does when an editor commits.
void edit(FormStandStyle* form, const char* part, const char* value, const QString& text)
{
    const QModelIndex cell = valueCell(form, QString::fromLatin1(part), QString::fromLatin1(value));
    ASSERT_TRUE(cell.isValid());
    form->model()->setData(cell, text, Qt::DisplayRole);
}

QString valueOf(const CSSItem& style, const char* part, const char* value)
{
    // The placeholder keeps a missing part or value from passing for an empty one.
    return style.vaValue(QString::fromLatin1(part), QString::fromLatin1(value), QStringLiteral("<none>"));
}

// Answers the name prompt that the add button opens: a text to confirm, or a cancel when
// text is null.
void answerName(LumoStyleDlg& dialog, const QString& text)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* input = qobject_cast<DialogInput*>(QApplication::activeModalWidget());
        if (!input)
            return;
        // Stops before confirming, because the confirm click may lead to a refusal box, which is
        // for the caller's DialogAnswers to answer.
        poll.stop();
        seen = true;
        // QString() is null and cancels, while an empty literal is not null and confirms an empty
        // name.
        if (text.isNull()) {
            input->reject();
            return;
        }
        input->lineEdit()->setText(text);
        input->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
    });
    poll.start(10);
    // Blocks until the prompt is closed from the timer, so the poll has to be running by now.
    dialog.findChild<QPushButton*>(QStringLiteral("buttonadd"))->click();
    EXPECT_TRUE(seen);
}

void press(LumoStyleDlg& dialog, const char* button) { dialog.findChild<QPushButton*>(QLatin1String(button))->click(); }

ExhEntity boothOf(const QString& style, double x)
{
    ExhEntity b(document());
    b.setStyle(style);
    b.setSize(3000, 3000);
    // Taken from the position, so booths at 0 and 5000 are numbered N0 and N5000 and stay
    // distinct.
    b.numLabel().text = QStringLiteral("N%1").arg(x);
    b.createEntity(cad::ge::Point3d(x, 0, 0), true);
    return b;
}

} // namespace lumostyletest

using namespace lumostyletest;

// Opens a drawing and loads its styles. The sheet is reached through static functions, so it is
// loaded again for each test rather than left over from the one before.
class StyleEditor : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QFile::copy(testpaths::sourceDir() + QStringLiteral("/support/config/dict.xml"),
                    support + QStringLiteral("/config/dict.xml"));
        openSample(QStringLiteral("styles.dwg"), QStringLiteral("2018/Line.dwg"));
        ExhStyleMan::loadStyles(document());
        // Tests address pages by number and count on this order and on four styles. A failure here
        // ends the set-up, and GoogleTest then skips the test body.
        ASSERT_EQ(ExhStyleMan::styleSheet()->styleNames(), QStringList({"标摊", "光地", "特装", "豪华标摊"}));
        ExhStyleMan::exhMan().setDocument(document());
    }
};

TEST_F(StyleEditor, TabsShowEachStyleWithCellsByFace)
{
    LumoStyleDlg dialog(window());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("整体格式管理"));
    QTabWidget* tabs = dialog.tabWidget();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->currentIndex(), 0);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles, ExhStyleMan::styleSheet()->styleNames());

    FormStandStyle* form = dialog.page(1);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->treeView()->isHeaderHidden());
    QStandardItemModel* model = form->model();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("展位号"));
    EXPECT_FALSE(model->itemFromIndex(model->index(0, 0))->isEditable());
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 7);
    EXPECT_EQ(model->index(1, 0, model->index(0, 0)).data().toString(), QStringLiteral("字高"));
    EXPECT_FALSE(form->treeView()->isExpanded(model->index(0, 0)));

    // An editable combo allows typing besides the list, a plain one only a choice. The option
    // names the list to offer; for fongstyle it is font_name and so differs from the value's id.
    const struct {
        const char* part;
        const char* value;
        int kind;
        const char* option;
    } cells[] = {
        {"1", "fongstyle", D::ComboItem, "font_name"},
        {"1", "fontheight", D::EditableComboItem, "fontheight"},
        {"1", "color", D::ColorItem, ""},
        {"1", "positionx", D::ComboItem, "positionx"},
        {"4", "areaunit", D::EditableComboItem, "areaunit"},
        {"6", "linear", D::ComboItem, "linear"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(std::string(c.part) + " " + c.value);
        const QModelIndex cell = valueCell(form, QString::fromLatin1(c.part), QString::fromLatin1(c.value));
        ASSERT_TRUE(cell.isValid());
        EXPECT_EQ(D::itemKind(cell), c.kind);
        EXPECT_EQ(cell.data(D::OptionRole).toString(), QString::fromLatin1(c.option));
        EXPECT_EQ(cell.data().toString(), valueOf(*form->style(), c.part, c.value));
        const CSSItemInfo* info = form->style()->itemInfo(QString::fromLatin1(c.part));
        // Turns the address into a position, which works only if the items of a style lie next to
        // each other in memory. The roles hold such positions, so a cell can be led back to its
        // value.
        const int i = int(info - &form->style()->at(0));
        EXPECT_EQ(cell.data(FormStandStyle::ItemInfoRole).toInt(), i);
        EXPECT_EQ(cell.data(FormStandStyle::VaItemRole).toInt(),
                  int(info->vaItem(QString::fromLatin1(c.value)) - &info->at(0)));
    }
    const QModelIndex colour = valueCell(form, QStringLiteral("1"), QStringLiteral("color"));
    EXPECT_EQ(colour.data(Qt::BackgroundRole).value<QColor>(), QColor(valueOf(*form->style(), "1", "color")));
}

TEST_F(StyleEditor, EditorsOfferTheDictionaryOrTheTextStyles)
{
    // Added before the editor is made, so that the list of fonts has a name known to come from the
    // drawing.
    document()->dbDraw()->ensureTextStyle(QStringLiteral("Heiti"), 0);
    LumoStyleDlg dialog(window());
    FormStandStyle* form = dialog.page(0);
    CInterfaceDatasStyle factory(form);
    QWidget parent;
    auto boxFor = [&](const char* part, const char* value) {
        const QModelIndex cell = valueCell(form, QString::fromLatin1(part), QString::fromLatin1(value));
        // Owned here as well as by the parent widget. This works because the editors are deleted
        // before the parent, and a deleted child takes itself off its parent's list.
        return std::unique_ptr<QWidget>(factory.createEditor(D::itemKind(cell), &parent, QStyleOptionViewItem(), cell));
    };
    auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    };

    // A dictionary list, editable for an editable combo, with the value current.
    std::unique_ptr<QWidget> editor = boxFor("1", "fontheight");
    auto* box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(items(box).size(), int(form->dictionary().texts(QStringLiteral("fontheight")).size()));
    EXPECT_EQ(box->currentText(), valueOf(*form->style(), "1", "fontheight"));

    // A value the list lacks comes first and is current.
    edit(form, "1", "positionx", QStringLiteral("7"));
    // Assigning deletes the former editor, so box is stale until it is fetched again.
    editor = boxFor("1", "positionx");
    box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(items(box), QStringList({"7", "0", "1", "2"}));
    EXPECT_EQ(box->currentIndex(), 0);

    // Font names come from the drawing and cannot be typed.
    editor = boxFor("1", "fongstyle");
    box = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(items(box), document()->dbModify()->textStyleNames());
    EXPECT_TRUE(items(box).contains(QStringLiteral("Heiti")));

    // Colour cells, and lists the dictionary lacks, are left to the delegate.
    const QModelIndex colour = valueCell(form, QStringLiteral("1"), QStringLiteral("color"));
    EXPECT_EQ(factory.createEditor(D::ColorItem, &parent, QStyleOptionViewItem(), colour), nullptr);
    // Only the option role changes, so the cell now asks for a list that the dictionary does not
    // have.
    form->model()->setData(valueCell(form, QStringLiteral("1"), QStringLiteral("fontheight")), QStringLiteral("nolist"),
                           D::OptionRole);
    EXPECT_EQ(boxFor("1", "fontheight"), nullptr);
}

// Heights and offsets are numbers as the property panel takes them; a refused text leaves
// the stored value and the cell as they were and says why.
TEST_F(StyleEditor, NumericValuesRefuseWhatIsNoNumber)
{
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/cn.qm")));
    // The expected messages are the Chinese ones, so the translator is installed before the dialog
    // is built. It is removed further down so that later tests run without it.
    QCoreApplication::installTranslator(&chinese);
    LumoStyleDlg dialog(window());
    dialog.show();
    FormStandStyle* form = dialog.page(0);
    // Heights must be above zero: 425.5 passes, 0 and -20 do not. Offsets may be negative, as -75
    // shows. inf is worth a case because Qt's number parsing accepts it, so checking only that the
    // text parses would let it through.
    const struct {
        const char* value;
        const char* typed;
        const char* said; // "" when taken
    } cases[] = {
        {"fontheight", "abc", "字高：“abc”不是大于零的数"},
        {"fontheight", "0", "字高：“0”不是大于零的数"},
        {"fontheight", "-20", "字高：“-20”不是大于零的数"},
        {"fontheight", "inf", "字高：“inf”不是大于零的数"},
        {"fontheight", "425.5", ""},
        {"offx", "left", "水平偏移：“left”不是数字"},
        {"offy", "", "垂直偏移：“”不是数字"},
        {"offx", "-75", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " = " + c.typed);
        const QString before = valueOf(*form->style(), "1", c.value);
        DialogAnswers answers;
        if (*c.said)
            answers.button(QStringLiteral("OK"));
        edit(form, "1", c.value, QString::fromUtf8(c.typed));
        // Leaves time for a message that comes only after the edit has returned.
        QTest::qWait(50);
        const QString shown = valueCell(form, QStringLiteral("1"), QString::fromLatin1(c.value)).data().toString();
        if (*c.said) {
            ASSERT_EQ(answers.boxes().size(), 1);
            EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("错误"));
            EXPECT_EQ(answers.boxes()[0].text, QString::fromUtf8(c.said));
            EXPECT_EQ(valueOf(*form->style(), "1", c.value), before);
            EXPECT_EQ(shown, before);
        } else {
            EXPECT_TRUE(answers.boxes().isEmpty());
            EXPECT_EQ(valueOf(*form->style(), "1", c.value), QString::fromUtf8(c.typed));
            EXPECT_EQ(shown, QString::fromUtf8(c.typed));
        }
    }
    QCoreApplication::removeTranslator(&chinese);
    // Other texts are taken as they are.
    edit(form, "4", "areaunit", QStringLiteral("sqm"));
    EXPECT_EQ(valueOf(*form->style(), "4", "areaunit"), QStringLiteral("sqm"));
}

TEST_F(StyleEditor, ColourPickedThroughTheTreeIsStoredAsLowerCaseHex)
{
    LumoStyleDlg dialog(window());
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    FormStandStyle* form = dialog.page(0);
    QTreeView* tree = form->treeView();
    // The parts start collapsed, and a row hidden in a collapsed part has no rectangle to click.
    tree->expandAll();
    const QModelIndex colour = valueCell(form, QStringLiteral("2"), QStringLiteral("color"));
    tree->scrollTo(colour);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            d->setCurrentColor(QColor(0x12, 0xAB, 0xEF));
            d->accept();
        }
    });
    poll.start(10);
    // Does not return until the timer has accepted the colour dialog.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(colour).center());
    // 0x12, 0xAB and 0xEF written as two hex digits each, in small letters.
    EXPECT_EQ(valueOf(*dialog.style(0), "2", "color"), QStringLiteral("#12abef"));
    // Nothing reaches the manager before save.
    EXPECT_NE(valueOf(*ExhStyleMan::styleSheet()->findStyle(QStringLiteral("标摊")), "2", "color"),
              QStringLiteral("#12abef"));
}

TEST_F(StyleEditor, AddCopiesTheFirstStyleUnderANewNameAndTheNextId)
{
    LumoStyleDlg dialog(window());
    // Not saved, yet the new style must carry 777: the copy is made from the dialog's working
    // style, not from the manager's.
    edit(dialog.page(0), "1", "fontheight", QStringLiteral("777"));

    // The first call cancels the prompt and the second confirms an empty name; neither may add a
    // style.
    answerName(dialog, QString());
    answerName(dialog, QStringLiteral(""));
    EXPECT_EQ(dialog.styleCount(), 4);
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        answerName(dialog, QStringLiteral("光地"));
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes().at(0).title, QStringLiteral("提示"));
        EXPECT_EQ(answers.boxes().at(0).text, QStringLiteral("样式名称已存在！光地"));
    }
    EXPECT_EQ(dialog.styleCount(), 4);
    // Booths keep their style's name as a property: a name longer than a drawing keeps is refused.
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        answerName(dialog, QString(32753, QChar(u'样')));
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes().at(0).text, QStringLiteral("格式名称有 32753 个字符，超过图纸能保存的 32752 个字符"));
    }
    EXPECT_EQ(dialog.styleCount(), 4);

    answerName(dialog, QStringLiteral("Corner"));
    ASSERT_EQ(dialog.styleCount(), 5);
    EXPECT_EQ(dialog.tabWidget()->count(), 5);
    EXPECT_EQ(dialog.tabWidget()->currentIndex(), 4);
    EXPECT_EQ(dialog.tabWidget()->tabText(4), QStringLiteral("Corner"));
    const CSSItem& added = *dialog.style(4);
    EXPECT_EQ(added.name(), QStringLiteral("Corner"));
    // The ids run from 1 to 4 before the add, so the highest plus one is 5.
    EXPECT_EQ(added.id(), 5);
    EXPECT_EQ(valueOf(added, "1", "fontheight"), QStringLiteral("777"));
    EXPECT_EQ(added.size(), dialog.style(0)->size());

    // Deleting id 3 leaves 1, 2, 4, 5: the next style gets 6, no id twice.
    dialog.tabWidget()->setCurrentIndex(2);
    press(dialog, "pushButton");
    ASSERT_EQ(dialog.styleCount(), 4);
    // Taking the count plus one would give 5 again here, which is in use; the highest id plus one
    // gives 6.
    answerName(dialog, QStringLiteral("Island"));
    QList<int> ids;
    for (int i = 0; i < dialog.styleCount(); ++i)
        ids << dialog.style(i)->id();
    EXPECT_EQ(ids, QList<int>({1, 2, 4, 5, 6}));

    // Characters the stored sheet cannot hold go where the name is typed.
    answerName(dialog, QStringLiteral("Hall") + QChar(0xFFFE) + QChar(0x0001));
    ASSERT_EQ(dialog.styleCount(), 6);
    EXPECT_EQ(dialog.style(5)->name(), QStringLiteral("Hall"));
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        // The character is dropped before the search for duplicates, so the name becomes Island
        // and collides with the style added above.
        answerName(dialog, QStringLiteral("Is") + QChar(0x0002) + QStringLiteral("land"));
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes().at(0).text, QStringLiteral("样式名称已存在！Island"));
    }
    // Nothing is left of this name, so it ends like the empty one above.
    answerName(dialog, QString(QChar(0x0003)));
    EXPECT_EQ(dialog.styleCount(), 6);
}

TEST_F(StyleEditor, DeleteKeepsTheDefaultStylesAndTabsKeepTheirStyles)
{
    LumoStyleDlg dialog(window());
    // The first two pages hold the styles that may not be deleted; an attempt must bring one
    // message and leave the count at four.
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        dialog.tabWidget()->setCurrentIndex(page);
        press(dialog, "pushButton");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes().at(0).title, QStringLiteral("提示"));
        EXPECT_EQ(answers.boxes().at(0).text, QStringLiteral("不允许删除默认样式！"));
        EXPECT_EQ(dialog.styleCount(), 4);
    }
    // Add, then delete a style before the others: every tab still edits its own style.
    answerName(dialog, QStringLiteral("Fifth"));
    for (int i = 0; i < 8; ++i)
        answerName(dialog, QStringLiteral("More%1").arg(i)); // the styles grow past any reserve
    // Taken before the deletion, when these styles sit at 3 and 4. Afterwards they are at 2 and 3,
    // while the page objects stay the same.
    FormStandStyle* luxury = dialog.page(3);
    FormStandStyle* fifth = dialog.page(4);
    dialog.tabWidget()->setCurrentIndex(2);
    {
        DialogAnswers none;
        press(dialog, "pushButton");
        EXPECT_TRUE(none.boxes().isEmpty());
    }
    ASSERT_EQ(dialog.tabWidget()->tabText(2), QStringLiteral("豪华标摊"));
    EXPECT_EQ(dialog.page(2), luxury);
    edit(luxury, "1", "fontheight", QStringLiteral("111"));
    edit(fifth, "1", "fontheight", QStringLiteral("222"));
    edit(dialog.page(0), "1", "fontheight", QStringLiteral("333"));
    // Read after edits made through page pointers from before the deletion, so a page bound to a
    // position instead of its own style would show its height under the wrong name.
    const CXMLSS sheet = dialog.workingSheet();
    QStringList heights;
    for (const CSSItem& s : sheet)
        heights << s.name() + QLatin1Char('=') + valueOf(s, "1", "fontheight");
    EXPECT_EQ(heights.mid(0, 4), QStringList({"标摊=333", "光地=500", "豪华标摊=111", "Fifth=222"}));
    // The eight later styles were copied from the first while its height was still 400, so its
    // later change to 333 must not reach them.
    for (const QString& h : heights.mid(4))
        EXPECT_TRUE(h.endsWith(QStringLiteral("=400"))) << h.toStdString();
}

TEST_F(StyleEditor, SaveStoresTheSheetAndRecreatesOnlyTheChangedStylesBooths)
{
    const ExhEntity plain = boothOf(QStringLiteral("标摊"), 0);
    const ExhEntity bare = boothOf(QStringLiteral("光地"), 5000);
    const ExhEntity hidden = boothOf(QStringLiteral("光地"), 10000);
    // Re-creating a booth makes a new entity, so being hidden has to be carried over; the count of
    // invisible booths below checks this.
    hidden.id().open<BlockReference>(kForWrite)->setVisibility(kInvisible);
    const QString sheetBefore = managerSheet();
    const QString storedBefore = storedSheet();

    {
        // No change: nothing written, nothing re-created, accepted.
        LumoStyleDlg dialog(window());
        dialog.show();
        press(dialog, "button_save");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(storedSheet(), storedBefore);
        EXPECT_FALSE(plain.id().isErased());
        EXPECT_FALSE(bare.id().isErased());
    }
    {
        // Cancel discards edits and adds.
        LumoStyleDlg dialog(window());
        dialog.show();
        edit(dialog.page(1), "1", "fontheight", QStringLiteral("999"));
        answerName(dialog, QStringLiteral("Gone"));
        press(dialog, "button_cancel");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The edit and the added style lived only in the dialog, so both the manager's sheet and
        // the stored one must be as before.
        EXPECT_EQ(managerSheet(), sheetBefore);
        EXPECT_EQ(storedSheet(), storedBefore);
    }

    // Through the command: one undo record for the whole save.
    QTimer poll;
    bool ran = false;
    QWidget* parent = nullptr;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<LumoStyleDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        ran = true;
        parent = dialog->parentWidget();
        // Both edits touch the same style, so its booths are re-created with the two new values
        // while the booth of the first style keeps its entity.
        edit(dialog->page(1), "1", "fontheight", QStringLiteral("650"));
        edit(dialog->page(1), "1", "color", QStringLiteral("#00ff00"));
        press(*dialog, "button_save");
    });
    poll.start(10);
    window()->view()->executeCommand(QStringLiteral("pstyle"), true);
    settle();
    ASSERT_TRUE(ran);
    EXPECT_EQ(parent, window());

    EXPECT_EQ(valueOf(*ExhStyleMan::styleSheet()->findStyle(QStringLiteral("光地")), "1", "fontheight"),
              QStringLiteral("650"));
    EXPECT_EQ(storedSheet(), managerSheet());
    EXPECT_FALSE(plain.id().isErased()); // its style did not change
    // Re-creation erases the old entity and puts a new one in its place, so the ids from before
    // the save are erased.
    EXPECT_TRUE(bare.id().isErased());
    EXPECT_TRUE(hidden.id().isErased());
    // Two in number again: the query must count the new booths and leave out the erased ones.
    const DvQueryResultExt bareBooths = ExhStyleMan::exhMan().query(QStringLiteral("光地"));
    ASSERT_EQ(bareBooths.size(), 2u);
    int invisible = 0;
    for (const ExhEntity& b : bareBooths.booths()) {
        EXPECT_EQ(b.numLabel().fontHeight, 650.0);
        EXPECT_EQ(b.numLabel().color, QColor(0, 255, 0));
        if (!b.id().open<BlockReference>(kForRead)->isVisible())
            ++invisible;
    }
    EXPECT_EQ(invisible, 1);

    // The one undo reverses the whole save: the old entities are back and the new ones gone, so
    // the query finds two, not four.
    database()->undo();
    EXPECT_FALSE(bare.id().isErased());
    EXPECT_FALSE(hidden.id().isErased());
    EXPECT_EQ(ExhStyleMan::exhMan().query(QStringLiteral("光地")).size(), 2u);
}
