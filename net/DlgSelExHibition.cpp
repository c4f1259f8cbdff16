#include "net/DlgSelExHibition.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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

    QMetaObject::connectSlotsByName(this);
    connect(m_shows, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedExhClass);
    connect(m_drawings, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedDrawing);
    connect(m_client->getShowlist(), &LumoRequest::finished, this, &DlgSelExHibition::afterGetShowlist);
    connect(m_client->getFileList(), &LumoRequest::finished, this, &DlgSelExHibition::afterGetFilelist);
}

QString DlgSelExHibition::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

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
            m_currentShow = item;
            m_shows->setCurrentItem(item);
        }
    }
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
        if (!m_currentDrawing) {
            m_currentDrawing = item;
            m_drawings->setCurrentItem(item);
        }
    }
}

void DlgSelExHibition::clickedExhClass(QListWidgetItem* item)
{
    m_currentShow = item;
    if (item)
        LumoAccessNet::setShowId(item->data(kIdRole).toString());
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
    connect(m_client->uploadFile(path, m_currentShow->data(kIdRole).toString()), &LumoRequest::finished, this,
            &DlgSelExHibition::afterUpload);
}

void DlgSelExHibition::on_pushButton_Down_clicked()
{
    if (!m_currentDrawing)
        return;
    const QString name = m_currentDrawing->text();
    // Only the bare name is offered; a name with folders in it is refused by the client.
    const QString offered = QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const QString path = QFileDialog::getSaveFileName(this, tr("Open dwg file"), offered, tr("cad Files (*.dwg)"));
    if (path.isEmpty())
        return;
    connect(m_client->downloadFile(name, path), &LumoRequest::finished, this, &DlgSelExHibition::afterDownload);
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
