#pragma once

#include <QWidget>

class DbDocument;

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The utility-symbol library dock's widget: the symbol types and, for the chosen type, the
// symbols as preview icons; a click places copies of a symbol until Escape.
class DrawSqdWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawSqdWidget(QWidget* parent = nullptr);
    void refreshSymbolTypes();

    QComboBox* comboBox() const { return m_combo; }
    QListWidget* listWidget() const { return m_list; }

public slots:
    void on_comboBox_currentIndexChanged(const QString& type);
    void on_pushButton_clicked();
    void ref_triggered(bool checked);
    void mod_triggered(bool checked);
    void on_listWidget_itemClicked(QListWidgetItem* item);

private:
    QComboBox* m_combo;
    QPushButton* m_button;
    QListWidget* m_list;
};

// Creates the dock on first use (right dock area), refills the types and shows it.
void showSymbolDock();
// Places copies of the library symbol into doc until the user cancels; false when the file does
// not read as a drawing (nothing is added then).
bool placeSymbols(DbDocument* doc, const QString& path);
