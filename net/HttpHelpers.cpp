/*
 * Sends GET, JSON and multipart requests through one shared QNetworkAccessManager and gives each
 * reply a GpNetRep that watches it to its end. The watcher restarts the idle limit, applies the
 * size limit, stores downloads under a temporary name, and reports through the callback (0 for
 * progress, 1 for the end) and then the onDownload signal, after which it and the reply are
 * deleted. Failures that Qt doesn't know of travel as a property on the reply; replyFailure reads
 * that first. The other helpers prepare form fields, media types and log text, and judge addresses
 * and JSON replies.
 */
#include "net/HttpHelpers.h"

#include "common/JsonVar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcNet, "morva.net")

namespace httphelpers_detail {
// Returns a reference so that initNetworkManager can fill the pointer. It starts null, so no
// manager is built during static initialization, before the application object exists.
QNetworkAccessManager*& manager()
{
    static QNetworkAccessManager* m = nullptr;
    return m;
}

// Why a reply failed beyond its network error (time-out, size, refused download).
constexpr char kFailureProperty[] = "morvaFailure";

// These are free functions, so the translation context is given by hand.
QString text(const char* source) { return QCoreApplication::translate("GpNetRep", source); }

QString timedOut() { return text("The online service did not answer in time."); }
QString closed() { return text("The connection to the online service was closed."); }
QString statusError(int status) { return text("The online service answered with error %1.").arg(status); }

// The sentence for a network error of the reply itself.
QString networkFailure(QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The HTTP status goes first because it says more than Qt's error: a 404 becomes "error 404".
    // The attribute is invalid when no HTTP answer came.
    if (status.isValid() && status.toInt() >= 400)
        return statusError(status.toInt());
    // These three values lie below ContentAccessDenied in Qt's enum, so they must be picked out
    // before the range test, which would report them as a service that cannot be reached.
    switch (error) {
    case QNetworkReply::TimeoutError: return timedOut();
    case QNetworkReply::RemoteHostClosedError: return closed();
    case QNetworkReply::OperationCanceledError: return text("The transfer was cancelled.");
    default: break;
    }
    // Errors of the connection itself and of proxies.
    if (error < QNetworkReply::ContentAccessDenied)
        return text("The online service cannot be reached.");
    return text("The reply of the online service could not be read.");
}

// Media types of uploads by lower-case suffix.
const char* const kSuffixTable =
    "{\"ez\":\"application/andrew-inset\",\"hqx\":\"application/mac-binhex40\","
    "\"cpt\":\"application/mac-compactpro\",\"doc\":\"application/msword\","
    "\"docx\":\"application/msword\",\"bin\":\"application/octet-stream\","
    "\"dms\":\"application/octet-stream\",\"lha\":\"application/octet-stream\","
    "\"lzh\":\"application/octet-stream\",\"exe\":\"application/octet-stream\","
    "\"class\":\"application/octet-stream\",\"so\":\"application/octet-stream\","
    "\"dll\":\"application/octet-stream\",\"qml\":\"application/octet-stream\","
    "\"xmind\":\"application/octet-stream\",\"dwg\":\"application/octet-stream\","
    "\"oda\":\"application/oda\",\"pdf\":\"application/pdf\",\"ai\":\"application/postscript\","
    "\"eps\":\"application/postscript\",\"ps\":\"application/postscript\",\"smi\":\"application/smil\","
    "\"smil\":\"application/smil\",\"mif\":\"application/vnd.mif\",\"xls\":\"application/vnd.ms-excel\","
    "\"xlsx\":\"application/vnd.ms-excel\",\"ppt\":\"application/vnd.ms-powerpoint\","
    "\"pptx\":\"application/vnd.ms-powerpoint\",\"wbxml\":\"application/vnd.wap.wbxml\","
    "\"wmlc\":\"application/vnd.wap.wmlc\",\"wmlsc\":\"application/vnd.wap.wmlscriptc\","
    "\"bcpio\":\"application/x-bcpio\",\"vcd\":\"application/x-cdlink\","
    "\"pgn\":\"application/x-chess-pgn\",\"cpio\":\"application/x-cpio\",\"csh\":\"application/x-csh\","
    "\"dcr\":\"application/x-director\",\"dir\":\"application/x-director\","
    "\"dxr\":\"application/x-director\",\"dvi\":\"application/x-dvi\","
    "\"spl\":\"application/x-futuresplash\",\"gtar\":\"application/x-gtar\","
    "\"hdf\":\"application/x-hdf\",\"js\":\"application/x-javascript\",\"skp\":\"application/x-koan\","
    "\"skd\":\"application/x-koan\",\"skt\":\"application/x-koan\",\"skm\":\"application/x-koan\","
    "\"latex\":\"application/x-latex\",\"nc\":\"application/x-netcdf\",\"cdf\":\"application/x-netcdf\","
    "\"sh\":\"application/x-sh\",\"shar\":\"application/x-shar\","
    "\"swf\":\"application/x-shockwave-flash\",\"sit\":\"application/x-stuffit\","
    "\"sv4cpio\":\"application/x-sv4cpio\",\"sv4crc\":\"application/x-sv4crc\","
    "\"tar\":\"application/x-tar\",\"tcl\":\"application/x-tcl\",\"tex\":\"application/x-tex\","
    "\"texinfo\":\"application/x-texinfo\",\"texi\":\"application/x-texinfo\","
    "\"t\":\"application/x-troff\",\"tr\":\"application/x-troff\",\"roff\":\"application/x-troff\","
    "\"man\":\"application/x-troff-man\",\"me\":\"application/x-troff-me\","
    "\"ms\":\"application/x-troff-ms\",\"ustar\":\"application/x-ustar\","
    "\"src\":\"application/x-wais-source\",\"xhtml\":\"application/xhtml+xml\","
    "\"xht\":\"application/xhtml+xml\",\"zip\":\"application/zip\",\"au\":\"audio/basic\","
    "\"snd\":\"audio/basic\",\"mid\":\"audio/midi\",\"midi\":\"audio/midi\",\"kar\":\"audio/midi\","
    "\"mpga\":\"audio/mpeg\",\"mp2\":\"audio/mpeg\",\"mp3\":\"audio/mpeg\",\"aif\":\"audio/x-aiff\","
    "\"aiff\":\"audio/x-aiff\",\"aifc\":\"audio/x-aiff\",\"m3u\":\"audio/x-mpegurl\","
    "\"ram\":\"audio/x-pn-realaudio\",\"rm\":\"audio/x-pn-realaudio\","
    "\"rpm\":\"audio/x-pn-realaudio-plugin\",\"ra\":\"audio/x-realaudio\",\"wav\":\"audio/x-wav\","
    "\"pdb\":\"chemical/x-pdb\",\"xyz\":\"chemical/x-xyz\",\"bmp\":\"image/bmp\",\"gif\":\"image/gif\","
    "\"ief\":\"image/ief\",\"jpeg\":\"image/jpeg\",\"jpg\":\"image/jpeg\",\"jpe\":\"image/jpeg\","
    "\"png\":\"image/png\",\"tiff\":\"image/tiff\",\"tif\":\"image/tiff\",\"djvu\":\"image/vnd.djvu\","
    "\"djv\":\"image/vnd.djvu\",\"wbmp\":\"image/vnd.wap.wbmp\",\"ras\":\"image/x-cmu-raster\","
    "\"pnm\":\"image/x-portable-anymap\",\"pbm\":\"image/x-portable-bitmap\","
    "\"pgm\":\"image/x-portable-graymap\",\"ppm\":\"image/x-portable-pixmap\",\"rgb\":\"image/x-rgb\","
    "\"xbm\":\"image/x-xbitmap\",\"xpm\":\"image/x-xpixmap\",\"xwd\":\"image/x-xwindowdump\","
    "\"rp\":\"image/vnd.rn-realpix\",\"igs\":\"model/iges\",\"iges\":\"model/iges\","
    "\"msh\":\"model/mesh\",\"mesh\":\"model/mesh\",\"silo\":\"model/mesh\",\"wrl\":\"model/vrml\","
    "\"vrml\":\"model/vrml\",\"css\":\"text/css\",\"html\":\"text/html\",\"htm\":\"text/html\","
    "\"asc\":\"text/plain\",\"txt\":\"text/plain\",\"rtx\":\"text/richtext\",\"rtf\":\"text/rtf\","
    "\"sgml\":\"text/sgml\",\"sgm\":\"text/sgml\",\"tsv\":\"text/tab-separated-values\","
    "\"wml\":\"text/vnd.wap.wml\",\"wmls\":\"text/vnd.wap.wmlscript\",\"etx\":\"text/x-setext\","
    "\"xsl\":\"text/xml\",\"xml\":\"text/xml\",\"mpeg\":\"video/mpeg\",\"mpg\":\"video/mpeg\","
    "\"mpe\":\"video/mpeg\",\"qt\":\"video/quicktime\",\"mov\":\"video/quicktime\","
    "\"mxu\":\"video/vnd.mpegurl\",\"avi\":\"video/x-msvideo\",\"movie\":\"video/x-sgi-movie\","
    "\"3gp\":\"video/3gpp\",\"mp4\":\"video/mpeg4\",\"ice\":\"x-conference/x-cooltalk\"}";

jsx::jsonVar& suffixTable()
{
    // Parsed once, on first use. Callers share this one table and must not change it.
    static jsx::jsonVar table = [] {
        jsx::jsonVar t;
        t.parse(kSuffixTable);
        return t;
    }();
    return table;
}

QNetworkRequest makeRequest(const QString& url, const NetRequestOptions& options)
{
    QNetworkRequest request{QUrl(url)};
    // A redirect to another scheme, host or port then ends the reply with an error instead of
    // being followed.
    if (options.sameOriginRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!options.caCertificates.isEmpty()) {
        // Works on a copy of the default configuration: the system's certificates stay valid, and
        // the added ones count for this request alone.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(options.caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

// Walks objects and arrays to any depth, so {"a":{"token":"x"}} becomes {"a":{"token":"***"}}. It
// relies on member() and element() giving handles that write through to value. A matching member
// is replaced whole, whatever its type; names are compared exactly.
void maskSecrets(jsx::jsonVar& value)
{
    if (value.isObject()) {
        for (const QString& name : value.memberNames()) {
            jsx::jsonVar member = value.member(name.toStdString());
            if (name == QLatin1String("pass") || name == QLatin1String("token"))
                member.setString("***");
            else
                maskSecrets(member);
        }
    } else if (value.isArray()) {
        for (int i = 0; i < value.size(); ++i) {
            jsx::jsonVar element = value.element(i);
            maskSecrets(element);
        }
    }
}

// A header parameter value between double quotes.
// A quoted parameter of a form part as browsers write it: UTF-8, with the quote, CR and LF
// percent-encoded (a server reads up to the next quote, and a line break would end the header).
QByteArray quoted(const QString& value)
{
    QByteArray out = "\"";
    // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and can't be mistaken for a quote, CR or LF. The name a"b comes out as "a%22b" with
    // its outer quotes.
    for (const char c : value.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + '"';
}
} // namespace httphelpers_detail

// False means that no JSON value could be read. Bytes after a complete value don't spoil the
// reply: for {"a":1}xyz the value is kept, and the leftover is logged, cut to 80 bytes.
bool parseJsonReply(const QByteArray& body, jsx::jsonVar& out)
{
    QByteArray rest;
    if (!jsx::parseStrictJson(body, out, &rest))
        return false;
    if (!rest.isEmpty())
        qCInfo(lcNet).noquote() << "ignored" << rest.size() << "bytes after the JSON value:" << rest.left(80);
    return true;
}

// May be called repeatedly; the senders in this file call it themselves. The manager belongs to
// the thread of the first call, and requests have to be made there.
void initNetworkManager()
{
    QNetworkAccessManager*& m = httphelpers_detail::manager();
    if (!m)
        m = new QNetworkAccessManager;
}

// Null until initNetworkManager() has run.
QNetworkAccessManager* networkManager() { return httphelpers_detail::manager(); }

// The temporary file lies in the target's own folder, so the final rename stays within one file
// system. "/d/a.dwg" is collected in "/d/a.dwg__tttttt".
QString GpNetRep::temporaryPath(const QString& path) { return path + QStringLiteral("__tttttt"); }

GpNetRep::GpNetRep(QNetworkReply* reply, NetCallback cb, void* para, QString path)
    : GpNetRep(reply, cb, para, std::move(path), NetRequestOptions())
{
}

// An empty path leaves the body in the reply; otherwise it goes to a file. The watcher deletes
// itself after the end has been reported, so a kept pointer is not valid beyond that.
GpNetRep::GpNetRep(QNetworkReply* reply, NetCallback cb, void* para, QString path, const NetRequestOptions& options)
    : m_path(std::move(path)), m_reply(reply), m_callback(cb), m_para(para), m_maxBody(options.maxBodyBytes),
      m_checkFile(options.checkFile)
{
    connect(reply, &QNetworkReply::finished, this, &GpNetRep::onTxtFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &GpNetRep::onDownloadProgress);
    if (!m_path.isEmpty()) {
        const QString temp = temporaryPath(m_path);
        QFile::remove(temp);
        // m_file being set marks a download to a file, even if opening fails; isOpen() tells
        // whether data can be stored.
        m_file = new QFile(temp);
        // Without its folder the file cannot be made; the download then stores nothing.
        (void)m_file->open(QIODevice::WriteOnly);
    }
    // This limit covers the whole transfer and is not extended by progress.
    if (options.timeoutMs > 0)
        QTimer::singleShot(options.timeoutMs, this, &GpNetRep::endWithTimeout);
    // This limit covers the silence between two signs of progress. With 30000 ms a transfer of ten
    // minutes passes, provided no gap lasts 30 seconds. Uploads restart the timer through the
    // connection below, downloads in onDownloadProgress.
    if (options.idleTimeoutMs > 0) {
        m_idle = new QTimer(this);
        m_idle->setSingleShot(true);
        m_idle->setInterval(options.idleTimeoutMs);
        connect(m_idle, &QTimer::timeout, this, &GpNetRep::endWithTimeout);
        connect(reply, &QNetworkReply::uploadProgress, m_idle, qOverload<>(&QTimer::start));
        m_idle->start();
    }
}

// m_file is still set here if the watcher dies before the end. The temporary file then stays on
// disk until the next download to the same path removes it.
GpNetRep::~GpNetRep() { delete m_file; }

void GpNetRep::endWithTimeout()
{
    // A timer can still fire between the end of the transfer and the deferred deletion.
    if (m_done)
        return;
    // Set before abort(), which emits finished at once: onTxtFinished and the callback run inside
    // that call and already need the reason.
    m_reply->setProperty(httphelpers_detail::kFailureProperty, httphelpers_detail::timedOut());
    // User info and query are left out of the log.
    qCWarning(lcNet).noquote() << m_reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) << "timed out";
    m_reply->abort();
}

void GpNetRep::moveBufferedToFile()
{
    // The reply is emptied even if the file isn't open, so the body doesn't pile up in memory.
    const QByteArray data = m_reply->readAll();
    if (m_file->isOpen() && !data.isEmpty())
        m_written += m_file->write(data);
}

void GpNetRep::onDownloadProgress(qint64 pos, qint64 total)
{
    if (m_done)
        return;
    if (m_idle)
        m_idle->start();
    if (m_file) {
        // Stored as it arrives; the size limit below is for bodies kept in memory and doesn't
        // apply to files.
        moveBufferedToFile();
    } else if (m_maxBody > 0 && (pos > m_maxBody || total > m_maxBody)) {
        // With a limit of 1000, an announced total of 5000 stops the transfer at the first signal.
        // An unknown total is -1, and then the transfer stops once pos exceeds 1000; exactly 1000
        // passes.
        m_reply->setProperty(httphelpers_detail::kFailureProperty, httphelpers_detail::text("The reply is too large."));
        m_reply->abort();
        // abort() has already run onTxtFinished, so going on would report progress after the end.
        return;
    }
    if (m_callback)
        m_callback(0, m_reply, pos, total, m_para);
    emit onDownload(QString(), false, pos, total);
}

// Returns the reason not to keep a download that ended without a network error, or an empty text
// to accept it. It needs m_written to be final and the temporary file to be closed.
QString GpNetRep::downloadRefusal() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Just 200 will do: a 204 or 206 is no error to Qt but doesn't bring the whole file.
    if (status.isValid() && status.toInt() != 200)
        return httphelpers_detail::statusError(status.toInt());
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Qt unpacks encoded bodies, so m_written would count unpacked bytes against a packed length;
    // such replies skip the test. Otherwise 600 bytes written of 1000 announced count as a closed
    // connection.
    if (length.isValid() && !m_reply->hasRawHeader("Content-Encoding") && length.toLongLong() != m_written) {
        qCWarning(lcNet) << "download cut short:" << m_written << "of" << length.toLongLong() << "bytes";
        return httphelpers_detail::closed();
    }
    // The caller's check sees the finished temporary file, before it can replace the old one.
    return m_checkFile ? m_checkFile(temporaryPath(m_path)) : QString();
}

// The order matters: store the last bytes, close the file, check it, rename it, and then report,
// so that the callback finds either the new file in place or the reason on the reply.
void GpNetRep::onTxtFinished()
{
    if (m_done)
        return;
    // Set before the callback and signal below, so that late timers and progress signals do
    // nothing.
    m_done = true;
    if (m_idle)
        m_idle->stop();
    if (m_file) {
        moveBufferedToFile();
        // Asked before close(), which ignores errors from its own flush. The flush here brings out
        // a full disk.
        const bool written = m_file->isOpen() && m_file->flush() && m_file->error() == QFileDevice::NoError;
        m_file->close();
        const QString temp = m_file->fileName();
        delete m_file;
        m_file = nullptr;
        // After a network error the checks are skipped, so a reason set earlier, such as a
        // time-out, isn't overwritten.
        if (m_reply->error() == QNetworkReply::NoError) {
            QString refusal = written ? downloadRefusal() : httphelpers_detail::text("The file could not be written.");
            // One rename over the old file: it stays in place until the new one takes it,
            // and stays when the rename fails.
            if (refusal.isEmpty()
                && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) != 0)
                refusal = httphelpers_detail::text("The file could not be written.");
            if (!refusal.isEmpty())
                m_reply->setProperty(httphelpers_detail::kFailureProperty, refusal);
        }
        // Clears away a partial or refused download. After a successful rename there is nothing
        // left under this name.
        QFile::remove(temp);
    }
    // The reply is still alive here, so the callback can read the body and ask replyFailure.
    if (m_callback)
        m_callback(1, m_reply, 0, 0, m_para);
    emit onDownload(m_reply->errorString(), true, 0, 0);
    // Deletion is deferred because this code runs inside a signal of the reply, which must outlive
    // its handlers.
    m_reply->deleteLater();
    deleteLater();
}

namespace httphelpers_detail {
GpNetRep* get(const QString& url, NetCallback cb, void* para, const QString& path, const NetRequestOptions& options)
{
    initNetworkManager();
    QNetworkReply* reply = manager()->get(makeRequest(url, options));
    return new GpNetRep(reply, cb, para, path, options);
}
} // namespace httphelpers_detail

GpNetRep* httpGet(QString url, NetCallback cb, void* para, const NetRequestOptions& options)
{
    return httphelpers_detail::get(url, cb, para, QString(), options);
}

// maxBodyBytes has no effect here, since the body goes to disk; the time limits still apply.
GpNetRep* httpGetToFile(QString url, QString localPath, NetCallback cb, void* para, const NetRequestOptions& options)
{
    return httphelpers_detail::get(url, cb, para, localPath, options);
}

GpNetRep* httpPostJson(QString url, QString body, NetCallback cb, void* para, const NetRequestOptions& options)
{
    // The body is logged in its masked form.
    qDebug().noquote().nospace() << url << "::" << maskedJsonTrace(body);
    initNetworkManager();
    QNetworkRequest request = httphelpers_detail::makeRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = httphelpers_detail::manager()->post(request, body.toUtf8());
    return new GpNetRep(reply, cb, para, QString(), options);
}

GpNetRep* httpPostJson(QString url, const jsx::jsonVar& body, NetCallback cb, void* para,
                       const NetRequestOptions& options)
{
    return httpPostJson(std::move(url), QString::fromStdString(body.toJson()), cb, para, options);
}

// Returns false before anything is sent if the suffix has no media type or the file can't be
// opened; the callback is not called then. On true the outcome arrives through the callback, and
// watcher, if given, receives the object that reports it.
bool httpPostMultipart(QString url, const QString& localFile, const jsx::jsonVar& fields, NetCallback cb, void* para,
                       const NetRequestOptions& options, GpNetRep** watcher)
{
    if (watcher)
        *watcher = nullptr;
    const QString path = localFilePath(localFile);
    const QString fileName = QFileInfo(path).fileName();
    const QString type = uploadMediaType(fileName);
    if (type.isEmpty())
        return false;
    // Held by the unique_ptr so that the early return below frees it.
    auto file = std::make_unique<QFile>(path);
    if (!file->exists() || !file->open(QIODevice::ReadOnly))
        return false;

    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart filePart;
    filePart.setRawHeader("Content-Type", type.toLatin1());
    filePart.setRawHeader("Content-Disposition",
                          "form-data; name=\"upfile\"; filename=" + httphelpers_detail::quoted(fileName));
    filePart.setBodyDevice(file.get());
    // The device is read while the upload runs, so the file has to live as long as the form that
    // now owns it.
    file.release()->setParent(form);
    form->append(filePart);
    jsx::jsonVar values(fields);
    const QStringList names = values.memberNames();
    for (const QString& name : names) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + httphelpers_detail::quoted(name));
        // Fields travel as text. An object or a filled array still gets its part, with an empty
        // body.
        part.setBody(netFieldText(values.lookup(name.toStdString())).toUtf8());
        form->append(part);
    }
    // Logs the field names without their values.
    qDebug().noquote().nospace() << url << "::upfile=" << fileName << " fields " << names.join(QLatin1Char(','));

    initNetworkManager();
    QNetworkReply* reply = httphelpers_detail::manager()->post(httphelpers_detail::makeRequest(url, options), form);
    // The reply now owns the form and through it the file, so the watcher's deleteLater() on the
    // reply frees all three.
    form->setParent(reply);
    auto* watch = new GpNetRep(reply, cb, para, QString(), options);
    if (watcher)
        *watcher = watch;
    return true;
}

QString localFilePath(QString text)
{
    const QUrl url(text);
    if (url.isLocalFile())
        return url.toLocalFile();
    return text;
}

// Looks at the text after the last dot, in lower case: "Plan.DWG" gives "dwg" and so
// application/octet-stream. "a.tar.gz" gives "gz", which the table lacks, and the empty result
// makes httpPostMultipart refuse the file. No dot, or a dot at the very end, gives an empty result
// too.
QString uploadMediaType(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    const std::string suffix = fileName.mid(dot + 1).toLower().toStdString();
    jsx::jsonVar& table = httphelpers_detail::suffixTable();
    if (suffix.empty() || !table.hasMember(suffix))
        return QString();
    return table.lookup(suffix).toQString();
}

QString netFieldText(const jsx::jsonVar& value)
{
    if (value.isDouble()) {
        // The fraction is cut off, not rounded: 12.9 is sent as "12".
        const double d = std::trunc(value.toDouble());
        // Infinity and NaN have no digits to send.
        if (!std::isfinite(d))
            return QString();
        char buf[400];
        // Fixed notation avoids exponents, so 1e20 becomes a 1 with twenty zeros, whatever the
        // locale. The largest double has 309 digits, so 400 characters are enough.
        const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        return QString::fromLatin1(buf, res.ptr - buf);
    }
    // The isNull() test lets a null value through to toQString() even if isArray() accepts it.
    if (value.isObject() || (value.isArray() && !value.isNull()))
        return QString();
    return value.toQString();
}

// Text that isn't JSON can't be masked member by member, so the log gets just its size in UTF-8
// bytes.
QString maskedJsonTrace(const QString& body)
{
    jsx::jsonVar value;
    if (!value.parse(body.toStdString()))
        return QStringLiteral("<%1 bytes that are not JSON>").arg(body.toUtf8().size());
    httphelpers_detail::maskSecrets(value);
    return QString::fromStdString(value.toJson()).trimmed();
}

// Accepts https to any host, but plain http just to this machine: "localhost" in any case or a
// literal loopback address. Other host names are not looked up; QHostAddress is null for them, and
// the answer is false.
bool isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString replyFailure(QNetworkReply* reply)
{
    // Comes before Qt's own error: a timed-out or oversized reply was aborted and would otherwise
    // read as cancelled, and a refused download has no network error at all. An empty result means
    // success.
    const QString failure = reply->property(httphelpers_detail::kFailureProperty).toString();
    if (!failure.isEmpty())
        return failure;
    if (reply->error() == QNetworkReply::NoError)
        return QString();
    qCWarning(lcNet).noquote() << reply->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                               << "failed:" << reply->errorString();
    return httphelpers_detail::networkFailure(reply);
}

// Does nothing for a null or finished reply. The reason is set first because abort() runs the
// watcher's final callback before it returns. A download to a file then leaves the old file as it
// was, since onTxtFinished doesn't rename after an error.
void cancelReply(QNetworkReply* reply)
{
    if (!reply || reply->isFinished())
        return;
    reply->setProperty(httphelpers_detail::kFailureProperty, httphelpers_detail::text("The transfer was cancelled."));
    reply->abort();
}

#include "moc_HttpHelpers.cpp"
