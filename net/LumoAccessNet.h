#pragma once

#include "common/JsonVar.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class ExhEntity;
class LoopProgress;

// One show of the exhibition service.
struct ShowInfo {
    QString id;
    QString show001;
    QString show002; // the name shown in the show list
    QString show003;
    QString show005;
};

// One hall drawing stored on the service.
struct DrawingFileInfo {
    QString id;
    QString showId;
    QString fileName;
    QString filePath;
};

// One exhibitor of a show.
struct ExhibitorInfo {
    QString id;
    QString boothNumber;
    QString companyName;
    QString decorationState;
    QString hall;
};

// What a booth sends to the exhibitor it is linked to.
struct BoothWebData {
    QString number;
    QString area;
    QString webId;
};

void parseShowRecord(ShowInfo& record, const jsx::jsonVar& element);
void parseFileRecord(DrawingFileInfo& record, const jsx::jsonVar& element);
void parseExhibitorRecord(ExhibitorInfo& record, const jsx::jsonVar& element);

// The records of a reply's data array. When data is not an array the list is empty and
// error says so. With progress, each exhibitor record is a step (a long list repaints).
QVector<ShowInfo> parseShowList(const jsx::jsonVar& data, QString* error);
QVector<DrawingFileInfo> parseFileList(const jsx::jsonVar& data, QString* error);
QVector<ExhibitorInfo> parseExhibitorList(const jsx::jsonVar& data, QString* error, LoopProgress* progress = nullptr);

// One request to the service. It reports to whoever asked, and only to them, then
// releases itself.
class LumoRequest : public QObject {
    Q_OBJECT
public:
    enum Kind { Login, ShowList, Exhibitors, ModifyExhibitors, FileList, Upload, Download };
    explicit LumoRequest(Kind kind, QObject* parent);
    Kind kind() const { return m_kind; }

    // Stops the request: it reports at once as cancelled, a download leaves the target as
    // it was, and a cancelled login logs nobody in. Nothing once it has reported.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    void setReply(QNetworkReply* reply) { m_reply = reply; }
    // The service refused the token this request carried: the login has ended (see
    // LumoAccessNet::sessionEnded).
    bool tokenRefused() const { return m_tokenRefused; }

signals:
    // sucess: the reply passed the reply rule (a download: the file was saved). obj: the
    // reply's "data" on success, else the whole reply (null after a network error).
    // error: what to tell the user when it failed.
    void finished(bool sucess, const jsx::jsonVar& obj, const QString& error);
    // Transfers: the progress (finished 0) and the end (finished 1) of the body.
    void transfer(int finished, QNetworkReply* rep, qint64 pos, qint64 total);

private:
    friend class LumoAccessNet;
    Kind m_kind;
    bool m_cancelled = false;
    bool m_tokenRefused = false;
    QPointer<QNetworkReply> m_reply;
};

// The one client of the exhibition web service. Requests go to the service address of
// the settings: HTTPS, or plain HTTP to a loopback host. The password and the token stay
// in memory and in the requests that need them.
class LumoAccessNet : public QObject {
    Q_OBJECT
public:
    explicit LumoAccessNet(QObject* parent);
    static LumoAccessNet* instance();

    LumoRequest* login(QString user, QString pass);
    LumoRequest* getShowlist();
    LumoRequest* getExhst(QString showId);
    LumoRequest* getFileList();
    LumoRequest* modifyExh(const QList<BoothWebData>& booths);
    LumoRequest* modifyExh(const BoothWebData& booth);
    // The number and area labels' texts and the web id of each booth.
    LumoRequest* modifyExh(const QList<ExhEntity>& booths);
    LumoRequest* modifyExh(const ExhEntity& booth);
    // Uploads a drawing file for a show; finished tells what the service answered.
    LumoRequest* uploadFile(QString filePath, QString showId);
    // Downloads the stored file name to localPath, replacing it only with a complete DWG
    // drawing.
    LumoRequest* downloadFile(QString name, QString localPath);

    // Logged in, and the service has not refused the token since.
    static bool isLoggedIn();
    // The current show of the whole client: the show picked last, kept in the settings
    // ("showId", its name "showName"); "" while none was ever picked.
    static QString showId();
    static void setShowId(QString id);
    // The same with the show's name; showName() is the name, or the id when none is known.
    static void setShow(QString id, QString name);
    static QString showName();
    // Whether the whole parsed reply refuses the token of the request: "result" is not
    // true and "msg" names the token ("token error", "token expired", ...).
    static bool isTokenRefusal(const jsx::jsonVar& reply);
    // Whether a stored file name can be downloaded: a bare name, no folders, not absolute.
    static bool isStoredName(const QString& name);
    // The reply rule. error, when given, receives what to tell the user on failure.
    static bool parseReply(QNetworkReply* reply, jsx::jsonVar& out, QString* error = nullptr);
    static jsx::jsonVar addToken(jsx::jsonVar request);

    // The service address of the settings, ending in "/".
    static QString serviceBase();
    // Replies larger than this are refused.
    static constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
    // Time-outs: a whole JSON call, and the silence that ends a transfer.
    static void setTimeouts(int jsonMs, int transferIdleMs);
    // Back to the state of a fresh start: not logged in, the token of the settings, no
    // show picked.
    static void resetSession();

signals:
    // The service refused the token: the client is logged out and the token dropped.
    void sessionEnded();
    void afterLogin(bool sucess, jsx::jsonVar obj);
    void afterGetShowlist(bool sucess, jsx::jsonVar obj);
    void afterGetExhst(bool sucess, jsx::jsonVar obj);
    void afterModifyExh(bool sucess, jsx::jsonVar obj);
    void afterGetFileList(bool sucess, jsx::jsonVar obj);
    void uploadingFile(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    void downloadingFile(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);

private:
    LumoRequest* postJson(LumoRequest::Kind kind, const char* endpoint, const jsx::jsonVar& body);
    // A request that fails before anything is sent; it still reports later.
    LumoRequest* refused(LumoRequest::Kind kind, const QString& error);
    static void onJsonReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    static void onUploadReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    static void onDownloadReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    void report(LumoRequest* request, bool ok, const jsx::jsonVar& obj, const QString& error);
    // Logs out after the service refused the request's token; error becomes what to say.
    void endSession(LumoRequest* request, QString* error);
};
