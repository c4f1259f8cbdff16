/*
 * Checks how option prompts and text input appear in modal dialogs and which value comes back. A
 * test registers a handler with onDialog before it makes the call, and the handler reads the
 * dialog's texts and answers it while the call is still running. What the handler saw is kept in
 * locals of the test and compared after the call has returned. The option pickers return a row
 * index counted from 0, or -1 when nothing was chosen.
 */
#include "CommandTestSupport.h"

#include "widgets/DialogInput.h"
#include "widgets/GetOptionDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>

using namespace shelltest;

namespace optiondialogstest {

using commandtest::onDialog;

class OptionDialogs : public shelltest::ShellTest {};

QStringList rows(GetOptionDlg* dialog)
{
    QStringList out;
    for (int i = 0; i < dialog->model()->rowCount(); ++i)
        out << dialog->model()->item(i)->text();
    return out;
}

} // namespace optiondialogstest

using namespace optiondialogstest;

TEST_F(OptionDialogs, KeywordPromptBecomesLabelAndRows)
{
    // The text before the bracket becomes the label, and the text inside it is split at the
    // slashes. "a//b" gives three rows with an empty one in the middle, so an empty option still
    // takes up an index. The second case splits the translated prompt, whose own wording decides
    // the label and rows.
    const struct {
        QString text;
        QString label;
        QStringList rows;
    } cases[] = {
        {QStringLiteral("please select [d\tdelete old/c\tcopy]"),
         QStringLiteral("please select "),
         {QStringLiteral("d\tdelete old"), QStringLiteral("c\tcopy")}},
        {QObject::tr("please select [d\tdelete old/c\tcopy]"),
         QStringLiteral("请选择："),
         {QStringLiteral("d        删除旧图形"), QStringLiteral("c        保留旧图形")}},
        {QStringLiteral("pick [a//b]"), QStringLiteral("pick "), {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString label;
        QStringList shown;
        QString parentTitle;
        onDialog([&](QDialog* d) {
            auto* dialog = qobject_cast<GetOptionDlg*>(d);
            ASSERT_TRUE(dialog);
            label = dialog->label()->text();
            shown = rows(dialog);
            parentTitle = dialog->windowTitle();
            // Row 1 is chosen in every case, so the call must return 1, even where that row is the
            // empty one.
            dialog->listView()->setCurrentIndex(dialog->model()->index(1, 0));
            dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        });
        EXPECT_EQ(getKeywordOption(c.text, false), 1);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(shown, c.rows);
        EXPECT_EQ(parentTitle, QStringLiteral("请选择"));
    }
}

TEST_F(OptionDialogs, AnswersOfThePicker)
{
    // Without brackets or items nothing is shown.
    EXPECT_EQ(getKeywordOption(QStringLiteral("no brackets"), false), -1);
    // A bracket that is never closed counts as no options at all.
    EXPECT_EQ(getKeywordOption(QStringLiteral("only [open"), false), -1);
    EXPECT_EQ(getListOption(QStringLiteral("empty"), {}, true), -1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QStringList shown;
    onDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<GetOptionDlg*>(d);
        shown = rows(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_cancel"))->click();
    });
    EXPECT_EQ(getListOption(QStringLiteral("p"), {"a", "b"}, true), -1);
    // The numbers shown start at 1, while the returned index starts at 0: the double click on the
    // third row below returns 2.
    EXPECT_EQ(shown, (QStringList{"1\ta", "2\tb"}));

    // A double click on a row chooses it.
    onDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<GetOptionDlg*>(d);
        const QModelIndex row = dialog->model()->index(2, 0);
        dialog->listView()->setCurrentIndex(row);
        // The view's signal is emitted by name, so the test needs no mouse events or row
        // coordinates.
        QMetaObject::invokeMethod(dialog->listView(), "doubleClicked", Q_ARG(QModelIndex, row));
    });
    EXPECT_EQ(getListOption(QStringLiteral("p"), {"a", "b", "c"}, false), 2);
}

TEST_F(OptionDialogs, TextInputReturnsTheTypedTextOrTheDefault)
{
    // OK returns exactly what was typed, even an empty text. Cancelling or closing the window
    // drops the typed "x" and returns the default.
    const struct {
        const char* typed;
        int how; // 0 OK, 1 cancel, 2 the window's close
        QString result;
    } cases[] = {
        {"新样式", 0, QStringLiteral("新样式")},
        {"", 0, QString()},
        {"x", 1, QStringLiteral("default")},
        {"x", 2, QStringLiteral("default")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QString label, startText;
        onDialog([&](QDialog* d) {
            auto* dialog = qobject_cast<DialogInput*>(d);
            ASSERT_TRUE(dialog);
            label = dialog->label()->text();
            startText = dialog->lineEdit()->text();
            dialog->lineEdit()->insert(QString::fromUtf8(c.typed));
            if (c.how == 0)
                dialog->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
            else if (c.how == 1)
                dialog->findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
            else
                dialog->close();
        });
        EXPECT_EQ(DialogInput::getText(QStringLiteral("style name"), QStringLiteral("default")), c.result);
        EXPECT_EQ(label, QStringLiteral("style name"));
        // The default is not shown in the field, so a user who confirms without typing gets an
        // empty text and not the default.
        EXPECT_TRUE(startText.isEmpty());
    }
}
