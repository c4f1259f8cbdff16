/*
 * Pins down how the JSON value wrapper behaves when it is read, changed, converted, parsed and
 * stored. The wrappers that member, element and at return refer into their parent, so setting one
 * changes the parent, while copies are independent. Some accessors reshape the value they are
 * called on and others leave it alone, and callers rely on that difference. Wrong kinds, odd
 * numbers and broken text give nulls, clamped values or false instead of exceptions.
 */
#include "common/JsonVar.h"

#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using jsx::jsonVar;

// Merely asking for a member has an effect: the null becomes an object and the key appears at once
// with a null value. lookup reads without this change.
TEST(JsonVar, MemberOnNullMakesObject)
{
    jsonVar v;
    jsonVar m = v.member("a");
    EXPECT_TRUE(m.isNull());
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.toJson(), "{\"a\":null}\n");
}

// The text is dropped when the string becomes an object, which leaves the new key as its single
// member.
TEST(JsonVar, MemberOnStringReplacesIt)
{
    jsonVar v("text");
    v.member("k").setString("x");
    EXPECT_TRUE(v.isObject());
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(v.member("k").toString(), "x");
}

TEST(JsonVar, MemberWrapperWritesIntoParent)
{
    jsonVar v;
    jsonVar m = v.member("n");
    m.setInt(5);
    EXPECT_EQ(v.member("n").toInt(), 5);
    // Assigning to the temporary wrapper has to store the value in the parent; replacing only the
    // wrapper's own content would lose it.
    v.member("s") = jsonVar("abc");
    EXPECT_EQ(v.member("s").toString(), "abc");
}

TEST(JsonVar, CopyIsDeep)
{
    jsonVar v;
    v.member("a").setInt(1);
    jsonVar copy(v);
    v.member("a").setInt(2);
    EXPECT_EQ(copy.member("a").toInt(), 1);
    jsonVar assigned;
    // Assigning to a variable that stands alone makes a copy, so it keeps 2 when the source later
    // becomes 3.
    assigned = v;
    v.member("a").setInt(3);
    EXPECT_EQ(assigned.member("a").toInt(), 2);
    // Self-assignment must not release the value before copying it.
    assigned = assigned;
    EXPECT_EQ(assigned.member("a").toInt(), 2);
}

// Reading past either end gives null and leaves the size at 2, yet a wrapper for an existing
// element still writes through, which turns [1,2] into [1,7].
TEST(JsonVar, ReadsOutsideAnArrayGiveNullAndNeverGrowIt)
{
    jsonVar v;
    ASSERT_TRUE(v.parse("[1,2]"));
    EXPECT_TRUE(v.at(2).isNull());
    EXPECT_TRUE(v.at(-1).isNull());
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v.at(1).toInt(), 2);
    v.at(1).setInt(7);
    EXPECT_EQ(v.toJson(), "[1,7]\n");

    // Unlike member, at does not turn a null into a container.
    jsonVar empty;
    EXPECT_TRUE(empty.at(0).isNull());
    EXPECT_TRUE(empty.isNull());
}

// Writing index 2 of an empty array fills 0 and 1 with nulls. A negative index gives null and adds
// nothing, and a string is replaced by an array.
TEST(JsonVar, ElementGrowsTheArray)
{
    jsonVar v;
    ASSERT_TRUE(v.parse("[]"));
    v.element(2).setInt(9);
    EXPECT_EQ(v.toJson(), "[null,null,9]\n");
    EXPECT_TRUE(v.element(-1).isNull());
    EXPECT_EQ(v.size(), 3);
    jsonVar s("x");
    s.element(0).setBool(true);
    EXPECT_EQ(s.toJson(), "[true]\n");
}

// Text form of every kind; a real keeps its fraction and large integers stay exact.
TEST(JsonVar, TextForm)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it shows that integers do not
    // pass through one. A whole real such as 3.0 loses its point. Arrays and objects use their
    // compact JSON, with keys sorted and a closing newline that scalars do not get.
    struct Case {
        const char* json;
        const char* text;
    } cases[] = {
        {"2.75", "2.75"},
        {"-2.5", "-2.5"},
        {"3.0", "3"},
        {"true", "true"},
        {"false", "false"},
        {"null", ""},
        {"\"hi\"", "hi"},
        {"12", "12"},
        {"9007199254740993", "9007199254740993"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1e300", "1e+300"},
        {"[1,\"a\"]", "[1,\"a\"]\n"},
        {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}\n"},
    };
    for (const Case& c : cases) {
        jsonVar v;
        ASSERT_TRUE(v.parse(c.json)) << c.json;
        EXPECT_EQ(v.toString(), c.text) << c.json;
        EXPECT_EQ(v.toQString(), QString::fromUtf8(c.text)) << c.json;
    }
}

// Numbers convert to each width without throwing, clamped at the ends of its range.
TEST(JsonVar, NumericConversions)
{
    // Fractions are cut towards zero, so -2.75 gives -2. 4294967296 is 2^32 and clamps to
    // 2147483647 as an int, where plain truncation would give 0. Strings are read as numbers when
    // they hold one; as a bool, a string or array is true when it is not empty, so "abc" is 0 but
    // true.
    struct Case {
        const char* json;
        int asInt;
        int64_t asInt64;
        double asDouble;
        bool asBool;
    } cases[] = {
        {"2.75", 2, 2, 2.75, true},
        {"-2.75", -2, -2, -2.75, true},
        {"0", 0, 0, 0.0, false},
        {"4294967296", 2147483647, 4294967296LL, 4294967296.0, true},
        {"-4294967296", -2147483647 - 1, -4294967296LL, -4294967296.0, true},
        {"18446744073709551615", 2147483647, INT64_MAX, 18446744073709551615.0, true},
        {"1e300", 2147483647, INT64_MAX, 1e300, true},
        {"\"42\"", 42, 42, 42.0, true},
        {"\"4.5\"", 4, 4, 4.5, true},
        {"\"abc\"", 0, 0, 0.0, true},
        {"\"\"", 0, 0, 0.0, false},
        {"true", 1, 1, 1.0, true},
        {"null", 0, 0, 0.0, false},
        {"[]", 0, 0, 0.0, false},
        {"[0]", 0, 0, 0.0, true},
        {"{}", 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        jsonVar v;
        ASSERT_TRUE(v.parse(c.json)) << c.json;
        EXPECT_EQ(v.toInt(), c.asInt) << c.json;
        EXPECT_EQ(v.toInt64(), c.asInt64) << c.json;
        EXPECT_DOUBLE_EQ(v.toDouble(), c.asDouble) << c.json;
        EXPECT_EQ(v.toBool(), c.asBool) << c.json;
    }
    // A negative number clamps to 0 as unsigned instead of wrapping to 4294967295.
    jsonVar neg(-1);
    EXPECT_EQ(neg.toUInt(), 0u);
    EXPECT_FALSE(neg.isUInt());
}

TEST(JsonVar, Int64RoundTrip)
{
    jsonVar v(int64_t(1700000000123LL));
    EXPECT_TRUE(v.isInt64());
    EXPECT_EQ(v.toInt64(), 1700000000123LL);
    EXPECT_EQ(v.toString(), "1700000000123");
    EXPECT_EQ(v.toJson(), "1700000000123\n");
}

TEST(JsonVar, WriteForms)
{
    jsonVar v;
    // A null value on its own writes nothing at all, although a null inside an object or array is
    // written as null.
    EXPECT_EQ(v.toJson(), "");
    ASSERT_TRUE(v.parse("{}"));
    EXPECT_EQ(v.toJson(), "{}\n");
    ASSERT_TRUE(v.parse("{\"a\":[1,2],\"b\":{\"c\":\"d\"}}"));
    // The styled form indents with tabs, puts spaces around the colon and starts a nested
    // container on a line of its own.
    EXPECT_EQ(v.toStyledJson(),
              "{\n\t\"a\" : \n\t[\n\t\t1,\n\t\t2\n\t],\n\t\"b\" : \n\t{\n\t\t\"c\" : \"d\"\n\t}\n}\n");
}

TEST(JsonVar, ChineseStaysUtf8)
{
    jsonVar v;
    v.member("name").setString(QStringLiteral("标摊"));
    EXPECT_EQ(v.toJson(), std::string("{\"name\":\"") + QStringLiteral("标摊").toStdString() + "\"}\n");
    EXPECT_EQ(v.member("name").toQString(), QStringLiteral("标摊"));
    EXPECT_EQ(v.member("name").toWString(), L"标摊");
    jsonVar w(L"展位");
    EXPECT_EQ(w.toQString(), QStringLiteral("展位"));
    // The emoji takes two units where wchar_t has 16 bits and one where it has 32; the round trip
    // has to hold for both.
    EXPECT_EQ(jsx::toWideString(jsx::toNarrowString(L"馆A😀")), L"馆A😀");
}

TEST(JsonVar, ParseFailures)
{
    jsonVar v(3);
    // Empty and null input is refused without touching the value, which still reads 3 afterwards.
    EXPECT_FALSE(v.parse(""));
    EXPECT_FALSE(v.parse(static_cast<const char*>(nullptr)));
    EXPECT_EQ(v.toInt(), 3);
    EXPECT_FALSE(v.parse("{\"a\":"));
}

// Text after a complete object or array is left over, not a failure; after anything else
// it is (the web client's replies follow the same rule).
TEST(JsonVar, TextAfterTheValue)
{
    // The rest is returned without surrounding white space. A closing brace inside a string, even
    // after an escaped quote, does not end the value. For rows that fail, the last two columns are
    // not compared.
    const struct {
        const char* text;
        bool ok;
        const char* json; // compact form of what was read
        const char* rest;
    } cases[] = {
        {"{\"a\":\"1\"}x", true, "{\"a\":\"1\"}", "x"},
        {" [1,2] \n<br>notice\n", true, "[1,2]", "<br>notice"},
        {"{\"a\":\"}\"} {\"b\":2}", true, "{\"a\":\"}\"}", "{\"b\":2}"},
        {"{\"a\":\"x\\\"}\"}]", true, "{\"a\":\"x\\\"}\"}", "]"},
        {"{\"a\":1}\n\t ", true, "{\"a\":1}", ""},
        {"3 x", false, "", ""},
        {"\"s\" x", false, "", ""},
        {"{\"a\":1", false, "", ""},
        {"x{}", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        jsonVar v;
        // Starts with a marker so that the row expecting an empty rest fails if parse never writes
        // to it.
        std::string rest = "before";
        EXPECT_EQ(v.parse(std::string(c.text), &rest), c.ok);
        if (c.ok) {
            EXPECT_EQ(v.toJson(), std::string(c.json) + "\n");
            EXPECT_EQ(rest, c.rest);
        }
    }
}

// Wraps a single 1 in depth pairs of brackets: nested(3) gives [[[1]]].
std::string nested(int depth, const char* open = "[", const char* close = "]")
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += "1";
    for (int i = 0; i < depth; ++i)
        s += close;
    return s;
}

// Nesting beyond the limit is unreadable (it used to end the program); brackets inside
// strings do not count.
TEST(JsonVar, DeepNestingDoesNotParse)
{
    jsonVar v;
    // Tests both sides of the boundary: the limit itself still parses and one level more does not.
    EXPECT_TRUE(v.parse(nested(jsx::kMaxJsonDepth)));
    EXPECT_FALSE(v.parse(nested(jsx::kMaxJsonDepth + 1)));
    // Here the failure does clear the value, since the array parsed just before is gone.
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.parse(nested(2000)));
    EXPECT_FALSE(v.parse(nested(100000)));
    std::string objects;
    for (int i = 0; i < 2000; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(2000, '}');
    EXPECT_FALSE(v.parse(objects));
    EXPECT_TRUE(v.parse("{\"s\":\"" + std::string(5000, '[') + "\"}"));
    EXPECT_EQ(v.lookup("s").toString(), std::string(5000, '['));

    // Loading from a file has to obey the same limit as parsing from memory.
    const QString path = testpaths::tempDir() + QStringLiteral("/deep.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString("{\"a\":" + nested(2000) + "}"));
    // Closing flushes the text; otherwise loadFile could fail on an incomplete file for the wrong
    // reason.
    f.close();
    EXPECT_FALSE(v.loadFile(path));
}

// Equality works both ways and ignores the order in which keys were written. Names come back
// sorted, and a value that is not an object gives an empty list or, in the vector form, false.
TEST(JsonVar, EqualsAndMemberNames)
{
    jsonVar a, b;
    EXPECT_TRUE(a.equals(b));
    b.setInt(1);
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(b.equals(a));
    ASSERT_TRUE(a.parse("{\"z\":1,\"a\":[1]}"));
    ASSERT_TRUE(b.parse("{\"a\":[1],\"z\":1}"));
    EXPECT_TRUE(a.equals(b));
    EXPECT_EQ(a.memberNames(), (QStringList{QStringLiteral("a"), QStringLiteral("z")}));
    EXPECT_TRUE(jsonVar(5).memberNames().isEmpty());
    std::vector<std::string> names;
    EXPECT_FALSE(jsonVar("s").memberNames(names));
}

TEST(JsonVar, ContainerOperationsOnScalarsDoNotThrow)
{
    jsonVar s("text");
    EXPECT_FALSE(s.hasMember("a"));
    s.removeMember("a");
    EXPECT_EQ(s.toString(), "text");
    EXPECT_TRUE(s.lookup("a").isNull());
    EXPECT_EQ(s.toString(), "text");
    // Appending to a string drops the text and starts a new array, so the result is [1] without
    // the old value.
    s.append(jsonVar(1));
    EXPECT_EQ(s.toJson(), "[1]\n");
    // clear keeps an array an array and only empties it, whereas a number becomes null.
    s.clear();
    EXPECT_EQ(s.size(), 0);
    EXPECT_TRUE(s.isArray());
    jsonVar n(2.5);
    n.clear();
    EXPECT_TRUE(n.isNull());
}

TEST(JsonVar, FileRoundTrip)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/a.json");
    jsonVar v;
    v.member("lastOpen").setString(QStringLiteral("[\"/d/展位.dwg\"]"));
    v.member("n").setInt(4);
    ASSERT_TRUE(v.saveFile(path));
    jsonVar back;
    ASSERT_TRUE(back.loadFile(path));
    EXPECT_TRUE(back.equals(v));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Files are saved in the styled form, with tabs and spaced colons, not in the compact one.
    EXPECT_TRUE(f.readAll().contains("\n\t\"n\" : 4"));

    jsonVar missing;
    EXPECT_FALSE(missing.loadFile(path + QStringLiteral(".none")));
    // Saving does not create missing folders; it reports false.
    EXPECT_FALSE(v.saveFile(testpaths::tempDir() + QStringLiteral("/no/such/dir/x.json")));
}

TEST(JsonVar, FileCacheReloadsAndDrops)
{
    const QString dir = testpaths::tempDir() + QLatin1Char('/');
    QFile f(dir + QStringLiteral("show.js"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"id\":\"show\",\"v\":1}");
    f.close();
    // The folder is passed with its closing slash, and load takes the bare name: "show" finds
    // show.js.
    jsx::JsonFileCache cache(dir.toStdString());
    jsonVar* first = cache.load("show");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->member("v").toInt(), 1);
    // The first pointer is not used after this second load, and the two are not required to be
    // equal.
    jsonVar* second = cache.load("show");
    ASSERT_NE(second, nullptr);
    // A name without a file gives a null pointer, so callers have to check before use.
    EXPECT_EQ(cache.load("none"), nullptr);
}
