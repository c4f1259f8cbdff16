/*
 * Runs the layer manager dialog and its new-layer dialog against a sample drawing, with clicks,
 * typed filters and button presses, and compares the list with the layers in the database. The
 * manager is either shown without an event loop of its own, so that the test drives it step by
 * step, or run by the layer command. Where a step opens a modal dialog, the call does not return
 * until that closes, so a timer or an answer must be set up beforehand. Layers are mostly read
 * through short-lived pointers, so that the dialog can change them in between.
 */
#include "app/ShellTestSupport.h"

#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "common/Conversions.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "panel/LayerEditDlg.h"
#include "panel/LayerManagerDlg.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/MvColorLabel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <functional>
#include <memory>
#include <utility>

using namespace shelltest;
using namespace cad::db;

namespace layermanagertest {

// The result is null when the table has no live layer of that name; the delete test relies on this
// to see that a layer is gone.
ObjectPtr<LayerTableRecord> layer(const QString& name, OpenMode mode = kForRead)
{
    ObjectPtr<LayerTable> table = database()->getLayerTableId().open<LayerTable>(kForRead);
    return ObjectPtr<LayerTableRecord>::cast(table->getAt(name, mode));
}

// A line of the model space, or of another block, on the layer.
void lineOn(const QString& layerName, const ObjectId& block = ObjectId())
{
    const ObjectId layerId = document()->dbLayer()->ensureLayer(layerName);
    // A null id stands for model space. The owner is opened for write, so a caller holding that
    // block open must let go of it first.
    auto owner = (block.isNull() ? database()->getModelSpaceId() : block).open<BlockTableRecord>(kForWrite);
    auto line = Line::createObject();
    // Comes before setLayer, so that the defaults cannot replace the layer asked for.
    line->setDatabaseDefaults(database().get());
    line->setEndPoint(cad::ge::Point3d(10, 0, 0));
    line->setLayer(layerId);
    owner->appendEntity(line);
}

// The manager shown (not run), over the main window.
struct Manager {
    Manager() : dialog(std::make_unique<LayerManagerDlg>(window()))
    {
        // Only shown, so control returns to the test; the wait lets the tree be laid out before
        // clicks take positions from it.
        dialog->show();
        (void)QTest::qWaitForWindowExposed(dialog.get());
    }
    QStandardItemModel* model() const { return dialog->model(); }
    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row)
            out << model()->index(row, 0).data().toString();
        return out;
    }
    // Searches the model anew on each call, because filtering, adding and deleting change the
    // rows. An unlisted name gives -1, and cell then returns an invalid index.
    int row(const QString& name) const { return int(names().indexOf(name)); }
    QModelIndex cell(const QString& name, int column) const { return model()->index(row(name), column); }
    void click(const QString& name, int column)
    {
        QTreeView* tree = dialog->treeView();
        const QModelIndex index = cell(name, column);
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
    }
    void press(const char* button) { dialog->findChild<QPushButton*>(QLatin1String(button))->click(); }
    void filter(const QString& text)
    {
        QLineEdit* edit = dialog->filterEdit();
        // Clearing is itself a change of text, and for an empty filter it is the only one, as
        // keyClicks then sends nothing.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void select(const QString& name) { dialog->treeView()->setCurrentIndex(cell(name, 0)); }
    // Owned here although it was given the window as its parent, so the Manager must go while the
    // window still exists.
    std::unique_ptr<LayerManagerDlg> dialog;
};

// One message for the refusals other than that of the current layer. It is compared in full, so
// its line breaks and spaces count.
const QString kRefusal = QStringLiteral(
    "以下情况，图层不允许删除：\n        \n        图层中有图形\n        图层被锁定\n        图层被冻结");

} // namespace layermanagertest

using namespace layermanagertest;

// Adds nine layers to the sample. Of these, ab, lab and xaby contain ab as typed, while xAB and
// Abz match only if case is ignored.
class LayerManager : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        openSample(QStringLiteral("layers.dwg"), QStringLiteral("2018/Line.dwg"));
        // Layer names of a drawing differ by more than letter case.
        for (const char* name : {"b", "Zed", "a", "A1", "ab", "xaby", "lab", "xAB", "Abz"})
            document()->dbLayer()->ensureLayer(QString::fromLatin1(name));
    }
};

TEST_F(LayerManager, ListsLayersSortedByCodeUnitsAndFiltersCaseSensitively)
{
    const QStringList before = document()->dbLayer()->layerNames();
    Manager m;
    EXPECT_EQ(m.dialog->windowTitle(), QStringLiteral("图层管理"));
    QStringList headers;
    for (int c = 0; c < m.model()->columnCount(); ++c)
        headers << m.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"名称", "开", "冻结", "锁定", "颜色"}));
    QStringList mine = m.names();
    // Drops the sample's own layers and the names meant for the filter, so the expected order
    // rests on five names.
    mine.removeIf([&](const QString& n) { return !QStringList({"0", "b", "Zed", "a", "A1"}).contains(n); });
    // By code unit, capitals come before small letters: 0 is 48, A is 65, Z is 90, a is 97 and b
    // is 98. An order that ignored case would put Zed last.
    EXPECT_EQ(mine, QStringList({"0", "A1", "Zed", "a", "b"}));
    EXPECT_EQ(m.names().size(), before.size());

    m.filter(QStringLiteral("ab"));
    EXPECT_EQ(m.names(), QStringList({"ab", "lab", "xaby"}));
    m.filter(QString());
    EXPECT_EQ(m.names().size(), before.size());
    // Each row: the name as value and option, the three pictures, the colour.
    const QModelIndex name = m.cell(QStringLiteral("ab"), 0);
    EXPECT_EQ(name.data(GModelItemDelegate::OptionRole).toString(), QStringLiteral("ab"));
    for (int column = 1; column <= 3; ++column) {
        EXPECT_EQ(GModelItemDelegate::itemKind(m.cell(QStringLiteral("ab"), column)),
                  GModelItemDelegate::ImageCycleItem);
        EXPECT_EQ(m.cell(QStringLiteral("ab"), column).data(GModelItemDelegate::ImageIndexRole).toInt(), 0);
    }
    EXPECT_EQ(GModelItemDelegate::itemKind(m.cell(QStringLiteral("ab"), 4)), GModelItemDelegate::ColorItem);
    EXPECT_EQ(m.cell(QStringLiteral("ab"), 4).data(Qt::BackgroundRole).value<QColor>(),
              toQColor(layer(QStringLiteral("ab"))->color()));
}

TEST_F(LayerManager, ClicksChangeTheLayerAtOnce)
{
    // Done before the manager is built, so that one case starts on the second picture and shows
    // that the first fill reads the layer's state.
    layer(QStringLiteral("ab"), kForWrite)->setIsFrozen(true);
    // The state tested is the one that picture 1 stands for, so for the on column it is isOff and
    // not its opposite.
    const struct {
        const char* what;
        int column;
        std::function<bool(const LayerTableRecord&)> state;
        bool initially;
    } cases[] = {
        {"on", 1, [](const LayerTableRecord& r) { return r.isOff(); }, false},
        {"freeze", 2, [](const LayerTableRecord& r) { return r.isFrozen(); }, true},
        {"lock", 3, [](const LayerTableRecord& r) { return r.isLocked(); }, false},
    };
    Manager m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m.cell(QStringLiteral("ab"), c.column).data(GModelItemDelegate::ImageIndexRole).toInt(),
                  c.initially ? 1 : 0);
        m.click(QStringLiteral("ab"), c.column);
        EXPECT_EQ(c.state(*layer(QStringLiteral("ab"))), !c.initially);
        m.click(QStringLiteral("ab"), c.column);
        EXPECT_EQ(c.state(*layer(QStringLiteral("ab"))), c.initially);
        // Other layers stay as they were.
        EXPECT_FALSE(c.state(*layer(QStringLiteral("lab"))));
    }

    DialogAnswers none;
    bool answered = false;
    QTimer poll;
    // The click below blocks in the colour dialog's own event loop, where this timer goes on
    // firing. It stops itself before accepting, and answered stays false if no dialog comes.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            answered = true;
            d->setCurrentColor(QColor(255, 0, 0));
            d->accept();
        }
    });
    poll.start(10);
    m.click(QStringLiteral("lab"), 4);
    EXPECT_TRUE(answered);
    EXPECT_EQ(toQColor(layer(QStringLiteral("lab"))->color()), QColor(255, 0, 0));
    EXPECT_EQ(m.cell(QStringLiteral("lab"), 4).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
}

TEST_F(LayerManager, TheCurrentLayerCannotBeFrozen)
{
    database()->setCLAYER(layer(QStringLiteral("ab"))->objectId());
    Manager m;
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    m.click(QStringLiteral("ab"), 2);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes().at(0).text, QStringLiteral("不能冻结当前图层"));
    EXPECT_FALSE(layer(QStringLiteral("ab"))->isFrozen());
    EXPECT_EQ(m.cell(QStringLiteral("ab"), 2).data(GModelItemDelegate::ImageIndexRole).toInt(), 0);
    // Its other switches and the other layers' freeze still work.
    m.click(QStringLiteral("ab"), 3);
    EXPECT_TRUE(layer(QStringLiteral("ab"))->isLocked());
    m.click(QStringLiteral("lab"), 2);
    EXPECT_TRUE(layer(QStringLiteral("lab"))->isFrozen());
    // Still the one box from the refused freeze: locking the current layer and freezing another
    // raised no message.
    EXPECT_EQ(answers.boxes().size(), 1);
}

TEST_F(LayerManager, AllButtonsChangeOnlyTheListedLayers)
{
    Manager m;
    m.filter(QStringLiteral("ab"));
    m.press("pushButton_off");
    m.press("pushButton_lock");
    for (const char* name : {"ab", "lab", "xaby"}) {
        EXPECT_TRUE(layer(QString::fromLatin1(name))->isOff()) << name;
        EXPECT_TRUE(layer(QString::fromLatin1(name))->isLocked()) << name;
    }
    for (const char* name : {"xAB", "Abz", "b", "0"}) {
        EXPECT_FALSE(layer(QString::fromLatin1(name))->isOff()) << name;
        EXPECT_FALSE(layer(QString::fromLatin1(name))->isLocked()) << name;
    }
    // This filter lists xaby but not lab, so lab, switched off and locked above, has to stay that
    // way.
    m.filter(QStringLiteral("x"));
    m.press("pushButton_on");
    m.press("pushButton_unlock");
    EXPECT_FALSE(layer(QStringLiteral("xaby"))->isOff());
    EXPECT_FALSE(layer(QStringLiteral("xaby"))->isLocked());
    EXPECT_TRUE(layer(QStringLiteral("lab"))->isOff());
    EXPECT_TRUE(layer(QStringLiteral("lab"))->isLocked());
}

TEST_F(LayerManager, DeleteRefusesProtectedLayersAndDeletesTheSelectedRow)
{
    lineOn(QStringLiteral("model"));
    lineOn(QStringLiteral("paper"), database()->getPaperSpaceId());
    auto block = document()->dbDraw()->createBlock(QStringLiteral("blk"));
    ASSERT_TRUE(block);
    const ObjectId blockId = block->objectId();
    // Releases the block, which lineOn opens for write again by its id.
    block.reset();
    // The test inserts no reference to this block; a line in the definition alone is enough to
    // keep the layer.
    lineOn(QStringLiteral("inblock"), blockId);
    for (const char* name : {"locked", "frozen", "current"})
        document()->dbLayer()->ensureLayer(QString::fromLatin1(name));
    layer(QStringLiteral("locked"), kForWrite)->setIsLocked(true);
    layer(QStringLiteral("frozen"), kForWrite)->setIsFrozen(true);
    database()->setCLAYER(layer(QStringLiteral("current"))->objectId());

    Manager m;
    {
        // Layer "0": nothing happens and nothing is shown.
        DialogAnswers answers;
        m.select(QStringLiteral("0"));
        m.press("pushButton_del");
        EXPECT_TRUE(answers.boxes().isEmpty());
        EXPECT_GE(m.row(QStringLiteral("0")), 0);
        EXPECT_TRUE(layer(QStringLiteral("0")));
    }
    const QString current = QStringLiteral("不能删除当前图层");
    for (const auto& [name, said] : {std::pair{"locked", kRefusal},
                                     {"frozen", kRefusal},
                                     {"model", kRefusal},
                                     {"paper", kRefusal},
                                     {"inblock", kRefusal},
                                     {"current", current}}) {
        SCOPED_TRACE(name);
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        m.select(QString::fromLatin1(name));
        m.press("pushButton_del");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes().at(0).title, QStringLiteral("错误！"));
        EXPECT_EQ(answers.boxes().at(0).text, said);
        EXPECT_GE(m.row(QString::fromLatin1(name)), 0);
        EXPECT_TRUE(layer(QString::fromLatin1(name)));
    }
    // With a filter the selected row is the one deleted, without a question.
    m.filter(QStringLiteral("ab"));
    DialogAnswers answers;
    // lab is row 1 of the filtered list but not of the full one, so deleting by a row number of
    // the full list would remove a different layer.
    m.select(QStringLiteral("lab"));
    m.press("pushButton_del");
    EXPECT_TRUE(answers.boxes().isEmpty());
    EXPECT_EQ(m.names(), QStringList({"ab", "xaby"}));
    EXPECT_FALSE(layer(QStringLiteral("lab")));
    EXPECT_TRUE(layer(QStringLiteral("ab")));
    EXPECT_TRUE(layer(QStringLiteral("xaby")));
    // Without a current row nothing happens.
    m.dialog->treeView()->setCurrentIndex(QModelIndex());
    m.press("pushButton_del");
    EXPECT_EQ(m.names(), QStringList({"ab", "xaby"}));
}

TEST_F(LayerManager, NewLayerDialogCreatesTheLayerOrSaysWhyNot)
{
    Manager m;
    m.filter(QStringLiteral("ab"));
    const QString tooLong(LayerEditDlg::kMaxNameLength + 1, QLatin1Char('n'));
    struct Step {
        QString name;
        bool lock;
        QString refusal; // empty: accepted
    };
    // The first five are refused in turn while the same dialog stays open, and the last is taken.
    // The long name is one character over the limit.
    const QList<Step> steps{
        {QStringLiteral("lab"), false, QStringLiteral("图层已存在！lab")},
        {QString(), false, QStringLiteral("图层名称不能为空！")},
        {QStringLiteral("a<b"), false, QStringLiteral("图层名称不能包含以下字符： <>/\\\":;?*|,=`")},
        {QStringLiteral("a`b"), false, QStringLiteral("图层名称不能包含以下字符： <>/\\\":;?*|,=`")},
        {tooLong, false, QStringLiteral("图层名称过长！")},
        {QStringLiteral("fresh"), true, QString()},
    };
    QList<BoxSeen> boxes;
    bool closed = false;
    QTimer poll;
    qsizetype next = 0;
    bool pending = false;
    // A tick finds a message box, which it notes and confirms, or the edit dialog, which gets the
    // next step. With neither, or with a step still running, it waits for a later tick.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append({1, box->windowTitle(), box->text(), box->informativeText()});
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto* edit = qobject_cast<LayerEditDlg*>(modal);
        // While a refusal box is open the save click below has not returned, so pending keeps the
        // next step from starting inside it.
        if (!edit || pending)
            return;
        if (next >= steps.size()) {
            // Ends the dialog if even the last name was not accepted; otherwise the add button's
            // call would not return.
            edit->reject();
            return;
        }
        if (next == 0) {
            // Defaults: on, thawed, unlocked, white.
            EXPECT_TRUE(edit->onBox()->isChecked());
            EXPECT_FALSE(edit->lockBox()->isChecked());
            EXPECT_FALSE(edit->frozenBox()->isChecked());
            EXPECT_EQ(edit->colorLabel()->color(), QColor(Qt::white));
        } else {
            // The dialog stayed open with the name field focused after the refusal.
            EXPECT_EQ(edit->focusWidget(), edit->nameEdit());
        }
        const Step& s = steps.at(next++);
        edit->nameEdit()->setText(s.name);
        edit->lockBox()->setChecked(s.lock);
        // Clicked from the event loop: a refusal box then gets answered by this timer.
        QPointer<LayerEditDlg> guard(edit);
        pending = true;
        QTimer::singleShot(0, edit, [&, guard] {
            guard->findChild<QPushButton*>(QStringLiteral("pushButton_save"))->click();
            // Overwritten at each step: false after a refusal, as the dialog is still open, and
            // true once the last name is taken. The guard is null if the dialog was deleted during
            // the click.
            closed = guard && !guard->isVisible();
            pending = false;
        });
    });
    poll.start(10);
    m.press("pushButton_add");
    poll.stop();
    EXPECT_TRUE(closed);
    ASSERT_EQ(boxes.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(boxes.at(i).title, QStringLiteral("错误！"));
        EXPECT_EQ(boxes.at(i).text, steps.at(i).refusal);
    }
    ObjectPtr<LayerTableRecord> fresh = layer(QStringLiteral("fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->isOff());
    EXPECT_FALSE(fresh->isFrozen());
    EXPECT_TRUE(fresh->isLocked());
    // White in the dialog ends up as colour index 7, not as an RGB value.
    EXPECT_TRUE(fresh->color().isByACI());
    EXPECT_EQ(fresh->color().colorIndex(), 7);
    // Lets go of the layer before the click below changes it.
    fresh.reset();
    // Listed at the end, whatever the filter; the next refresh filters it out.
    EXPECT_EQ(m.names(), QStringList({"ab", "lab", "xaby", "fresh"}));
    EXPECT_EQ(m.cell(QStringLiteral("fresh"), 3).data(GModelItemDelegate::ImageIndexRole).toInt(), 1);
    m.click(QStringLiteral("fresh"), 3);
    EXPECT_FALSE(layer(QStringLiteral("fresh"))->isLocked());
    // The name fresh has no a in it, so refilling the list drops the row.
    m.filter(QStringLiteral("a"));
    EXPECT_EQ(m.row(QStringLiteral("fresh")), -1);
}

TEST_F(LayerManager, LayerCommandRunsTheManagerOverTheWindow)
{
    // Turns null by itself when the dialog is deleted. It would also be null had no dialog come,
    // hence the separate flag.
    QPointer<LayerManagerDlg> seen;
    bool opened = false;
    QWidget* parent = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<LayerManagerDlg*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = d;
            opened = true;
            parent = d->parentWidget();
            d->findChild<QPushButton*>(QStringLiteral("pushButton_exit"))->click();
        }
    });
    poll.start(10);
    window()->view()->executeCommand(QStringLiteral("layer"), true);
    settle();
    ASSERT_TRUE(opened);
    EXPECT_EQ(parent, window());
    EXPECT_TRUE(seen.isNull()); // destroyed when it closed
}
