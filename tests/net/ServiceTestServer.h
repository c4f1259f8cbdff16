/*
 * Runs a small HTTP service on the test's own event loop, so client and server take turns in one
 * thread and a test has to keep that loop running, as waitFor() does. receive() collects bytes for
 * each socket until a request is complete and records it, then answer() picks the reply from the
 * endpoint's Mode and from data the test may change between requests. Uploads go into the same
 * data that the file list and the downloads read. The free functions prepare settings, log in and
 * operate the login dialog.
 */
#pragma once

// A real HTTP server on 127.0.0.1 (port 0) that plays the exhibition service: the JSON
// endpoints, the multipart upload and the downloads below "upload/". It records every
// request and can answer an endpoint slowly, never, with an error status, with a body
// cut off half-way or with an HTML page. With a certificate and key it speaks TLS.

#include "common/AppPaths.h"
#include "common/JsonVar.h"
#include "common/SysConfig.h"
#include "net/LoginYunDialog.h"
#include "net/LumoAccessNet.h"
#include "support/TestPaths.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace servicetest {

struct RecordedRequest {
    QByteArray method;
    QByteArray path;                      // as sent, still percent-encoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct FormPart {
    QByteArray disposition;
    QByteArray contentType;
    QByteArray body;
};

// Slow and CutOff still run the endpoint, so an upload is stored even though its reply comes late
// or broken. ServerError, Html and Redirect replace the reply before the service data is touched.
enum class Mode { Normal, Slow, Never, ServerError, CutOff, Html, Redirect };

// The parts of a multipart form body, in order.
inline QVector<FormPart> parseForm(const RecordedRequest& request)
{
    QVector<FormPart> parts;
    const QByteArray type = request.headers.value("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return parts;
    // Takes the rest of the header value, so the boundary has to be its last parameter.
    QByteArray boundary = "--" + type.mid(at + 9);
    // Strips the quotes: --"abc" has 7 characters, and 3 of them from index 3 give abc.
    if (boundary.startsWith("--\"") && boundary.endsWith('"'))
        boundary = "--" + boundary.mid(3, boundary.size() - 4);
    qsizetype pos = request.body.indexOf(boundary);
    while (pos >= 0) {
        pos += boundary.size();
        // A boundary followed by two dashes closes the form.
        if (request.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", pos);
        // The line break before a boundary belongs to the delimiter, so it is searched for as well
        // and stays out of the part's body. With headEnd at -1 the result is meaningless, but the
        // check below drops it.
        const qsizetype next = request.body.indexOf("\r\n" + boundary, headEnd);
        if (headEnd < 0 || next < 0)
            break;
        FormPart part;
        for (const QByteArray& line : request.body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-disposition:"))
                part.disposition = l.mid(20).trimmed();
            else if (l.toLower().startsWith("content-type:"))
                part.contentType = l.mid(13).trimmed();
        }
        // Skips the four bytes of the blank line: with headEnd 50 and next 60 the body is the 6
        // bytes from 54 to 59. Binary content passes through unchanged.
        part.body = request.body.mid(headEnd + 4, next - headEnd - 4);
        parts.push_back(part);
        pos = next + 2;
        pos = request.body.indexOf(boundary, pos);
    }
    return parts;
}

// The filename parameter of a part's disposition as the usual servers read it: up to the
// next quote, a backslash being a character like any other.
inline QByteArray formFileName(const QByteArray& disposition)
{
    const qsizetype at = disposition.indexOf("filename=\"");
    if (at < 0)
        return QByteArray();
    // For filename="a\b.dwg" this gives a\b.dwg. Without a closing quote the rest of the text is
    // taken.
    const qsizetype end = disposition.indexOf('"', at + 10);
    return disposition.mid(at + 10, end < 0 ? -1 : end - at - 10);
}

// An empty JSON array.
inline jsx::jsonVar emptyArray()
{
    // Relies on append() making the value an array and on clear() removing the element without
    // changing that.
    jsx::jsonVar a;
    a.append(jsx::jsonVar());
    a.clear();
    return a;
}

// Fills up after the version with letters that depend on the position, so lost or shifted bytes
// show in a comparison. After the 6 characters of the default version the filler starts at index 6
// with 'g'. A size below the version's length returns the version alone.
inline QByteArray dwgBytes(const QByteArray& version = "AC1021", int size = 4096)
{
    QByteArray b = version;
    while (b.size() < size)
        b += char('a' + b.size() % 26);
    return b;
}

// The connection handlers hold this, so an instance must stay at its address once constructed.
class ServiceServer {
public:
    ServiceServer() { start(nullptr); }
    ServiceServer(const QSslCertificate& certificate, const QSslKey& key)
    {
        auto* tls = new QSslServer;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(certificate);
        conf.setPrivateKey(key);
        // The client is not asked for a certificate of its own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->setSslConfiguration(conf);
        start(tls);
    }

    // Ends in a slash so that an endpoint name can be appended directly. Passing a scheme
    // overrides the matching one, for instance to address a TLS server with http.
    QString base(const char* scheme = nullptr) const
    {
        const char* s = scheme ? scheme : (m_tls ? "https" : "http");
        return QStringLiteral("%1://127.0.0.1:%2/vupa/cad/").arg(QLatin1String(s)).arg(m_server->serverPort());
    }
    quint16 port() const { return m_server->serverPort(); }

    // The service's data.
    QString email = QStringLiteral("planner@example.com");
    QString password = QStringLiteral("Secret-Pass-71");
    QString token = QStringLiteral("TOKEN-5f3a9c");
    // Stays null until the first addShow(); serviceReply() then sends an empty array in its place.
    jsx::jsonVar shows;                     // array of show objects
    QMap<QString, jsx::jsonVar> exhibitors; // show id -> array of exhibitor objects
    jsx::jsonVar files;                     // array of file records
    QMap<QByteArray, QByteArray> stored;    // file name -> bytes below upload/
    // Replies given as they stand, by endpoint ("cad_login.php", ...).
    QMap<QByteArray, QByteArray> rawReplies;
    // How an endpoint (or "upload/" for every download) is answered.
    QMap<QByteArray, Mode> modes;
    // Delay in milliseconds, read when a request is answered.
    int slowMs = 1500;
    // Where Mode::Redirect sends the client.
    QByteArray redirectTo;

    // In the order in which they became complete, including those left unanswered by Mode::Never.
    QVector<RecordedRequest> requests;

    // Newest match first, by substring of the path. The pointer leads into requests, so it is
    // valid only until another request is recorded, which can happen whenever the event loop runs.
    const RecordedRequest* last(const char* endpoint) const
    {
        for (auto it = requests.crbegin(); it != requests.crend(); ++it)
            if (it->path.contains(endpoint))
                return &*it;
        return nullptr;
    }
    // Also matches by substring: "upload/" counts downloads but not cad_upload_file_ok.php, which
    // has no slash after "upload".
    int count(const char* endpoint) const
    {
        int n = 0;
        for (const RecordedRequest& r : requests)
            n += r.path.contains(endpoint) ? 1 : 0;
        return n;
    }

    void addShow(const QString& id, const QString& name)
    {
        jsx::jsonVar show;
        show.member("id").setString(id);
        show.member("show001").setString(QStringLiteral("S") + id);
        show.member("show002").setString(name);
        shows.append(show);
    }
    // Keeps the record and the bytes in step. The bytes are keyed by name alone, so adding a name
    // again replaces them while both records stay in the list.
    void addFile(const QString& id, const QString& showId, const QString& name, const QByteArray& bytes)
    {
        jsx::jsonVar file;
        file.member("id").setString(id);
        file.member("show_id").setString(showId);
        file.member("file_name").setString(name);
        file.member("file_path").setString(QStringLiteral("upload/") + name);
        files.append(file);
        stored[name.toUtf8()] = bytes;
    }
    void addExhibitor(const QString& showId, const QString& id, const QString& number, const QString& company,
                      const QString& style, const QString& hall)
    {
        jsx::jsonVar e;
        e.member("id").setString(id);
        e.member("exhibitors018").setString(number);
        e.member("exhibitors002").setString(company);
        e.member("exhibitors016").setString(style);
        e.member("exhibitors017").setString(hall);
        exhibitors[showId].append(e);
    }

private:
    // Takes ownership of server; null means plain HTTP. A non-null server must be a QSslServer,
    // because the cast below depends on it.
    void start(QTcpServer* server)
    {
        m_tls = server != nullptr;
        m_server.reset(server ? server : new QTcpServer);
        m_server->listen(QHostAddress::LocalHost);
        if (m_tls) {
            // Drops a connection whose TLS handshake failed, such as when the client rejects the
            // certificate.
            QObject::connect(static_cast<QSslServer*>(m_server.get()), &QSslServer::errorOccurred,
                             [](QSslSocket* socket, QAbstractSocket::SocketError) { socket->abort(); });
        }
        // This signal comes when the connection is really in the queue, which for TLS is after the
        // handshake. newConnection can come earlier, when nextPendingConnection() has nothing to
        // return yet.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { receive(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // Bytes that arrived before readyRead was connected would otherwise wait for a
                // signal that may not come again.
                if (socket->bytesAvailable())
                    receive(socket);
            }
        });
    }

    void receive(QTcpSocket* socket)
    {
        // A request can arrive in several pieces, so what came so far is kept on the socket and
        // parsed from the start each time.
        QByteArray data = socket->property("data").toByteArray() + socket->readAll();
        socket->setProperty("data", data);
        // One request per connection, in line with the "Connection: close" header; later bytes are
        // read but not answered.
        if (socket->property("answered").toBool())
            return;
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = data.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // A missing length counts as 0. With headEnd at 100 and a length of 20, nothing happens
        // until 124 bytes are there.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (data.size() - headEnd - 4 < length)
            return;
        request.body = data.mid(headEnd + 4, length);
        // Set before answering, so more data during a slow reply cannot trigger a second one.
        socket->setProperty("answered", true);
        requests.push_back(request);
        answer(socket, request);
    }

    static QByteArray json(bool result, const QString& msg, const jsx::jsonVar& data)
    {
        jsx::jsonVar reply;
        reply.member("result").setBool(result);
        reply.member("msg").setString(msg);
        reply.member("data") = data;
        return QByteArray::fromStdString(reply.toJson());
    }

    // Refusals by the service, such as a wrong password, keep status 200 and say result false;
    // status changes only for an unreadable body or an unknown endpoint.
    QByteArray serviceReply(const QByteArray& endpoint, const RecordedRequest& request, int& status)
    {
        // Comes before every check, so a raw reply needs no token and an upload answered this way
        // is not stored.
        if (rawReplies.contains(endpoint))
            return rawReplies.value(endpoint);
        // Handled before the JSON parsing because its body is a form; the token arrives in the
        // user_id part.
        if (endpoint == "cad_upload_file_ok.php") {
            const QVector<FormPart> parts = parseForm(request);
            QString showId, user;
            QByteArray name, bytes;
            for (const FormPart& p : parts) {
                if (p.disposition.contains("name=\"upfile\"")) {
                    name = formFileName(p.disposition);
                    bytes = p.body;
                } else if (p.disposition.contains("name=\"show_id\"")) {
                    showId = QString::fromUtf8(p.body);
                } else if (p.disposition.contains("name=\"user_id\"")) {
                    user = QString::fromUtf8(p.body);
                }
            }
            if (user != token || name.isEmpty())
                return json(false, QStringLiteral("upload refused"), jsx::jsonVar());
            // With three files present the new one gets id 103.
            addFile(QString::number(files.size() + 100), showId, QString::fromUtf8(name), bytes);
            return json(true, QString(), jsx::jsonVar());
        }
        jsx::jsonVar body;
        if (!body.parse(request.body.toStdString())) {
            status = 400;
            return "bad request";
        }
        // Must precede the token check, since the client gets its token here.
        if (endpoint == "cad_login.php") {
            if (body.lookup("email").toQString() != email || body.lookup("pass").toQString() != password)
                return json(false, QStringLiteral("wrong user or password"), jsx::jsonVar());
            jsx::jsonVar data;
            data.member("token").setString(token);
            return json(true, QString(), data);
        }
        if (body.lookup("token").toQString() != token)
            return json(false, QStringLiteral("token error"), jsx::jsonVar());
        if (endpoint == "cad_get_showlist.php")
            return json(true, QString(), shows.isNull() ? emptyArray() : shows);
        if (endpoint == "cad_get_file.php")
            return json(true, QString(), files.isNull() ? emptyArray() : files);
        if (endpoint == "cad_get_exhibitors.php")
            return json(true, QString(), exhibitors.value(body.lookup("showid").toQString(), emptyArray()));
        // Acknowledged without changing exhibitors; what was sent can be read from requests.
        if (endpoint == "cad_up_exhibitors.php")
            return json(true, QString(), jsx::jsonVar());
        status = 404;
        return "no such endpoint";
    }

    void answer(QTcpSocket* socket, const RecordedRequest& request)
    {
        QByteArray path = request.path;
        const qsizetype at = path.indexOf("/vupa/cad/");
        // For /vupa/cad/upload/a%20b.dwg this leaves upload/a%20b.dwg, and the name decoded below
        // is "a b.dwg". A query string would stay attached and keep the endpoint from matching.
        const QByteArray endpoint = at < 0 ? path : path.mid(at + 10);
        const bool download = endpoint.startsWith("upload/");
        const Mode mode = modes.value(download ? QByteArray("upload/") : endpoint, Mode::Normal);
        // The connection stays open, so the client has to give up by itself.
        if (mode == Mode::Never)
            return;
        int status = 200;
        QByteArray extra;
        if (mode == Mode::Redirect) {
            // 307 makes the client repeat the same method and body at the new address.
            status = 307;
            extra = "Location: " + redirectTo + "\r\n";
        }
        QByteArray type = download ? "application/octet-stream" : "application/json";
        QByteArray body;
        if (mode == Mode::Html) {
            type = "text/html";
            body = "<html><body><h1>Service unavailable</h1></body></html>";
        } else if (mode == Mode::ServerError) {
            status = 500;
            body = json(false, QStringLiteral("server error"), jsx::jsonVar());
        } else if (mode == Mode::Redirect) {
            body = "moved";
        } else if (download) {
            const QByteArray name = QByteArray::fromPercentEncoding(endpoint.mid(7));
            if (stored.contains(name) && request.method == "GET") {
                body = stored.value(name);
            } else {
                status = 404;
                body = "not found";
            }
        } else {
            body = serviceReply(endpoint, request, status);
        }
        // Content-Length is taken from the full body even for CutOff: a 100-byte body is announced
        // as 100 but only 50 bytes follow before the connection closes.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                          + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\n" + extra + "Connection: close\r\n\r\n";
        const QByteArray whole = head + (mode == Mode::CutOff ? body.left(body.size() / 2) : body);
        // The client may hang up during the delay and the socket then deletes itself; the guard
        // becomes null in that case.
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, whole] {
            if (!guard)
                return;
            guard->write(whole);
            guard->flush();
            // Closes only after the pending bytes are written.
            guard->disconnectFromHost();
        };
        if (mode == Mode::Slow)
            QTimer::singleShot(slowMs, socket, send);
        else
            send();
    }

    // Declared after the service data, so it is destroyed first, while what its handlers use still
    // exists.
    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
};

// The service address of a port nobody listens on.
inline QString closedServiceBase()
{
    quint16 port = 0;
    {
        // The system picks a free port, which is released at the end of this block, so connecting
        // to it is refused.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        port = gone.serverPort();
    }
    return QStringLiteral("http://127.0.0.1:%1/vupa/cad/").arg(port);
}

// A file with these bytes.
inline bool writeOldFile(const QString& path, const QByteArray& bytes = "old")
{
    // Overwrites an existing file; the folder must already exist.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A support folder of the test's own with these settings, and a fresh session of the
// online client.
inline void useSettings(std::initializer_list<std::pair<const char*, QString>> settings)
{
    const QString dir = testpaths::tempDir();
    QDir().mkpath(dir + QStringLiteral("/config"));
    // Has to precede setSysConfig(), so that the values go to the test's folder. The session is
    // reset last, when the settings are in place.
    overrideSupportDir(dir);
    for (const auto& [key, value] : settings)
        setSysConfig(QString::fromLatin1(key), value);
    LumoAccessNet::resetSession();
}

// Runs the event loop until done() holds or ms passed.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    // The waiting is what lets the server and the client work. done() is called repeatedly and
    // once more at the end, so it should have no side effects.
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// Logs in with the server's account straight through the client: false when the login
// failed or no answer came.
inline bool logIn(const ServiceServer& server)
{
    bool done = false;
    bool ok = false;
    // Context of the connection: when it goes out of scope after a timeout, a late answer no
    // longer reaches the local variables.
    QObject answered;
    QObject::connect(LumoAccessNet::instance()->login(server.email, server.password), &LumoRequest::finished, &answered,
                     [&](bool success, jsx::jsonVar, QString) {
                         done = true;
                         ok = success;
                     });
    return waitFor([&] { return done; }) && ok;
}

// Answers the login dialog as the planner does: types the server's account and presses 登录.
inline void answerLogin(LoginYunDialog* login, const ServiceServer& server)
{
    // The widgets are found by object name, so renaming them in the dialog breaks this. The click
    // only starts the login; the server's answer needs the event loop to run afterwards.
    QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("lineEdit")), server.email);
    QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("lineEdit_2")), server.password);
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("pushButton_2")), Qt::LeftButton);
}

// Presses the login dialog's 取消.
inline void cancelLogin(LoginYunDialog* login)
{
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("pushButton_3")), Qt::LeftButton);
}

} // namespace servicetest
