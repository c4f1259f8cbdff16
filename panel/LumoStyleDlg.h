#pragma once

#include "xmlconfig/CXMLSS.h"

#include <QDialog>
#include <memory>
#include <vector>

class FormStandStyle;
class QTabWidget;

// The booth style sheet editor: one tab per style of a working copy of the drawing's
// sheet. Styles are added (a copy of the first style under a new, unused name and the
// next free id) and deleted (never ids 1 and 2); nothing reaches the drawing before
// save, which stores the sheet and re-creates the booths whose style changed.
class LumoStyleDlg : public QDialog {
    Q_OBJECT
public:
    explicit LumoStyleDlg(QWidget* parent = nullptr);
    ~LumoStyleDlg() override;

    // Stores a changed working copy in the style manager and the drawing and re-creates
    // the booths of every style whose text changed; false when nothing had changed.
    bool saveStyleSheet();
    // text receives the working copy's text; true when it differs from the manager's.
    bool isModified(QString& text) const;
    // The working copy, styles in tab order.
    CXMLSS workingSheet() const;

    int styleCount() const { return int(m_styles.size()); }
    CSSItem* style(int index) const { return m_styles.at(size_t(index)).get(); }
    FormStandStyle* page(int index) const;
    QTabWidget* tabWidget() const { return m_tabs; }

public slots:
    void on_buttonadd_clicked();
    void on_pushButton_clicked();
    void on_button_save_clicked();
    void on_button_cancel_clicked();

private:
    void addPage(std::unique_ptr<CSSItem> style);
    void recreateBooths(const QStringList& styles);

    QTabWidget* m_tabs;
    // Each style by pointer, so that a tab's style never moves while styles come and go.
    std::vector<std::unique_ptr<CSSItem>> m_styles;
};
