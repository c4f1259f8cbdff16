#pragma once

#include "common/JsonVar.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;

// The update check: asks the update service (the server of the "updateServer" setting,
// below it "zip/lumo") for its version file; when it names a newer version, fetches the
// installer's detached signature afresh (into memory, at most kMaxSignatureBytes) and the
// installer into "tmp/" (unless one there passes the check), and asks the user only when
// the installer's Ed25519 signature verifies against the key of the "updateKey" setting.
// On yes the installer is read once, checked, and what was checked is written to a private
// folder and opened from there. Every failure leaves a trace line and no question.
class About : public QObject {
public:
    static About* instance();
    static QString currentVersion();

    void checkUpdate();
    static void onVersionReply(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    static void onInstallerDownloaded(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    static void onSignatureDownloaded(int finished, QNetworkReply* rep, qint64 pos, qint64 total, void* para);
    // "tmp/<version>.exe" under the application folder, for version or (when empty) the
    // version of the stored version file.
    QString installerPath(QString version) const;
    // Asks the user; on yes checks the installer at path and opens it.
    void promptUpdate(QString path);
    jsx::jsonVar versionFile() const { return m_versionFile; }

    // A version text of two to four numbers, such as "1.0.3".
    static bool isValidVersion(const QString& version);
    // Whether remote is a valid version numerically above ours.
    static bool isNewer(const QString& remote, const QString& ours);
    // A signature is 64 bytes or their base64 text; a larger reply is refused.
    static constexpr qint64 kMaxSignatureBytes = 4096;
    // Why the installer may not be opened: "" when the detached signature (64 bytes, or
    // their base64 text) verifies against publicKey (base64 of the 32 key bytes, or PEM).
    static QString signatureProblem(const QByteArray& installer, const QByteArray& signature, const QString& publicKey);
    // The same for the file at path (missing: the download failed).
    QString installerProblem(const QString& path) const;

    // Opens the verified installer (the desktop's handler by default; tests replace it).
    static void setOpener(std::function<bool(const QUrl&)> opener);

private:
    About() = default;
    // The server of the setting with "/zip/lumo"; "" without a server.
    static QString baseUrl();
    void fetchSignature(const QString& installer);
    void downloadInstaller(const QString& path);
    // Waits until no command and no modal dialog runs, then asks.
    void promptWhenIdle(const QString& path);

    jsx::jsonVar m_versionFile;
    // The signature fetched for the offered installer.
    QByteArray m_signature;
};
