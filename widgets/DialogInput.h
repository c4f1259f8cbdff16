#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

// A one-line text input over the main window.
class DialogInput : public QDialog {
    Q_OBJECT
public:
    DialogInput(const QString& labelText, QWidget* parent = nullptr);

    // The text accepted with OK (empty until then).
    const QString& text() const { return m_text; }
    QLabel* label() const { return m_label; }
    QLineEdit* lineEdit() const { return m_lineEdit; }

    // The typed text when accepted (possibly empty), else defaultText; the field starts empty.
    static QString getText(const QString& labelText, const QString& defaultText);

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    QString m_text;
    QLabel* m_label;
    QLineEdit* m_lineEdit;
};
