/*
 * Runs the update check of About against a local test server and looks at what it requests, asks,
 * stores and hands to the desktop. The fixture points the update settings at that server and at a
 * fresh key, and its opener collects URLs in a list instead of starting an installer. A typical
 * test publishes a version, prepares the answers to the message boxes, calls checkUpdate and then
 * waits on the event loop, because requests, downloads and the question come after that call has
 * returned. Trace lines, recorded requests and the files under tmp/ show where a check ended when
 * no question appears.
 */
#include "ShellTestSupport.h"

#include "app/About.h"
#include "net/ServiceTestServer.h"
#include "net/TestCertificate.h"

#include <QDialog>
#include <openssl/evp.h>

using namespace shelltest;

namespace abouttest {

// An Ed25519 key made at test time.
class SigningKey {
public:
    // The object owns the key and its destructor frees it, so it is used in place: a copy would
    // free the same pointer a second time.
    SigningKey() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(m_key); }
    QString publicBase64() const
    {
        unsigned char raw[32];
        // The length goes in as the size of the buffer and comes back as the number of bytes
        // written. A raw Ed25519 public key has 32 bytes, which makes 44 characters of Base64 for
        // the updateKey setting.
        size_t n = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key, raw, &n);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), int(n)).toBase64());
    }
    QByteArray sign(const QByteArray& message) const
    {
        unsigned char sig[64];
        size_t n = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 hashes internally, so the digest argument stays null and the message has to go
        // through the one-shot EVP_DigestSign in a single call. The result is the raw 64-byte
        // signature.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return QByteArray(reinterpret_cast<const char*>(sig), int(n));
    }

private:
    EVP_PKEY* m_key;
};

// The trace lines written while it lives.
class TraceLines {
public:
    TraceLines()
    {
        // The list is shared by all instances, so a new object starts it afresh. This happens
        // before the handler is installed, so that no line of the new trace is lost.
        lines().clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~TraceLines() { qInstallMessageHandler(m_previous); }
    bool contains(const QString& part) const
    {
        for (const QString& l : lines())
            if (l.contains(part))
                return true;
        return false;
    }
    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    // Qt's message handler is a plain function pointer, so the lambda that collects the lines can
    // capture nothing. A static list is what it can still reach.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous;
};

class AboutTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The setting ends at "upload". The rest of the path, zip/lumo/ and the file name, is
        // added by the program, and the stored keys of the server start with that part.
        setSysConfig(QStringLiteral("updateServer"), server.base() + QStringLiteral("upload"));
        setSysConfig(QStringLiteral("updateKey"), key.publicBase64());
        About::setOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override
    {
        // The private copies that were opened.
        for (const QUrl& url : opened)
            if (QFileInfo(url.toLocalFile()).dir().dirName().startsWith(QLatin1String("morva-update-")))
                QFileInfo(url.toLocalFile()).dir().removeRecursively();
        // A downloaded installer stays in tmp/ under its version, and a later check that finds it
        // there does not fetch it again. Removing the files by version keeps one test from
        // changing what the next one downloads.
        for (const QString& v : published) {
            QFile::remove(About::instance()->installerPath(v));
            QFile::remove(About::instance()->installerPath(v) + QStringLiteral(".sig"));
        }
        ShellTest::TearDown();
    }

public:
    // The bytes of the file that was opened, and whether only its owner may enter its folder.
    QByteArray openedBytes(int i = 0) const
    {
        // An index beyond the list gives an empty URL, whose file cannot be opened, so the result
        // is empty bytes and the comparison in the test fails instead of the access.
        QFile f(opened.value(i).toLocalFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool openedPrivately(int i = 0) const
    {
        const QFileInfo info(opened.value(i).toLocalFile());
        const QFileInfo folder(info.absolutePath());
        // With an empty version, installerPath gives the installer of the version just offered, so
        // the opened file has to be a copy at another path. Qt on Unix reports the current user's
        // rights beside the owner's, which is why both sets are expected; a single group or other
        // bit makes the comparison fail.
        return info.exists() && info.absoluteFilePath() != About::instance()->installerPath(QString())
               && folder.permissions()
                      == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                          | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

    // The service offers version with an installer and its signature.
    void publish(const QString& version, const QString& description, bool goodSignature = true)
    {
        // Noted first, so that TearDown removes the files of this version however the test ends.
        published << version;
        // Without a local installer the check has to download, whatever an earlier round with the
        // same version left behind.
        QFile::remove(About::instance()->installerPath(version));
        QFile::remove(About::instance()->installerPath(version) + QStringLiteral(".sig"));
        jsx::jsonVar file;
        file.member("version").setString(version);
        file.member("description").setString(description);
        server.stored["zip/lumo/version.json"] = QByteArray::fromStdString(file.toJson());
        // The version is part of the content, so installers of two versions differ and a mix-up
        // shows in the byte comparison.
        const QByteArray installer = "installer of " + version.toUtf8() + QByteArray(50000, 'i');
        server.stored["zip/lumo/" + version.toUtf8() + ".exe"] = installer;
        // The good signature is served as its raw 64 bytes. The other one is a well-formed
        // signature over one byte more, so it is refused by the verification and not for its
        // shape.
        server.stored["zip/lumo/" + version.toUtf8() + ".exe.sig"] =
            goodSignature ? key.sign(installer) : key.sign(installer + "x").toBase64();
    }

    servicetest::ServiceServer server;
    SigningKey key;
    QList<QUrl> opened;
    QStringList published;
};

} // namespace abouttest

using namespace abouttest;

TEST(AboutVersions, NewerByNumbersOnly)
{
    const struct {
        const char* remote;
        bool valid;
        bool newer;
    } cases[] = {{"1.0.2", true, false},          {"1.0.1", true, false},   {"0.9", true, false},
                 {"1.0.3", true, true},           {"1.0.10", true, true},   {"1.1", true, true},
                 {"2.0.0.1", true, true},         {"1.0.2.0", true, false}, {"1", false, false},
                 {"1.0.3-beta", false, false},    {"v1.1", false, false},   {"../x", false, false},
                 {"1.0.3/../../x", false, false}, {"", false, false},       {"1.2.3.4.5", false, false},
                 {" 1.1", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(About::isValidVersion(QString::fromLatin1(c.remote)), c.valid) << c.remote;
        // An invalid name is expected to be not newer as well, so "v1.1" fails both questions
        // although its digits are higher.
        EXPECT_EQ(About::isNewer(QString::fromLatin1(c.remote), About::currentVersion()), c.newer) << c.remote;
    }
}

TEST_F(AboutTest, NothingIsOfferedUnlessANewerValidVersionIsNamed)
{
    // Nested too deep to read (the program used to end on it).
    const std::string deep = R"({"version":"9.9.9","x":)" + std::string(2000, '[') + std::string(2000, ']') + "}";
    for (const char* body :
         {R"({"version":"1.0.2","description":"same"})", R"({"version":"1.0.1"})", R"({"version":"../x"})",
          R"({"version":"1.0.3-beta"})", R"({"version":""})", R"({"description":"no version"})", R"({"version":103})",
          "<html>not json</html>", deep.c_str()}) {
        SCOPED_TRACE(body);
        // The wait below ends at the first recorded request, so requests of the previous body must
        // be gone.
        server.requests.clear();
        server.stored["zip/lumo/version.json"] = body;
        DialogAnswers answers;
        About::instance()->checkUpdate();
        ASSERT_TRUE(servicetest::waitFor([&] { return !server.requests.isEmpty(); }));
        // The request has only arrived at this point. The pause gives a follow-up request or a
        // question the time to show before both are ruled out.
        settle(300);
        // One request in total means that neither a signature nor an installer was asked for.
        EXPECT_EQ(server.requests.size(), 1);
        EXPECT_EQ(server.requests[0].path, QByteArray("/vupa/cad/upload/zip/lumo/version.json"));
        EXPECT_TRUE(answers.boxes().isEmpty());
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(AboutTest, ASignedInstallerIsOpenedAfterYes)
{
    publish(QStringLiteral("7.1.1"), QStringLiteral("<b>faster</b> saving"));
    DialogAnswers answers;
    answers.button(QStringLiteral("是"));
    About::instance()->checkUpdate();
    // Both conditions are needed: the answer is used up before the opener is called.
    ASSERT_TRUE(servicetest::waitFor([&] { return answers.allUsed() && !opened.isEmpty(); }));
    const QString path = About::instance()->installerPath(QString());
    EXPECT_EQ(path, appFilePath(QStringLiteral("tmp/7.1.1.exe")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(openedPrivately());
    EXPECT_EQ(openedBytes(), server.stored.value("zip/lumo/7.1.1.exe"));
    // The copy keeps the file name of the installer; only its folder is different.
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), QStringLiteral("7.1.1.exe"));
    // The signature is kept in memory only.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".sig")));
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("版本更新"));
    // The description arrives in the text of the box with its tags as they were published.
    EXPECT_TRUE(answers.boxes()[0].text.endsWith(QStringLiteral("\n\n7.1.1\n\n<b>faster</b> saving")));
    EXPECT_EQ(server.count("7.1.1.exe"), 2); // the installer and its signature

    // At the next start the installer is there already: asked again without fetching it.
    server.requests.clear();
    // The list still holds the URL of the first round, so the second round is judged by its
    // growth.
    const qsizetype openedBefore = opened.size();
    DialogAnswers again;
    again.button(QStringLiteral("否"));
    About::instance()->checkUpdate();
    ASSERT_TRUE(servicetest::waitFor([&] { return again.allUsed(); }));
    // The signature may be fetched again, as it is not stored on disk. A path ending in .exe would
    // be the installer itself.
    for (const servicetest::RecordedRequest& r : server.requests)
        EXPECT_FALSE(r.path.endsWith(".exe")) << r.path.toStdString();
    EXPECT_EQ(opened.size(), openedBefore);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(AboutTest, ADamagedInstallerLeftInTmpIsDownloadedAgain)
{
    publish(QStringLiteral("7.4.1"), QStringLiteral("repaired"));
    const QString path = About::instance()->installerPath(QStringLiteral("7.4.1"));
    // The folder tmp/ may not exist yet, and QFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The file has the right name but fails against the published signature, so its mere
        // presence must not count as a finished download.
        damaged.write("half an installer");
    }
    DialogAnswers answers;
    answers.button(QStringLiteral("是"));
    About::instance()->checkUpdate();
    ASSERT_TRUE(servicetest::waitFor([&] { return answers.allUsed() && !opened.isEmpty(); }));
    EXPECT_TRUE(openedPrivately());
    EXPECT_EQ(openedBytes(), server.stored.value("zip/lumo/7.4.1.exe"));
    EXPECT_EQ(server.count("7.4.1.exe"), 2); // the signature, then the installer again
    // Besides the opened copy, the file in tmp/ itself has to be replaced by the full installer.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), server.stored.value("zip/lumo/7.4.1.exe"));
}

TEST_F(AboutTest, NothingIsAskedWhenYesCouldStartNothing)
{
    // Each case spoils one thing, and the trace text tells at which step the check ended. The last
    // field is about the request, so it is true for the missing installer too: it was asked for,
    // though nothing came.
    const struct {
        const char* name;
        std::function<void(AboutTest&)> spoil;
        const char* trace;
        bool download; // the installer was fetched
    } cases[] = {
        {"installer missing", [](AboutTest& t) { t.server.stored.remove("zip/lumo/7.5.1.exe"); },
         "the installer could not be downloaded", true},
        {"signature missing", [](AboutTest& t) { t.server.stored.remove("zip/lumo/7.5.1.exe.sig"); },
         "signature could not be fetched", false},
        {"signature of 30 MB",
         [](AboutTest& t) { t.server.stored["zip/lumo/7.5.1.exe.sig"] = QByteArray(30 * 1024 * 1024, 'A'); },
         "signature could not be fetched", false},
        {"signature one byte too large",
         [](AboutTest& t) {
             // One byte above the limit tests the edge itself, while the 30 MB case above is far
             // beyond it.
             t.server.stored["zip/lumo/7.5.1.exe.sig"] = QByteArray(int(About::kMaxSignatureBytes) + 1, ' ');
         },
         "signature could not be fetched", false},
        {"signature of other bytes",
         [](AboutTest& t) { t.server.stored["zip/lumo/7.5.1.exe.sig"] = t.key.sign("other bytes"); },
         "the downloaded installer does not pass its check", true},
        {"no publisher key", [](AboutTest&) { setSysConfig(QStringLiteral("updateKey"), QString()); },
         "no publisher key is set", false},
        {"version request refused", [](AboutTest& t) { t.server.modes["upload/"] = servicetest::Mode::ServerError; },
         "the version request failed", false},
        {"version file not JSON", [](AboutTest& t) { t.server.stored["zip/lumo/version.json"] = "<html></html>"; },
         "the version file is not a JSON object", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Key and server modes are put back for each round, because the cases without a key and
        // with a refused request leave them changed.
        setSysConfig(QStringLiteral("updateKey"), key.publicBase64());
        server.modes.clear();
        publish(QStringLiteral("7.5.1"), QStringLiteral("never asked"));
        // Spoiling comes after publish, which would otherwise store the removed or altered file
        // again.
        c.spoil(*this);
        server.requests.clear();
        // The handler has to be in place before the check starts, since the trace line is what the
        // wait below looks for.
        TraceLines trace;
        DialogAnswers answers;
        About::instance()->checkUpdate();
        ASSERT_TRUE(servicetest::waitFor([&] { return trace.contains(QLatin1String(c.trace)); }))
            << trace.all().toStdString();
        settle(300);
        EXPECT_TRUE(answers.boxes().isEmpty());
        EXPECT_TRUE(opened.isEmpty());
        // Paths ending in .exe.sig do not match, so this counts requests for the installer alone.
        int installerRequests = 0;
        for (const servicetest::RecordedRequest& r : server.requests)
            installerRequests += r.path.endsWith("7.5.1.exe");
        EXPECT_EQ(installerRequests, c.download ? 1 : 0);
        // A download that failed its check is not kept under the installer's name, where the next
        // start would look for it.
        EXPECT_FALSE(QFile::exists(About::instance()->installerPath(QStringLiteral("7.5.1"))));
        // Nothing of the transfers is left in tmp/.
        EXPECT_EQ(QDir(appFilePath(QStringLiteral("tmp"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(AboutTest, TheSettingHoldsTheServerAndTheProgramAddsThePath)
{
    // 1.0.2 is not newer than the running version, so each check ends after the request whose path
    // is examined.
    server.stored["zip/lumo/version.json"] = R"({"version":"1.0.2"})";
    // The same address without a slash, with one, and with two slashes between spaces: the three
    // spellings have to lead to one path.
    for (const QString& setting : {server.base() + QStringLiteral("upload"), server.base() + QStringLiteral("upload/"),
                                   QStringLiteral("  ") + server.base() + QStringLiteral("upload//  ")}) {
        SCOPED_TRACE(setting.toStdString());
        server.requests.clear();
        setSysConfig(QStringLiteral("updateServer"), setting);
        About::instance()->checkUpdate();
        ASSERT_TRUE(servicetest::waitFor([&] { return !server.requests.isEmpty(); }));
        EXPECT_EQ(server.requests[0].path, QByteArray("/vupa/cad/upload/zip/lumo/version.json"));
    }
    // without a server nothing is asked
    server.requests.clear();
    setSysConfig(QStringLiteral("updateServer"), QString());
    TraceLines trace;
    About::instance()->checkUpdate();
    // There is no event to wait for when nothing is sent, so a fixed pause stands in for it.
    settle(200);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(trace.contains(QStringLiteral("no update server is set"))) << trace.all().toStdString();
}

TEST_F(AboutTest, AnUntrustedCertificateLeavesATraceLine)
{
    const servicetest::TestCertificate cert = servicetest::makeCertificate("IP:127.0.0.1");
    servicetest::ServiceServer tls(cert.certificate, cert.key);
    // 7.6.1 would be offered as an update, so a connection that went through would not end at the
    // version request.
    tls.stored["zip/lumo/version.json"] = R"({"version":"7.6.1"})";
    setSysConfig(QStringLiteral("updateServer"), tls.base() + QStringLiteral("upload"));
    TraceLines trace;
    DialogAnswers answers;
    About::instance()->checkUpdate();
    ASSERT_TRUE(servicetest::waitFor([&] { return trace.contains(QStringLiteral("the version request failed")); }))
        << trace.all().toStdString();
    EXPECT_TRUE(answers.boxes().isEmpty());
}

TEST(AboutSettings, TheShippedSettingsNameTheUpdateSettingsEmpty)
{
    QFile f(testpaths::sourceDir() + QStringLiteral("/support/config/sysconfig.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    jsx::jsonVar settings;
    ASSERT_TRUE(settings.parse(f.readAll().toStdString()));
    for (const char* name : {"updateServer", "updateKey"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(settings.lookup(name).isString());
        EXPECT_EQ(settings.lookup(name).toQString(), QString());
    }
}

TEST_F(AboutTest, TheCheckOfAnInstallerSaysWhyItFails)
{
    const QByteArray installer = "installer" + QByteArray(1000, 'i');
    const QByteArray signature = key.sign(installer);
    // A second valid key pair: the signature is in order, but it belongs to a different public
    // key.
    SigningKey other;
    const QString ours = key.publicBase64();
    // An empty text means that the installer passed; otherwise the result is the message for the
    // planner.
    EXPECT_TRUE(About::signatureProblem(installer, signature, ours).isEmpty());
    // The signature is accepted as raw bytes and as Base64 text, here with the newline that a text
    // file ends with.
    EXPECT_TRUE(About::signatureProblem(installer, signature.toBase64() + "\n", ours).isEmpty());
    const QString refused = QStringLiteral("安装程序的签名校验失败，安装程序未启动。");
    EXPECT_EQ(About::signatureProblem(installer, signature, other.publicBase64()), refused);
    EXPECT_EQ(About::signatureProblem(installer + "x", signature, ours), refused);
    EXPECT_EQ(About::signatureProblem(installer, QByteArray(), ours), refused);
    // One byte short of the 64 that an Ed25519 signature has.
    EXPECT_EQ(About::signatureProblem(installer, signature.left(63), ours), refused);
    EXPECT_EQ(About::signatureProblem(installer, signature, QString()),
              QStringLiteral("未设置校验安装程序的密钥，安装程序未启动。"));
    // Twelve Base64 characters hold at most 9 bytes, too few for a 32-byte key. The test asks for
    // some message and leaves open which one.
    EXPECT_FALSE(About::signatureProblem(installer, signature, QStringLiteral("bm90IGEga2V5")).isEmpty());
}

// Escape, which the planner may be pressing for the drawing when the question comes up, does
// not answer it; closing its window answers no: nothing starts and the installer stays.
TEST_F(AboutTest, EscapeDoesNotAnswerTheQuestion)
{
    publish(QStringLiteral("7.7.1"), QStringLiteral("escaped"));
    // The question runs its own loop: it is driven from a timer.
    QPointer<QMessageBox> box;
    // It becomes valid at start(), which marks that the keys were sent; until then the closing
    // step below is held back.
    QElapsedTimer sinceEscape;
    bool openAfterEscape = false, closed = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (!box) {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Key events need an active window. This wait runs the event loop inside the timer's
            // slot, and box is already set by then, so a nested tick does not send the keys again.
            if (box && QTest::qWaitForWindowActive(box)) {
                // Escape goes to the focused widget, as a real key press would, and then to the
                // box itself, so neither route may close it.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), Qt::Key_Escape);
                QTest::keyClick(box, Qt::Key_Escape);
                sinceEscape.start();
            }
            return;
        }
        // The 300 ms leave time for a delayed close. The state is recorded before close() is
        // called, because afterwards it could not be told which of the two ended the box.
        if (!closed && sinceEscape.isValid() && sinceEscape.elapsed() > 300) {
            openAfterEscape = box->isVisible() && QApplication::activeModalWidget() == box;
            closed = true;
            box->close();
        }
    });
    drive.start(20);
    About::instance()->checkUpdate();
    // Waiting for the modal widget to go as well makes sure that the question's own loop has ended
    // before the results are read.
    ASSERT_TRUE(servicetest::waitFor([&] { return closed && !QApplication::activeModalWidget(); }));
    settle(100);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QFile::exists(About::instance()->installerPath(QStringLiteral("7.7.1"))));
}

// What runs is what was checked: a file put in the installer's place after the check is
// not what the desktop is handed.
TEST_F(AboutTest, TheCheckedBytesAreWhatRuns)
{
    publish(QStringLiteral("7.8.1"), QStringLiteral("swapped"));
    const QString path = About::instance()->installerPath(QStringLiteral("7.8.1"));
    QByteArray seen;
    bool swappedIn = false;
    // This opener replaces the fixture's. It still fills opened, which the wait below and the
    // cleanup in TearDown rely on.
    About::setOpener([&](const QUrl& url) {
        opened << url;
        QFile swapped(path);
        // 14 is the length of "something else", so swappedIn is true only when the whole text was
        // written.
        swappedIn = swapped.open(QIODevice::WriteOnly | QIODevice::Truncate) && swapped.write("something else") == 14;
        // Closing flushes the new content to disk before the handed-over file is read; otherwise
        // the swap could go unnoticed.
        swapped.close();
        QFile run(url.toLocalFile());
        seen = run.open(QIODevice::ReadOnly) ? run.readAll() : QByteArray();
        return true;
    });
    DialogAnswers answers;
    answers.button(QStringLiteral("是"));
    About::instance()->checkUpdate();
    ASSERT_TRUE(servicetest::waitFor([&] { return answers.allUsed() && !opened.isEmpty(); }));
    EXPECT_TRUE(swappedIn);
    EXPECT_EQ(seen, server.stored.value("zip/lumo/7.8.1.exe"));
    EXPECT_TRUE(openedPrivately());
}

TEST_F(AboutTest, TheQuestionWaitsForAnOpenDialog)
{
    publish(QStringLiteral("7.3.1"), QStringLiteral("later"));
    QDialog other(window());
    bool askedWhileOpen = false;
    QElapsedTimer clock;
    QElapsedTimer fetched;
    QTimer poll;
    // Once the installer and its signature are in, the question still waits for the dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The count takes in the installer and its .sig, so 2 means that both requests have
        // reached the server.
        if (!fetched.isValid() && server.count("7.3.1.exe") == 2)
            fetched.start();
        // While the dialog is open it must stay the active modal widget; a question on top of it
        // would take that place, and the flag keeps it once seen.
        askedWhileOpen = askedWhileOpen || QApplication::activeModalWidget() != &other;
        // The dialog stays 1.2 s after the second request, time enough for a question that did not
        // wait. The limit of 20 s ends exec() when the download never happens.
        if ((fetched.isValid() && fetched.elapsed() > 1200) || clock.elapsed() > 20000)
            other.reject();
    });
    // The timer fires once exec() below runs its loop, so the dialog is already modal when the
    // check starts.
    QTimer::singleShot(0, [&] {
        clock.start();
        poll.start(20);
        About::instance()->checkUpdate();
    });
    other.exec();
    poll.stop();
    EXPECT_FALSE(askedWhileOpen);
    // Tells that the dialog was closed after the download and not by the time limit, without which
    // the result above would prove little.
    EXPECT_TRUE(fetched.isValid());
    // Created after the dialog has gone, so that it answers the question that was held back and
    // does not touch the dialog itself.
    DialogAnswers answers;
    answers.button(QStringLiteral("否"));
    ASSERT_TRUE(servicetest::waitFor([&] { return answers.allUsed(); }));
    EXPECT_TRUE(answers.boxes().value(0).text.contains(QStringLiteral("7.3.1")));
}
