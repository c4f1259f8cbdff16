#pragma once

#include "common/JsonVar.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkReply;

// The update check: asks the update service for its version file; when it names a newer
// version, fetches that installer and its detached signature into "tmp/" and asks the
// user. The installer is opened only when its Ed25519 signature verifies against the key
// of the "updateKey" setting.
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
    // Why the file at path may not be opened: "" when its detached signature at
    // path + ".sig" (64 bytes, or their base64 text) verifies against publicKey (base64 of
    // the 32 key bytes, or PEM).
    static QString signatureProblem(const QString& path, const QString& publicKey);

    // Opens the verified installer (the desktop's handler by default; tests replace it).
    static void setOpener(std::function<bool(const QUrl&)> opener);

private:
    About() = default;
    QString baseUrl() const;
    void fetchSignature(const QString& installer);
    // Waits until no command and no modal dialog runs, then asks.
    void promptWhenIdle(const QString& path);

    jsx::jsonVar m_versionFile;
};
