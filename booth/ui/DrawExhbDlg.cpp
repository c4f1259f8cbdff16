/*
 * Asks for a booth's data and a block of rows and columns, writes the booths at the origin and
 * lets the user drag the whole block into place. The dialog only gathers and checks: OK tests the
 * numbers against those in the drawing and stores the accepted block, and runDrawExh then reads
 * the template booth and the block from the closed dialog. Lengths are typed in metres and
 * multiplied by 1000 for the drawing. Both the repeat check and the writing take their numbers
 * from blockNumbers, so what was checked is what gets written.
 */
#include "booth/ui/DrawExhbDlg.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/NamedWidget.h"
#include "cad/ed/Exceptions.h"
#include "cad/ge/Matrix3d.h"
#include "cad/text/MTextParser.h"
#include "db/DbDocument.h"
#include "db/DbModify.h"
#include "net/DialogSearchDrawing.h"
#include "net/DlgSelExHibition.h"
#include "net/LoginYunDialog.h"
#include "view/EditProgress.h"
#include "view/PointInput.h"
#include "widgets/DialogProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <optional>

using cad::ge::Point3d;

namespace drawexhbdlg_detail {

constexpr int kMaxBooths = 10000;
// A larger block is drawn only after a question: 2000 booths go through at once, 2001 ask first.
constexpr int kAskAbove = 2000;
constexpr double kMaxSide = 1000; // metres
// Above this many booths the drag shows the block's frame instead of every booth.
constexpr int kFramePreviewAbove = 400;

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text = QString())
{
    return namedWidget<QLineEdit>(parent, name, text);
}

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    return namedWidget<QLabel>(parent, name, text);
}

// The list offers common sizes, but the box is editable, so the text may be anything and validate
// has to check it.
QComboBox* sizeCombo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->addItems({QStringLiteral("3"), QStringLiteral("6.00"), QStringLiteral("9.00"), QStringLiteral("12.00")});
    return c;
}

QTextEdit* nameEdit(QWidget* parent, const char* name)
{
    auto* t = new QTextEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setMaximumHeight(100);
    t->setAcceptRichText(false);
    return t;
}

bool readNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*value);
}

} // namespace drawexhbdlg_detail

using namespace drawexhbdlg_detail;

// Each number is derived from the one before it, so the list can only be built from the front. A
// count of 0 or less gives an empty list.
QStringList blockNumbers(const QString& first, int count)
{
    QStringList numbers;
    numbers.reserve(std::max(0, count));
    QString number = first;
    for (int i = 0; i < count; ++i) {
        numbers << number;
        number = ExhStyleMan::numberAfter(number);
    }
    return numbers;
}

// Fills the block row by row from the lower left: columns run along x, rows along y. Returns the
// ids of the booths that were created, which may be fewer than rows times columns. On a cancel it
// returns those written so far and skips the update of the current number at the end.
cad::db::ObjectIdArray writeBoothBlock(const ExhEntity& booth, const BoothBlock& block, const Point3d& base,
                                       Progress* progress)
{
    cad::db::ObjectIdArray ids;
    // Negative rows or columns count as none, which leaves the loops and the number list empty.
    const int count = std::max(0, block.rows) * std::max(0, block.columns);
    const QString first = cad::text::mtextToPlainText(booth.numLabel().text);
    const QStringList numbers = blockNumbers(first, count);
    ids.reserve(count);
    int n = 0;
    for (int i = 0; i < block.rows; ++i)
        for (int j = 0; j < block.columns; ++j) {
            if (progress && !progress->step(n))
                return ids;
            // Each cell starts as a full copy of the template; only the web id, the number and the
            // place differ.
            ExhEntity cell = booth;
            cell.setWebId(QString(), false);
            // The number is used up even when createEntity fails below, so the later booths keep
            // the numbers that were checked for them. The label holds MText, hence the escaping.
            cell.numLabel().text = cad::text::escapeMText(numbers[n++]);
            // With booths 3000 wide and a column spacing of 500, column 2 starts at 2 * 3500 =
            // 7000 from the base.
            const Point3d at(base.x + j * (booth.width() + block.columnSpacing),
                             base.y + i * (booth.height() + block.rowSpacing), base.z);
            if (cell.createEntity(at, true))
                ids.push_back(cell.id());
        }
    // The last number of the block becomes the current one before nextNumber is called; an empty
    // block falls back to the template's own number.
    ExhStyleMan::setCurrentNumber(numbers.isEmpty() ? first : numbers.back());
    ExhStyleMan::nextNumber(QString());
    return ids;
}

// Writes the block, lets the user drag it and moves it to where it landed. Returns false when no
// booth was written, true once the block is placed.
bool drawBooths(const ExhEntity& booth, const BoothBlock& block, const Prompts& prompts)
{
    const Point3d origin;
    // The view is held from the first booth written until the block is placed: the hall is
    // not drawn again as the booths come, and the new booths are drawn once, where they land.
    std::optional<EditProgress> progress(std::in_place, QObject::tr("drawing booths..."),
                                         std::max(0, block.rows) * std::max(0, block.columns));
    const cad::db::ObjectIdArray ids = writeBoothBlock(booth, block, origin, &*progress);
    // Cancelled: the command's undo record takes the booths back.
    if (progress->cancelled())
        progress->complete();
    // The block is placed with the window free again.
    progress->finish();
    if (ids.empty())
        return false;
    // The booths' box, from the origin (they start there).
    const int count = static_cast<int>(ids.size());
    // There is one gap fewer than there are columns: 3 columns of 3000 with a spacing of 500 give
    // 9000 + 1000 = 10000. The rows follow the same rule.
    const double width = block.columns * booth.width() + (block.columns - 1) * block.columnSpacing;
    const double height = block.rows * booth.height() + (block.rows - 1) * block.rowSpacing;
    const cad::ge::Extents3d box(origin, Point3d(width, height, 0));
    // The choice goes by the booths really written: 400 are still dragged one by one, 401 as a
    // frame.
    const int options = kDragHide | kDragPointOnly | (count > kFramePreviewAbove ? kDragFrame : 0);
    // The cursor holds the block's base point (its lower-left corner); "T" walks on to the
    // top-left, top-right and bottom-right corners.
    Point3d landed;
    // Escape: the booths go with the command's undo record too.
    if (!prompts.dragByCorner(ids, box.minPoint(), options, QString(), box, &landed))
        progress->abandon();
    // Moved with the block's offsets under a progress of its own, which holds the view from
    // here on: the booths are drawn while it is up.
    EditProgress place(QObject::tr("moving objects..."), qsizetype(ids.size()));
    // Released only now that place exists, so the hold on the view passes from one progress to the
    // other without a gap in which the hall would be drawn.
    progress.reset();
    // Landing at (5000, 2000) with an offset of 1000 in x moves the block by (6000, 2000), as its
    // corner lies at the origin. A block that stays where it was written needs no transform.
    const cad::ge::Vector3d offset = landed - box.minPoint() + cad::ge::Vector3d(block.offsetX, block.offsetY, 0);
    if (!offset.isZeroLength())
        DbModify::transformIds(cad::ge::Matrix3d::translation(offset), ids, &place);
    place.complete();
    return true;
}

DrawExhbDlg::DrawExhbDlg(DbDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("DrawExhbDlg"));
    setWindowTitle(tr("绘制展位"));
    auto* top = new QHBoxLayout;
    top->addWidget(label(this, "label", QStringLiteral("展   位   号：")));
    m_number = lineEdit(this, "lineEdit_BoothNum", ExhStyleMan::currentNumber());
    top->addWidget(m_number);
    m_link = new QPushButton(QStringLiteral("关联"), this);
    m_link->setObjectName(QStringLiteral("pushButton_Link"));
    top->addWidget(m_link);

    auto* grid = new QGridLayout;
    m_width = sizeCombo(this, "comboBox_BoothWidth");
    m_height = sizeCombo(this, "comboBox_BoothHeight");
    m_we = new QComboBox(this);
    m_we->setObjectName(QStringLiteral("comboBox_we"));
    m_we->setEditable(true);
    m_we->addItems(ExhStyleMan::weList());
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("comboBox_style"));
    // Without a style sheet the style list simply stays empty.
    if (CXMLSS* sheet = ExhStyleMan::styleSheet())
        m_style->addItems(sheet->styleNames());
    m_cn = nameEdit(this, "textEdit_CompanyNameCh");
    m_en = nameEdit(this, "textEdit_CompanyNameEn");
    m_moveX = lineEdit(this, "lineEdit_HorizontalMove", QStringLiteral("0.0"));
    m_moveY = lineEdit(this, "lineEdit_VerticalMove", QStringLiteral("0.0"));
    m_rows = lineEdit(this, "lineEdit_rownum", QStringLiteral("1"));
    m_rowSpace = lineEdit(this, "lineEdit_rowspace", QStringLiteral("0.0"));
    m_columns = lineEdit(this, "lineEdit_colnum", QStringLiteral("1"));
    m_columnSpace = lineEdit(this, "lineEdit_colspace", QStringLiteral("0.0"));
    grid->addWidget(label(this, "label_3", QStringLiteral("展 位 宽 (m)：")), 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(label(this, "label_2", QStringLiteral("馆       别：")), 0, 2);
    grid->addWidget(m_we, 0, 3);
    grid->addWidget(label(this, "label_4", QStringLiteral("展 位 高 (m)：")), 1, 0);
    grid->addWidget(m_height, 1, 1);
    grid->addWidget(label(this, "label_7", QStringLiteral("装 修 状 态：")), 1, 2);
    grid->addWidget(m_style, 1, 3);
    grid->addWidget(label(this, "label_5", QStringLiteral("公司中文简称：")), 3, 0);
    grid->addWidget(m_cn, 3, 1, 1, 3);
    grid->addWidget(label(this, "label_6", QStringLiteral("公司英文简称：")), 4, 0);
    grid->addWidget(m_en, 4, 1, 1, 3);
    grid->addWidget(label(this, "label_HorizontalMove", QStringLiteral("水平偏移 (m)：")), 5, 0);
    grid->addWidget(m_moveX, 5, 1);
    grid->addWidget(label(this, "label_VerticalMove", QStringLiteral("垂直偏移(m)：")), 5, 2);
    grid->addWidget(m_moveY, 5, 3);
    grid->addWidget(label(this, "label_rownum", QStringLiteral("行        数：")), 6, 0);
    grid->addWidget(m_rows, 6, 1);
    grid->addWidget(label(this, "label_rowspace", QStringLiteral("行 间 距(m)：")), 6, 2);
    grid->addWidget(m_rowSpace, 6, 3);
    grid->addWidget(label(this, "label_colnum", QStringLiteral("列        数：")), 7, 0);
    grid->addWidget(m_columns, 7, 1);
    grid->addWidget(label(this, "label_colspace", QStringLiteral("列 间 距(m)：")), 7, 2);
    grid->addWidget(m_columnSpace, 7, 3);

    m_error = label(this, "label_error", QString());
    m_error->setStyleSheet(QStringLiteral("color: #c00000"));
    m_error->setWordWrap(true);
    // Hidden, the label takes no room in the layout; showError brings it up when there is
    // something to say.
    m_error->hide();

    auto* bottom = new QHBoxLayout;
    m_angle = new QCheckBox(QStringLiteral("绘制旋转角度"), this);
    m_angle->setObjectName(QStringLiteral("checkBox_Angle"));
    bottom->addWidget(m_angle);
    bottom->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("pushButton_Ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_Cancle"));
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(m_error);
    layout->addLayout(bottom);
    // Runs last because it finds the buttons by object name: pushButton_Ok, pushButton_Cancle and
    // pushButton_Link must match the slot names letter for letter.
    QMetaObject::connectSlotsByName(this);
}

// Builds the booth from the fields as they stand. The sizes are not checked here, and text that is
// no number would give 0, so it is meant to be called after OK has passed validate. A width of "3"
// becomes 3000.
ExhEntity DrawExhbDlg::templateBooth() const
{
    ExhEntity b(&m_doc);
    b.setSize(m_width->currentText().trimmed().toDouble() * 1000, m_height->currentText().trimmed().toDouble() * 1000);
    b.setWe(m_we->currentText());
    // The fields hold plain text while the labels hold MText, so characters with a meaning in
    // MText have to be escaped.
    b.numLabel().text = cad::text::escapeMText(m_number->text());
    b.cnLabel().text = cad::text::escapeMText(m_cn->toPlainText());
    b.enLabel().text = cad::text::escapeMText(m_en->toPlainText());
    b.setStyle(m_style->currentText());
    return b;
}

// Set only when OK goes through; a refused or cancelled dialog never stores what was typed.
BoothBlock DrawExhbDlg::block() const { return m_block; }

// Depends on the label being visible on screen, so it is also empty while the dialog itself is not
// shown.
QString DrawExhbDlg::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

// An empty text hides the line again.
void DrawExhbDlg::showError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// For trouble with the booth number, which is why the focus goes to that field; wrong sizes and
// counts go to showError instead.
void DrawExhbDlg::warn(const QString& text)
{
    QMessageBox::information(this, tr("warning"), text, QMessageBox::Ok);
    m_number->setFocus();
}

// Reads the block from the fields and stops at the first fault, with its message shown in the
// dialog. On false the block may be partly filled, so the caller passes a local one and drops it.
bool DrawExhbDlg::validate(BoothBlock* block)
{
    bool rowsOk = false;
    bool columnsOk = false;
    block->rows = m_rows->text().trimmed().toInt(&rowsOk);
    block->columns = m_columns->text().trimmed().toInt(&columnsOk);
    // The focus goes to the field at fault: rows of 3 with columns of 0 lead to the columns, and
    // when both are wrong the rows come first.
    if (!rowsOk || !columnsOk || block->rows < 1 || block->columns < 1) {
        showError(tr("Rows and columns must be whole numbers of at least 1."));
        (rowsOk && block->rows >= 1 ? m_columns : m_rows)->setFocus();
        return false;
    }
    // Multiplied in 64 bits because the typed values have no upper limit yet: 100000 x 100000 is
    // 10 billion, too much for an int. Once this has passed, the callers can multiply rows and
    // columns as int.
    if (static_cast<qint64>(block->rows) * block->columns > kMaxBooths) {
        showError(tr("At most %1 booths can be drawn at once.").arg(kMaxBooths));
        m_rows->setFocus();
        return false;
    }
    double w = 0;
    double h = 0;
    // The sides are only checked here, not stored in the block; templateBooth reads them from the
    // fields again.
    if (!readNumber(m_width->currentText(), &w) || !readNumber(m_height->currentText(), &h) || w <= 0 || h <= 0
        || w > kMaxSide || h > kMaxSide) {
        showError(tr("Width and height must be numbers above 0 and at most %1 m.").arg(kMaxSide));
        return false;
    }
    // One table for the four lengths that go into the block. Spacings may not be negative, while
    // an offset may, since it can move the block left or down. The loop stores them times 1000, so
    // "1.5" becomes 1500.
    const struct {
        QLineEdit* edit;
        double* value;
        bool atLeastZero;
    } lengths[] = {{m_rowSpace, &block->rowSpacing, true},
                   {m_columnSpace, &block->columnSpacing, true},
                   {m_moveX, &block->offsetX, false},
                   {m_moveY, &block->offsetY, false}};
    for (const auto& l : lengths) {
        double v = 0;
        if (!readNumber(l.edit->text(), &v) || (l.atLeastZero && v < 0)) {
            showError(l.atLeastZero ? tr("Spacings must be numbers of 0 or more.") : tr("Offsets must be numbers."));
            l.edit->setFocus();
            return false;
        }
        *l.value = v * 1000;
    }
    // Takes away the message of an earlier attempt.
    showError(QString());
    return true;
}

// Runs the checks in order and closes the dialog only when all have passed; each return before
// that leaves it open with the fields as typed.
void DrawExhbDlg::on_pushButton_Ok_clicked()
{
    const QString number = m_number->text();
    // The drawing's numbers are read at the first OK and kept, so a second try after a correction
    // does not read them again. A cancelled reading leaves m_numbersRead false, and the next OK
    // starts it anew.
    if (!m_numbersRead) {
        // Cancel keeps the dialog open.
        // The query counts towards the time before the progress shows.
        DialogProgress progress(QObject::tr("reading booths..."), 1, this, true);
        const DvQueryResultExt ids = ExhMan(&m_doc).query();
        progress.setTotal(qsizetype(ids.size()));
        const QStringList all = ids.numbers(&progress);
        if (progress.cancelled())
            return;
        m_numbers = QSet<QString>(all.begin(), all.end());
        m_numbersRead = true;
    }
    if (number.isEmpty()) {
        warn(tr("the exh num must have value!"));
        return;
    }
    BoothBlock b;
    if (!validate(&b))
        return;
    // Safe to build only after validate, which bounds the count. Every number of the block is
    // tested, not just the first, and the first one already taken is named in the message.
    for (const QString& n : blockNumbers(number, b.rows * b.columns))
        if (m_numbers.contains(cad::text::escapeMText(n))) {
            warn(tr("the exh num is repeated!") + n);
            return;
        }
    const int count = b.rows * b.columns;
    if (count > kAskAbove
        && QMessageBox::question(this, tr("warning"), tr("Draw %1 booths?").arg(count),
                                 QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // Stored just before the dialog closes, for block() to hand out.
    m_block = b;
    accept();
}

void DrawExhbDlg::on_pushButton_Cancle_clicked() { reject(); }

// Fills the fields from a chosen exhibitor record; nothing is drawn and the fields can still be
// edited. Leaving the sign-in or the search without a result changes nothing.
void DrawExhbDlg::on_pushButton_Link_clicked()
{
    if (!ensureOnlineShow(this))
        return;
    DialogSearchDrawing search(this);
    if (search.exec() != QDialog::Accepted)
        return;
    const ExhibitorInfo record = search.exhibitor();
    m_number->setText(record.boothNumber);
    m_cn->setPlainText(record.companyName);
    const int style = m_style->findText(record.decorationState, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 for a state that is no style name, written exactly alike; the style chosen
    // before then stays.
    if (style >= 0)
        m_style->setCurrentIndex(style);
    // Set as text, so a hall that is not in the list is taken too.
    m_we->setEditText(record.hall);
}

void runDrawExh(DbDocument& doc, const Prompts& prompts, QWidget* parent)
{
    DrawExhbDlg dialog(doc, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog is closed but still alive here, which matters because templateBooth reads its
    // fields.
    drawBooths(dialog.templateBooth(), dialog.block(), prompts);
}

#include "moc_DrawExhbDlg.cpp"
