/*
 * Checks the posting helpers and the text functions around them: upload types, file URLs, masking
 * for the trace and the reading of replies. The network tests post to a ServiceServer, wait until
 * the callback has counted the end, and then look at the request the server recorded. The last two
 * tests tie parseJsonReply to the settings file and to the general JSON parser by giving both
 * sides the same texts, so a change to one reader alone shows up here.
 */
#include "ServiceTestServer.h"

#include "net/HttpHelpers.h"

#include "common/AppPaths.h"
#include "common/SysConfig.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace servicetest;

namespace httpposttest {
// One counter can serve several requests in a row; a test then waits for 1, then 2. It has to
// outlive them, since the callback gets its address.
struct Ended {
    int finished = 0;
};
void countEnd(int finished, QNetworkReply*, qint64, qint64, void* para)
{
    // Progress calls come through the same callback with finished at 0 and are not counted.
    if (finished)
        ++static_cast<Ended*>(para)->finished;
}
} // namespace httpposttest

using namespace httpposttest;

TEST(HttpPost, UploadTypesBySuffix)
{
    // The text after the last dot decides, in upper or lower case: "a.b.pdf" is a PDF, while
    // "plan.tar.gz" is looked up as "gz" and has no type. An empty type stands for a suffix that
    // is absent or not known.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"PLAN.DWG", "application/octet-stream"},
                 {"hall.dwg", "application/octet-stream"},
                 {"a.b.pdf", "application/pdf"},
                 {"photo.JPG", "image/jpeg"},
                 {"sheet.xlsx", "application/vnd.ms-excel"},
                 {"clip.3gp", "video/3gpp"},
                 {"plan.tar.gz", ""},
                 {"noext", ""},
                 {"trailing.", ""},
                 {"x.unknown", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(uploadMediaType(QString::fromLatin1(c.name)), QString::fromLatin1(c.type)) << c.name;
}

TEST(HttpPost, LocalFilePathOfFileUrls)
{
    EXPECT_EQ(localFilePath(QStringLiteral("file:///srv/plans/a.dwg")), QStringLiteral("/srv/plans/a.dwg"));
    // The escapes %E5%B1%95 are the three UTF-8 bytes of one character and have to be decoded
    // together.
    EXPECT_EQ(localFilePath(QStringLiteral("file:///srv/plans/%E5%B1%95.dwg")), QStringLiteral("/srv/plans/展.dwg"));
    EXPECT_EQ(localFilePath(QStringLiteral("/srv/plans/a.dwg")), QStringLiteral("/srv/plans/a.dwg"));
    // "D:" has the form of a URL scheme, yet the path must come back unchanged, as must an address
    // with a scheme other than file.
    EXPECT_EQ(localFilePath(QStringLiteral("D:/plans/a.dwg")), QStringLiteral("D:/plans/a.dwg"));
    EXPECT_EQ(localFilePath(QStringLiteral("https://expo.example.com/a.dwg")),
              QStringLiteral("https://expo.example.com/a.dwg"));
}

TEST(HttpPost, TraceMasksSecretsAtAnyDepth)
{
    // The secrets sit at the top, in an object inside an array, and one object deeper, so masking
    // only the outer members would leave "tk2" and "pw3" readable.
    const QString trace = maskedJsonTrace(
        QStringLiteral(R"({"email":"a@b","pass":"pw1","data":[{"token":"tk2","x":{"pass":"pw3"}}],"token":"tk4"})"));
    for (const char* secret : {"pw1", "tk2", "pw3", "tk4"})
        EXPECT_FALSE(trace.contains(QLatin1String(secret))) << secret;
    EXPECT_TRUE(trace.contains(QStringLiteral("\"email\":\"a@b\"")));
    // Exactly four masks: one for each secret and none for another value.
    EXPECT_EQ(trace.count(QStringLiteral("***")), 4);
    // Text that is not JSON is not shown.
    EXPECT_FALSE(maskedJsonTrace(QStringLiteral("pass=pw5&token=tk6")).contains(QStringLiteral("pw5")));
}

TEST(HttpPost, JsonTextGoesOutAsItStands)
{
    initNetworkManager();
    ServiceServer server;
    Ended ended;
    // The text is sent as UTF-8 without being parsed and written anew, so "é" becomes two bytes
    // and no line feed is added.
    httpPostJson(server.base() + QStringLiteral("cad_get_showlist.php"), QStringLiteral("{\"token\":\"é\"}"), countEnd,
                 &ended);
    ASSERT_TRUE(waitFor([&] { return ended.finished == 1; }));
    EXPECT_EQ(server.requests.value(0).body, QStringLiteral("{\"token\":\"é\"}").toUtf8());
    EXPECT_EQ(server.requests.value(0).method, QByteArray("POST"));
}

TEST(HttpPost, MultipartFieldsFollowTheFileAsText)
{
    initNetworkManager();
    ServiceServer server;
    const QString file = testpaths::tempDir() + QStringLiteral("/h.dwg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dwgBytes());
    }
    jsx::jsonVar fields;
    // The fields are set in the order user_id, show_id, none, but go out sorted by name, which is
    // why "none" is the first part after the file.
    fields.member("user_id").setInt(42);
    // A real number is cut to its whole part: 7.9 is sent as "7", not rounded to "8".
    fields.member("show_id").setDouble(7.9);
    // Naming a member is enough to create it; without a value it is sent as a part with an empty
    // body.
    fields.member("none");
    Ended ended;
    ASSERT_TRUE(httpPostMultipart(server.base() + QStringLiteral("form.php"), file, fields, countEnd, &ended));
    ASSERT_TRUE(waitFor([&] { return ended.finished == 1; }));
    QVector<FormPart> parts = parseForm(server.requests.value(0));
    // The file part and three fields.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].body, dwgBytes());
    EXPECT_EQ(parts[1].disposition, QByteArray("form-data; name=\"none\""));
    EXPECT_EQ(parts[1].body, QByteArray());
    EXPECT_EQ(parts[2].body, QByteArray("7"));
    EXPECT_EQ(parts[3].body, QByteArray("42"));

    // A jsonVar without members adds no parts, so the form holds the file alone.
    ASSERT_TRUE(httpPostMultipart(server.base() + QStringLiteral("form.php"), file, jsx::jsonVar(), countEnd, &ended));
    ASSERT_TRUE(waitFor([&] { return ended.finished == 2; }));
    parts = parseForm(server.requests.value(1));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_TRUE(parts[0].disposition.contains("name=\"upfile\""));

    // Nothing is sent and nothing is called for a missing file.
    EXPECT_FALSE(httpPostMultipart(server.base() + QStringLiteral("form.php"), file + QStringLiteral(".missing.dwg"),
                                   fields, countEnd, &ended));
    // Gives a request sent by mistake time to arrive before the counts are compared.
    QTest::qWait(100);
    EXPECT_EQ(ended.finished, 2);
    EXPECT_EQ(server.requests.size(), 2);
}

// A service's reply and the settings file refuse the same texts: what a reply cannot be
// read from, the settings take as damaged (their next write keeps the file aside, whatever
// members could be saved); what a reply reads, the settings read as sound, with the same values.
TEST(HttpPost, RepliesAndTheSettingsFileRefuseTheSameTexts)
{
    // reads is the expected verdict of both readers. Numbers outside the range of 64 bits or of a
    // double are still sound JSON, while comments, repeated members and invalid UTF-8 are not
    // accepted.
    const struct {
        const char* name;
        QByteArray text;
        bool reads;
    } cases[] = {
        {"plain", R"({"a":"1","b":2})", true},
        {"Chinese", "{\"a\":\"\xe5\xb1\x95\xe4\xbd\x8d\"}", true},
        {"blanks around", " \n{\"a\":\"1\"}\n\n", true},
        {"a number too large for 64 bits", R"({"a":"1","n":123456789012345678901234567890})", true},
        {"a real beyond a double", R"({"a":"1","r":1e999})", true},
        {"a line comment", "{\"a\":\"1\" // kept\n}", false},
        {"a block comment", R"({/* note */"a":"1"})", false},
        {"a repeated member", R"({"a":"1","a":"2"})", false},
        {"invalid UTF-8", "{\"a\":\"\xff\xfe\"}", false},
        {"single quotes", "{'a':'1'}", false},
        {"a trailing comma", R"({"a":"1",})", false},
        {"not a number", R"({"a":NaN})", false},
    };
    const QString dir = testpaths::tempDir();
    // From here on the settings file lies in the test's own folder; its config folder has to exist
    // before the file can be written below.
    overrideSupportDir(dir);
    QDir().mkpath(dir + QStringLiteral("/config"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jsx::jsonVar reply;
        EXPECT_EQ(parseJsonReply(c.text, reply), c.reads);

        // A copy set aside in an earlier round would make a sound text look damaged.
        QFile::remove(sysConfigPath() + QStringLiteral(".bad"));
        {
            QFile f(sysConfigPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        // Read before the write below, which replaces the text under test. Only for a sound text
        // is the value compared with the reply's.
        const QString a = getSysConfig(QStringLiteral("a"), QStringLiteral("default"));
        if (c.reads) {
            EXPECT_EQ(a, reply.member("a").toQString());
        }
        // The write has to succeed over a damaged file too; whether the ".bad" file appears tells
        // how the old text was judged.
        EXPECT_TRUE(setSysConfig(QStringLiteral("written"), QStringLiteral("1")));
        EXPECT_EQ(QFileInfo::exists(sysConfigPath() + QStringLiteral(".bad")), !c.reads) << "kept aside as damaged";
    }
    overrideSupportDir(QString());
}

// A reply is read as the program reads any JSON text: the same texts after the value are
// left over, the same depth is too deep.
TEST(HttpPost, RepliesParseAsOtherJsonText)
{
    // nested(2) gives "[[1]]".
    const auto nested = [](int depth) { return QByteArray(depth, '[') + "1" + QByteArray(depth, ']'); };
    // The object around "d" counts as one level: with kMaxJsonDepth - 1 arrays inside, the text is
    // exactly at the limit, and with kMaxJsonDepth arrays it is one level over.
    const QByteArray cases[] = {
        "{\"a\":\"1\"}x",
        "[1,2]\n<br />Notice: undefined index",
        "{\"a\":\"}\"} {\"b\":2}",
        "{\"a\":1",
        "x{}",
        "{\"d\":" + nested(jsx::kMaxJsonDepth - 1) + "}",
        "{\"d\":" + nested(jsx::kMaxJsonDepth) + "}",
        "{\"d\":" + nested(2000) + "}",
        "[" + nested(100000) + "]",
    };
    for (const QByteArray& text : cases) {
        // Cut to 60 bytes, since the deepest text is about 200000 bytes long.
        SCOPED_TRACE(text.left(60).toStdString());
        jsx::jsonVar reply, general;
        const bool readAsReply = parseJsonReply(text, reply);
        // The verdict itself is not written down here, only that both parsers agree, including on
        // the value left after a failure.
        EXPECT_EQ(readAsReply, general.parse(text.toStdString()));
        EXPECT_TRUE(reply.equals(general));
    }
    jsx::jsonVar deep;
    // Pins the limit itself: the outer bracket and kMaxJsonDepth - 1 inner ones can be read, one
    // more cannot.
    EXPECT_TRUE(parseJsonReply("[" + nested(jsx::kMaxJsonDepth - 1) + "]", deep));
    EXPECT_FALSE(parseJsonReply("[" + nested(jsx::kMaxJsonDepth) + "]", deep));
}
