/*
 * Runs the HTTP helpers against a small server that lives in the same thread and event loop as the
 * client. A test starts a TestServer, passes record and the address of a Calls to httpGet or
 * httpGetToFile, and turns the event loop in waitForEnd until the completion call has filled the
 * Calls. Then it compares the counters, the reply body and the files on disk. The Calls must
 * outlive its request, because the callback writes through the bare pointer, and
 * initNetworkManager comes before the first request.
 */
#include "net/HttpHelpers.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace httphelperstest {

// A small HTTP server on 127.0.0.1: "/ok" answers with the body in pieces, "/missing"
// with 404, "/drop" breaks the connection after half the body, "/short" closes it
// there in order.
class TestServer {
public:
    TestServer()
    {
        // No port is given, so the system picks a free one and url() reads it back; test programs
        // running side by side do not collide.
        server.listen(QHostAddress::LocalHost);
        // One newConnection signal can stand for several waiting connections, so they are taken
        // until none is left. The socket is the context of the inner connection, which therefore
        // ends with the socket.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QLatin1String(path));
    }
    QByteArray body;

private:
    // Answers once the whole request head is in: it can arrive in several pieces.
    void answer(QTcpSocket* socket)
    {
        // readAll empties the socket, so the pieces read so far are kept in a property of that
        // socket. Without it a request head that arrives in two pieces would not be recognised,
        // and two clients would mix in a shared buffer.
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        // Further bytes after the head raise readyRead again; the flag keeps a second response off
        // the connection.
        socket->setProperty("answered", true);
        // "GET /ok HTTP/1.1" split at blanks has "/ok" at index 1. value() gives an empty path
        // when the index does not exist.
        const QByteArray path = request.split(' ').value(1);
        if (path == "/missing") {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
            socket->disconnectFromHost();
            return;
        }
        const bool drop = path == "/drop";
        const bool shortBody = path == "/short";
        // The length of the whole body is announced even when only half will follow; that is what
        // lets a client notice that "/short" was cut although the connection closes in order.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n");
        const qsizetype end = drop || shortBody ? body.size() / 2 : body.size();
        // Flushing in steps of 64 KiB lets the client see progress before the end. A body of 600
        // KiB goes out in 10 pieces, its half in 5, and the minimum keeps the last piece inside
        // the half.
        for (qsizetype pos = 0; pos < end; pos += 64 * 1024) {
            socket->write(body.mid(pos, std::min<qsizetype>(64 * 1024, end - pos)));
            socket->flush();
            socket->waitForBytesWritten(1000);
        }
        // abort() closes at once and throws away what is still queued, while disconnectFromHost()
        // first sends the queue.
        if (drop)
            socket->abort();
        else
            socket->disconnectFromHost();
    }
    QTcpServer server;
};

struct Calls {
    int progress = 0;
    int finished = 0;
    bool progressAfterEnd = false;
    QByteArray bodyAtEnd;
    QNetworkReply::NetworkError errorAtEnd = QNetworkReply::NoError;
    // Starts at -1, so that a progress call at position 0 differs from no progress call.
    qint64 lastPos = -1;
};

// para has to point to a living Calls. The progress branch leaves the reply unread: reading there
// would take bytes out of what the completion call collects in bodyAtEnd.
void record(int finished, QNetworkReply* rep, qint64 pos, qint64, void* para)
{
    auto* calls = static_cast<Calls*>(para);
    if (finished) {
        ++calls->finished;
        calls->bodyAtEnd = rep->readAll();
        calls->errorAtEnd = rep->error();
    } else {
        calls->progressAfterEnd = calls->progressAfterEnd || calls->finished > 0;
        ++calls->progress;
        calls->lastPos = pos;
    }
}

// True for exactly one completion call. After the first one the loop turns 20 ms more, so a second
// completion or a late progress call is still counted; after ten seconds without an end the result
// is false.
bool waitForEnd(const Calls& calls)
{
    QElapsedTimer clock;
    clock.start();
    while (calls.finished == 0 && clock.elapsed() < 10000)
        QTest::qWait(5);
    QTest::qWait(20);
    return calls.finished == 1;
}

// Counting up as "0,1,2," makes the pieces differ, so a lost, doubled or swapped piece shows in
// the comparison. The same repeated byte would hide a swap.
QByteArray bigBody()
{
    QByteArray b;
    for (int i = 0; b.size() < 600 * 1024; ++i)
        b += QByteArray::number(i) + ',';
    return b;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Names of the files deleted from a folder while it is watched.
class DeleteWatch {
public:
    // Non-blocking, because deleted() reads until nothing is left and would otherwise hang there.
    // IN_DELETE on the folder reports names that are unlinked, not a name that a rename replaces.
    explicit DeleteWatch(const QString& dir) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_DELETE);
    }
    ~DeleteWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    QStringList deleted()
    {
        // The buffer is read as inotify_event records and so needs their alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len)
                    m_deleted << QFile::decodeName(event->name);
                // Records differ in length: the name with its padding follows the header, and len
                // counts both.
                p += sizeof(inotify_event) + event->len;
            }
        return m_deleted;
    }

private:
    int m_fd;
    QStringList m_deleted;
};

} // namespace httphelperstest

using namespace httphelperstest;

TEST(HttpHelpers, OneNetworkManagerForTheProcess)
{
    initNetworkManager();
    QNetworkAccessManager* first = networkManager();
    ASSERT_TRUE(first);
    initNetworkManager();
    EXPECT_EQ(networkManager(), first);
}

TEST(HttpHelpers, GetKeepsTheBodyInTheReplyForTheEnd)
{
    initNetworkManager();
    TestServer server;
    server.body = bigBody();
    Calls calls;
    httpGet(server.url("/ok"), record, &calls);
    ASSERT_TRUE(waitForEnd(calls));
    EXPECT_GE(calls.progress, 1);
    EXPECT_FALSE(calls.progressAfterEnd);
    // The last progress call has to report the whole body, not just the last piece but one.
    EXPECT_EQ(calls.lastPos, server.body.size());
    EXPECT_EQ(calls.bodyAtEnd, server.body);
    EXPECT_EQ(calls.errorAtEnd, QNetworkReply::NoError);
}

TEST(HttpHelpers, FailuresStillEndWithTheCompletionCall)
{
    initNetworkManager();
    TestServer server;
    for (const char* path : {"/missing", "/drop"}) {
        SCOPED_TRACE(path);
        server.body = bigBody();
        Calls calls;
        httpGet(server.url(path), record, &calls);
        ASSERT_TRUE(waitForEnd(calls));
        EXPECT_NE(calls.errorAtEnd, QNetworkReply::NoError);
    }
    // Nobody listening.
    Calls calls;
    // Port 1 on the loopback address normally has no listener, so the connection itself fails and
    // there is no HTTP answer at all.
    httpGet(QStringLiteral("http://127.0.0.1:1/version.json"), record, &calls);
    ASSERT_TRUE(waitForEnd(calls));
    EXPECT_NE(calls.errorAtEnd, QNetworkReply::NoError);
}

TEST(HttpHelpers, DownloadReplacesTheFileOnlyWhenComplete)
{
    initNetworkManager();
    TestServer server;
    server.body = bigBody();
    const QString dir = testpaths::tempDir();
    const QString target = dir + QStringLiteral("/1.0.3.exe");
    const QString temp = GpNetRep::temporaryPath(target);
    EXPECT_EQ(temp, target + QStringLiteral("__tttttt"));
    {
        // The block closes both files before the download starts, so their contents are on disk by
        // then.
        QFile old(target), stale(temp);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly) && stale.open(QIODevice::WriteOnly));
        old.write("old installer");
        stale.write("stale part");
    }

    // A broken or cut-short transfer leaves the old file and no temporary file.
    for (const char* path : {"/drop", "/short"}) {
        SCOPED_TRACE(path);
        Calls broken;
        GpNetRep* rep = httpGetToFile(server.url(path), target, record, &broken);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->targetPath(), target);
        // Checked before the event loop turns again: the leftover of an earlier download must
        // already be gone or emptied when httpGetToFile returns, or new bytes could mix with it.
        EXPECT_FALSE(QFile::exists(temp) && fileContents(temp) == "stale part");
        ASSERT_TRUE(waitForEnd(broken));
        EXPECT_EQ(fileContents(target), QByteArray("old installer"));
        EXPECT_FALSE(QFile::exists(temp));
    }

    Calls calls;
    httpGetToFile(server.url("/ok"), target, record, &calls);
    ASSERT_TRUE(waitForEnd(calls));
    EXPECT_GE(calls.progress, 1);
    EXPECT_EQ(fileContents(target), server.body);
    EXPECT_FALSE(QFile::exists(temp));
    // Everything went to the file as it arrived.
    EXPECT_TRUE(calls.bodyAtEnd.isEmpty());

    // An answer with an error creates no file.
    const QString fresh = dir + QStringLiteral("/none.exe");
    // The 404 answer has a body of its own, "not found", which must not end up in the target.
    Calls missing;
    httpGetToFile(server.url("/missing"), fresh, record, &missing);
    ASSERT_TRUE(waitForEnd(missing));
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(GpNetRep::temporaryPath(fresh)));
}

TEST(HttpHelpers, DownloadTakesTheOldFilesPlaceInOneStep)
{
    initNetworkManager();
    TestServer server;
    server.body = "new installer";
    const QString dir = testpaths::tempDir() + QStringLiteral("/replace");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString target = dir + QStringLiteral("/1.0.3.exe");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old installer");
    }
    // The watch starts after the old file is written, so it sees only what the download does in
    // the folder.
    DeleteWatch watch(dir);
    ASSERT_TRUE(watch.ok());
    Calls calls;
    httpGetToFile(server.url("/ok"), target, record, &calls);
    ASSERT_TRUE(waitForEnd(calls));
    EXPECT_EQ(fileContents(target), server.body);
    // The old file was never removed ahead of the new one: there was no moment without it.
    EXPECT_FALSE(watch.deleted().contains(QStringLiteral("1.0.3.exe")));

    // When the new file cannot take the place (a folder stands there), what was there stays.
    const QString blocked = dir + QStringLiteral("/blocked.exe");
    // The folder inside makes the blocking one non-empty, so neither a rename nor a plain rmdir
    // can clear the way.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    Calls refused;
    httpGetToFile(server.url("/ok"), blocked, record, &refused);
    ASSERT_TRUE(waitForEnd(refused));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFile::exists(GpNetRep::temporaryPath(blocked)));
}

TEST(HttpHelpers, DownloadIntoAMissingFolderStoresNothingAndStillEnds)
{
    initNetworkManager();
    TestServer server;
    server.body = "data";
    const QString target = testpaths::tempDir() + QStringLiteral("/tmp/1.0.3.exe");
    Calls calls;
    bool signalled = false;
    GpNetRep* rep = httpGetToFile(server.url("/ok"), target, record, &calls);
    // Connected after the request was started, so the end has to be signalled later from the event
    // loop and not from within httpGetToFile.
    QObject::connect(rep, &GpNetRep::onDownload, [&](QString, bool finished, qint64, qint64) {
        if (finished)
            signalled = true;
    });
    ASSERT_TRUE(waitForEnd(calls));
    EXPECT_TRUE(signalled);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(HttpHelpers, NoCallbackIsAllowed)
{
    initNetworkManager();
    TestServer server;
    server.body = "x";
    bool ended = false;
    GpNetRep* rep = httpGetToFile(server.url("/ok"), testpaths::tempDir() + QStringLiteral("/x.bin"), nullptr, nullptr);
    QObject::connect(rep, &GpNetRep::onDownload, [&](QString err, bool finished, qint64, qint64) {
        if (finished)
            ended = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Without a callback there is no Calls for waitForEnd, so the signal's flag is polled with the
    // same limit of ten seconds.
    while (!ended && clock.elapsed() < 10000)
        QTest::qWait(5);
    EXPECT_TRUE(ended);
}
