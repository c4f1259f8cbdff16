#include "net/exhlinkbatch.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/text/MTextParser.h"
#include "common/AppContext.h"
#include "db/DbDocument.h"
#include "net/DialogSearchDrawing.h"
#include "net/LoginYunDialog.h"
#include "widgets/DialogProgress.h"
#include "widgets/GModelItemDelegate.h"
#include "widgets/DialogProgress.h"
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
QString plain(const ExhLabel& label) { return cad::text::mtextToPlainText(label.text); }

bool styleInSheet(const QString& name)
{
    const CXMLSS* sheet = ExhStyleMan::styleSheet();
    return sheet && sheet->findStyle(name) != nullptr;
}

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
    row->addWidget(button(this, "pushButton_link", "自动关联"));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(button(this, "pushButton_ok", "确定"));
    row->addWidget(button(this, "pushButton_cancel", "取消"));
    grid->addLayout(row, 2, 0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_status->hide();
    grid->addWidget(m_status, 3, 0);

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
        m_changed.fill(false, m_booths.size());
        for (int i = 0; i < m_booths.size(); ++i) {
            progress.step(i);
            appendRow(i, m_booths[i]);
        }
    }
    for (int c = Index; c <= Hall; ++c)
        m_tree->resizeColumnToContents(c);
    QMetaObject::connectSlotsByName(this);
}

exhlinkbatch::~exhlinkbatch() = default;

void exhlinkbatch::appendRow(int index, const ExhEntity& booth)
{
    using exhlinkbatch_detail::plain;
    QList<QStandardItem*> cells{new QStandardItem(QString::number(index)), new QStandardItem(plain(booth.numLabel())),
                                new QStandardItem(plain(booth.cnLabel())),  new QStandardItem(plain(booth.enLabel())),
                                new QStandardItem(booth.we()),              new QStandardItem(booth.style())};
    for (QStandardItem* cell : cells) {
        cell->setEditable(false);
        cell->setDragEnabled(false);
        cell->setDropEnabled(false);
    }
    cells << makePropertyItem(tr("link"), GModelItemDelegate::ButtonItem, QVariant(), false);
    m_model->appendRow(cells);
}

QString exhlinkbatch::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

void exhlinkbatch::setCellText(int row, int column, const QString& text, int role)
{
    if (QStandardItem* item = m_model->item(row, column))
        item->setData(text, role);
}

void exhlinkbatch::linkRow(int r, const ExhibitorInfo& e)
{
    if (r < 0 || r >= m_booths.size())
        return;
    ExhEntity& booth = m_booths[r];
    setCellText(r, Number, e.boothNumber);
    setCellText(r, CnName, e.companyName);
    setCellText(r, Hall, e.hall);
    booth.numLabel().text = cad::text::escapeMText(e.boothNumber);
    booth.cnLabel().text = cad::text::escapeMText(e.companyName);
    booth.setWe(e.hall);
    QStandardItem* styleCell = m_model->item(r, Style);
    if (exhlinkbatch_detail::styleInSheet(e.decorationState)) {
        booth.setStyle(e.decorationState);
        setCellText(r, Style, e.decorationState);
        styleCell->setData(QVariant(), Qt::ForegroundRole);
        styleCell->setToolTip(QString());
    } else {
        // A style the sheet does not have would leave the booth without a layout.
        setCellText(r, Style, booth.style());
        styleCell->setForeground(QBrush(Qt::red));
        styleCell->setToolTip(tr("The style \"%1\" is not in the style sheet; the booth keeps its style.")
                                  .arg(e.decorationState));
    }
    m_changed[r] = true;
}

void exhlinkbatch::on_pushButton_link_clicked()
{
    connect(LumoAccessNet::instance()->getExhst(LumoAccessNet::showId()), &LumoRequest::finished, this,
            &exhlinkbatch::afterGetExhst);
}

void exhlinkbatch::afterGetExhst(bool sucess, const jsx::jsonVar& obj, QString error)
{
    // A list arriving while one is linked or the booths are written links nothing.
    if (m_writing || m_linking)
        return;
    {
        // Two parts: the exhibitors read from the list, then linked to the booths.
        m_linking = true;
        const qsizetype listed = sucess && obj.isArray() ? obj.size() : 0;
        LoopProgress progress(tr("Linking the booths..."), listed + m_booths.size(), this);
        const QVector<ExhibitorInfo> records =
            sucess ? parseExhibitorList(obj, &error, &progress) : QVector<ExhibitorInfo>();
        m_status->setText(error);
        m_status->setVisible(!error.isEmpty());
        if (!error.isEmpty()) {
            m_linking = false;
            return;
        }
        const QHash<QString, int> byNumber = exhibitorsByNumber(records);
        progress.startPart(listed);
        // The view learns of the changed rows once, not cell by cell.
        const QSignalBlocker quiet(m_model);
        for (int j = 0; j < m_booths.size(); ++j) {
            const auto k = byNumber.constFind(exhlinkbatch_detail::plain(m_booths[j].numLabel()));
            if (k != byNumber.cend())
                linkRow(j, records[*k]);
            progress.step(j);
        }
        m_linking = false;
    }
    if (!m_booths.isEmpty())
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(int(m_booths.size()) - 1, Link));
}

void exhlinkbatch::onButtonClicked(QAbstractItemModel* model, const QModelIndex& index)
{
    if (model != m_model || !index.isValid())
        return;
    const int row = index.row();
    DialogSearchDrawing search(this);
    if (search.exec() == QDialog::Accepted)
        linkRow(row, search.exhibitor());
}

void exhlinkbatch::on_pushButton_ok_clicked()
{
    if (m_writing)
        return;
    m_writing = true;
    accept();
    DbDocument* doc = AppContext::instance()->currentDocument();
    if (!doc->database())
        return;
    // Two parts under one progress: the definitions' uses counted (a walk of the drawing),
    // then the booths written.
    DialogProgress progress(tr("Writing the linked booths..."), 2 * m_booths.size(), parentWidget());
    BoothDefinitionUse use(doc->database().get(), &progress);
    progress.startPart(m_booths.size());
    for (int i = 0; i < m_booths.size(); ++i) {
        if (m_changed[i])
            m_booths[i].recreate(false, &use);
        progress.step(i);
    }
}

void exhlinkbatch::on_pushButton_cancel_clicked() { reject(); }

void runBatchLink(QWidget* parent)
{
    if (!LoginYunDialog::ensureLoggedIn(parent))
        return;
    exhlinkbatch dialog(parent);
    dialog.exec();
}

#include "moc_exhlinkbatch.cpp"
