/*
 * Edits the booth styles on a private copy, one tab per style, and writes them back only on save.
 * The constructor copies the style manager's sheet through its XML text, and each page then edits
 * one style of that copy through a raw pointer. Tab i and m_styles[i] belong together, so adding
 * and deleting change both at the same position. Saving compares the text of the copy with that of
 * the manager's sheet, stores the new text, and re-creates the booths of the styles whose text
 * differs.
 */
#include "panel/LumoStyleDlg.h"

#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/BlockReference.h"
#include "common/AppContext.h"
#include "db/DbDict.h"
#include "panel/FormStandStyle.h"
#include "widgets/DialogInput.h"
#include "widgets/FormParts.h"
#include "widgets/LoopProgress.h"
#include "xmlconfig/CXmlDom.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

using namespace cad::db;

namespace lumostyledlg_detail {

QPushButton* styleDlgButton(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    QPushButton* button = addFormButton(parent, row, name, QString::fromUtf8(text));
    button->setFixedSize(100, 30);
    return button;
}

QString styleText(const CSSItem& style)
{
    QString text;
    style.toXmlString(text);
    return text;
}

// The text of the first style of each name (booths find their style so).
std::map<QString, QString> styleTexts(const CXMLSS& sheet)
{
    // try_emplace leaves an existing entry alone, so a later style with a repeated name does not
    // replace the first.
    std::map<QString, QString> texts;
    for (const CSSItem& style : sheet)
        texts.try_emplace(style.name(), styleText(style));
    return texts;
}

} // namespace lumostyledlg_detail

using namespace lumostyledlg_detail;

LumoStyleDlg::LumoStyleDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LumoStyleDlg"));
    resize(808, 613);
    setWindowTitle(tr("LumoStyleDlg"));
    QVBoxLayout* column = addFormColumn(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setTabShape(QTabWidget::Triangular);
    m_tabs->setTabsClosable(false);
    column->addWidget(m_tabs);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(6);
    // The object names decide the wiring: connectSlotsByName pairs "buttonadd" with
    // on_buttonadd_clicked, so a button and its slot must be renamed together.
    styleDlgButton(this, buttons, "buttonadd", "添加格式");
    styleDlgButton(this, buttons, "pushButton", "删除当前格式");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    styleDlgButton(this, buttons, "button_save", "保存");
    styleDlgButton(this, buttons, "button_cancel", "取消");
    column->addLayout(buttons);

    // A deep copy through the text form: the editor shares nothing with the manager.
    QString text;
    ExhStyleMan::styleSheet()->toXmlString(text);
    CXMLSS copy;
    copy.fromXmlString(text);
    for (const CSSItem& style : copy)
        addPage(std::make_unique<CSSItem>(style));
    if (m_tabs->count() > 0)
        m_tabs->setCurrentIndex(0);
    // Runs last because it connects only children that already exist under their names.
    QMetaObject::connectSlotsByName(this);
}

// Left to the base class destructor, the pages would be deleted after m_styles is gone, while
// still holding pointers into it. removeTab only takes a page out of the tab widget, hence the
// explicit delete.
LumoStyleDlg::~LumoStyleDlg()
{
    // The pages go before the styles they edit.
    while (m_tabs->count() > 0) {
        QWidget* w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete w;
    }
}

FormStandStyle* LumoStyleDlg::page(int index) const { return qobject_cast<FormStandStyle*>(m_tabs->widget(index)); }

void LumoStyleDlg::addPage(std::unique_ptr<CSSItem> style)
{
    // The form takes the raw pointer before the vector takes ownership; moving the unique_ptr
    // leaves the style at the same address.
    auto* form = new FormStandStyle(style.get(), nullptr);
    const QString title = style->name();
    m_styles.push_back(std::move(style));
    m_tabs->addTab(form, title);
}

CXMLSS LumoStyleDlg::workingSheet() const
{
    CXMLSS sheet;
    for (const auto& style : m_styles)
        sheet.push_back(*style);
    return sheet;
}

bool LumoStyleDlg::isModified(QString& text) const
{
    text.clear();
    workingSheet().toXmlString(text);
    QString current;
    ExhStyleMan::styleSheet()->toXmlString(current);
    // Only the texts count, so an edit that was changed back by hand is no modification.
    return text != current;
}

void LumoStyleDlg::on_buttonadd_clicked()
{
    // The name as the stored sheet can hold it, so booths keep a name the sheet has.
    const QString name = xmlCharsOnly(DialogInput::getText(QStringLiteral("input style name:"), QString()));
    // The new style is a copy of the first one, so an empty sheet offers nothing to start from.
    if (name.isEmpty() || m_styles.empty())
        return;
    // Booths keep their style's name as a property: the drawing must be able to hold it.
    if (!DbDict::fitsXData(name)) {
        QMessageBox::information(this, tr("note"),
                                 tr("the style name has %1 characters, more than the %2 a drawing can keep")
                                     .arg(name.size())
                                     .arg(DbDict::kMaxXDataText),
                                 QMessageBox::Ok);
        return;
    }
    const bool taken = std::any_of(m_styles.begin(), m_styles.end(),
                                   [&](const std::unique_ptr<CSSItem>& s) { return s->name() == name; });
    if (taken) {
        QMessageBox::information(this, tr("note"), tr("the style name has existed:") + name, QMessageBox::Ok);
        return;
    }
    auto style = std::make_unique<CSSItem>(*m_styles.front());
    // One above the largest id, without reusing gaps: ids 1, 2 and 5 give 6.
    int largest = 0;
    for (const auto& s : m_styles)
        largest = std::max(largest, s->id());
    style->setId(largest + 1);
    style->setName(name);
    addPage(std::move(style));
    m_tabs->setCurrentIndex(m_tabs->count() - 1);
}

void LumoStyleDlg::on_pushButton_clicked()
{
    const int i = m_tabs->currentIndex();
    if (i < 0 || i >= styleCount())
        return;
    const int id = m_styles.at(size_t(i))->id();
    if (id == 1 || id == 2) {
        QMessageBox::information(this, tr("note"), tr("do not delete the default style!"), QMessageBox::Ok);
        return;
    }
    // The page goes first because it points to the style; then the same index is erased from
    // m_styles to keep tabs and styles aligned.
    QWidget* w = m_tabs->widget(i);
    m_tabs->removeTab(i);
    delete w;
    m_styles.erase(m_styles.begin() + i);
}

bool LumoStyleDlg::saveStyleSheet()
{
    QString text;
    if (!isModified(text))
        return false;
    CXMLSS* sheet = ExhStyleMan::styleSheet();
    // Taken before the manager's sheet is loaded with the new text, since the old style texts
    // cannot be read from it afterwards.
    const std::map<QString, QString> before = styleTexts(*sheet);
    sheet->fromXmlString(text);
    ExhStyleMan::saveStyle(text, AppContext::instance()->currentDocument());
    const std::map<QString, QString> after = styleTexts(*sheet);
    QStringList changed;
    // Deleted and edited styles are found here, new names in the loop below. A style renamed from
    // A to B therefore lists both: A is missing afterwards, B was missing before.
    for (const auto& [name, styleText] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != styleText)
            changed << name;
    }
    for (const auto& [name, styleText] : after)
        if (!before.count(name))
            changed << name;
    recreateBooths(changed);
    return true;
}

// Re-creates the booths of the styles, each keeping a reference hidden on its own.
void LumoStyleDlg::recreateBooths(const QStringList& styles)
{
    DbDocument* doc = AppContext::instance()->currentDocument();
    // The ids of all booths are collected before the first one is re-created, so the queries do
    // not run over a drawing that is being changed.
    std::vector<ObjectId> ids;
    for (const QString& style : styles) {
        const DvQueryResultExt found = ExhMan(doc).query(style);
        ids.insert(ids.end(), found.begin(), found.end());
    }
    // Also guards ids.front() below, which supplies the database.
    if (ids.empty())
        return;
    LoopProgress progress(tr("updating booths..."), qsizetype(ids.size()), this);
    BoothDefinitionUse use(ids.front().database());
    for (size_t i = 0; i < ids.size(); ++i) {
        progress.step(qsizetype(i));
        ExhEntity booth(doc);
        ObjectPtr<BlockReference> ref = ids[i].tryOpen<BlockReference>(kForRead);
        if (!ref || !booth.loadEntity(ref))
            continue;
        // The visibility is read while the old reference is open; the reference is then released
        // before the booth is re-created.
        const bool hidden = !ref->isVisible();
        ref.reset();
        if (!booth.recreate(false, &use) || !hidden)
            continue;
        // Opened through booth.id() and not ids[i], because a re-created booth can have a new id.
        if (ObjectPtr<BlockReference> fresh = booth.id().tryOpen<BlockReference>(kForWrite))
            fresh->setVisibility(kInvisible);
    }
}

void LumoStyleDlg::on_button_save_clicked()
{
    // The result is ignored: the dialog closes as accepted even when nothing had changed.
    saveStyleSheet();
    accept();
}

void LumoStyleDlg::on_button_cancel_clicked() { reject(); }

#include "moc_LumoStyleDlg.cpp"
