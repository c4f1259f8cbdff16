#pragma once

#include "common/JsonVar.h"
#include "net/LumoAccessNet.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVector>


class OnlineBusyRow;
class QLabel;
class QProgressBar;
class QPushButton;
class QListWidget;
class QListWidgetItem;

// Picks a show of the online service, lists the hall drawings stored for it, and
// downloads one of them or uploads a local drawing for the show. The show picked (at the
// start the one picked last, else the first) is the show of the whole client. While a
// request runs the busy row shows with 取消; after 取消 or a failed list it offers 刷新.
// When the service refuses the token the login dialog comes again, and the request is
// sent anew after the login.
class DlgSelExHibition : public QDialog {
    Q_OBJECT
public:
    explicit DlgSelExHibition(QWidget* parent);
    // Requests still under way are cancelled.
    ~DlgSelExHibition() override;

    // The item data role that carries a record's id.
    static constexpr int kIdRole = Qt::UserRole + 1;

    QListWidget* showList() const { return m_shows; }
    QListWidget* drawingList() const { return m_drawings; }
    // What the dialog says about the last failed request ("" when none failed).
    QString statusText() const;
    // The busy bar and its cancel button, shown while a request runs.
    QProgressBar* busyBar() const;
    QPushButton* cancelButton() const;
    // 刷新, shown after a list was cancelled or failed.
    QPushButton* refreshButton() const;
    // What the busy row says about the running transfer.
    QString busyText() const;
    // A line at the top that tells the planner what to do ("" hides it).
    void setPrompt(const QString& text);

public slots:
    void afterGetShowlist(bool sucess, jsx::jsonVar obj, QString error);
    void afterGetFilelist(bool sucess, jsx::jsonVar obj, QString error);
    void on_pushButton_Up_clicked();
    void on_pushButton_Down_clicked();
    void on_pushButton_Close_clicked();
    void clickedExhClass(QListWidgetItem* item);
    void clickedDrawing(QListWidgetItem* item);
    void initData();
    void initDrawingData();
    void afterUpload(bool sucess, jsx::jsonVar obj, QString error);
    void afterDownload(bool sucess, jsx::jsonVar obj, QString error);
    // Cancels every request under way.
    void cancelRequests();
    // Asks for the lists again (those not under way).
    void refresh();

private:
    void showFailure(const QString& error);
    void clearFailure();
    void requestShows();
    void requestFiles();
    // One list at a time of each kind: running holds the request under way.
    void requestList(LumoRequest* (LumoAccessNet::*ask)(), QPointer<LumoRequest>& running,
                     void (DlgSelExHibition::*handle)(bool, jsx::jsonVar, QString));
    void upload(const QString& path, const QString& showId);
    void updateRefresh();
    // The requests were cancelled: none runs, "Cancelled." shown when said.
    void requestsCancelled(bool said);
    void makeShowCurrent(QListWidgetItem* item);

    LumoAccessNet* m_client;
    QVector<ShowInfo> m_showRecords;
    QVector<DrawingFileInfo> m_fileRecords;
    QListWidgetItem* m_currentShow = nullptr;
    QListWidgetItem* m_currentDrawing = nullptr;
    QListWidget* m_shows;
    QListWidget* m_drawings;
    QLabel* m_status;
    QLabel* m_prompt;
    OnlineBusyRow* m_busy;
    QPointer<LumoRequest> m_showRequest;
    QPointer<LumoRequest> m_fileRequest;
    bool m_showsLoaded = false;
    bool m_filesLoaded = false;
};

// The show of the exhibitor lists: true when one was picked, else after the picker, which
// asks the planner to pick one, has run over parent.
bool ensureShowPicked(QWidget* parent);
// The login (when not logged in) and then the show, as the commands that list exhibitors
// need them; false when the planner cancelled either.
bool ensureOnlineShow(QWidget* parent);
