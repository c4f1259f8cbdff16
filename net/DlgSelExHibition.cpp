#include "net/DlgSelExHibition.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace dlgselexhibition_detail {
QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setMaximumSize(75, 23);
    b->setAutoDefault(false);
    return b;
}
} // namespace dlgselexhibition_detail

DlgSelExHibition::DlgSelExHibition(QWidget* parent) : QDialog(parent), m_client(LumoAccessNet::instance())
{
    using dlgselexhibition_detail::button;
    setObjectName(QStringLiteral("DlgSelExHibition"));
    resize(672, 470);
    setWindowTitle(QStringLiteral("选择展馆"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* label = new QLabel(QStringLiteral("展会："), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMaximumWidth(200);
    m_shows = new QListWidget(this);
    m_shows->setObjectName(QStringLiteral("listWidget_Class"));
    m_shows->setMaximumWidth(200);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_shows, 1, 0);

    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    auto* label2 = new QLabel(QStringLiteral("展馆："), this);
    label2->setObjectName(QStringLiteral("label_2"));
    m_drawings = new QListWidget(this);
    m_drawings->setObjectName(QStringLiteral("listWidget_Draw"));
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addWidget(button(this, "pushButton_Up", "上传"));
    buttons->addWidget(button(this, "pushButton_Down", "下载"));
    buttons->addWidget(button(this, "pushButton_Close", "关闭"));
    column->addWidget(label2);
    column->addWidget(m_drawings);
    column->addLayout(buttons);
    grid->addLayout(column, 0, 1, 2, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_status->hide();
    grid->addWidget(m_status, 2, 0, 1, 2);
    auto* busyRow = new QHBoxLayout;
    busyRow->setObjectName(QStringLiteral("horizontalLayout_busy"));
    m_busyText = new QLabel(this);
    m_busyText->setObjectName(QStringLiteral("label_busy"));
    m_busyText->setTextFormat(Qt::PlainText);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("progressBar"));
    m_busy->setTextVisible(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &DlgSelExHibition::cancelRequests);
    busyRow->addWidget(m_busyText);
    busyRow->addWidget(m_busy, 1);
    busyRow->addWidget(m_cancel);
    grid->addLayout(busyRow, 3, 0, 1, 2);
    updateBusy();

    QMetaObject::connectSlotsByName(this);
    connect(m_shows, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedExhClass);
    connect(m_drawings, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedDrawing);
    connect(track(m_client->getShowlist()), &LumoRequest::finished, this, &DlgSelExHibition::afterGetShowlist);
    connect(track(m_client->getFileList()), &LumoRequest::finished, this, &DlgSelExHibition::afterGetFilelist);
}

DlgSelExHibition::~DlgSelExHibition() { cancelRequests(); }

QString DlgSelExHibition::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

QString DlgSelExHibition::busyText() const { return m_busy->isVisible() ? m_busyText->text() : QString(); }

LumoRequest* DlgSelExHibition::track(LumoRequest* request)
{
    m_running << request;
    connect(request, &LumoRequest::finished, this, [this, request] {
        m_running.removeAll(request);
        updateBusy();
    });
    connect(request, &LumoRequest::transfer, this, [this](int finished, QNetworkReply*, qint64 pos, qint64 total) {
        if (finished)
            return;
        // A size the service did not tell leaves the bar busy.
        m_busy->setRange(0, total > 0 ? 1000 : 0);
        if (total > 0)
            m_busy->setValue(int(pos * 1000 / total));
        m_busyText->setText(tr("%1 KB received").arg(pos / 1024));
    });
    updateBusy();
    return request;
}

void DlgSelExHibition::updateBusy()
{
    m_running.removeAll(nullptr);
    const bool busy = !m_running.isEmpty();
    if (!busy) {
        m_busy->setRange(0, 0);
        m_busyText->setText(tr("Waiting for the online service..."));
    }
    m_busy->setVisible(busy);
    m_busyText->setVisible(busy);
    m_cancel->setVisible(busy);
}

void DlgSelExHibition::cancelRequests()
{
    const QList<QPointer<LumoRequest>> running = std::exchange(m_running, {});
    for (const QPointer<LumoRequest>& request : running) {
        if (!request)
            continue;
        disconnect(request, nullptr, this, nullptr);
        request->cancel();
    }
    updateBusy();
    if (!running.isEmpty())
        showFailure(tr("Cancelled."));
}

void DlgSelExHibition::showFailure(const QString& error)
{
    if (error.isEmpty())
        return;
    m_status->setText(m_status->text().isEmpty() ? error : m_status->text() + QLatin1Char('\n') + error);
    m_status->show();
}

void DlgSelExHibition::afterGetShowlist(bool sucess, jsx::jsonVar obj, QString error)
{
    m_showRecords = sucess ? parseShowList(obj, &error) : QVector<ShowInfo>();
    showFailure(error);
    initData();
}

void DlgSelExHibition::afterGetFilelist(bool sucess, jsx::jsonVar obj, QString error)
{
    m_fileRecords = sucess ? parseFileList(obj, &error) : QVector<DrawingFileInfo>();
    showFailure(error);
    initDrawingData();
}

void DlgSelExHibition::initData()
{
    m_drawings->clear();
    m_shows->clear();
    m_currentShow = nullptr;
    m_currentDrawing = nullptr;
    for (const ShowInfo& show : m_showRecords) {
        auto* item = new QListWidgetItem(show.show002, m_shows);
        item->setData(kIdRole, show.id);
        if (!m_currentShow) {
            makeShowCurrent(item);
            m_shows->setCurrentItem(item);
        }
    }
    // A file list that came first is shown now.
    initDrawingData();
}

void DlgSelExHibition::makeShowCurrent(QListWidgetItem* item)
{
    m_currentShow = item;
    if (item)
        LumoAccessNet::setShow(item->data(kIdRole).toString(), item->text());
}

void DlgSelExHibition::initDrawingData()
{
    m_drawings->clear();
    m_currentDrawing = nullptr;
    if (!m_currentShow)
        return;
    const QString showId = m_currentShow->data(kIdRole).toString();
    for (const DrawingFileInfo& file : m_fileRecords) {
        if (file.showId != showId)
            continue;
        auto* item = new QListWidgetItem(file.fileName, m_drawings);
        item->setData(kIdRole, file.id);
        // A name with folders in it would be saved elsewhere: shown, never offered.
        if (!LumoAccessNet::isStoredName(file.fileName)) {
            item->setFlags(Qt::NoItemFlags);
            item->setToolTip(tr("This file name cannot be downloaded."));
            continue;
        }
        if (!m_currentDrawing) {
            m_currentDrawing = item;
            m_drawings->setCurrentItem(item);
        }
    }
}

void DlgSelExHibition::clickedExhClass(QListWidgetItem* item)
{
    makeShowCurrent(item);
    initDrawingData();
}

void DlgSelExHibition::clickedDrawing(QListWidgetItem* item) { m_currentDrawing = item; }

void DlgSelExHibition::on_pushButton_Up_clicked()
{
    if (!m_currentShow)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open dwg file"), QString(), tr("cad Files (*.dwg)"));
    if (path.isEmpty())
        return;
    connect(track(m_client->uploadFile(path, m_currentShow->data(kIdRole).toString())), &LumoRequest::finished, this,
            &DlgSelExHibition::afterUpload);
}

void DlgSelExHibition::on_pushButton_Down_clicked()
{
    if (!m_currentDrawing)
        return;
    const QString name = m_currentDrawing->text();
    if (!LumoAccessNet::isStoredName(name)) {
        showFailure(tr("This file name cannot be downloaded."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Open dwg file"), name, tr("cad Files (*.dwg)"));
    if (path.isEmpty())
        return;
    connect(track(m_client->downloadFile(name, path)), &LumoRequest::finished, this, &DlgSelExHibition::afterDownload);
}

void DlgSelExHibition::on_pushButton_Close_clicked() { reject(); }

void DlgSelExHibition::afterUpload(bool sucess, jsx::jsonVar, QString error)
{
    if (sucess)
        QMessageBox::information(this, tr("sucess"), tr("upload file sucess!"));
    else
        QMessageBox::information(this, tr("error"), error);
}

void DlgSelExHibition::afterDownload(bool sucess, jsx::jsonVar, QString error)
{
    if (sucess)
        QMessageBox::information(this, tr("sucess"), tr("down file sucess!"));
    else
        QMessageBox::information(this, tr("error"), error);
}

#include "moc_DlgSelExHibition.cpp"
