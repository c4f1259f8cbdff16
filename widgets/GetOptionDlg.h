#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;

// The option picker: a prompt over a list; the chosen row is the answer.
class GetOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit GetOptionDlg(QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QListView* listView() const { return m_list; }
    QStandardItemModel* model() const { return m_model; }

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_listView_doubleClicked(const QModelIndex& index);

private:
    QLabel* m_label;
    QListView* m_list;
    QStandardItemModel* m_model;
};

// Runs the picker over parent (the main window when null): the chosen row (0 for the first
// item), or -1 when it was cancelled, no row was current, or the list is empty (then nothing
// is shown). With numbered each row reads "<position>\t<item>".
int getListOption(const QString& prompt, const QStringList& items, bool numbered, QWidget* parent = nullptr);
// The picker for a prompt "text [a/b/c]": the text before "[" is the prompt and the parts
// between "[" and "]", split at "/", the items. -1 without showing anything when the text
// has no brackets.
int getKeywordOption(const QString& text, bool numbered);
