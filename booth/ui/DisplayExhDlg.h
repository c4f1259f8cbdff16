#pragma once

#include "common/AppContext.h"
#include "xmlconfig/CXMLSS.h"

#include <QDialog>
#include <QModelIndex>

#include <optional>

class DbDocument;
class QCheckBox;
class QListView;
class QStandardItemModel;

// Which parts of the booths of doc are shown (six label and fill layers) and which booths (the
// visible flag of each style). Works on a copy of the style sheet; OK stores a changed
// sheet in the drawing, shows or hides every booth by its style's flag and switches the
// layers. Cancel changes nothing. Cancel in the progress of a long update stops it and
// closes the dialog as rejected, with cancelled() true: what it wrote is for the caller's
// undo record to take back (the sheet held in memory is put back here).
class DisplayExhDlg : public QDialog {
    Q_OBJECT
public:
    explicit DisplayExhDlg(DbDocument& doc, QWidget* parent = nullptr);
    ~DisplayExhDlg() override;

    const CXMLSS& sheet() const { return m_sheet; }
    QStandardItemModel* model() const { return m_model; }

    // Shows or hides every booth of doc whose style is in the sheet by that
    // style's flag; booths of other styles keep their visibility. The view shows its
    // picture meanwhile and draws the booths once at the end. False when cancelled in the
    // progress (the booths before that are changed); then, given rollBackHold, the view
    // stays held by it until the roll-back that follows draws it.
    static bool applyStyleVisibility(DbDocument& doc, const CXMLSS& sheet,
                                     std::optional<AppContext::SceneHold>* rollBackHold = nullptr);
    bool cancelled() const { return m_cancelled; }

public slots:
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();

private:
    DbDocument& m_doc;
    CXMLSS m_sheet;
    QStandardItemModel* m_model;
    QListView* m_list;
    QCheckBox* m_boxes[6];
    bool m_cancelled = false;
    // Cancelled, the view stays held until the dialog goes.
    std::optional<AppContext::SceneHold> m_rollBackHold;
};
