/*
 * Shows the shows of the online service beside the drawings stored for the current one, and moves
 * drawing files both ways. Both lists are asked for at once and may arrive in either order: a
 * handler stores its records, and the drawing list is rebuilt from both sets, filtered by the
 * current show. The current show is also handed to LumoAccessNet, where ensureShowPicked looks for
 * it after the dialog has closed. Items are deleted on a rebuild, so m_currentShow and
 * m_currentDrawing are reset together with their lists.
 */
#include "net/DlgSelExHibition.h"

#include "net/LoginYunDialog.h"
#include "net/OnlineBusyRow.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace dlgselexhibition_detail {
QPushButton* button(QWidget* parent, const char* name, const char* text)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    // connectSlotsByName finds the button by this name: "pushButton_Up" leads to
    // on_pushButton_Up_clicked.
    b->setObjectName(QLatin1String(name));
    b->setMaximumSize(75, 23);
    // Push buttons in a QDialog are auto-default, so Enter would otherwise press one of them.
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
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("label_prompt"));
    // Shown literally; a QLabel left to itself would treat text that looks like markup as rich
    // text.
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->hide();
    grid->addWidget(m_prompt, 0, 0, 1, 2);
    auto* label = new QLabel(QStringLiteral("展会："), this);
    label->setObjectName(QStringLiteral("label"));
    label->setMaximumWidth(200);
    m_shows = new QListWidget(this);
    m_shows->setObjectName(QStringLiteral("listWidget_Class"));
    m_shows->setMaximumWidth(200);
    grid->addWidget(label, 1, 0);
    grid->addWidget(m_shows, 2, 0);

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
    // Starts in row 1 and spans two rows, so the column stands beside both the show label and the
    // show list.
    grid->addLayout(column, 1, 1, 2, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("label_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_status->hide();
    grid->addWidget(m_status, 3, 0, 1, 2);
    m_busy = new OnlineBusyRow(this);
    grid->addWidget(m_busy, 4, 0, 1, 2);
    connect(m_busy, &OnlineBusyRow::cancelled, this, [this] { requestsCancelled(true); });
    connect(m_busy, &OnlineBusyRow::refresh, this, &DlgSelExHibition::refresh);

    // Has to come after the buttons exist and carry their names. The two list slots don't follow
    // the on_name_signal pattern and are connected by hand.
    QMetaObject::connectSlotsByName(this);
    connect(m_shows, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedExhClass);
    connect(m_drawings, &QListWidget::itemClicked, this, &DlgSelExHibition::clickedDrawing);
    // Sent last, since the answers fill widgets built above.
    requestShows();
    requestFiles();
}

// The busy row is a child widget that the base destructor deletes, so it can still be used here.
DlgSelExHibition::~DlgSelExHibition() { m_busy->cancelAll(); }

QString DlgSelExHibition::statusText() const { return m_status->isVisible() ? m_status->text() : QString(); }

QProgressBar* DlgSelExHibition::busyBar() const { return m_busy->bar(); }

QPushButton* DlgSelExHibition::cancelButton() const { return m_busy->cancelButton(); }

QPushButton* DlgSelExHibition::refreshButton() const { return m_busy->refreshButton(); }

QString DlgSelExHibition::busyText() const { return m_busy->text(); }

void DlgSelExHibition::setPrompt(const QString& text)
{
    m_prompt->setText(text);
    m_prompt->setVisible(!text.isEmpty());
}

void DlgSelExHibition::requestShows()
{
    requestList(&LumoAccessNet::getShowlist, m_showRequest, &DlgSelExHibition::afterGetShowlist);
}

void DlgSelExHibition::requestFiles()
{
    requestList(&LumoAccessNet::getFileList, m_fileRequest, &DlgSelExHibition::afterGetFilelist);
}

// The two kinds of list differ in the call, the pointer and the handler passed in. The lambda
// keeps a reference to running, so that must be a member of this dialog; with this as the
// connection's context, the lambda is not run once the dialog is gone.
void DlgSelExHibition::requestList(LumoRequest* (LumoAccessNet::*ask)(), QPointer<LumoRequest>& running,
                                   void (DlgSelExHibition::*handle)(bool, jsx::jsonVar, QString))
{
    if (running)
        return;
    LumoRequest* request = m_busy->track((m_client->*ask)());
    running = request;
    connect(request, &LumoRequest::finished, this,
            [this, request, &running, handle](bool sucess, jsx::jsonVar obj, QString error) {
                // Cleared before refresh(), which would otherwise find this request still under
                // way and not ask for its list again.
                running = nullptr;
                if (LoginYunDialog::renewedAfter(request, this)) {
                    refresh();
                    return;
                }
                (this->*handle)(sucess, obj, error);
            });
}

// The old failure goes first because showFailure appends to what is there. Both lists are asked
// for, even one that loaded before.
void DlgSelExHibition::refresh()
{
    clearFailure();
    requestShows();
    requestFiles();
    updateRefresh();
}

// One missing list is enough: with the shows loaded and the files failed, !(true && false) offers
// the refresh.
void DlgSelExHibition::updateRefresh() { m_busy->offerRefresh(!(m_showsLoaded && m_filesLoaded)); }

void DlgSelExHibition::cancelRequests()
{
    // Read before cancelAll(), so that "Cancelled." is shown just when something was running.
    const bool busy = m_busy->isBusy();
    m_busy->cancelAll();
    requestsCancelled(busy);
}

void DlgSelExHibition::requestsCancelled(bool said)
{
    // With both pointers null a refresh can ask again at once, without waiting for the cancelled
    // requests to be deleted.
    m_showRequest = nullptr;
    m_fileRequest = nullptr;
    if (said)
        showFailure(tr("Cancelled."));
    updateRefresh();
}

void DlgSelExHibition::clearFailure()
{
    m_status->clear();
    m_status->hide();
}

void DlgSelExHibition::showFailure(const QString& error)
{
    // Handlers pass their error on unconditionally; an empty one leaves the label as it is.
    if (error.isEmpty())
        return;
    // Both lists can fail in one round, so messages "A" and "B" end up on two lines.
    m_status->setText(m_status->text().isEmpty() ? error : m_status->text() + QLatin1Char('\n') + error);
    m_status->show();
}

void DlgSelExHibition::afterGetShowlist(bool sucess, jsx::jsonVar obj, QString error)
{
    // The parser may fill error although the request succeeded, so the loaded flag is taken from
    // error after parsing. A failed request empties the records, and with them the list.
    m_showRecords = sucess ? parseShowList(obj, &error) : QVector<ShowInfo>();
    m_showsLoaded = error.isEmpty();
    showFailure(error);
    updateRefresh();
    initData();
}

void DlgSelExHibition::afterGetFilelist(bool sucess, jsx::jsonVar obj, QString error)
{
    m_fileRecords = sucess ? parseFileList(obj, &error) : QVector<DrawingFileInfo>();
    m_filesLoaded = error.isEmpty();
    showFailure(error);
    updateRefresh();
    initDrawingData();
}

void DlgSelExHibition::initData()
{
    m_drawings->clear();
    m_shows->clear();
    // clear() has deleted the items these pointed to.
    m_currentShow = nullptr;
    m_currentDrawing = nullptr;
    // The show picked last, else the first.
    const QString picked = LumoAccessNet::showId();
    QListWidgetItem* current = nullptr;
    for (const ShowInfo& show : m_showRecords) {
        auto* item = new QListWidgetItem(show.show002, m_shows);
        item->setData(kIdRole, show.id);
        // With ids 1, 2, 3 and 2 picked, item 1 is taken first, item 2 replaces it, and item 3
        // changes nothing. If no id matches, the first show stays; of two shows with the picked id
        // the earlier one wins.
        if (!current || (show.id == picked && current->data(kIdRole).toString() != picked))
            current = item;
    }
    if (current) {
        // Called directly because setCurrentItem() does not emit itemClicked.
        makeShowCurrent(current);
        m_shows->setCurrentItem(current);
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
    // Without a current show the list stays empty; initData calls again once there is one.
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
        // The first drawing that may be downloaded becomes current, so the download button works
        // without a click. Refused names have left the loop pass above.
        if (!m_currentDrawing) {
            m_currentDrawing = item;
            m_drawings->setCurrentItem(item);
        }
    }
}

// Filters the records already held; no new request is sent.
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
    upload(path, m_currentShow->data(kIdRole).toString());
}

// Takes the show's id rather than its item, so the upload can be repeated after a new login even
// if the list was rebuilt meanwhile.
void DlgSelExHibition::upload(const QString& path, const QString& showId)
{
    LumoRequest* request = m_busy->track(m_client->uploadFile(path, showId));
    connect(request, &LumoRequest::finished, this,
            [this, request, path, showId](bool sucess, jsx::jsonVar obj, QString error) {
                if (LoginYunDialog::renewedAfter(request, this)) {
                    upload(path, showId);
                    return;
                }
                afterUpload(sucess, obj, error);
            });
}

void DlgSelExHibition::on_pushButton_Down_clicked()
{
    if (!m_currentDrawing)
        return;
    // Copied before the file dialog opens, since a list that arrives while it is open deletes the
    // item.
    const QString name = m_currentDrawing->text();
    if (!LumoAccessNet::isStoredName(name)) {
        showFailure(tr("This file name cannot be downloaded."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Open dwg file"), name, tr("cad Files (*.dwg)"));
    if (path.isEmpty())
        return;
    connect(m_busy->track(m_client->downloadFile(name, path)), &LumoRequest::finished, this,
            &DlgSelExHibition::afterDownload);
}

// Rejecting loses nothing: the show was handed to the client when it became current.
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


bool ensureShowPicked(QWidget* parent)
{
    if (!LumoAccessNet::showId().isEmpty())
        return true;
    DlgSelExHibition picker(parent);
    picker.setPrompt(DlgSelExHibition::tr("Pick the show to work with, then close this window."));
    // The result is ignored, as the close button rejects. What counts is whether a show is set
    // afterwards, and the dialog sets one by itself when a show list that isn't empty arrives.
    picker.exec();
    return !LumoAccessNet::showId().isEmpty();
}

// The && keeps the picker from opening after a cancelled login.
bool ensureOnlineShow(QWidget* parent) { return LoginYunDialog::ensureLoggedIn(parent) && ensureShowPicked(parent); }

#include "moc_DlgSelExHibition.cpp"
