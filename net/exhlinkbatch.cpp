/*
 * Lists the drawing's booths in a table and links them to exhibitors. The model's rows, m_booths
 * and m_changed share one index, and the booths are working copies. Both the auto link and a row's
 * link button end in linkRow(), which changes the copy and its cells and sets the changed flag; OK
 * then re-creates the flagged booths in the drawing. m_linking and m_writing keep a second list
 * from being handled while one is linked or the booths are written.
 */
#include "net/exhlinkbatch.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/text/MTextParser.h"
#include "common/AppContext.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"
#include "net/DialogSearchDrawing.h"
#include "net/DlgSelExHibition.h"
#include "net/LoginYunDialog.h"
#include "net/OnlineBusyRow.h"
#include "widgets/DialogProgress.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/LoopProgress.h"
#include "xmlconfig/CXMLSS.h"

#include <QBrush>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTreeView>

namespace exhlinkbatch_detail {
// Label texts are MText, so they are turned into plain text before they are shown or compared with
// a record's booth number. linkRow() escapes in the other direction.
QString plain(const ExhLabel& label) { return cad::text::mtextToPlainText(label.text); }

// Also false when no style sheet is there; a linked booth then keeps the style it has.
bool styleInSheet(const QString& name)
{
    const CXMLSS* sheet = ExhStyleMan::styleSheet();
    return sheet && sheet->findStyle(name) != nullptr;
}

// The object name is functional: connectSlotsByName() uses it to find the on_..._clicked slot.
// With autoDefault off, Enter in the dialog does not press the button.
QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace exhlinkbatch_detail

int findExhibitorByNumber(const QVector<ExhibitorInfo>& records, const QString& number)
{
    for (qsizetype i = 0; i < records.size(); ++i)
        if (records[i].boothNumber == number)
            return int(i);
    return -1;
}

QHash<QString, int> exhibitorsByNumber(const QVector<ExhibitorInfo>& records)
{
    QHash<QString, int> first;
    first.reserve(records.size());
    // The contains() check keeps the first of several equal numbers, where a plain insert() would
    // keep the last: A1, B2, A1 gives A1 at 0 and B2 at 1. This agrees with
    // findExhibitorByNumber().
    for (qsizetype i = 0; i < records.size(); ++i)
        if (!first.contains(records[i].boothNumber))
            first.insert(records[i].boothNumber, int(i));
    return first;
}

exhlinkbatch::exhlinkbatch(QWidget* parent) : QDialog(parent), m_model(new QStandardItemModel(this))
{
    using exhlinkbatch_detail::button;
    setObjectName(QStringLiteral("exhlinkbatch"));
    resize(633, 522);
    setWindowTitle(tr("exhlinkbatch"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("treeView"));
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setRootIsDecorated(false);
    // A flat table: one row height for all, so that a change of many rows costs no layout.
    m_tree->setUniformRowHeights(true);
    m_delegate = new GModelItemDelegate(this);
    m_tree->setItemDelegate(m_delegate);
    connect(m_delegate, &GModelItemDelegate::onButtonClicked, this, &exhlinkbatch::onButtonClicked);
    grid->addWidget(currentShowLabel(this), 0, 0);
    grid->addWidget(m_tree, 1, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    m_link = button(this, "pushButton_link", "自动关联");
    row->addWidget(m_link);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(button(this, "pushButton_ok", "确定"));
    row->addWidget(button(this, "pushButton_cancel", "取消"));
    grid->addLayout(row, 2, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->hide();
    grid->addWidget(m_status, 3, 0);
    m_busy = new OnlineBusyRow(this);
    grid->addWidget(m_busy, 4, 0);
    // A cancelled request no longer reaches the slot that enables the link button after a reply,
    // so the button has to be enabled here.
    connect(m_busy, &OnlineBusyRow::cancelled, this, [this] {
        m_link->setEnabled(true);
        showStatus(tr("Cancelled."), true);
    });

    // The labels follow the order of the Column enum, as do the cells appendRow() makes; a new
    // column has to be added in all three places.
    m_model->setHorizontalHeaderLabels({QObject::tr("index"), QObject::tr("num"), QObject::tr("cn"), QObject::tr("en"),
                                        QObject::tr("we"), QObject::tr("exh style"), QObject::tr("link exh")});
    m_tree->setModel(m_model);
    {
        // Two parts: the booths read, then their rows made.
        const DvQueryResultExt ids = ExhStyleMan::exhMan().query();
        const qsizetype n = qsizetype(ids.size());
        DialogProgress progress(QObject::tr("reading booths..."), 2 * n, parent);
        m_booths = ids.booths(&progress);
        progress.startPart(n);
        // One flag per booth actually read, so that the flags match m_booths and the rows even if
        // fewer than n booths came back.
        m_changed.fill(false, m_booths.size());
        for (int i = 0; i < m_booths.size(); ++i) {
            progress.step(i);
            appendRow(i, m_booths[i]);
        }
    }
    fitColumns();
    // This must come after the buttons are created and named. The match is case-sensitive:
    // pushButton_cancel closes the dialog, while the busy row's pushButton_Cancel stays
    // unconnected to that slot.
    QMetaObject::connectSlotsByName(this);
}

exhlinkbatch::~exhlinkbatch() = default;

void exhlinkbatch::appendRow(int index, const ExhEntity& booth)
{
    using exhlinkbatch_detail::plain;
    QList<QStandardItem*> cells{new QStandardItem(QString::number(index + 1)),
                                new QStandardItem(plain(booth.numLabel())),
                                new QStandardItem(plain(booth.cnLabel())),
                                new QStandardItem(plain(booth.enLabel())),
                                new QStandardItem(booth.we()),
                                new QStandardItem(booth.style())};
    for (QStandardItem* cell : cells) {
        cell->setEditable(false);
        cell->setDragEnabled(false);
        cell->setDropEnabled(false);
    }
    // The button cell joins after the loop, so its flags stay as makePropertyItem() set them.
    cells << makePropertyItem(tr("link"), GModelItemDelegate::ButtonItem, QVariant(), false);
    m_model->appendRow(cells);
}

// Also empty while the dialog itself is not shown, because isVisible() needs the parents to be
// visible too.
QString exhlinkbatch::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

void exhlinkbatch::setCellText(int row, int column, const QString& text, int role)
{
    if (QStandardItem* item = m_model->item(row, column))
        item->setData(text, role);
}

bool exhlinkbatch::linkRow(int r, const ExhibitorInfo& e)
{
    if (r < 0 || r >= m_booths.size())
        return false;
    // The drawing keeps the hall and the style as properties of the booth: a text longer than
    // those can be would make it unsavable, so such an exhibitor is not linked.
    for (const QString* text : {&e.hall, &e.decorationState}) {
        // Both texts are checked before anything is copied, so a refused exhibitor leaves the
        // booth and its changed flag as they were.
        if (DbDict::fitsXData(*text))
            continue;
        const QString refused =
            tr("The exhibitor of booth %1 has a text of %2 characters, more than the %3 a drawing can keep; the booth is not linked.")
                .arg(e.boothNumber.left(40))
                .arg(text->size())
                .arg(DbDict::kMaxXDataText);
        if (QStandardItem* hall = m_model->item(r, Hall)) {
            hall->setForeground(QBrush(Qt::red));
            hall->setToolTip(refused);
        }
        showStatus(refused, true);
        return false;
    }
    ExhEntity& booth = m_booths[r];
    // Every name comes from the record: the exhibitor's list has no English name, so the
    // one of the booth's previous exhibitor goes.
    setCellText(r, Number, e.boothNumber);
    setCellText(r, CnName, e.companyName);
    setCellText(r, EnName, QString());
    setCellText(r, Hall, e.hall);
    // Without the escape, a backslash or brace in a number or company name would be read as MText
    // formatting.
    booth.numLabel().text = cad::text::escapeMText(e.boothNumber);
    booth.cnLabel().text = cad::text::escapeMText(e.companyName);
    booth.enLabel().text.clear();
    booth.setWe(e.hall);
    QStandardItem* styleCell = m_model->item(r, Style);
    if (exhlinkbatch_detail::styleInSheet(e.decorationState)) {
        booth.setStyle(e.decorationState);
        setCellText(r, Style, e.decorationState);
        // Takes back the red mark and tool tip that an earlier link with an unknown style may have
        // left.
        styleCell->setData(QVariant(), Qt::ForegroundRole);
        styleCell->setToolTip(QString());
    } else {
        // A style the sheet does not have would leave the booth without a layout.
        setCellText(r, Style, booth.style());
        styleCell->setForeground(QBrush(Qt::red));
        styleCell->setToolTip(
            tr("The style \"%1\" is not in the style sheet; the booth keeps its style.").arg(e.decorationState));
    }
    m_changed[r] = true;
    return true;
}

void exhlinkbatch::showStatus(const QString& text, bool failure)
{
    m_status->setText(text);
    m_status->setStyleSheet(failure ? QStringLiteral("color: #b00020;") : QString());
    m_status->setVisible(!text.isEmpty());
}

void exhlinkbatch::on_pushButton_link_clicked()
{
    // One list at a time.
    if (m_busy->isBusy() || m_linking || m_writing)
        return;
    const QString show = LumoAccessNet::showId();
    if (show.isEmpty()) {
        showStatus(DialogSearchDrawing::tr("No show has been picked yet."), true);
        return;
    }
    m_link->setEnabled(false);
    LumoRequest* request = m_busy->track(LumoAccessNet::instance()->getExhst(show));
    // Qt calls slots in the order they were connected, and track() connected first. The busy row
    // is therefore idle again when this runs, so the repeated call below gets past its isBusy()
    // check.
    connect(request, &LumoRequest::finished, this, [this, request](bool sucess, jsx::jsonVar obj, QString error) {
        m_link->setEnabled(true);
        if (LoginYunDialog::renewedAfter(request, this)) {
            on_pushButton_link_clicked();
            return;
        }
        afterGetExhst(sucess, obj, error);
    });
}

void exhlinkbatch::afterGetExhst(bool sucess, const jsx::jsonVar& obj, QString error)
{
    // A list arriving while one is linked or the booths are written links nothing.
    if (m_writing || m_linking)
        return;
    {
        // Two parts: the exhibitors read from the list, then linked to the booths.
        m_linking = true;
        // One step per record plus one per booth: 200 exhibitors and 50 booths make 250 steps,
        // with the linking part starting at 200. A failed reply or one that is no array counts no
        // records.
        const qsizetype listed = sucess && obj.isArray() ? obj.size() : 0;
        LoopProgress progress(tr("Linking the booths..."), listed + m_booths.size(), this);
        const QVector<ExhibitorInfo> records =
            sucess ? parseExhibitorList(obj, &error, &progress) : QVector<ExhibitorInfo>();
        // The error is either the one the request reported or the one parseExhibitorList() wrote.
        // Each way out of this block has to clear m_linking, or later lists would be ignored.
        if (!error.isEmpty()) {
            showStatus(error, true);
            m_linking = false;
            return;
        }
        const QHash<QString, int> byNumber = exhibitorsByNumber(records);
        progress.startPart(listed);
        // The view learns of the changed rows once, not cell by cell.
        const QSignalBlocker quiet(m_model);
        int linked = 0;
        QString refused;
        for (int j = 0; j < m_booths.size(); ++j) {
            const auto k = byNumber.constFind(exhlinkbatch_detail::plain(m_booths[j].numLabel()));
            if (k != byNumber.cend()) {
                // linkRow() leaves its reason in m_status, which the count overwrites below, so
                // the text is saved here. Of several refusals the last one is told.
                if (linkRow(j, records[*k]))
                    ++linked;
                else
                    refused = m_status->text();
            }
            progress.step(j);
        }
        const QString count = tr("%1 of %2 booths linked to exhibitors of the show.").arg(linked).arg(m_booths.size());
        showStatus(refused.isEmpty() ? count : count + QLatin1Char(' ') + refused, !refused.isEmpty());
        m_linking = false;
    }
    // The signal blocker ended with the block above; inside it this signal would be swallowed.
    // Without booths there is no last row to name, hence the check.
    if (!m_booths.isEmpty())
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(int(m_booths.size()) - 1, Link));
    fitColumns();
}

void exhlinkbatch::fitColumns()
{
    for (int c = Index; c <= Link; ++c)
        m_tree->resizeColumnToContents(c);
}

void exhlinkbatch::onButtonClicked(QAbstractItemModel* model, const QModelIndex& index)
{
    if (model != m_model || !index.isValid())
        return;
    // The row is read before the search runs its event loop, since a model index is not meant to
    // be kept. The number stays right because this class adds rows only in its constructor.
    const int row = index.row();
    DialogSearchDrawing search(this);
    if (search.exec() != QDialog::Accepted)
        return;
    linkRow(row, search.exhibitor());
    fitColumns();
}

void exhlinkbatch::on_pushButton_ok_clicked()
{
    if (m_writing)
        return;
    // Set before anything else and not cleared again: a second OK does nothing, and a list that
    // arrives during the writing is dropped.
    m_writing = true;
    // Hides the dialog at once, which is why the progress below takes the parent widget. exec()
    // returns only after this slot has ended, so m_booths stays alive while it is written.
    accept();
    DbDocument* doc = AppContext::instance()->currentDocument();
    if (!doc->database())
        return;
    // Two parts under one progress: the definitions' uses counted (a walk of the drawing),
    // then the booths written.
    DialogProgress progress(tr("Writing the linked booths..."), 2 * m_booths.size(), parentWidget());
    // The uses are counted once here and shared by all recreate() calls.
    BoothDefinitionUse use(doc->database().get(), &progress);
    progress.startPart(m_booths.size());
    for (int i = 0; i < m_booths.size(); ++i) {
        // Unchanged booths are skipped but still count as a step, so the progress reaches its end.
        if (m_changed[i])
            m_booths[i].recreate(false, &use);
        progress.step(i);
    }
}

// The links exist only in m_booths, so closing drops them. A list still under way is cancelled
// when the busy row is destroyed with the dialog.
void exhlinkbatch::on_pushButton_cancel_clicked() { reject(); }

void runBatchLink(QWidget* parent)
{
    if (!ensureOnlineShow(parent))
        return;
    exhlinkbatch dialog(parent);
    // The result is not needed, because the OK slot has already written the booths when exec()
    // returns.
    dialog.exec();
}

#include "moc_exhlinkbatch.cpp"
