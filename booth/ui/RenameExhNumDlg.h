#pragma once

#include "booth/ExhEntity.h"
#include "cad/db/ObjectId.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

class DbDocument;
class Prompts;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The numbers of a drawing's booths, each with how many booths carry it.
class BoothNumbersInUse {
public:
    BoothNumbersInUse() = default;
    explicit BoothNumbersInUse(const QStringList& numbers);
    bool contains(const QString& number) const { return m_counts.contains(number); }
    // A booth's number changes from old to new.
    void renumber(const QString& oldNumber, const QString& newNumber);

private:
    QHash<QString, int> m_counts;
};

// Gives booths new numbers in the order the user picks them: the booth's own prefix or a
// new one, a counter from the start number in steps of one or on odd or even numbers. The
// new number keeps the width of the old number's digit run. Works on the booths of doc.
class RenameExhNumDlg : public QDialog {
    Q_OBJECT
public:
    explicit RenameExhNumDlg(DbDocument& doc, QWidget* parent = nullptr);

    // The error the form shows (empty when none).
    QString errorText() const;
    // After an accepted OK: asks for booths one pick at a time (a click inside a booth
    // picks it, a miss is told) and renumbers each at once, until the pick is cancelled or
    // a new number is already in use; the renumbered booths stay highlighted meanwhile.
    void renumberPicked(const Prompts& prompts);
    // A run of picks: the drawing's numbers read once (with progress), the counter before
    // the first booth; false when the reading was cancelled.
    bool beginRun();
    // One picked object: the booth renumbered, or the message for what is no booth; false
    // when the run ends on a number already in use.
    bool renumber(const cad::db::ObjectId& id);

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    // The number for a booth with the old number; counter is -1 before the first booth.
    QString getNum(int& counter, const QString& oldNumber) const;

private:
    void showError(const QString& text);
    void message(const QString& title, const QString& text);

    DbDocument& m_doc;
    QCheckBox* m_usePrefix;
    QLineEdit* m_prefix;
    QLineEdit* m_start;
    QRadioButton* m_sequence;
    QRadioButton* m_odd;
    QRadioButton* m_even;
    QLabel* m_error;
    BoothNumbersInUse m_inUse;
    std::unique_ptr<BoothDefinitionUse> m_definitions;
    int m_counter = -1;
    cad::db::ObjectId m_renumbered; // the booth the last renumber wrote
};

// The renameExh command: the dialog over parent, then the picks, in doc through prompts.
void runRenameExh(DbDocument& doc, const Prompts& prompts, QWidget* parent);
