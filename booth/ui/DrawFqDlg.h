#pragma once

#include <QColor>
#include <QDialog>

class DbDocument;
class MvColorLabel;
class Prompts;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;

// The fill colour the form starts with.
QColor defaultZoneColour();

// The name and look of a new zone: name, text height and style, and an optional fill
// colour. OK refuses a text height that is not a number above 0. The styles offered are doc's.
class DrawFqDlg : public QDialog {
    Q_OBJECT
public:
    explicit DrawFqDlg(DbDocument& doc, QWidget* parent = nullptr);

    // The form's values; a height that is not a number reads as 0.
    void zoneValues(QString& name, bool& fill, QColor& colour, double& textHeight, QString& textStyle) const;
    // The error the form shows (empty when none).
    QString errorText() const;

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    QTextEdit* m_name;
    QLineEdit* m_height;
    QComboBox* m_style;
    QCheckBox* m_fill;
    MvColorLabel* m_colour;
    QLabel* m_error;
};

// The drawFQ command: the zone dialog over parent, then the outline picked vertex by vertex
// through prompts while the name follows it (their view is painted again afterwards). With
// 3 vertices or more, written into doc: a solid fill (hidden unless asked for), the closed
// outline and the name, tied in a group (name, outline, fill) tagged "object_type" = "morvafq".
void drawZone(DbDocument& doc, const Prompts& prompts, QWidget* parent);
