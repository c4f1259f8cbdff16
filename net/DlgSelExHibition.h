#pragma once

#include "common/JsonVar.h"
#include "net/LumoAccessNet.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVector>

class QLabel;
class QProgressBar;
class QPushButton;
class QListWidget;
class QListWidgetItem;

// Picks a show of the online service, lists the hall drawings stored for it, and
// downloads one of them or uploads a local drawing for the show.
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
    QProgressBar* busyBar() const { return m_busy; }
    QPushButton* cancelButton() const { return m_cancel; }
    // What the busy row says about the running transfer.
    QString busyText() const;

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

private:
    void showFailure(const QString& error);
    // Shows the busy row while the request runs.
    LumoRequest* track(LumoRequest* request);
    void updateBusy();
    void makeShowCurrent(QListWidgetItem* item);

    LumoAccessNet* m_client;
    QVector<ShowInfo> m_showRecords;
    QVector<DrawingFileInfo> m_fileRecords;
    QListWidgetItem* m_currentShow = nullptr;
    QListWidgetItem* m_currentDrawing = nullptr;
    QListWidget* m_shows;
    QListWidget* m_drawings;
    QLabel* m_status;
    QProgressBar* m_busy;
    QLabel* m_busyText;
    QPushButton* m_cancel;
    QList<QPointer<LumoRequest>> m_running;
};
