#include "widgets/GModelItemDelegate.h"
#include "widgets/CInterfaceDatas.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace gmodeldelegatetest {

using D = GModelItemDelegate;

// A one-column grid with the delegate installed, shown.
struct Grid {
    Grid()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.resize(400, 300);
    }
    QModelIndex add(QStandardItem* item)
    {
        model.appendRow(item);
        return item->index();
    }
    void show()
    {
        view.setColumnWidth(0, 300);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
    }
    QPoint centre(const QModelIndex& index) { return view.visualRect(index).center(); }
    void click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(view.viewport(), button, Qt::NoModifier, centre(index));
    }
    // What a user's double click sends: press, release, double click, release.
    void doubleClick(const QModelIndex& index)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre(index));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre(index));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre(index));
    }
    // Sends release, double click and release straight to the delegate.
    void doubleClickDelegate(const QModelIndex& index)
    {
        send(QEvent::MouseButtonRelease, index);
        send(QEvent::MouseButtonDblClick, index);
        send(QEvent::MouseButtonRelease, index);
    }
    // Sends one mouse event of the given type straight to the delegate.
    bool send(QEvent::Type type, const QModelIndex& index)
    {
        QMouseEvent event(type, centre(index), view.viewport()->mapToGlobal(centre(index)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QStyleOptionViewItem option;
        option.rect = view.visualRect(index);
        return delegate->editorEvent(&event, &model, option, index);
    }
    QStandardItemModel model;
    QTableView view;
    D* delegate = new D(&view);
};

// Runs action while a timer answers the first modal dialog of class T that opens.
// Returns whether such a dialog was answered.
template <class T>
bool answering(const std::function<void(T*)>& answer, const std::function<void()>& action)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll.stop();
            seen = true;
            answer(dialog);
        }
    });
    poll.start(10);
    action();
    return seen;
}

// Records every model change of one cell: the roles and the delegate's writingRole.
struct Changes {
    Changes(Grid& grid)
    {
        QObject::connect(&grid.model, &QAbstractItemModel::dataChanged,
                         [this, &grid](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                             this->roles.append(roles);
                             writing.append(grid.delegate->writingRole());
                         });
    }
    QList<QList<int>> roles;
    QList<int> writing;
};

// A factory that records what it is asked and answers with a line edit named after it
// for one kind.
struct Factory : CInterfaceDatas {
    Factory(QString name, int answersKind, QStringList* log) : name(std::move(name)), kind(answersKind), log(log) {}
    ~Factory() override { log->append(QStringLiteral("deleted ") + name); }
    QWidget* createEditor(int asked, QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) override
    {
        log->append(QStringLiteral("%1 %2 %3").arg(name).arg(asked).arg(index.data(D::OptionRole).toString()));
        if (asked != kind)
            return nullptr;
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(name);
        return edit;
    }
    QString name;
    int kind;
    QStringList* log;
};

QString pngOf(const QTemporaryDir& dir, const QString& name, const QColor& color)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

} // namespace gmodeldelegatetest

using namespace gmodeldelegatetest;

TEST(GModelItemDelegate, PropertyItemsByKind)
{
    const struct {
        const char* what;
        QVariant value;
        int kind;
        bool editable;
        bool editableAfter;
        QVariant display;
        QVariant background; // invalid: none
        QVariant check;      // invalid: none
    } cases[] = {
        {"text", QStringLiteral("abc"), D::TextItem, true, true, QStringLiteral("abc"), {}, {}},
        {"text, read-only", QStringLiteral("abc"), D::TextItem, false, false, QStringLiteral("abc"), {}, {}},
        {"combo", QStringLiteral("0"), D::ComboItem, true, true, QStringLiteral("0"), {}, {}},
        {"editable combo", QStringLiteral("A"), D::EditableComboItem, false, false, QStringLiteral("A"), {}, {}},
        {"colour named",
         QStringLiteral("#ff0000"),
         D::ColorItem,
         true,
         false,
         QStringLiteral("#ff0000"),
         QColor(Qt::red),
         {}},
        {"colour unnamed", QString(), D::ColorItem, true, false, QString(), {}, {}},
        {"check true", true, D::CheckItem, true, false, true, {}, 2},
        {"check 1", 1, D::CheckItem, true, false, true, {}, 2},
        {"check text true", QStringLiteral("true"), D::CheckItem, true, false, true, {}, 2},
        {"check false", false, D::CheckItem, true, false, false, {}, 0},
        {"check 0", 0, D::CheckItem, true, false, false, {}, 0},
        {"font", QStringLiteral("Sans"), D::FontItem, true, false, QStringLiteral("Sans"), {}, {}},
        {"button", QStringLiteral("Go"), D::ButtonItem, true, false, QStringLiteral("Go"), {}, {}},
        {"unknown kind", QStringLiteral("x"), 9, true, false, QStringLiteral("x"), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QStandardItem> item(makePropertyItem(c.value, c.kind, QStringLiteral("key"), c.editable));
        EXPECT_EQ(item->isEditable(), c.editableAfter);
        EXPECT_FALSE(item->isDragEnabled());
        EXPECT_FALSE(item->isDropEnabled());
        EXPECT_EQ(item->data(D::KindRole).toInt(), c.kind);
        EXPECT_EQ(item->data(D::OptionRole).toString(), QStringLiteral("key"));
        EXPECT_EQ(item->data(Qt::DisplayRole), c.display);
        EXPECT_EQ(item->data(Qt::BackgroundRole).value<QColor>(), c.background.value<QColor>());
        EXPECT_EQ(item->data(Qt::BackgroundRole).isValid(), c.background.isValid());
        EXPECT_EQ(item->data(Qt::CheckStateRole).isValid(), c.check.isValid());
        EXPECT_EQ(item->data(Qt::CheckStateRole).toInt(), c.check.toInt());
    }

    std::unique_ptr<QStandardItem> cycler(makeImageCycleItem({QStringLiteral("a.png"), QStringLiteral("b.png")}, 1, 7));
    EXPECT_EQ(cycler->data(D::KindRole).toInt(), D::ImageCycleItem);
    EXPECT_EQ(cycler->data(D::OptionRole).toInt(), 7);
    EXPECT_EQ(cycler->data(D::ImageListRole).toStringList(), QStringList({"a.png", "b.png"}));
    EXPECT_EQ(cycler->data(D::ImageIndexRole).toInt(), 1);
    EXPECT_FALSE(cycler->isEditable());
    EXPECT_FALSE(cycler->isDragEnabled());
    EXPECT_FALSE(cycler->data(Qt::DisplayRole).isValid());
}

TEST(GModelItemDelegate, CheckCellTogglesOncePerEventWithOneChangeEach)
{
    Grid g;
    const QModelIndex check = g.add(makePropertyItem(false, D::CheckItem, QStringLiteral("c"), true));
    g.show();
    Changes changes(g);

    g.click(check);
    EXPECT_EQ(check.data(Qt::DisplayRole), QVariant(true));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), 2);
    ASSERT_EQ(changes.roles.size(), 1);
    EXPECT_TRUE(changes.roles.at(0).contains(Qt::DisplayRole));
    EXPECT_TRUE(changes.roles.at(0).contains(Qt::CheckStateRole));
    EXPECT_EQ(changes.writing.at(0), int(Qt::CheckStateRole));
    EXPECT_EQ(g.delegate->writingRole(), 0);
    // The other item data survives the write.
    EXPECT_EQ(check.data(D::KindRole).toInt(), D::CheckItem);
    EXPECT_EQ(check.data(D::OptionRole).toString(), QStringLiteral("c"));

    // Release, double click and release: three toggles, one change each.
    changes.roles.clear();
    g.doubleClickDelegate(check);
    EXPECT_EQ(changes.roles.size(), 3);
    EXPECT_EQ(check.data(Qt::DisplayRole), QVariant(false));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), 0);

    // The view hands the delegate the first release and the double click of a user's
    // double click, not the release after it.
    changes.roles.clear();
    g.doubleClick(check);
    EXPECT_EQ(changes.roles.size(), 2);
    EXPECT_EQ(check.data(Qt::DisplayRole), QVariant(false));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), 0);

    // Any button releases toggle.
    g.click(check, Qt::RightButton);
    EXPECT_EQ(check.data(Qt::DisplayRole), QVariant(true));
    EXPECT_EQ(check.data(Qt::CheckStateRole).toInt(), 2);
}

TEST(GModelItemDelegate, DisabledCellsIgnoreClicks)
{
    QTemporaryDir dir;
    Grid g;
    QList<QModelIndex> cells;
    for (int kind : {int(D::CheckItem), int(D::ColorItem), int(D::FontItem), int(D::ButtonItem)}) {
        QStandardItem* item =
            makePropertyItem(kind == D::CheckItem ? QVariant(true) : QVariant("#00ff00"), kind, QString(), true);
        item->setEnabled(false);
        cells.append(g.add(item));
    }
    QStandardItem* cycler = makeImageCycleItem({pngOf(dir, "a", Qt::red), pngOf(dir, "b", Qt::blue)}, 0, QString());
    cycler->setEnabled(false);
    cells.append(g.add(cycler));
    g.show();
    Changes changes(g);
    QSignalSpy buttons(g.delegate, &D::onButtonClicked);
    // Any dialog that opens is counted and cancelled.
    int dialogs = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    poll.start(10);
    for (const QModelIndex& cell : cells) {
        SCOPED_TRACE(cell.row());
        EXPECT_TRUE(g.send(QEvent::MouseButtonRelease, cell));
        EXPECT_TRUE(g.send(QEvent::MouseButtonDblClick, cell));
        g.click(cell);
    }
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(changes.roles.isEmpty());
    EXPECT_EQ(buttons.count(), 0);
    EXPECT_EQ(cells.at(0).data(Qt::DisplayRole), QVariant(true));
    EXPECT_EQ(cells.at(4).data(D::ImageIndexRole).toInt(), 0);
}

TEST(GModelItemDelegate, ImageCyclerStepsOnReleaseAndDoubleClick)
{
    QTemporaryDir dir;
    const QStringList pictures{pngOf(dir, "a", Qt::red), pngOf(dir, "b", Qt::green), pngOf(dir, "c", Qt::blue)};
    Grid g;
    const QModelIndex atOne = g.add(makeImageCycleItem(pictures, 1, QString()));
    const QModelIndex atTwo = g.add(makeImageCycleItem(pictures, 2, QString()));
    const QModelIndex empty = g.add(makeImageCycleItem({}, 0, QString()));
    const QModelIndex outside = g.add(makeImageCycleItem(pictures, 5, QString()));
    g.show();

    Changes steps(g);
    g.doubleClickDelegate(atOne);
    EXPECT_EQ(steps.roles.size(), 3);
    EXPECT_EQ(atOne.data(D::ImageIndexRole).toInt(), 1);
    g.doubleClick(atOne);
    EXPECT_EQ(atOne.data(D::ImageIndexRole).toInt(), 0);
    g.click(atTwo);
    EXPECT_EQ(atTwo.data(D::ImageIndexRole).toInt(), 0);
    g.click(atTwo, Qt::RightButton);
    EXPECT_EQ(atTwo.data(D::ImageIndexRole).toInt(), 1);
    // An index outside the list comes back into it.
    g.click(outside);
    EXPECT_EQ(outside.data(D::ImageIndexRole).toInt(), 0);

    // An empty list neither steps nor paints a picture, and the event is still consumed.
    Changes changes(g);
    EXPECT_TRUE(g.send(QEvent::MouseButtonRelease, empty));
    EXPECT_TRUE(g.send(QEvent::MouseButtonDblClick, empty));
    EXPECT_TRUE(changes.roles.isEmpty());
    EXPECT_EQ(empty.data(D::ImageIndexRole).toInt(), 0);
}

TEST(GModelItemDelegate, PaintsPicturesInALeftSquareAndButtons)
{
    QTemporaryDir dir;
    Grid g;
    const QModelIndex cycler = g.add(makeImageCycleItem({pngOf(dir, "a", Qt::red), pngOf(dir, "b", Qt::blue)}, 1, 0));
    const QModelIndex empty = g.add(makeImageCycleItem({}, 0, 0));
    const QModelIndex button = g.add(makePropertyItem(QStringLiteral("Press"), D::ButtonItem, 0, false));
    const QModelIndex text = g.add(makePropertyItem(QStringLiteral("Press"), D::TextItem, 0, false));
    g.show();

    auto paint = [&](const QModelIndex& index, bool selected) {
        QStyleOptionViewItem option;
        option.initFrom(&g.view);
        option.rect = QRect(0, 0, 100, 20);
        if (selected)
            option.state |= QStyle::State_Selected;
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        g.delegate->paint(&painter, option, index);
        return image;
    };
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        const QImage picture = paint(cycler, selected);
        EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::blue));
        EXPECT_EQ(picture.pixelColor(19, 19), QColor(Qt::blue));
        EXPECT_NE(picture.pixelColor(21, 10), QColor(Qt::blue));
        EXPECT_NE(paint(empty, selected).pixelColor(10, 10), QColor(Qt::blue));
    }
    // A selected button stands on the highlight, inset by one pixel.
    const QColor highlight = g.view.palette().color(QPalette::Highlight);
    const QImage selectedButton = paint(button, true);
    EXPECT_EQ(selectedButton.pixelColor(0, 0), highlight);
    EXPECT_NE(selectedButton.pixelColor(50, 10), highlight);
    EXPECT_NE(paint(button, false).pixelColor(0, 0), highlight);

    // A button row is one and a half rows high.
    QStyleOptionViewItem option;
    option.initFrom(&g.view);
    const int base = g.delegate->sizeHint(option, text).height();
    EXPECT_EQ(g.delegate->sizeHint(option, button).height(), int(base * 1.5));
    EXPECT_EQ(g.delegate->sizeHint(option, text).width(), g.delegate->sizeHint(option, button).width());
}

TEST(GModelItemDelegate, ButtonCellReportsReleasesAndSwallowsDoubleClicks)
{
    Grid g;
    g.add(makePropertyItem(QStringLiteral("x"), D::TextItem, 0, false));
    const QModelIndex button = g.add(makePropertyItem(QStringLiteral("Go"), D::ButtonItem, QStringLiteral("b"), true));
    g.show();
    QSignalSpy clicked(g.delegate, &D::onButtonClicked);
    g.click(button);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QAbstractItemModel*>(), &g.model);
    EXPECT_EQ(clicked.at(0).at(1).value<QModelIndex>(), button);
    clicked.clear();
    EXPECT_TRUE(g.send(QEvent::MouseButtonDblClick, button));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(g.view.indexWidget(button));
}

TEST(GModelItemDelegate, ColourCellAsksTheDialogAndWritesOnce)
{
    QWidget dialogParent;
    Grid g;
    g.delegate->setDialogParent(&dialogParent);
    const QModelIndex colour = g.add(makePropertyItem(QStringLiteral("#ff0000"), D::ColorItem, 0, true));
    g.show();
    Changes changes(g);

    // Cancelled: nothing changes, the event is consumed.
    QColor initial;
    QWidget* parent = nullptr;
    bool consumed = false;
    EXPECT_TRUE(answering<QColorDialog>(
        [&](QColorDialog* d) {
            initial = d->currentColor();
            parent = d->parentWidget();
            d->reject();
        },
        [&] { consumed = g.send(QEvent::MouseButtonRelease, colour); }));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(initial, QColor(Qt::red));
    EXPECT_EQ(parent, &dialogParent);
    EXPECT_TRUE(changes.roles.isEmpty());
    EXPECT_EQ(colour.data(Qt::DisplayRole).toString(), QStringLiteral("#ff0000"));

    // Accepted through a click in the view: one change of both roles.
    EXPECT_TRUE(answering<QColorDialog>(
        [&](QColorDialog* d) {
            d->setCurrentColor(Qt::blue);
            d->accept();
        },
        [&] { g.click(colour); }));
    EXPECT_EQ(colour.data(Qt::DisplayRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(colour.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::blue));
    ASSERT_EQ(changes.roles.size(), 1);
    EXPECT_TRUE(changes.roles.at(0).contains(Qt::DisplayRole));
    EXPECT_TRUE(changes.roles.at(0).contains(Qt::BackgroundRole));
    EXPECT_EQ(changes.writing.at(0), int(Qt::BackgroundRole));
    EXPECT_EQ(g.delegate->writingRole(), 0);

    // The next dialog starts on the stored colour.
    EXPECT_TRUE(answering<QColorDialog>(
        [&](QColorDialog* d) {
            initial = d->currentColor();
            d->reject();
        },
        [&] { g.click(colour); }));
    EXPECT_EQ(initial, QColor(Qt::blue));
}

TEST(GModelItemDelegate, FontCellWritesTheChosenFamily)
{
    QWidget dialogParent;
    Grid g;
    g.delegate->setDialogParent(&dialogParent);
    const QString family = QFont().family();
    const QModelIndex font = g.add(makePropertyItem(QStringLiteral("nothing"), D::FontItem, 0, true));
    g.show();
    Changes changes(g);
    QWidget* parent = nullptr;
    bool consumed = false;
    EXPECT_TRUE(answering<QFontDialog>(
        [&](QFontDialog* d) {
            parent = d->parentWidget();
            d->reject();
        },
        [&] { consumed = g.send(QEvent::MouseButtonRelease, font); }));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(parent, &dialogParent);
    EXPECT_TRUE(changes.roles.isEmpty());

    EXPECT_TRUE(answering<QFontDialog>(
        [&](QFontDialog* d) {
            d->setCurrentFont(QFont(family));
            d->accept();
        },
        [&] { g.click(font); }));
    EXPECT_EQ(font.data(Qt::DisplayRole).toString(), QFont(family).family());
    EXPECT_EQ(changes.roles.size(), 1);
}

TEST(GModelItemDelegate, OwnEditorsByKind)
{
    Grid g;
    const QModelIndex text = g.add(makePropertyItem(QStringLiteral("old"), D::TextItem, 0, true));
    const QModelIndex readOnly = g.add(makePropertyItem(QStringLiteral("fixed"), D::TextItem, 0, false));
    const QModelIndex combo = g.add(makePropertyItem(QStringLiteral("c"), D::ComboItem, 0, true));
    const QModelIndex editable = g.add(makePropertyItem(QStringLiteral("e"), D::EditableComboItem, 0, true));
    g.show();

    // Text: a line edit holding the value; Return commits the typed text.
    g.view.edit(text);
    auto* line = g.view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("old"));
    line->setText(QStringLiteral("new"));
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(text.data(Qt::DisplayRole).toString(), QStringLiteral("new"));

    // A read-only text cell is never opened, by the view's triggers or explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(g.view.viewport()->findChild<QLineEdit*>());
    g.doubleClick(readOnly);
    g.view.edit(readOnly);
    QApplication::processEvents();
    EXPECT_FALSE(g.view.viewport()->findChild<QLineEdit*>());
    EXPECT_EQ(readOnly.data(Qt::DisplayRole).toString(), QStringLiteral("fixed"));

    // Combos: empty boxes over the cell, editable only for the editable kind.
    for (const auto& [index, isEditable] : {std::pair{combo, false}, std::pair{editable, true}}) {
        SCOPED_TRACE(isEditable);
        QStyleOptionViewItem option;
        option.rect = g.view.visualRect(index);
        std::unique_ptr<QWidget> editor(g.delegate->createEditor(g.view.viewport(), option, index));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->count(), 0);
        EXPECT_EQ(box->isEditable(), isEditable);
        EXPECT_EQ(box->geometry(), option.rect);
        EXPECT_EQ(box->parentWidget(), g.view.viewport());
    }

    // The editable combo commits its typed text.
    g.view.edit(editable);
    auto* box = g.view.viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(box);
    box->setEditText(QStringLiteral("typed"));
    g.delegate->setModelData(box, &g.model, editable);
    EXPECT_EQ(editable.data(Qt::DisplayRole).toString(), QStringLiteral("typed"));

    // An editor of another class writes nothing.
    QLineEdit stranger;
    stranger.setText(QStringLiteral("wrong"));
    g.delegate->setModelData(&stranger, &g.model, combo);
    QComboBox otherBox;
    otherBox.addItem(QStringLiteral("wrong"));
    g.delegate->setModelData(&otherBox, &g.model, text);
    EXPECT_EQ(combo.data(Qt::DisplayRole).toString(), QStringLiteral("c"));
    EXPECT_EQ(text.data(Qt::DisplayRole).toString(), QStringLiteral("new"));
}

TEST(GModelItemDelegate, FactoriesAreAskedInOrderAndClearedInOrder)
{
    QStringList log;
    auto grid = std::make_unique<Grid>();
    Grid& g = *grid;
    const QModelIndex combo = g.add(makePropertyItem(QStringLiteral("a"), D::ComboItem, QStringLiteral("layer"), true));
    const QModelIndex text = g.add(makePropertyItem(QStringLiteral("b"), D::TextItem, QStringLiteral("name"), true));
    auto* first = new Factory(QStringLiteral("first"), -1, &log);
    auto* second = new Factory(QStringLiteral("second"), D::ComboItem, &log);
    auto* third = new Factory(QStringLiteral("third"), D::ComboItem, &log);
    g.delegate->addEditorFactory(first);
    g.delegate->addEditorFactory(nullptr);
    g.delegate->addEditorFactory(second);
    g.delegate->addEditorFactory(third);
    EXPECT_EQ(first->delegate(), g.delegate);
    EXPECT_EQ(third->delegate(), g.delegate);
    g.show();

    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(g.delegate->createEditor(g.view.viewport(), option, combo));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->objectName(), QStringLiteral("second"));
    EXPECT_EQ(log, QStringList({"first 1 layer", "second 1 layer"}));

    // No factory answers a text cell: each is asked, then the delegate's own line edit.
    log.clear();
    editor.reset(g.delegate->createEditor(g.view.viewport(), option, text));
    auto* line = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->objectName(), QString());
    EXPECT_EQ(line->text(), QStringLiteral("b"));
    EXPECT_EQ(log, QStringList({"first 0 name", "second 0 name", "third 0 name"}));

    // Cleared: deleted in registration order, and the delegate's own editors come back.
    log.clear();
    g.delegate->clearEditorFactories();
    EXPECT_EQ(log, QStringList({"deleted first", "deleted second", "deleted third"}));
    editor.reset(g.delegate->createEditor(g.view.viewport(), option, combo));
    EXPECT_TRUE(qobject_cast<QComboBox*>(editor.get()));
    editor.reset();
    EXPECT_EQ(log.size(), 3);

    // The delegate's destructor leaves registered factories alone.
    log.clear();
    auto* kept = new Factory(QStringLiteral("kept"), -1, &log);
    g.delegate->addEditorFactory(kept);
    grid.reset();
    EXPECT_TRUE(log.isEmpty());
    delete kept;
    EXPECT_EQ(log, QStringList({"deleted kept"}));
}
