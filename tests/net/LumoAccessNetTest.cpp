/*
 * Drives the client of the online service from request to report against a ServiceServer in the
 * same process. The fixture points the settings at a fresh server; a test prepares the server's
 * replies or modes, starts a request through the shared client, and lets wait turn the event loop
 * until the request has reported. The report is then compared with what the server recorded, and
 * for downloads with the file on disk. Login state, token, picked show and timeouts belong to
 * LumoAccessNet and not to a request, so the order of calls within a test matters. Further tests
 * cover TLS, redirects, the trace and cancelling.
 */
#include "ServiceTestServer.h"
#include "TestCertificate.h"

#include "common/AppPaths.h"
#include "common/SysConfig.h"
#include "net/HttpHelpers.h"
#include "net/LumoAccessNet.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

namespace lumoaccesstest {

using namespace servicetest;

// What one request reported. done stays false when the wait ran out, which keeps a missing report
// apart from a failed request; reports shows a second one.
struct Outcome {
    bool done = false;
    bool ok = false;
    jsx::jsonVar obj;
    QString error;
    int reports = 0;
};

// Waits for the request's one report.
Outcome wait(LumoRequest* request, int ms = 10000)
{
    // Shared with the handler, because a request that reports after the wait has run out would
    // otherwise write to a local variable that is gone.
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(request, &LumoRequest::finished, [outcome](bool ok, jsx::jsonVar obj, QString error) {
        outcome->done = true;
        outcome->ok = ok;
        outcome->obj = obj;
        outcome->error = error;
        ++outcome->reports;
    });
    // The result is not used: a timeout shows as done still being false.
    waitFor([&] { return outcome->done; }, ms);
    // A short extra turn of the event loop, so that a second report would be counted too.
    QTest::qWait(20);
    return *outcome;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // The marker differs from the contents of an empty file, so a file that vanished cannot pass
    // for one that was emptied.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on. The file is closed on
    // return, so its bytes are there for the client to read.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// googletest builds a new fixture for each test, so the server's recorded requests and stored
// files start empty, while the client is the same object throughout the process.
class LumoAccessNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initNetworkManager();
        // The base address ends in a slash and endpoint names are appended to it. The token given
        // here is what requests carry before a login.
        useSettings({{"webServiceUrl", server.base()}, {"webToken", QStringLiteral("INITIAL-TOKEN")}});
        // The timeouts are static and some tests shorten them, so they are set again before each
        // test.
        LumoAccessNet::setTimeouts(30000, 60000);
    }
    // Runs after a failed ASSERT as well, so the next test does not start with this one's folder
    // override.
    void TearDown() override { overrideSupportDir(QString()); }

    bool logIn() { return wait(LumoAccessNet::instance()->login(server.email, server.password)).ok; }

    ServiceServer server;
    // Outlives the test: a handler connected to it that refers to local variables has to be
    // disconnected before the test ends.
    LumoAccessNet* client = LumoAccessNet::instance();
};

} // namespace lumoaccesstest

using namespace lumoaccesstest;

// A reply counts as success when it is a readable JSON object, its result is not false in one of
// the accepted spellings, and its msg is empty or absent. A text in msg turns even "result":true
// into a failure.
TEST_F(LumoAccessNetTest, ReplyRule)
{
    // Nested too deep to read (the program used to end on it).
    const std::string deep =
        R"({"result":true,"msg":"","data":)" + std::string(2000, '[') + std::string(2000, ']') + "}";
    // On success the receiver gets only the value of data. On a refusal it gets the whole reply,
    // and for text that cannot be parsed nothing. An array at the top is parsed and handed over,
    // but still reported as unreadable.
    const struct {
        const char* reply;
        bool ok;
        const char* obj;   // compact JSON of what the receiver gets
        const char* error; // part of the error text
    } cases[] = {
        {R"({"result":true,"msg":"","data":[]})", true, "[]", ""},
        {R"({"result":true,"msg":"show closed","data":[]})", false, R"({"data":[],"msg":"show closed","result":true})",
         "show closed"},
        {R"({"result":1,"data":[1]})", true, "[1]", ""},
        {R"({"result":"yes","msg":"","data":{"a":"b"}})", true, R"({"a":"b"})", ""},
        {R"({"msg":"","data":[]})", false, R"({"data":[],"msg":""})", "refused"},
        {R"({"result":"false","msg":"","data":[]})", false, R"({"data":[],"msg":"","result":"false"})", "refused"},
        {R"({"result":"FALSE","msg":""})", false, R"({"msg":"","result":"FALSE"})", "refused"},
        {R"({"result":"0","msg":""})", false, R"({"msg":"","result":"0"})", "refused"},
        {R"({"result":0,"msg":""})", false, R"({"msg":"","result":0})", "refused"},
        {R"([{"result":true}])", false, R"([{"result":true}])", "could not be read"},
        {R"({"result":true,"msg":"",})", false, "", "could not be read"},
        {"{\"result\":true,/*x*/\"msg\":\"\"}", false, "", "could not be read"},
        // Text after the one complete value (a notice of the server) is ignored.
        {R"({"result":true,"msg":"","data":[1]} {})", true, "[1]", ""},
        {"{\"result\":true,\"msg\":\"\",\"data\":[2]}\n<br />Notice: undefined index in /srv/x.php", true, "[2]", ""},
        {R"({"result":true,"msg":"","data":[3)", false, "", "could not be read"},
        {"{\"result\":true,\"msg\":\"\xff\"}", false, "", "could not be read"},
        {"", false, "", "could not be read"},
        {deep.c_str(), false, "", "could not be read"},
        {"<html><body>maintenance</body></html>", false, "", "could not be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The text under the endpoint's name is sent in place of the server's own answer.
        server.rawReplies["cad_get_showlist.php"] = c.reply;
        const Outcome o = wait(client->getShowlist());
        ASSERT_TRUE(o.done);
        EXPECT_EQ(o.reports, 1);
        EXPECT_EQ(o.ok, c.ok);
        // Members come out sorted by name, whatever order the reply had; white space at the ends
        // does not count.
        EXPECT_EQ(QString::fromStdString(o.obj.toJson()).trimmed(), QString::fromUtf8(c.obj));
        // For the successful rows the expected part is empty and matches any text, so the next
        // check is the one that demands no error there.
        EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.error))) << o.error.toStdString();
        EXPECT_EQ(o.error.isEmpty(), c.ok);
    }
}

TEST_F(LumoAccessNetTest, NumbersOfAnySizeBecomeTheirDecimalText)
{
    // The values are chosen around the limits: 3000000000 does not fit a signed 32-bit integer,
    // -9223372036854775809 is one below the smallest 64-bit integer, and 1e400 is beyond a double.
    // Going through a numeric type would change or lose them.
    server.rawReplies["cad_get_exhibitors.php"] =
        R"({"result":true,"msg":"","data":[{"id":3000000000,"exhibitors018":12.75,"exhibitors002":null},)"
        R"({"id":123456789012345678901234567890,"exhibitors018":-9223372036854775809,"exhibitors016":1e400},)"
        R"("not an object"]})";
    const Outcome o = wait(client->getExhst(QStringLiteral("523")));
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    QString error;
    const QVector<ExhibitorInfo> records = parseExhibitorList(o.obj, &error);
    // The element that is no object still yields a record, with an empty id, so rows keep the
    // positions they have in the reply.
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(records[0].id, QStringLiteral("3000000000"));
    // A fraction is cut off, so 12.75 becomes "12"; a null becomes an empty text, as in the
    // company name.
    EXPECT_EQ(records[0].boothNumber, QStringLiteral("12"));
    EXPECT_EQ(records[0].companyName, QString());
    EXPECT_EQ(records[1].id, QStringLiteral("123456789012345678901234567890"));
    EXPECT_EQ(records[1].boothNumber, QStringLiteral("-9223372036854775809"));
    EXPECT_EQ(records[1].decorationState, QStringLiteral("1e400"));
    EXPECT_EQ(records[2].id, QString());

    // A list that is not an array gives no rows and says so.
    for (const char* data : {R"({"id":"1"})", "null", R"("text")"}) {
        SCOPED_TRACE(data);
        jsx::jsonVar value;
        value.parse(data);
        // Emptied for each value, so that an error left from the round before cannot satisfy the
        // check.
        error.clear();
        EXPECT_TRUE(parseShowList(value, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(LumoAccessNetTest, RequestBodiesAreCompactSortedAndEndInALineFeed)
{
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    // The report is of no interest here, only the body the server recorded. Before a login that
    // body carries the token from the settings.
    wait(client->getShowlist());
    EXPECT_EQ(server.last("cad_get_showlist.php")->body, QByteArray("{\"token\":\"INITIAL-TOKEN\"}\n"));
    EXPECT_EQ(server.last("cad_get_showlist.php")->headers.value("content-type"), QByteArray("application/json"));

    ASSERT_TRUE(logIn());
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    EXPECT_EQ(server.last("cad_login.php")->body,
              QByteArray("{\"email\":\"planner@example.com\",\"pass\":\"Secret-Pass-71\"}\n"));

    // After the login the token handed out by the service takes the place of the one from the
    // settings.
    const QByteArray token = server.token.toUtf8();
    wait(client->getShowlist());
    EXPECT_EQ(server.last("cad_get_showlist.php")->body, "{\"token\":\"" + token + "\"}\n");
    wait(client->getExhst(QStringLiteral("523")));
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body, "{\"showid\":\"523\",\"token\":\"" + token + "\"}\n");
    wait(client->getFileList());
    EXPECT_EQ(server.last("cad_get_file.php")->body, "{\"token\":\"" + token + "\"}\n");
    // BoothWebData lists booth number, size and id in this order. All three are sent as text, and
    // the members inside a booth are sorted as well.
    wait(client->modifyExh(QList<BoothWebData>{{"A1", "9", "31"}, {"A2", "12", "32"}}));
    EXPECT_EQ(server.last("cad_up_exhibitors.php")->body,
              "{\"data\":[{\"booth_number\":\"A1\",\"booth_squ\":\"9\",\"id\":\"31\"},"
              "{\"booth_number\":\"A2\",\"booth_squ\":\"12\",\"id\":\"32\"}],\"token\":\""
                  + token + "\"}\n");
    // An empty list is sent as null and not as [], because no element was ever added to the value.
    wait(client->modifyExh(QList<BoothWebData>{}));
    EXPECT_EQ(server.last("cad_up_exhibitors.php")->body, "{\"data\":null,\"token\":\"" + token + "\"}\n");

    // The picked show replaces the setting's.
    LumoAccessNet::setShowId(QStringLiteral("205"));
    wait(client->getExhst(LumoAccessNet::showId()));
    EXPECT_EQ(server.last("cad_get_exhibitors.php")->body, "{\"showid\":\"205\",\"token\":\"" + token + "\"}\n");
}

// No show until one is picked; the one picked is kept in the settings for the next start.
TEST_F(LumoAccessNetTest, TheShowPickedIsKeptInTheSettings)
{
    // Holds as long as neither the session nor the settings name a show; the value stored next is
    // picked up without a new start.
    EXPECT_EQ(LumoAccessNet::showId(), QString());
    setSysConfig(QStringLiteral("showId"), QStringLiteral("190"));
    EXPECT_EQ(LumoAccessNet::showId(), QStringLiteral("190"));
    // No name is stored yet, so the id stands in for it.
    EXPECT_EQ(LumoAccessNet::showName(), QStringLiteral("190"));
    LumoAccessNet::setShow(QStringLiteral("7"), QStringLiteral("Spring fair"));
    EXPECT_EQ(getSysConfig(QStringLiteral("showId"), QString()), QStringLiteral("7"));
    EXPECT_EQ(getSysConfig(QStringLiteral("showName"), QString()), QStringLiteral("Spring fair"));
    // Forgets what the session holds in memory. The checks after it therefore prove that the id
    // and the name come back from the settings.
    LumoAccessNet::resetSession(); // a new start
    EXPECT_EQ(LumoAccessNet::showId(), QStringLiteral("7"));
    EXPECT_EQ(LumoAccessNet::showName(), QStringLiteral("Spring fair"));
    // Picking by id alone must not leave the old name in place: "8" is shown, not "Spring fair".
    LumoAccessNet::setShowId(QStringLiteral("8"));
    EXPECT_EQ(LumoAccessNet::showName(), QStringLiteral("8"));
}

// A refusal that names the token logs out and drops the token: requests after it carry
// none; other refusals leave the login as it was.
TEST_F(LumoAccessNetTest, ARefusedTokenEndsTheSession)
{
    ASSERT_TRUE(logIn());
    int ended = 0;
    const QMetaObject::Connection c = QObject::connect(client, &LumoAccessNet::sessionEnded, [&] { ++ended; });
    // The message does not mention the token, so this refusal concerns the one request and leaves
    // the login alone.
    server.rawReplies["cad_get_showlist.php"] = R"({"result":false,"msg":"no shows today"})";
    Outcome o = wait(client->getShowlist());
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    EXPECT_EQ(ended, 0);

    // Both a false result and the word "token" in the message, in upper or lower case, are needed
    // to end the session.
    const struct {
        const char* raw;
        bool refusal;
    } replies[] = {
        {R"({"result":false,"msg":"token expired"})", true},
        {R"({"result":0,"msg":"Invalid TOKEN"})", true},
        {R"({"result":false,"msg":"wrong show"})", false},
        {R"({"result":true,"msg":"","data":[]})", false},
    };
    for (const auto& r : replies) {
        SCOPED_TRACE(r.raw);
        // An earlier round may have ended the session, so each one begins with a new login; the
        // count is taken after it and covers only the request that follows.
        ASSERT_TRUE(logIn());
        const int before = ended;
        server.rawReplies["cad_get_exhibitors.php"] = r.raw;
        LumoRequest* request = client->getExhst(QStringLiteral("523"));
        bool refused = false;
        // Asked from inside the report, while the request surely still exists. The pointer is
        // captured by value for that reason too.
        QObject::connect(request, &LumoRequest::finished, [&, request] { refused = request->tokenRefused(); });
        o = wait(request);
        EXPECT_EQ(refused, r.refusal);
        EXPECT_EQ(ended - before, r.refusal ? 1 : 0);
        EXPECT_EQ(LumoAccessNet::isLoggedIn(), !r.refusal);
        if (r.refusal) {
            // The user gets this fixed sentence in place of the service's own message.
            EXPECT_EQ(o.error, QStringLiteral("The online service ended the login; please log in again."));
            // The next request carries an empty token: neither the refused one nor the one from
            // the settings is used again.
            wait(client->getFileList());
            EXPECT_EQ(server.last("cad_get_file.php")->body, QByteArray("{\"token\":\"\"}\n"));
        }
    }
    // The client lives on after this test, while ended does not.
    QObject::disconnect(c);
}

TEST_F(LumoAccessNetTest, LoginNeedsAPrintableToken)
{
    // Wrong password: the service's message, still logged out.
    Outcome o = wait(client->login(server.email, QStringLiteral("wrong")));
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.error.contains(QStringLiteral("wrong user or password"))) << o.error.toStdString();
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());

    // Four replies that claim success without a usable token: none at all, an empty one, a number,
    // and a text with a line break in it. A login must fail on all of them, although the password
    // is right.
    for (const char* reply :
         {R"({"result":true,"msg":"","data":{}})", R"({"result":true,"msg":"","data":{"token":""}})",
          R"({"result":true,"msg":"","data":{"token":42}})", R"({"result":true,"msg":"","data":{"token":"ab\ncd"}})"}) {
        SCOPED_TRACE(reply);
        server.rawReplies["cad_login.php"] = reply;
        o = wait(client->login(server.email, server.password));
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.error.isEmpty());
        EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    }
    // Lets the server answer logins by its own rules again.
    server.rawReplies.remove("cad_login.php");
    ASSERT_TRUE(logIn());
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    // A later failed login keeps the session.
    wait(client->login(server.email, QStringLiteral("wrong")));
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    // The flag alone would not show whether the failed login had replaced the token, so the next
    // request is checked for it.
    wait(client->getFileList());
    EXPECT_TRUE(server.last("cad_get_file.php")->body.contains(server.token.toUtf8()));
}

TEST_F(LumoAccessNetTest, RepliesReachOnlyTheRequestThatAsked)
{
    ASSERT_TRUE(logIn());
    server.addExhibitor(QStringLiteral("1"), QStringLiteral("11"), QStringLiteral("A1"), QStringLiteral("One"),
                        QStringLiteral("s"), QStringLiteral("H1"));
    server.addExhibitor(QStringLiteral("2"), QStringLiteral("21"), QStringLiteral("B1"), QStringLiteral("Two"),
                        QStringLiteral("s"), QStringLiteral("H2"));
    // Counts the signal of the client, which is raised for the answers of both requests; the
    // signals of the requests themselves are counted apart.
    int shared = 0;
    const QMetaObject::Connection c =
        QObject::connect(client, &LumoAccessNet::afterGetExhst, [&](bool, jsx::jsonVar) { ++shared; });
    // Both requests are started before the event loop turns, so they are under way together and go
    // to the same endpoint. Only the show id tells their answers apart.
    LumoRequest* first = client->getExhst(QStringLiteral("1"));
    LumoRequest* second = client->getExhst(QStringLiteral("2"));
    QVector<QString> firstIds, secondIds;
    int firstReports = 0, secondReports = 0;
    QObject::connect(first, &LumoRequest::finished, [&](bool, jsx::jsonVar obj, QString) {
        ++firstReports;
        for (const ExhibitorInfo& e : parseExhibitorList(obj, nullptr))
            firstIds.push_back(e.id);
    });
    QObject::connect(second, &LumoRequest::finished, [&](bool, jsx::jsonVar obj, QString) {
        ++secondReports;
        for (const ExhibitorInfo& e : parseExhibitorList(obj, nullptr))
            secondIds.push_back(e.id);
    });
    ASSERT_TRUE(waitFor([&] { return firstReports && secondReports; }));
    // Leaves time for an answer delivered twice or to the wrong request to show up in the
    // counters.
    QTest::qWait(50);
    EXPECT_EQ(firstReports, 1);
    EXPECT_EQ(secondReports, 1);
    EXPECT_EQ(firstIds, QVector<QString>{QStringLiteral("11")});
    EXPECT_EQ(secondIds, QVector<QString>{QStringLiteral("21")});
    EXPECT_EQ(shared, 2);
    QObject::disconnect(c);
}

TEST_F(LumoAccessNetTest, UploadSendsTheFilePartThenTheFieldsAndJudgesTheAnswer)
{
    ASSERT_TRUE(logIn());
    const QString dir = testpaths::tempDir();
    const QByteArray drawing = dwgBytes("AC1021", 70000);
    // The suffix is in capitals: it must be recognised all the same, and the name must be sent as
    // it is written.
    const QString plain = dir + QStringLiteral("/PLAN.DWG");
    writeFile(plain, drawing);
    Outcome o = wait(client->uploadFile(plain, QStringLiteral("523")));
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    const RecordedRequest* request = server.last("cad_upload_file_ok.php");
    ASSERT_TRUE(request);
    const QVector<FormPart> parts = parseForm(*request);
    // The file comes first, then the fields sorted by name: show_id before user_id.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].disposition, QByteArray("form-data; name=\"upfile\"; filename=\"PLAN.DWG\""));
    EXPECT_EQ(parts[0].contentType, QByteArray("application/octet-stream"));
    EXPECT_EQ(parts[0].body, drawing);
    EXPECT_EQ(parts[1].disposition, QByteArray("form-data; name=\"show_id\""));
    EXPECT_EQ(parts[1].body, QByteArray("523"));
    EXPECT_EQ(parts[2].disposition, QByteArray("form-data; name=\"user_id\""));
    // The field named user_id carries the token of the login.
    EXPECT_EQ(parts[2].body, server.token.toUtf8());
    EXPECT_EQ(server.stored.value("PLAN.DWG"), drawing);

    // The name goes out as UTF-8 with quotes and line breaks percent-encoded, as browsers
    // send it, through a file URL too; the server reads the whole name.
    const struct {
        const char* name;
        const char* sent;
    } names[] = {
        {"展馆 \"A\\B\".dwg", "展馆 %22A\\B%22.dwg"},
        {"line\nbreak.dwg", "line%0Abreak.dwg"},
        {"cr\r\n\".dwg", "cr%0D%0A%22.dwg"},
        {"100% 馆.dwg", "100% 馆.dwg"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        const QString odd = dir + QLatin1Char('/') + QString::fromUtf8(n.name);
        writeFile(odd, drawing);
        // The path goes in as a file URL, whose own escapes have to be undone first; otherwise the
        // name would reach the server encoded twice.
        o = wait(client->uploadFile(QUrl::fromLocalFile(odd).toString(), QStringLiteral("523")));
        EXPECT_TRUE(o.ok) << o.error.toStdString();
        const QVector<FormPart> oddParts = parseForm(*server.last("cad_upload_file_ok.php"));
        ASSERT_EQ(oddParts.size(), 3);
        EXPECT_EQ(oddParts[0].disposition, QByteArray("form-data; name=\"upfile\"; filename=\"") + n.sent + '"');
        EXPECT_EQ(oddParts[0].body, drawing);
        EXPECT_EQ(server.stored.value(n.sent), drawing);
    }

    // The service's refusal is reported with its message.
    server.token = QStringLiteral("OTHER");
    o = wait(client->uploadFile(plain, QStringLiteral("523")));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, QStringLiteral("The service refused the request: upload refused"));

    // Refused before anything is sent.
    const int sent = server.count("cad_upload_file_ok.php");
    writeFile(dir + QStringLiteral("/plan.tar.gz"), "x");
    writeFile(dir + QStringLiteral("/noext"), "x");
    // The first two names have a suffix without a known type or none, and the third file does not
    // exist. The refusal still arrives as a report from the event loop, because wait connects only
    // after uploadFile has returned.
    for (const char* name : {"/plan.tar.gz", "/noext", "/missing.dwg"}) {
        SCOPED_TRACE(name);
        o = wait(client->uploadFile(dir + QString::fromUtf8(name), QStringLiteral("523")));
        EXPECT_TRUE(o.done);
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.error.isEmpty());
    }
    // An unchanged count proves that the refusals were decided before anything was sent.
    EXPECT_EQ(server.count("cad_upload_file_ok.php"), sent);
}

TEST_F(LumoAccessNetTest, DownloadReplacesTheFileOnlyWithACompleteDrawing)
{
    ASSERT_TRUE(logIn());
    const QByteArray drawing = dwgBytes("AC1018", 300000);
    server.stored["hall 1.dwg"] = drawing;
    server.stored["a?b.dwg"] = dwgBytes("AC1032");
    // Arrives complete and without an HTTP error, but does not hold a drawing, so only a look at
    // the contents can refuse it.
    server.stored["notes.dwg"] = "plain text, no drawing";
    const QString dir = testpaths::tempDir();
    const QString target = dir + QStringLiteral("/hall.dwg");
    const QByteArray old = dwgBytes("AC1015", 100);
    writeFile(target, old);

    // Five ways to fail: an unknown file, a web page in place of the file, a connection cut
    // halfway, a server error, and a complete file that is no drawing.
    const struct {
        const char* name;
        Mode mode;
    } failing[] = {{"missing.dwg", Mode::Normal},
                   {"hall 1.dwg", Mode::Html},
                   {"hall 1.dwg", Mode::CutOff},
                   {"hall 1.dwg", Mode::ServerError},
                   {"notes.dwg", Mode::Normal}};
    for (const auto& c : failing) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(int(c.mode)));
        // The key is the folder in the address and so applies to downloads of any name.
        server.modes["upload/"] = c.mode;
        const Outcome o = wait(client->downloadFile(QString::fromUtf8(c.name), target));
        EXPECT_TRUE(o.done);
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(o.error.isEmpty());
        // After a failure the old drawing has to be there byte for byte, with no temporary file
        // beside it.
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_FALSE(QFile::exists(GpNetRep::temporaryPath(target)));
    }
    server.modes.clear();

    Outcome o = wait(client->downloadFile(QStringLiteral("hall 1.dwg"), target));
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(fileBytes(target), drawing);
    // The blank in the name is sent as %20.
    EXPECT_EQ(server.last("upload/")->path, QByteArray("/vupa/cad/upload/hall%201.dwg"));

    // The name is one path segment.
    o = wait(client->downloadFile(QStringLiteral("a?b.dwg"), dir + QStringLiteral("/ab.dwg")));
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_EQ(server.last("upload/")->path, QByteArray("/vupa/cad/upload/a%3Fb.dwg"));
    const int sent = server.count("upload/");
    // These names are empty, step to another folder or hold a separator, so they cannot be a
    // single path segment. They are refused without a request, as the count below shows.
    for (const char* name : {"../x.dwg", "", ".", "..", "a/b.dwg", "a\\b.dwg"}) {
        SCOPED_TRACE(name);
        o = wait(client->downloadFile(QString::fromUtf8(name), target));
        EXPECT_TRUE(o.done);
        EXPECT_FALSE(o.ok);
    }
    EXPECT_EQ(server.count("upload/"), sent);
    // Still the drawing downloaded above: the refused names were given the same target and must
    // not touch it.
    EXPECT_EQ(fileBytes(target), drawing);
}

TEST_F(LumoAccessNetTest, RequestsEndWithATimeOut)
{
    ASSERT_TRUE(logIn());
    // Short limits for the two requests below, which are meant to run into them.
    LumoAccessNet::setTimeouts(300, 300);
    server.modes["cad_get_showlist.php"] = Mode::Never;
    QElapsedTimer clock;
    clock.start();
    Outcome o = wait(client->getShowlist());
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, QStringLiteral("The online service did not answer in time.")) << o.error.toStdString();
    // A timeout hands over no data, not even a partial reply.
    EXPECT_TRUE(o.obj.isNull());

    // A download that stalls keeps the old file.
    server.stored["slow.dwg"] = dwgBytes();
    server.modes["upload/"] = Mode::Slow;
    // Ten times the limit, so the end can only come from the client's timeout.
    server.slowMs = 3000;
    const QString target = testpaths::tempDir() + QStringLiteral("/slow.dwg");
    writeFile(target, "old");
    o = wait(client->downloadFile(QStringLiteral("slow.dwg"), target));
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, QStringLiteral("The online service did not answer in time.")) << o.error.toStdString();
    EXPECT_EQ(fileBytes(target), QByteArray("old"));
    // The clock covers both requests: two limits of 300 ms and the short pauses in wait come to
    // well under a second. Waiting for the slow server would take at least 3000 ms.
    EXPECT_LT(clock.elapsed(), 2500);

    // A slow answer within the limit is taken.
    LumoAccessNet::setTimeouts(3000, 3000);
    server.modes["cad_get_showlist.php"] = Mode::Slow;
    server.slowMs = 400;
    o = wait(client->getShowlist());
    EXPECT_TRUE(o.ok) << o.error.toStdString();
}

TEST_F(LumoAccessNetTest, RepliesOverTheLimitAndErrorsClearTheData)
{
    QByteArray big = R"({"result":true,"msg":"","data":[")";
    // The text alone has the permitted size, and the JSON around it takes the reply over the
    // limit. The reply is well formed, so only its size can be the reason for the refusal.
    big += QByteArray(LumoAccessNet::kMaxReplyBytes, 'x');
    big += R"("]})";
    server.rawReplies["cad_get_file.php"] = big;
    Outcome o = wait(client->getFileList());
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.obj.isNull());
    EXPECT_TRUE(o.error.contains(QStringLiteral("too large"))) << o.error.toStdString();

    // Removes the oversized reply, so that the mode alone decides the answer.
    server.rawReplies.clear();
    server.modes["cad_get_file.php"] = Mode::ServerError;
    o = wait(client->getFileList());
    EXPECT_FALSE(o.ok);
    EXPECT_TRUE(o.obj.isNull());
    EXPECT_FALSE(o.error.isEmpty());
}

TEST_F(LumoAccessNetTest, PlainHttpOnlyToLoopback)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {{"https://expo.example.com/vupa/cad/", true}, {"http://127.0.0.1:8080/vupa/cad/", true},
                 {"http://127.9.1.2/vupa/cad/", true},         {"http://[::1]:80/vupa/cad/", true},
                 {"http://LOCALHOST/vupa/cad/", true},         {"http://expo.example.com/vupa/cad/", false},
                 {"http://10.0.0.1/vupa/cad/", false},         {"ftp://127.0.0.1/vupa/cad/", false},
                 {"http://127.0.0.1.example.com/", false},     {"not a url", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSecureOrLoopback(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    setSysConfig(QStringLiteral("webServiceUrl"), QStringLiteral("http://expo.example.com/vupa/cad/"));
    Outcome o = wait(client->login(server.email, server.password));
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.ok);
    // The request is refused for its address and the message names HTTPS, so the user can tell
    // what to change.
    EXPECT_TRUE(o.error.contains(QStringLiteral("HTTPS"))) << o.error.toStdString();
    setSysConfig(QStringLiteral("webServiceUrl"), QString());
    o = wait(client->getShowlist());
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_EQ(server.requests.size(), 0);
}

TEST_F(LumoAccessNetTest, CredentialsFollowNoRedirectToAnotherOrigin)
{
    // A second server on the same host has another port, and that already makes it another origin.
    ServiceServer elsewhere;
    server.modes["cad_login.php"] = Mode::Redirect;
    server.redirectTo = (elsewhere.base() + QStringLiteral("cad_login.php")).toUtf8();
    const Outcome o = wait(client->login(server.email, server.password));
    EXPECT_FALSE(o.ok);
    // Following the redirect would have repeated the login, password included, at the other
    // server.
    EXPECT_EQ(elsewhere.requests.size(), 0);
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
}

TEST_F(LumoAccessNetTest, SecretsNeverReachTheLog)
{
    // Static, because a message handler is a plain function pointer and its lambda cannot capture
    // a local list.
    static QStringList messages;
    messages.clear();
    // Messages go only to the list until the previous handler is put back, before the checks
    // start.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    ASSERT_TRUE(logIn());
    server.addShow(QStringLiteral("523"), QStringLiteral("Spring fair"));
    server.addFile(QStringLiteral("1"), QStringLiteral("523"), QStringLiteral("h.dwg"), dwgBytes());
    wait(client->getShowlist());
    wait(client->getExhst(QStringLiteral("523")));
    wait(client->getFileList());
    const QString file = testpaths::tempDir() + QStringLiteral("/up.dwg");
    writeFile(file, dwgBytes());
    wait(client->uploadFile(file, QStringLiteral("523")));
    wait(client->downloadFile(QStringLiteral("h.dwg"), testpaths::tempDir() + QStringLiteral("/h.dwg")));
    // The refused login uses a password of its own, so the check covers the failing path as well
    // as the successful one.
    wait(client->login(server.email, QStringLiteral("Other-Secret-93")));
    qInstallMessageHandler(previous);

    // An empty log would pass the checks below without proving anything. Together with the
    // endpoint's name at the end, this shows that the requests were in fact traced.
    EXPECT_GE(messages.size(), 5);
    for (const QString& m : messages) {
        EXPECT_FALSE(m.contains(server.password)) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("Other-Secret-93"))) << m.toStdString();
        EXPECT_FALSE(m.contains(server.token)) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("INITIAL-TOKEN"))) << m.toStdString();
    }
    EXPECT_TRUE(messages.join(QLatin1Char('\n')).contains(QStringLiteral("cad_login.php")));
}

TEST_F(LumoAccessNetTest, TlsWithACertificateTrustedThroughTheSettings)
{
    // The certificate names the address the client connects to; without this entry the host check
    // would fail even for a trusted certificate.
    const TestCertificate good = makeCertificate("IP:127.0.0.1,DNS:localhost");
    const QString caFile = testpaths::tempDir() + QStringLiteral("/ca.pem");
    // The server's own certificate serves as the file of trusted ones.
    writeFile(caFile, good.pem);
    ServiceServer tls(good.certificate, good.key);
    useSettings({{"webServiceUrl", tls.base()}, {"webCaFile", caFile}});
    Outcome o = wait(client->login(tls.email, tls.password));
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_TRUE(LumoAccessNet::isLoggedIn());
    ASSERT_EQ(tls.requests.size(), 1);

    // Without the trust, or with a certificate for another host, the login is refused.
    ServiceServer untrusted(good.certificate, good.key);
    // The same certificate as before, but the settings no longer name the file with the trusted
    // ones.
    useSettings({{"webServiceUrl", untrusted.base()}});
    o = wait(client->login(untrusted.email, untrusted.password));
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    // No request arrived: the connection ended in the TLS handshake, before the email and password
    // were sent.
    EXPECT_EQ(untrusted.requests.size(), 0);

    // This one is trusted through the settings, so the host name is the only thing left that can
    // refuse it.
    const TestCertificate other = makeCertificate("DNS:expo.example.com");
    writeFile(caFile, other.pem);
    ServiceServer wrongHost(other.certificate, other.key);
    useSettings({{"webServiceUrl", wrongHost.base()}, {"webCaFile", caFile}});
    o = wait(client->login(wrongHost.email, wrongHost.password));
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
    EXPECT_EQ(wrongHost.requests.size(), 0);
    EXPECT_EQ(tls.requests.size(), 1);
}

// Messages written while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        // The list is static and may still hold the messages of an earlier capture. Two captures
        // alive at once would share it, so they have to follow one another.
        messages().clear();
        // The earlier handler is kept for the destructor; until then messages are collected and
        // not passed on to it.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { messages() << text; });
    }
    ~TraceCapture() { qInstallMessageHandler(m_previous); }
    // Static, so that the handler, which cannot capture anything, reaches the list without an
    // object.
    static QStringList& messages()
    {
        static QStringList m;
        return m;
    }
    bool contains(const QString& text) const
    {
        // Messages are searched one by one: a text that is spread over two of them is not found.
        for (const QString& m : messages())
            if (m.contains(text))
                return true;
        return false;
    }

private:
    QtMessageHandler m_previous;
};

// The user's sentence is compared in full, so a technical detail that slips into it fails the
// test; the detail is looked for in the trace instead.
TEST_F(LumoAccessNetTest, EveryFailureIsOneSentenceAndTheDetailGoesToTheTrace)
{
    ASSERT_TRUE(logIn());
    // Where traced is null nothing is asked of the trace.
    const struct {
        Mode mode;
        const char* raw; // a reply given as it stands, or null
        const char* said;
        const char* traced; // part of the trace, or null
    } cases[] = {
        {Mode::ServerError, nullptr, "The online service answered with error 500.", "server replied"},
        {Mode::Html, nullptr, "The reply of the service could not be read.", nullptr},
        {Mode::Normal, R"({"result":true,"msg":"","data":[)", "The reply of the service could not be read.", nullptr},
        {Mode::CutOff, nullptr, "The connection to the online service was closed.", "cad_get_file.php"},
        {Mode::Never, nullptr, "The online service did not answer in time.", "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Only the case that waits for the timeout gets a short one: a loaded machine may take longer
        // than that to answer the others.
        const int timeoutMs = c.mode == Mode::Never ? 400 : 3000;
        LumoAccessNet::setTimeouts(timeoutMs, timeoutMs);
        server.modes["cad_get_file.php"] = c.mode;
        // The reply of an earlier row must not stand in for the answer the mode is to give.
        server.rawReplies.remove("cad_get_file.php");
        if (c.raw)
            server.rawReplies["cad_get_file.php"] = c.raw;
        // Created after the preparations and gone at the end of the round, so it holds the
        // messages of this one request.
        TraceCapture trace;
        const Outcome o = wait(client->getFileList());
        ASSERT_TRUE(o.done);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, QString::fromUtf8(c.said));
        if (c.traced) {
            EXPECT_TRUE(trace.contains(QString::fromUtf8(c.traced)))
                << TraceCapture::messages().join('\n').toStdString();
        }
    }

    // Nobody listening at the address.
    setSysConfig(QStringLiteral("webServiceUrl"), closedServiceBase());
    TraceCapture trace;
    const Outcome o = wait(client->getFileList());
    EXPECT_EQ(o.error, QStringLiteral("The online service cannot be reached."));
    // The system's reason, a refused connection, belongs in the trace, while the user's sentence
    // only says that the service cannot be reached.
    EXPECT_TRUE(trace.contains(QStringLiteral("refused"))) << TraceCapture::messages().join('\n').toStdString();
}

TEST_F(LumoAccessNetTest, TextAfterTheReplyIsTraced)
{
    // The first value is complete, so the request succeeds; the notice behind it is ignored in the
    // result but has to remain visible in the trace.
    server.rawReplies["cad_get_showlist.php"] = "{\"result\":true,\"msg\":\"\",\"data\":[]}\nNotice: quota low";
    TraceCapture trace;
    const Outcome o = wait(client->getShowlist());
    EXPECT_TRUE(o.ok) << o.error.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Notice: quota low")))
        << TraceCapture::messages().join('\n').toStdString();
}

TEST_F(LumoAccessNetTest, ACancelledLoginLogsNobodyIn)
{
    server.modes["cad_login.php"] = Mode::Slow;
    server.slowMs = 300;
    LumoRequest* request = client->login(server.email, server.password);
    // wait is not used here, because the cancelling has to happen between the request and its
    // report.
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(request, &LumoRequest::finished, [outcome](bool ok, jsx::jsonVar, QString error) {
        outcome->done = true;
        outcome->ok = ok;
        outcome->error = error;
    });
    // Cancels only once the server has the login and is holding back its answer; earlier, there
    // would be no answer under way to ignore.
    ASSERT_TRUE(waitFor([&] { return server.count("cad_login.php") == 1; }));
    request->cancel();
    // 200 ms is less than the server's delay of 300 ms, so a report within this time comes from
    // the cancelling and not from the answer.
    ASSERT_TRUE(waitFor([&] { return outcome->done; }, 200));
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->error, QStringLiteral("The transfer was cancelled."));
    // Waits past the moment the answer was due. If it were still taken, its token would log the
    // user in here.
    QTest::qWait(600);
    EXPECT_FALSE(LumoAccessNet::isLoggedIn());
}
