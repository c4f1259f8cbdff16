#pragma once

#include "booth/ExhEntity.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Point3d.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

class DbDocument;
class Progress;
class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// A block of booths: rows and columns of one booth, lengths in drawing units (mm).
struct BoothBlock {
    int rows = 1;
    int columns = 1;
    double rowSpacing = 0;
    double columnSpacing = 0;
    double offsetX = 0;
    double offsetY = 0;
};

// The numbers of a block, row by row from the first: each the next of the one before
// (ExhStyleMan::numberAfter). A number without trailing digits repeats.
QStringList blockNumbers(const QString& first, int count);

// Writes the booths of the block with their lower-left booth at base, numbered from the
// template's number; the new references, row by row. The current number ends one past
// the last booth.
// With progress, each booth is a step; cancelled, the booths written so far are returned.
cad::db::ObjectIdArray writeBoothBlock(const ExhEntity& booth, const BoothBlock& block, const cad::ge::Point3d& base,
                                       Progress* progress = nullptr);

// Draws the block at the origin, lets the user place it by its base point (its lower-left
// corner; "T" walks the corners), then shifts it by the block's offsets, all under one
// progress with the view held (see EditProgress). Escape at the drag, or Cancel in the
// progress, throws cad::ed::Cancel: the running command's undo record takes the new
// booths back. True when placed. The booths go into the booth's document; the drag runs
// through prompts.
bool drawBooths(const ExhEntity& booth, const BoothBlock& block, const Prompts& prompts);

// The form that describes one booth and a block of it; OK checks the form and the block's
// numbers against the booths of doc, then accepts. Lengths on the form are in metres.
class DrawExhbDlg : public QDialog {
    Q_OBJECT
public:
    explicit DrawExhbDlg(DbDocument& doc, QWidget* parent = nullptr);

    // The booth described by the form, of doc (nothing written).
    ExhEntity templateBooth() const;
    // The block described by the form (valid after an accepted OK).
    BoothBlock block() const;
    // The error the form shows (empty when none).
    QString errorText() const;

public slots:
    void on_pushButton_Ok_clicked();
    void on_pushButton_Cancle_clicked();
    void on_pushButton_Link_clicked();

private:
    bool validate(BoothBlock* block);
    void showError(const QString& text);
    void warn(const QString& text);

    DbDocument& m_doc;
    QLineEdit* m_number;
    QPushButton* m_link;
    QComboBox* m_width;
    QComboBox* m_height;
    QComboBox* m_we;
    QComboBox* m_style;
    QTextEdit* m_cn;
    QTextEdit* m_en;
    QLineEdit* m_moveX;
    QLineEdit* m_moveY;
    QLineEdit* m_rows;
    QLineEdit* m_rowSpace;
    QLineEdit* m_columns;
    QLineEdit* m_columnSpace;
    QCheckBox* m_angle;
    QLabel* m_error;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QSet<QString> m_numbers;
    bool m_numbersRead = false;
    BoothBlock m_block;
};

// The drawExh command: the dialog over parent, then the block drawn into doc and placed
// through prompts.
void runDrawExh(DbDocument& doc, const Prompts& prompts, QWidget* parent);
