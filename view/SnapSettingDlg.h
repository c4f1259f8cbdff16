#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

// The object-snap modes dialog: one box per snap mode (bit n of the mask for mode n,
// modes 1 to 12), buttons to tick or clear them all.
class SnapSettingDlg : public QDialog {
    Q_OBJECT
public:
    // Ticks the boxes whose bits are set in mask; bit 0 and bits above 12 are ignored.
    // Without a parent the main window is the parent.
    explicit SnapSettingDlg(int mask, QWidget* parent = nullptr);

    // The mask of the ticked boxes.
    int mask() const;
    QCheckBox* box(int bit) const;

public slots:
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_pushButton_selectAll_clicked();
    void on_pushButton_unselect_clicked();

private:
    void tickAll(bool on);

    std::array<QCheckBox*, 12> m_boxes{};
};

// Runs the dialog modally over parent (the main window when null): the mask read back from the boxes when it
// was accepted, the given mask unchanged otherwise.
int runSnapSettingDlg(int mask, QWidget* parent = nullptr);
