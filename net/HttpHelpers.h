#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <functional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class QUrl;

namespace jsx {
class jsonVar;
}

// Completion and progress of a request: finished 0 with the byte counts so far (total -1
// while unknown), then once finished 1 with 0 and 0, whether the transfer succeeded or
// failed. para is the caller's pointer, passed through untouched.
using NetCallback = void (*)(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);

// How a request is sent and watched. The defaults send it as it stands.
struct NetRequestOptions {
    // The whole request ends as a time-out after this long (0: no limit).
    int timeoutMs = 0;
    // The request ends as a time-out when no byte moved for this long (0: no limit).
    int idleTimeoutMs = 0;
    // A body kept in memory that grows beyond this is refused (0: no limit).
    qint64 maxBodyBytes = 0;
    // Requests that carry credentials follow no redirect that leaves their origin.
    bool sameOriginRedirects = false;
    // Trusted beside the system's certificates; TLS errors are never ignored.
    QList<QSslCertificate> caCertificates;
    // Downloads into a file: judges the complete temporary file before it takes the
    // target's place; a non-empty text refuses it and says why.
    std::function<QString(const QString& path)> checkFile;
};

// Watches one reply: reports its progress and its end to the callback and through
// onDownload, and streams the body into a file when it was given a target path (through
// the temporary file path + "__tttttt", which takes the target's place only when the
// transfer succeeded). It releases itself and its reply once the end has been reported.
class GpNetRep : public QObject {
    Q_OBJECT
public:
    GpNetRep(QNetworkReply* reply, NetCallback cb, void* para, QString path);
    GpNetRep(QNetworkReply* reply, NetCallback cb, void* para, QString path, const NetRequestOptions& options);
    ~GpNetRep() override;

    QNetworkReply* reply() const { return m_reply; }
    QString targetPath() const { return m_path; }
    // The temporary file of a download into path.
    static QString temporaryPath(const QString& path);

signals:
    void onDownload(QString err, bool finished, qint64 pos, qint64 total);

public slots:
    virtual void onTxtFinished();
    virtual void onDownloadProgress(qint64 pos, qint64 total);

private:
    void moveBufferedToFile();
    void endWithTimeout();
    // Why the finished download may not take the target's place ("" when it may).
    QString downloadRefusal() const;

    QString m_path;
    QNetworkReply* m_reply = nullptr;
    NetCallback m_callback = nullptr;
    void* m_para = nullptr;
    QFile* m_file = nullptr;
    qint64 m_written = 0;
    qint64 m_maxBody = 0;
    std::function<QString(const QString&)> m_checkFile;
    QTimer* m_idle = nullptr;
    bool m_done = false;
};

// Creates the process-wide network access manager on the first call; later calls do nothing.
void initNetworkManager();
// The process-wide manager (null before initNetworkManager).
QNetworkAccessManager* networkManager();

// GET of url; the body stays in the reply, which the completion callback reads.
GpNetRep* httpGet(QString url, NetCallback cb, void* para, const NetRequestOptions& options = {});
// GET of url into the file localPath, replacing it when the transfer succeeds.
GpNetRep* httpGetToFile(QString url, QString localPath, NetCallback cb, void* para,
                        const NetRequestOptions& options = {});

// POST of body as JSON text. One line goes to the debug output: the URL, "::" and the
// body with the values of "pass" and "token" masked at any depth.
GpNetRep* httpPostJson(QString url, QString body, NetCallback cb, void* para, const NetRequestOptions& options = {});
// The same with the value's compact JSON text.
GpNetRep* httpPostJson(QString url, const jsx::jsonVar& body, NetCallback cb, void* para,
                       const NetRequestOptions& options = {});
// POST of a form: the file part "upfile" streamed from localFile, then one text part per
// member of fields in ascending order of the names. The file name goes out as UTF-8 with
// its quotes, CRs and LFs percent-encoded, as browsers send it. False, with nothing sent,
// when the file is missing or unreadable or its suffix has no media type. The trace names
// the fields, never their values.
// watcher, when given, receives the reply's watcher (null when nothing was sent).
bool httpPostMultipart(QString url, const QString& localFile, const jsx::jsonVar& fields, NetCallback cb, void* para,
                       const NetRequestOptions& options = {}, GpNetRep** watcher = nullptr);
// The local path of a "file:" URL, else the text itself.
QString localFilePath(QString text);
// The media type an upload of fileName is sent with; "" when its suffix is not accepted.
QString uploadMediaType(const QString& fileName);

// The text of a JSON value as sent in forms and read from records: strings unchanged,
// numbers of any size as decimal integer text (a real loses its fraction), null as "".
QString netFieldText(const jsx::jsonVar& value);
// The JSON text with the values of "pass" and "token" masked at any depth; text that is
// not JSON is not shown at all.
QString maskedJsonTrace(const QString& body);

// Plain HTTP is used only for loopback hosts; everything else must be HTTPS.
bool isSecureOrLoopback(const QUrl& url);
// What the user is told when the reply failed, "" when it did not: one sentence (the
// service cannot be reached, answered with an error status, sent a reply that cannot be
// read, did not answer in time, closed the connection; the transfer was cancelled; a
// body over the limit; a download that was refused). The technical detail goes to the
// trace (category "morva.net").
QString replyFailure(QNetworkReply* reply);
// Ends the reply as cancelled by the user; its end is reported as usual.
void cancelReply(QNetworkReply* reply);

// Parses a reply as jsx::parseStrictJson does; text after the value (a notice a server
// prints after its reply) is ignored and traced.
bool parseJsonReply(const QByteArray& body, jsx::jsonVar& out);
