#include "app/About.h"

#include "app/morva.h"
#include "common/AppPaths.h"
#include "common/SysConfig.h"
#include "net/HttpHelpers.h"
#include "view/MvDwgViewCtrl.h"
#include "widgets/AppWindow.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdlib.h>

namespace about_detail {

std::function<bool(const QUrl&)>& opener()
{
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return open;
}

QString text(const char* source) { return QCoreApplication::translate("About", source); }

QList<int> numbers(const QString& version)
{
    QList<int> out;
    for (const QString& part : version.split(QLatin1Char('.')))
        out << part.toInt();
    return out;
}

// The public key of the setting: base64 of the raw 32 bytes, or a PEM block.
EVP_PKEY* publicKey(const QString& setting)
{
    const QByteArray bytes = setting.trimmed().toLatin1();
    if (bytes.startsWith("-----BEGIN")) {
        BIO* bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
        EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return key && EVP_PKEY_id(key) == EVP_PKEY_ED25519 ? key : (EVP_PKEY_free(key), nullptr);
    }
    const auto raw = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != 32)
        return nullptr;
    return EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                       reinterpret_cast<const unsigned char*>(raw.decoded.constData()), 32);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

NetRequestOptions options(bool transfer, qint64 maxBody = 1024 * 1024)
{
    NetRequestOptions o;
    if (transfer) {
        o.idleTimeoutMs = 60000;
    } else {
        o.timeoutMs = 30000;
        o.maxBodyBytes = maxBody;
    }
    return o;
}

// Keeps Escape from answering the question: it may come up while the planner presses
// Escape for the drawing.
class IgnoreEscape : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

// A folder only this user may enter, made anew, for the copy of the installer that runs.
QString privateFolder()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/morva-update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
}

} // namespace about_detail

About* About::instance()
{
    static About* about = new About;
    return about;
}

QString About::currentVersion() { return QStringLiteral("1.0.2"); }

void About::setOpener(std::function<bool(const QUrl&)> opener) { about_detail::opener() = std::move(opener); }

bool About::isValidVersion(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+){1,3}$"));
    return pattern.match(version).hasMatch() && version.size() <= 64;
}

bool About::isNewer(const QString& remote, const QString& ours)
{
    if (!isValidVersion(remote))
        return false;
    const QList<int> a = about_detail::numbers(remote);
    const QList<int> b = about_detail::numbers(ours);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = a.value(i), y = b.value(i);
        if (x != y)
            return x > y;
    }
    return false;
}

QString About::baseUrl()
{
    QString server = getSysConfig(QStringLiteral("updateServer"), QString()).trimmed();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server.isEmpty() ? QString() : server + QStringLiteral("/zip/lumo");
}

QString About::installerPath(QString version) const
{
    if (version.isEmpty())
        version = jsx::jsonVar(m_versionFile).lookup("version").toQString();
    return appFilePath(QStringLiteral("tmp/") + version + QStringLiteral(".exe"));
}

void About::checkUpdate()
{
    const QString base = baseUrl();
    if (base.isEmpty()) {
        qInfo("update check: no update server is set (setting \"updateServer\")");
        return;
    }
    if (!isSecureOrLoopback(QUrl(base))) {
        qWarning() << "update check skipped: the update address must use HTTPS:" << base;
        return;
    }
    httpGet(base + QStringLiteral("/version.json"), &About::onVersionReply, this, about_detail::options(false));
}

void About::onVersionReply(int finished, QNetworkReply* rep, qint64, qint64, void* para)
{
    if (!finished)
        return;
    auto* about = static_cast<About*>(para);
    if (const QString failure = replyFailure(rep); !failure.isEmpty()) {
        qWarning().noquote() << "update check: the version request failed:" << failure;
        return;
    }
    const QByteArray body = rep->readAll();
    qDebug().noquote() << "version file:" << QString::fromUtf8(body);
    jsx::jsonVar file;
    if (!parseJsonReply(body, file) || !file.isObject()) {
        qWarning("update check: the version file is not a JSON object");
        return;
    }
    about->m_versionFile = file;
    const jsx::jsonVar version = file.lookup("version");
    if (!version.isString() || !isNewer(version.toQString(), currentVersion()))
        return;
    if (getSysConfig(QStringLiteral("updateKey"), QString()).trimmed().isEmpty()) {
        qWarning("update check: version %s is out, but no publisher key is set (setting \"updateKey\") to check "
                 "its installer",
                 qPrintable(version.toQString()));
        return;
    }
    const QString path = about->installerPath(QString());
    // The name is made of digits and dots only, so the file stays inside tmp/.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The signature is always fetched afresh; an installer already there is checked against it.
    about->fetchSignature(path);
}

void About::fetchSignature(const QString& installer)
{
    // Signatures are no longer kept beside the installer.
    QFile::remove(installer + QStringLiteral(".sig"));
    m_signature.clear();
    const QString name = QFileInfo(installer).fileName() + QStringLiteral(".sig");
    httpGet(baseUrl() + QLatin1Char('/') + name, &About::onSignatureDownloaded, this,
            about_detail::options(false, kMaxSignatureBytes));
}

void About::downloadInstaller(const QString& path)
{
    const QString version = QFileInfo(path).completeBaseName();
    httpGetToFile(baseUrl() + QLatin1Char('/') + version + QStringLiteral(".exe"), path, &About::onInstallerDownloaded,
                  this, about_detail::options(true));
}

void About::onSignatureDownloaded(int finished, QNetworkReply* rep, qint64, qint64, void* para)
{
    if (!finished)
        return;
    auto* about = static_cast<About*>(para);
    const QString path = about->installerPath(QString());
    const QString failure = replyFailure(rep);
    const QByteArray signature = failure.isEmpty() ? rep->readAll() : QByteArray();
    if (!failure.isEmpty() || signature.size() > kMaxSignatureBytes) {
        qWarning().noquote() << "update check: the installer's signature could not be fetched:"
                             << (failure.isEmpty() ? QStringLiteral("the reply is too large") : failure);
        return;
    }
    about->m_signature = signature;
    if (!QFile::exists(path)) {
        about->downloadInstaller(path);
        return;
    }
    const QString problem = about->installerProblem(path);
    if (problem.isEmpty()) {
        about->promptWhenIdle(path);
        return;
    }
    qWarning().noquote() << "update check: the installer in tmp/ does not pass its check, downloading it again:"
                         << problem;
    QFile::remove(path);
    about->downloadInstaller(path);
}

void About::onInstallerDownloaded(int finished, QNetworkReply* rep, qint64, qint64, void* para)
{
    if (!finished)
        return;
    auto* about = static_cast<About*>(para);
    const QString path = about->installerPath(QString());
    if (const QString failure = replyFailure(rep); !failure.isEmpty()) {
        qWarning().noquote() << "update check: the installer could not be downloaded:" << failure;
        return;
    }
    const QString problem = about->installerProblem(path);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "update check: the downloaded installer does not pass its check:" << problem;
        QFile::remove(path);
        return;
    }
    about->promptWhenIdle(path);
}

void About::promptWhenIdle(const QString& path)
{
    auto* window = qobject_cast<morva*>(AppWindow::mainWindow());
    const bool busy = QApplication::activeModalWidget() || (window && window->view()->isCommandRunning());
    if (busy) {
        QTimer::singleShot(500, this, [this, path] { promptWhenIdle(path); });
        return;
    }
    promptUpdate(path);
}

void About::promptUpdate(QString path)
{
    jsx::jsonVar file(m_versionFile);
    const QString message = QObject::tr("found the last version, do you update?") + QStringLiteral("\n\n")
                            + file.lookup("version").toQString() + QStringLiteral("\n\n")
                            + file.lookup("description").toQString();
    QMessageBox box(QMessageBox::Information, QObject::tr("update"), message, QMessageBox::NoButton,
                    AppWindow::mainWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QObject::tr("yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QObject::tr("no"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Closing the box's window answers no; Escape does nothing.
    box.setEscapeButton(no);
    about_detail::IgnoreEscape ignoreEscape;
    box.installEventFilter(&ignoreEscape);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    // Read once: what is checked is what runs, from a folder no one else may change.
    const QByteArray installer = about_detail::readFile(path);
    QString problem = QFile::exists(path) ? signatureProblem(installer, m_signature,
                                                             getSysConfig(QStringLiteral("updateKey"), QString()))
                                          : about_detail::text("The installer could not be downloaded.");
    QString copy;
    if (problem.isEmpty()) {
        const QString folder = about_detail::privateFolder();
        copy = folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QFileInfo(path).fileName();
        QFile out(copy);
        if (copy.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(installer) != installer.size()
            || !out.flush()
            || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            qWarning() << "update check: the installer could not be copied to" << copy << out.errorString();
            problem = about_detail::text("The installer could not be prepared to start.");
        }
    }
    if (!problem.isEmpty()) {
        QMessageBox::warning(AppWindow::mainWindow(), QObject::tr("update"), problem);
        return;
    }
    about_detail::opener()(QUrl::fromLocalFile(copy));
}

QString About::installerProblem(const QString& path) const
{
    if (!QFile::exists(path))
        return about_detail::text("The installer could not be downloaded.");
    return signatureProblem(about_detail::readFile(path), m_signature,
                            getSysConfig(QStringLiteral("updateKey"), QString()));
}

QString About::signatureProblem(const QByteArray& installer, const QByteArray& detached, const QString& publicKey)
{
    if (publicKey.trimmed().isEmpty())
        return about_detail::text("No key to check the installer is set, so it is not started.");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(about_detail::publicKey(publicKey), EVP_PKEY_free);
    if (!key)
        return about_detail::text("The key to check the installer is not a valid Ed25519 public key.");
    QByteArray signature = detached;
    if (signature.size() != 64) {
        const auto decoded =
            QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        signature = decoded ? decoded.decoded : QByteArray();
    }
    bool valid = false;
    if (signature.size() == 64) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        valid =
            EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1
            && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                                reinterpret_cast<const unsigned char*>(installer.constData()), size_t(installer.size()))
                   == 1;
        EVP_MD_CTX_free(ctx);
    }
    return valid ? QString() : about_detail::text("The installer's signature does not verify, so it is not started.");
}
