/*
 * Sends the requests of the online service and turns their replies into results: JSON posts, a
 * multipart upload and a download into a file. Each call returns a LumoRequest at once, which
 * travels as the para pointer to a static callback; that callback finds the client as the
 * request's parent. The callbacks check the reply, begin or end the session where it calls for
 * that, and hand over to report, which emits the signals and releases the request. Token, login
 * state, picked show and time limits live in one process-wide Session that all requests share.
 */
#include "net/LumoAccessNet.h"

#include "booth/ExhEntity.h"
#include "cad/text/MTextParser.h"
#include "common/SysConfig.h"
#include "net/HttpHelpers.h"
#include "widgets/LoopProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace lumoaccess_detail {

// State shared by the whole process; resetSession puts it back to these defaults except for the
// time limits.
struct Session {
    bool loggedIn = false;
    // Tells "not looked up yet" from "looked up and empty". Without it, an ended session would
    // fetch the configured webToken again.
    bool tokenRead = false;
    QString token;
    // While this is not empty it takes precedence over the configured showId, and pickedShowName
    // belongs to it.
    QString pickedShow;
    QString pickedShowName;
    // Both limits are in milliseconds and are read when a request is built, so a change leaves
    // running requests alone.
    int jsonTimeoutMs = 30000;
    int transferIdleMs = 60000;
};

Session& session()
{
    static Session s;
    return s;
}

// Reads webToken from the configuration on first use only; a login or the end of a session
// replaces the value afterwards.
const QString& token()
{
    Session& s = session();
    if (!s.tokenRead) {
        s.token = getSysConfig(QStringLiteral("webToken"), QString());
        s.tokenRead = true;
    }
    return s.token;
}

QString text(const char* source) { return QCoreApplication::translate("LumoAccessNet", source); }

// A member of an object, read without adding it; null when absent.
jsx::jsonVar peek(const jsx::jsonVar& object, const char* name)
{
    if (!object.isObject() || !object.hasMember(name))
        return jsx::jsonVar();
    jsx::jsonVar copy(object);
    jsx::jsonVar value;
    value = copy.lookup(name);
    return value;
}

// Gives text whatever the JSON type: an id sent as 17 or as "17" becomes "17", and an absent
// member becomes "".
QString member(const jsx::jsonVar& element, const char* name) { return netFieldText(peek(element, name)); }

// Fills one record per element, so record i belongs to element i and none is skipped. A reply that
// is no list gives an empty result and sets error; a valid empty list gives the same result but
// leaves error untouched, so the caller must start with an empty text to tell them apart.
template <class Record, class Parse>
QVector<Record> parseList(const jsx::jsonVar& data, QString* error, Parse parse, LoopProgress* progress = nullptr)
{
    QVector<Record> records;
    if (data.isNull() || !data.isArray()) {
        if (error)
            *error = text("The reply of the service holds no list.");
        return records;
    }
    records.resize(data.size());
    for (int i = 0; i < data.size(); ++i) {
        if (progress)
            progress->step(i);
        parse(records[i], data.at(i));
    }
    return records;
}

// The service may send the result as text: "False" is lowered to "false" and counts as false, as
// does "0". Other values are left to toBool().
bool isTrue(const jsx::jsonVar& result)
{
    if (result.isString()) {
        const QString t = result.toQString().toLower();
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
    }
    return result.toBool();
}

// A token must be a non-empty string of printable characters. A blank counts as printable, hence
// the separate isSpace test: "ab 12" is rejected.
bool isValidToken(const jsx::jsonVar& value)
{
    if (!value.isString())
        return false;
    const QString t = value.toQString();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (!c.isPrint() || c.isSpace())
            return false;
    return true;
}

// A transfer is limited only by idle time, so a large drawing may take as long as it needs while
// bytes keep moving. A JSON request has a limit for its whole duration and for the size of its
// body.
NetRequestOptions requestOptions(bool transfer)
{
    const Session& s = session();
    NetRequestOptions options;
    if (transfer)
        options.idleTimeoutMs = s.transferIdleMs;
    else {
        options.timeoutMs = s.jsonTimeoutMs;
        options.maxBodyBytes = LumoAccessNet::kMaxReplyBytes;
    }
    // Request bodies carry the password or the token, which must not follow a redirect to another
    // origin.
    options.sameOriginRedirects = true;
    const QString caFile = getSysConfig(QStringLiteral("webCaFile"), QString());
    // An unreadable file gives an empty list, and then the system's certificates alone decide.
    if (!caFile.isEmpty())
        options.caCertificates = QSslCertificate::fromPath(caFile);
    return options;
}

// Why the service address cannot be used, "" when it can.
QString addressProblem(const QString& base)
{
    if (base.isEmpty())
        return text("No address of the online service is set.");
    if (!isSecureOrLoopback(QUrl(base)))
        return text("The online service must be reached over HTTPS.");
    return QString();
}

// Accepts a file that starts with "AC10" and two digits: "AC1032" passes, "<html>" does not. A
// file that cannot be opened or is shorter than six bytes leaves head too short and is refused as
// well.
QString checkDwgSignature(const QString& path)
{
    QFile file(path);
    QByteArray head;
    if (file.open(QIODevice::ReadOnly))
        head = file.read(6);
    // The casts are needed because std::isdigit is undefined for negative values, which a plain
    // char above 127 can have.
    const bool dwg = head.size() == 6 && head.startsWith("AC10") && std::isdigit((unsigned char)head[4])
                     && std::isdigit((unsigned char)head[5]);
    return dwg ? QString() : text("The downloaded file is not a DWG drawing.");
}


} // namespace lumoaccess_detail

using lumoaccess_detail::session;

// The values are assigned by position, so their order must stay in step with the fields of
// ShowInfo. Members the service left out become "".
void parseShowRecord(ShowInfo& record, const jsx::jsonVar& element)
{
    using lumoaccess_detail::member;
    record = {member(element, "id"), member(element, "show001"), member(element, "show002"), member(element, "show003"),
              member(element, "show005")};
}

void parseFileRecord(DrawingFileInfo& record, const jsx::jsonVar& element)
{
    using lumoaccess_detail::member;
    record = {member(element, "id"), member(element, "show_id"), member(element, "file_name"),
              member(element, "file_path")};
}

// The order follows the fields of ExhibitorInfo, not the numbers in the member names; sorting
// these lines would mix up the values.
void parseExhibitorRecord(ExhibitorInfo& record, const jsx::jsonVar& element)
{
    using lumoaccess_detail::member;
    record = {member(element, "id"), member(element, "exhibitors018"), member(element, "exhibitors002"),
              member(element, "exhibitors016"), member(element, "exhibitors017")};
}

QVector<ShowInfo> parseShowList(const jsx::jsonVar& data, QString* error)
{
    return lumoaccess_detail::parseList<ShowInfo>(data, error, parseShowRecord);
}

QVector<DrawingFileInfo> parseFileList(const jsx::jsonVar& data, QString* error)
{
    return lumoaccess_detail::parseList<DrawingFileInfo>(data, error, parseFileRecord);
}

QVector<ExhibitorInfo> parseExhibitorList(const jsx::jsonVar& data, QString* error, LoopProgress* progress)
{
    return lumoaccess_detail::parseList<ExhibitorInfo>(data, error, parseExhibitorRecord, progress);
}

LumoRequest::LumoRequest(Kind kind, QObject* parent) : QObject(parent), m_kind(kind) {}

// Further calls do nothing. The flag is set before the reply is ended, so a callback that runs
// during cancelReply already sees isCancelled() as true.
void LumoRequest::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    cancelReply(m_reply);
}

LumoAccessNet::LumoAccessNet(QObject* parent) : QObject(parent) {}

// Created on first use and never deleted here, so it stays usable until the process ends.
LumoAccessNet* LumoAccessNet::instance()
{
    static LumoAccessNet* client = new LumoAccessNet(nullptr);
    return client;
}

// True only after a login reply in this process; a token taken from the configuration does not
// count as a login.
bool LumoAccessNet::isLoggedIn() { return session().loggedIn; }

QString LumoAccessNet::showId()
{
    if (!session().pickedShow.isEmpty())
        return session().pickedShow;
    return getSysConfig(QStringLiteral("showId"), QString()).trimmed();
}

// Clears the name along with the id, so showName() then returns the id: after setShowId("12") it
// gives "12".
void LumoAccessNet::setShowId(QString id) { setShow(std::move(id), QString()); }

// Setting the same show twice writes nothing the second time, as each value is compared with the
// stored one first.
void LumoAccessNet::setShow(QString id, QString name)
{
    // Kept for the next start too; the file is written only when the show changes.
    for (const auto& [key, value] : {std::pair{QStringLiteral("showId"), id}, {QStringLiteral("showName"), name}})
        if (getSysConfig(key, QString()) != value)
            setSysConfig(key, value);
    // The loop worked on copies, so moving the arguments is possible only from here on.
    session().pickedShow = std::move(id);
    session().pickedShowName = std::move(name);
}

// The name comes from the same source as the id, so a picked show without a name never appears
// under the configured name of another one.
QString LumoAccessNet::showName()
{
    QString name =
        session().pickedShow.isEmpty() ? getSysConfig(QStringLiteral("showName"), QString()) : session().pickedShowName;
    return name.isEmpty() ? showId() : name;
}

// Recognises a refused token by the text of msg: a result of "false" with "Token expired" counts,
// the same text with a true result does not. Meant for the whole reply, which parseReply leaves in
// out when the service said no.
bool LumoAccessNet::isTokenRefusal(const jsx::jsonVar& reply)
{
    if (!reply.isObject() || lumoaccess_detail::isTrue(lumoaccess_detail::peek(reply, "result")))
        return false;
    return lumoaccess_detail::member(reply, "msg").contains(QLatin1String("token"), Qt::CaseInsensitive);
}

// error must not be null here. The session is cleared before sessionEnded goes out, so its
// receivers already see isLoggedIn() as false.
void LumoAccessNet::endSession(LumoRequest* request, QString* error)
{
    request->m_tokenRefused = true;
    lumoaccess_detail::Session& s = session();
    s.loggedIn = false;
    s.token.clear();
    // Marks the empty token as read, which keeps token() from bringing back the configured one.
    s.tokenRead = true;
    *error = lumoaccess_detail::text("The online service ended the login; please log in again.");
    emit sessionEnded();
}

// Lets through a single path component only: "plan.dwg" passes, while "../plan.dwg" and
// "C:plan.dwg" fail on the slash and the colon.
bool LumoAccessNet::isStoredName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}

// Applies to requests started afterwards; 0 switches a limit off.
void LumoAccessNet::setTimeouts(int jsonMs, int transferIdleMs)
{
    session().jsonTimeoutMs = jsonMs;
    session().transferIdleMs = transferIdleMs;
}

// The next use of the token reads webToken again, since tokenRead is back to false. The time
// limits are saved and restored around the reset.
void LumoAccessNet::resetSession()
{
    const int json = session().jsonTimeoutMs;
    const int idle = session().transferIdleMs;
    session() = lumoaccess_detail::Session();
    setTimeouts(json, idle);
}

// Ends in a slash unless it is empty, because endpoints are appended as they stand: a base ending
// in "/api" becomes "/api/" and then "/api/cad_login.php".
QString LumoAccessNet::serviceBase()
{
    QString base = getSysConfig(QStringLiteral("webServiceUrl"), QString()).trimmed();
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

jsx::jsonVar LumoAccessNet::addToken(jsx::jsonVar request)
{
    request.member("token").setString(lumoaccess_detail::token());
    return request;
}

// What out holds afterwards depends on the outcome: the "data" member on success (null when
// absent), the whole reply when the service said no, and null after a network error.
// isTokenRefusal relies on the second case, so callers ask it only when this returned false.
bool LumoAccessNet::parseReply(QNetworkReply* reply, jsx::jsonVar& out, QString* error)
{
    // Failures are tested from the outside in: transport, size, JSON form, then the service's own
    // verdict. The first one found gives the text.
    QString why = replyFailure(reply);
    // After a network error nothing of the body counts.
    const QByteArray body = why.isEmpty() ? reply->read(kMaxReplyBytes + 1) : QByteArray();
    bool ok = false;
    out = jsx::jsonVar();
    if (!why.isEmpty()) {
    } else if (body.size() > kMaxReplyBytes) {
        why = lumoaccess_detail::text("The reply of the service is too large.");
    } else if (!parseJsonReply(body, out) || !out.isObject()) {
        why = lumoaccess_detail::text("The reply of the service could not be read.");
    } else {
        const QString msg = lumoaccess_detail::member(out, "msg");
        // Success needs a true result and an empty msg; a true result with msg "x" is still
        // reported as a refusal quoting "x".
        if (lumoaccess_detail::isTrue(lumoaccess_detail::peek(out, "result")) && msg.isEmpty()) {
            // Taken into its own variable first, because out is both the source and the target.
            const jsx::jsonVar data = lumoaccess_detail::peek(out, "data");
            out = data;
            ok = true;
        } else {
            why = msg.isEmpty() ? lumoaccess_detail::text("The service refused the request.")
                                : lumoaccess_detail::text("The service refused the request: %1").arg(msg);
        }
    }
    // Written on success too, where it clears an older text.
    if (error)
        *error = ok ? QString() : why;
    return ok;
}

// Ends a request: first the client-wide signal of its kind, then the request's own finished.
// Session changes must be made before this call so that receivers see them.
void LumoAccessNet::report(LumoRequest* request, bool ok, const jsx::jsonVar& obj, const QString& error)
{
    switch (request->kind()) {
    case LumoRequest::Login: emit afterLogin(ok, obj); break;
    case LumoRequest::ShowList: emit afterGetShowlist(ok, obj); break;
    case LumoRequest::Exhibitors: emit afterGetExhst(ok, obj); break;
    case LumoRequest::ModifyExhibitors: emit afterModifyExh(ok, obj); break;
    case LumoRequest::FileList: emit afterGetFileList(ok, obj); break;
    // Transfers have no closing signal here; uploadingFile and downloadingFile have already gone
    // out with finished set to 1.
    case LumoRequest::Upload:
    case LumoRequest::Download: break;
    }
    emit request->finished(ok, obj, error);
    // Deferred, so slots may still use the request while they handle finished; nobody may keep a
    // plain pointer to it longer.
    request->deleteLater();
}

// Hands out a request that fails without touching the network, so callers treat a bad address like
// any other failure. Only the request's own finished is emitted, not the client-wide signals.
LumoRequest* LumoAccessNet::refused(LumoRequest::Kind kind, const QString& error)
{
    auto* request = new LumoRequest(kind, this);
    // The zero timer waits for the event loop, which gives the caller time to connect to finished.
    // With request as context, nothing runs if it is deleted earlier.
    QTimer::singleShot(0, request, [this, request, error] {
        emit request->finished(false, jsx::jsonVar(), error);
        request->deleteLater();
    });
    return request;
}

LumoRequest* LumoAccessNet::postJson(LumoRequest::Kind kind, const char* endpoint, const jsx::jsonVar& body)
{
    const QString base = serviceBase();
    const QString problem = lumoaccess_detail::addressProblem(base);
    if (!problem.isEmpty())
        return refused(kind, problem);
    // The client must be the parent, as the callbacks get back to it through request->parent().
    auto* request = new LumoRequest(kind, this);
    request->setReply(httpPostJson(base + QLatin1String(endpoint), body, &LumoAccessNet::onJsonReply, request,
                                   lumoaccess_detail::requestOptions(false))
                          ->reply());
    return request;
}

// Progress calls are ignored; the final one parses the reply, applies it to the session and
// reports.
void LumoAccessNet::onJsonReply(int finished, QNetworkReply* rep, qint64, qint64, void* para)
{
    if (!finished)
        return;
    auto* request = static_cast<LumoRequest*>(para);
    auto* client = static_cast<LumoAccessNet*>(request->parent());
    jsx::jsonVar value;
    QString error;
    bool ok = parseReply(rep, value, &error);
    // A cancel can come when the answer has already arrived in full. It is turned into a failure
    // here, before the login branch, so a cancelled login stores no token.
    if (ok && request->isCancelled()) {
        ok = false;
        error = replyFailure(rep);
    }
    // A failed login is left out: its msg may mention a token too, but it says nothing about the
    // session in use.
    if (!ok && request->kind() != LumoRequest::Login && !request->isCancelled() && isTokenRefusal(value))
        client->endSession(request, &error);
    if (ok && request->kind() == LumoRequest::Login) {
        // A login counts only with a valid token. The session is filled before report, so
        // receivers of afterLogin can send requests at once.
        const jsx::jsonVar tokenValue = lumoaccess_detail::peek(value, "token");
        if (lumoaccess_detail::isValidToken(tokenValue)) {
            session().loggedIn = true;
            session().token = tokenValue.toQString();
            session().tokenRead = true;
        } else {
            ok = false;
            error = lumoaccess_detail::text("The service sent no valid token.");
        }
    }
    client->report(request, ok, value, error);
}

// Goes out without a token. The password travels under "pass", one of the two names the debug
// trace masks.
LumoRequest* LumoAccessNet::login(QString user, QString pass)
{
    jsx::jsonVar body;
    body.member("email").setString(user);
    body.member("pass").setString(pass);
    return postJson(LumoRequest::Login, "cad_login.php", body);
}

LumoRequest* LumoAccessNet::getShowlist()
{
    return postJson(LumoRequest::ShowList, "cad_get_showlist.php", addToken({}));
}

// Uses the show passed in, which need not be the one showId() returns.
LumoRequest* LumoAccessNet::getExhst(QString showId)
{
    jsx::jsonVar body;
    body.member("showid").setString(showId);
    return postJson(LumoRequest::Exhibitors, "cad_get_exhibitors.php", addToken(body));
}

LumoRequest* LumoAccessNet::getFileList() { return postJson(LumoRequest::FileList, "cad_get_file.php", addToken({})); }

// Sends all booths in one request, so there is a single answer for the whole list.
LumoRequest* LumoAccessNet::modifyExh(const QList<BoothWebData>& booths)
{
    jsx::jsonVar body;
    jsx::jsonVar data = body.member("data");
    for (const BoothWebData& booth : booths) {
        jsx::jsonVar row;
        row.member("booth_number").setString(booth.number);
        row.member("booth_squ").setString(booth.area);
        row.member("id").setString(booth.webId);
        data.append(row);
    }
    return postJson(LumoRequest::ModifyExhibitors, "cad_up_exhibitors.php", addToken(body));
}

LumoRequest* LumoAccessNet::modifyExh(const BoothWebData& booth) { return modifyExh(QList<BoothWebData>{booth}); }

// The labels hold MText with formatting codes; they are reduced to plain text before they are
// sent.
LumoRequest* LumoAccessNet::modifyExh(const QList<ExhEntity>& booths)
{
    QList<BoothWebData> data;
    for (const ExhEntity& b : booths)
        data.push_back({cad::text::mtextToPlainText(b.numLabel().text), cad::text::mtextToPlainText(b.squLabel().text),
                        b.webId()});
    return modifyExh(data);
}

LumoRequest* LumoAccessNet::modifyExh(const ExhEntity& booth) { return modifyExh(QList<ExhEntity>{booth}); }

// The transfer signals go out on every call, the last one included, before the body is parsed.
// Their receivers must not read from rep, or those bytes would be missing for parseReply.
void LumoAccessNet::onUploadReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para)
{
    auto* request = static_cast<LumoRequest*>(para);
    auto* client = static_cast<LumoAccessNet*>(request->parent());
    emit request->transfer(finished, rep, pos, total);
    emit client->uploadingFile(finished, rep, pos, total, client);
    if (!finished)
        return;
    jsx::jsonVar value;
    QString error;
    const bool ok = parseReply(rep, value, &error);
    if (!ok && !request->isCancelled() && isTokenRefusal(value))
        client->endSession(request, &error);
    client->report(request, ok, value, error);
}

// The body went into the file, so there is no JSON to parse: the request succeeds when
// replyFailure has nothing to say, and the reported value is null.
void LumoAccessNet::onDownloadReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para)
{
    auto* request = static_cast<LumoRequest*>(para);
    auto* client = static_cast<LumoAccessNet*>(request->parent());
    emit request->transfer(finished, rep, pos, total);
    emit client->downloadingFile(finished, rep, pos, total, client);
    if (!finished)
        return;
    const QString error = replyFailure(rep);
    client->report(request, error.isEmpty(), jsx::jsonVar(), error);
}

LumoRequest* LumoAccessNet::uploadFile(QString filePath, QString showId)
{
    const QString base = serviceBase();
    const QString problem = lumoaccess_detail::addressProblem(base);
    if (!problem.isEmpty())
        return refused(LumoRequest::Upload, problem);
    jsx::jsonVar fields;
    fields.member("show_id").setString(showId);
    // Here the token goes out as "user_id", not as "token" like in the JSON requests.
    fields.member("user_id").setString(lumoaccess_detail::token());
    auto* request = new LumoRequest(LumoRequest::Upload, this);
    NetRequestOptions options = lumoaccess_detail::requestOptions(true);
    // Transfer options carry no size limit, but the answer to an upload is JSON kept in memory and
    // needs one.
    options.maxBodyBytes = kMaxReplyBytes;
    GpNetRep* watcher = nullptr;
    // False means nothing was sent and no callback will come, so the request is deleted directly
    // and a refused one takes its place.
    if (!httpPostMultipart(base + QStringLiteral("cad_upload_file_ok.php"), filePath, fields,
                           &LumoAccessNet::onUploadReply, request, options, &watcher)) {
        delete request;
        return refused(LumoRequest::Upload, lumoaccess_detail::text("This file cannot be uploaded."));
    }
    request->setReply(watcher->reply());
    return request;
}

// The address is checked first, so a bad name is reported only when the address is usable.
LumoRequest* LumoAccessNet::downloadFile(QString name, QString localPath)
{
    const QString base = serviceBase();
    QString problem = lumoaccess_detail::addressProblem(base);
    if (problem.isEmpty() && !isStoredName(name))
        problem = lumoaccess_detail::text("This file name cannot be downloaded.");
    if (!problem.isEmpty())
        return refused(LumoRequest::Download, problem);
    auto* request = new LumoRequest(LumoRequest::Download, this);
    NetRequestOptions options = lumoaccess_detail::requestOptions(true);
    // Keeps an error page delivered as a normal reply from replacing the drawing at localPath.
    options.checkFile = lumoaccess_detail::checkDwgSignature;
    // Encoding keeps the name one path segment: "a b#1.dwg" becomes "a%20b%231.dwg", where a bare
    // # would cut the address off.
    const QString url = base + QStringLiteral("upload/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    request->setReply(httpGetToFile(url, localPath, &LumoAccessNet::onDownloadReply, request, options)->reply());
    return request;
}

#include "moc_LumoAccessNet.cpp"
