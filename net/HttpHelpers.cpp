#include "net/HttpHelpers.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cstdio>

namespace httphelpers_detail {
QNetworkAccessManager*& manager()
{
    static QNetworkAccessManager* m = nullptr;
    return m;
}
} // namespace httphelpers_detail

void initNetworkManager()
{
    QNetworkAccessManager*& m = httphelpers_detail::manager();
    if (!m)
        m = new QNetworkAccessManager;
}

QNetworkAccessManager* networkManager() { return httphelpers_detail::manager(); }

QString GpNetRep::temporaryPath(const QString& path) { return path + QStringLiteral("__tttttt"); }

GpNetRep::GpNetRep(QNetworkReply* reply, NetCallback cb, void* para, QString path)
    : m_path(std::move(path)), m_reply(reply), m_callback(cb), m_para(para)
{
    connect(reply, &QNetworkReply::finished, this, &GpNetRep::onTxtFinished);
    connect(reply, &QNetworkReply::downloadProgress, this, &GpNetRep::onDownloadProgress);
    if (!m_path.isEmpty()) {
        const QString temp = temporaryPath(m_path);
        QFile::remove(temp);
        m_file = new QFile(temp);
        // Without its folder the file cannot be made; the download then stores nothing.
        (void)m_file->open(QIODevice::WriteOnly);
    }
}

GpNetRep::~GpNetRep() { delete m_file; }

void GpNetRep::moveBufferedToFile()
{
    const QByteArray data = m_reply->readAll();
    if (m_file->isOpen() && !data.isEmpty())
        m_file->write(data);
}

void GpNetRep::onDownloadProgress(qint64 pos, qint64 total)
{
    if (m_file)
        moveBufferedToFile();
    if (m_callback)
        m_callback(0, m_reply, pos, total, m_para);
    emit onDownload(QString(), false, pos, total);
}

void GpNetRep::onTxtFinished()
{
    if (m_file) {
        moveBufferedToFile();
        const bool written = m_file->isOpen() && m_file->error() == QFileDevice::NoError;
        m_file->close();
        const QString temp = m_file->fileName();
        delete m_file;
        m_file = nullptr;
        // One rename over the old file: it stays in place until the new one takes it,
        // and stays when the rename fails.
        if (written && m_reply->error() == QNetworkReply::NoError && QFile::exists(temp))
            (void)std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData());
        QFile::remove(temp);
    }
    if (m_callback)
        m_callback(1, m_reply, 0, 0, m_para);
    emit onDownload(m_reply->errorString(), true, 0, 0);
    m_reply->deleteLater();
    deleteLater();
}

namespace httphelpers_detail {
GpNetRep* get(const QString& url, NetCallback cb, void* para, const QString& path)
{
    initNetworkManager();
    QNetworkReply* reply = manager()->get(QNetworkRequest(QUrl(url)));
    return new GpNetRep(reply, cb, para, path);
}
} // namespace httphelpers_detail

void httpGet(QString url, NetCallback cb, void* para) { httphelpers_detail::get(url, cb, para, QString()); }

GpNetRep* httpGetToFile(QString url, QString localPath, NetCallback cb, void* para)
{
    return httphelpers_detail::get(url, cb, para, localPath);
}

#include "moc_HttpHelpers.cpp"
