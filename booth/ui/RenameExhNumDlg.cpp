#include "booth/ui/RenameExhNumDlg.h"

#include "booth/ui/BoothPicker.h"
#include "booth/ui/NamedWidget.h"

#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/MText.h"
#include "cad/text/MTextParser.h"
#include "db/DbDocument.h"
#include "view/PointInput.h"
#include "widgets/DialogProgress.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace renameexhnumdlg_detail {

// Start numbers above this are refused, so that the counter cannot overflow.
constexpr int kMaxStart = 999999999;

// The value of a run of decimal digits of any script (ASCII or full-width, as typed);
// false for anything else or a value above the largest start.
bool digitRunValue(const QString& text, int* value)
{
    qint64 n = 0;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
        n = n * 10 + c.digitValue();
        if (n > kMaxStart)
            return false;
    }
    *value = int(n);
    return !text.isEmpty();
}

// The zero of the script a digit is written in.
char16_t zeroOf(QChar digit) { return char16_t(digit.unicode() - digit.digitValue()); }

// Full-width forms (Ａ, －, ０ ...) as a Chinese input method types them.
bool isFullWidth(QChar c) { return c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E; }

QHBoxLayout* row(QWidget* left, QWidget* right)
{
    auto* r = new QHBoxLayout;
    r->addWidget(left);
    r->addWidget(right);
    return r;
}

} // namespace renameexhnumdlg_detail

using namespace renameexhnumdlg_detail;

BoothNumbersInUse::BoothNumbersInUse(const QStringList& numbers)
{
    m_counts.reserve(numbers.size());
    for (const QString& n : numbers)
        ++m_counts[n];
}

void BoothNumbersInUse::renumber(const QString& oldNumber, const QString& newNumber)
{
    auto it = m_counts.find(oldNumber);
    if (it != m_counts.end() && --it.value() <= 0)
        m_counts.erase(it);
    ++m_counts[newNumber];
}

RenameExhNumDlg::RenameExhNumDlg(DbDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("RenameExhNumDlg"));
    setWindowTitle(QStringLiteral("重排展位号"));
    m_usePrefix = namedWidget<QCheckBox>(this, "checkBox_Pre", QStringLiteral("使用新前缀"));
    m_prefix = namedWidget<QLineEdit>(this, "lineEdit_Pre");
    m_prefix->setEnabled(false);
    m_start = namedWidget<QLineEdit>(this, "lineEdit_StartNum");
    m_sequence = namedWidget<QRadioButton>(this, "radioButton_Sort", QStringLiteral("按顺序"));
    m_odd = namedWidget<QRadioButton>(this, "radioButton_Single", QStringLiteral("全为单数"));
    m_even = namedWidget<QRadioButton>(this, "radioButton_Double", QStringLiteral("全为双数"));
    m_sequence->setChecked(true);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {m_sequence, m_odd, m_even})
        group->addButton(r);
    m_error = namedWidget<QLabel>(this, "label_error", QString());
    m_error->setStyleSheet(QStringLiteral("color: #c00000"));
    m_error->setWordWrap(true);
    m_error->hide();
    auto* ok = namedWidget<QPushButton>(this, "pushButton_ok", QStringLiteral("确定"));
    ok->setDefault(true);
    auto* cancel = namedWidget<QPushButton>(this, "pushButton_cancel", QStringLiteral("取消"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_usePrefix);
    layout->addLayout(row(namedWidget<QLabel>(this, "label_2", QStringLiteral("新 前 缀： ")), m_prefix));
    layout->addLayout(row(namedWidget<QLabel>(this, "label_3", QStringLiteral("起始编号：")), m_start));
    auto* order = new QHBoxLayout;
    for (QRadioButton* r : {m_sequence, m_odd, m_even})
        order->addWidget(r);
    layout->addLayout(order);
    layout->addWidget(m_error);
    layout->addLayout(row(ok, cancel));

    connect(m_usePrefix, &QCheckBox::toggled, m_prefix, &QLineEdit::setEnabled);
    connect(m_usePrefix, &QCheckBox::clicked, this, [this] {
        if (m_usePrefix->isChecked())
            m_prefix->setFocus();
    });
    QMetaObject::connectSlotsByName(this);
}

QString RenameExhNumDlg::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

void RenameExhNumDlg::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void RenameExhNumDlg::on_pushButton_ok_clicked()
{
    const QString text = m_start->text().trimmed();
    int start = 0;
    if (!text.isEmpty() && !digitRunValue(text, &start)) {
        showError(tr("The start number must be a whole number from 0 to %1.").arg(kMaxStart));
        m_start->setFocus();
        return;
    }
    showError(QString());
    accept();
}

void RenameExhNumDlg::on_pushButton_cancel_clicked() { reject(); }

QString RenameExhNumDlg::getNum(int& counter, const QString& oldNumber) const
{
    // The booth's own prefix keeps the width and script of its digits; a new prefix takes
    // the width from the start number as typed (no padding for "1", three digits for
    // "001"). Digits without a script of their own are full-width after a full-width
    // prefix or start number, as a Chinese input method types them.
    QString prefix = oldNumber;
    int oldValue = 0;
    qsizetype width = 0;
    char16_t zero = 0;
    if (ExhStyleMan::splitNumber(oldNumber, prefix, oldValue)) {
        width = oldNumber.size() - prefix.size();
        zero = zeroOf(oldNumber.at(prefix.size()));
    }
    const QString startText = m_start->text().trimmed();
    int start = 0;
    const bool typedStart = digitRunValue(startText, &start);
    if (m_usePrefix->isChecked()) {
        prefix = m_prefix->text();
        width = typedStart ? startText.size() : 0;
        zero = 0;
    }
    if (zero == 0) {
        const bool fullWidth =
            (!prefix.isEmpty() && isFullWidth(prefix.back())) || (typedStart && isFullWidth(startText.front()));
        zero = fullWidth ? u'\uFF10' : u'0';
    }
    if (counter < 0) {
        counter = start;
    } else {
        ++counter;
        if ((m_odd->isChecked() && counter % 2 == 0) || (m_even->isChecked() && counter % 2 != 0))
            ++counter;
    }
    QString digits = QString::number(counter).rightJustified(width, QLatin1Char('0'));
    for (QChar& c : digits)
        c = QChar(char16_t(zero + c.digitValue()));
    return prefix + digits;
}

void RenameExhNumDlg::message(const QString& title, const QString& text)
{
    QMessageBox::information(parentWidget(), title, text, QMessageBox::Ok);
}

bool RenameExhNumDlg::beginRun()
{
    // Two parts: the numbers in use (label texts as stored; a booth's old number is free
    // again once it has a new one), then the count of the definitions' use (a step per
    // model-space entity).
    const DvQueryResultExt ids = ExhMan(&m_doc).query();
    const cad::db::Database* db = m_doc.database().get();
    const qsizetype n = qsizetype(ids.size());
    DialogProgress progress(QObject::tr("reading booths..."), 2 * n, nullptr, true);
    m_inUse = BoothNumbersInUse(ids.numbers(&progress));
    progress.startPart(n);
    m_definitions = std::make_unique<BoothDefinitionUse>(db, &progress);
    m_counter = -1;
    return !progress.cancelled();
}

bool RenameExhNumDlg::renumber(const cad::db::ObjectId& id)
{
    if (!ExhEntity::isExhEntity(id)) {
        message(tr("error"), tr("is not exh!"));
        return true;
    }
    ExhEntity booth(&m_doc);
    if (!booth.loadEntity(id)) {
        message(tr("error"), tr("read exh error!"));
        return true;
    }
    const QString oldText = booth.numLabel().text;
    const QString number = getNum(m_counter, cad::text::mtextToPlainText(oldText));
    const QString newText = cad::text::escapeMText(number);
    if (newText != oldText && m_inUse.contains(newText)) {
        message(tr("warning"), tr("the exh num is repeated!") + number);
        return false;
    }
    booth.numLabel().text = newText;
    // A booth whose number text is gone is drawn anew, with one.
    if (booth.numLabel().id.tryOpen<cad::db::MText>(cad::db::kForRead))
        booth.updateNumLabel(m_definitions.get());
    else if (!booth.recreate(false, m_definitions.get())) {
        message(tr("error"), tr("read exh error!"));
        return true;
    }
    m_renumbered = booth.id();
    m_inUse.renumber(oldText, newText);
    ExhStyleMan::setCurrentNumber(number);
    return true;
}

void RenameExhNumDlg::renumberPicked(const Prompts& prompts)
{
    // Cancel while the booths are read picks nothing.
    if (!beginRun())
        return;
    // A click inside a booth picks it; a miss is told and the picks go on; the booths
    // renumbered stay highlighted until the run ends.
    BoothPicker picker(m_doc, prompts);
    for (;;) {
        cad::db::ObjectId id;
        const BoothPicker::Result r = picker.pick(QObject::tr("\nplease select exh:"), &id);
        if (r == BoothPicker::Result::Cancelled || r == BoothPicker::Result::Done)
            return;
        if (r == BoothPicker::Result::Missed)
            continue;
        m_renumbered = cad::db::ObjectId();
        if (!renumber(id))
            return;
        if (m_renumbered.isValid()) {
            picker.replaced(id, m_renumbered);
            picker.keepHighlighted(m_renumbered);
        }
    }
}

void runRenameExh(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    RenameExhNumDlg dialog(doc, parent);
    if (dialog.exec() == QDialog::Accepted)
        dialog.renumberPicked(prompts);
}

#include "moc_RenameExhNumDlg.cpp"
