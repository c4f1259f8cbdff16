/*
 * Checks how typed characters turn into words and points. The first tests feed a
 * CommandInputBuffer one character at a time and watch its text, quote state and parenthesis
 * depth; the later ones give a StringIO reader a whole line and take words or points from it in
 * order. A reader hands back a value or throws: EmptyInput for an empty word, OtherInput for a
 * word that is not a point, Cancel when nothing is left. The last test checks that messages go on
 * to another BaseIO.
 */
#include "cad/ed/StringIO.h"
#include "cad/ed/CommandInputBuffer.h"
#include "cad/ed/Exceptions.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::ed;

namespace stringiotest {

// Feeds characters until the input ends; returns the text and how many characters were used.
struct Typed {
    QString text;
    qsizetype used;
    bool ended;
};

Typed typeInto(CommandInputBuffer& buffer, const QString& chars)
{
    for (qsizetype i = 0; i < chars.size(); ++i)
        if (!buffer.addChar(chars.at(i)))
            return Typed{buffer.text(), i + 1, true};
    return Typed{buffer.text(), chars.size(), false};
}

} // namespace stringiotest

using namespace stringiotest;

TEST(CommandInputBuffer, WhereInputEnds)
{
    struct Case {
        const char* typed;
        bool spacesAllowed;
        const char* text; // text when the input ended (or at the end of the characters)
        int used;
        bool ended;
    } cases[] = {
        {"line", false, "line", 4, false},
        {"line 12", false, "line", 5, true},
        {"line\t12", false, "line", 5, true},
        {"line\r", false, "line", 5, true},
        {"line\n", false, "line", 5, true},
        {"\"line 12\"", false, "line 12", 9, true}, // quotes keep blanks and are dropped
        {"\"line 12\" x", false, "line 12", 9, true},
        {"ab\"c d\" e", false, "ab\"c d\"", 8, true}, // quotes inside a word stay
        {"(+ 1 2) x", false, "(+ 1 2)", 8, true},     // blanks inside parentheses are kept
        {"((a b) c) d", false, "((a b) c)", 10, true},
        {"\"(a\" b", false, "(a", 4, true}, // a parenthesis in quotes does not count
        {"a b", true, "a b", 3, false},     // spaces allowed
        {"\"a b\"", true, "a b", 5, true},  // an opening quote stops allowing spaces
        {" x", false, "", 1, true},         // a leading blank is an empty answer
        {"\"\"", false, "", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandInputBuffer buffer;
        buffer.reset(c.spacesAllowed);
        const Typed t = typeInto(buffer, QString::fromLatin1(c.typed));
        EXPECT_EQ(t.text, QString::fromLatin1(c.text));
        EXPECT_EQ(t.used, c.used);
        EXPECT_EQ(t.ended, c.ended);
    }
}

TEST(CommandInputBuffer, BackspaceUndoesQuotesAndDepth)
{
    CommandInputBuffer buffer;
    typeInto(buffer, QStringLiteral("(a \"b"));
    EXPECT_EQ(buffer.depth(), 1);
    EXPECT_TRUE(buffer.inQuotes());
    // removeChar tells whether text is left after the removal, not whether a character was
    // removed.
    EXPECT_TRUE(buffer.removeChar()); // b
    EXPECT_TRUE(buffer.removeChar()); // the quote: out of quotes again
    EXPECT_FALSE(buffer.inQuotes());
    EXPECT_TRUE(buffer.addChar(QLatin1Char(' '))); // a blank inside parentheses is taken
    EXPECT_EQ(buffer.text(), QStringLiteral("(a  "));
    // Takes off both blanks and the letter, so that only the parenthesis is left.
    buffer.removeChar();
    buffer.removeChar();
    buffer.removeChar();
    EXPECT_EQ(buffer.text(), QStringLiteral("("));
    EXPECT_FALSE(buffer.removeChar()); // the parenthesis: depth back to 0, no text left
    EXPECT_EQ(buffer.depth(), 0);
    // At depth 0 and outside quotes the blank ends the input and is not stored, so the next
    // removeChar finds no text.
    EXPECT_FALSE(buffer.addChar(QLatin1Char(' ')));
    EXPECT_FALSE(buffer.removeChar()); // nothing to remove

    // An unmatched closing parenthesis takes the depth below zero instead of stopping at 0; that
    // way removing it gets back exactly to 0.
    typeInto(buffer, QStringLiteral("a)"));
    EXPECT_EQ(buffer.depth(), -1);
    buffer.removeChar();
    EXPECT_EQ(buffer.depth(), 0);
    buffer.reset(true);
    EXPECT_TRUE(buffer.text().isEmpty());
    EXPECT_TRUE(buffer.spacesAllowed());
}

TEST(StringIO, SplitsACommandLineIntoWords)
{
    struct Case {
        const char* line;
        std::vector<const char*> words; // "" stands for an empty word (EmptyInput)
    } cases[] = {
        {"line", {"line"}},
        {"line circle", {"line", "circle"}},
        {"line  circle", {"line", "", "circle"}},
        {"line\tcircle\n", {"line", "circle"}},
        {"text \"two words\" next", {"text", "two words", "next"}},
        {"\"a\"  b", {"a", "", "b"}},
        {"\"a\"\"b\"", {"a", "b"}},
        {"(setq a (+ 1 2)) zoom", {"(setq a (+ 1 2))", "zoom"}},
        {"中文 命令", {"中文", "命令"}},
        {" x", {"", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        StringIOPtr reader = StringIO::create(QString::fromUtf8(c.line));
        std::vector<QString> got;
        // An empty word uses up its blank before EmptyInput is thrown, so the loop still advances.
        // One blank after a closing quote belongs to the quoted word: of the two blanks after a
        // quoted a, only the second gives an empty word.
        while (!reader->isEof()) {
            try {
                got.push_back(reader->getString(QStringLiteral("Command: ")));
            } catch (const EmptyInput&) {
                got.push_back(QString());
            }
        }
        // Must stop the test on a mismatch, because the loop below indexes words by the size of
        // got.
        ASSERT_EQ(got.size(), c.words.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], QString::fromUtf8(c.words[i]));
        EXPECT_THROW(reader->getString(QString()), Cancel); // nothing left
    }
}

TEST(StringIO, ReadsPointsAndReportsOtherWords)
{
    // Two coordinates leave z at 0. The word "first" takes one of the two blanks after it, and the
    // other is read as an empty answer.
    StringIOPtr reader = StringIO::create(QStringLiteral("12,5 -1.5,2.25,3 first  1,2,3,4"));
    EXPECT_EQ(reader->getPoint(QString()), ge::Point3d(12, 5, 0));
    EXPECT_EQ(reader->getPoint(QString()), ge::Point3d(-1.5, 2.25, 3));
    try {
        reader->getPoint(QString());
        FAIL() << "no other input";
    } catch (const OtherInput& e) {
        EXPECT_EQ(e.string(), QStringLiteral("first"));
    }
    EXPECT_THROW(reader->getPoint(QString()), EmptyInput);
    EXPECT_THROW(reader->getPoint(QString()), OtherInput); // four coordinates
    EXPECT_EQ(reader->remainingText(), QString());

    ge::Point3d p;
    // parsePoint reports failure by its result and does not throw; infinite, missing and
    // non-numeric coordinates are all refused.
    EXPECT_FALSE(StringIO::parsePoint(QStringLiteral("1,inf"), p));
    EXPECT_FALSE(StringIO::parsePoint(QStringLiteral("1,"), p));
    EXPECT_FALSE(StringIO::parsePoint(QStringLiteral("a,b"), p));

    reader->reset(QStringLiteral("again"));
    EXPECT_EQ(reader->getString(QString()), QStringLiteral("again"));
}

TEST(StringIO, PassesMessagesToItsOutput)
{
    // Records what reaches it. It lives on the stack and is passed by address, so the reader must
    // not delete it. As it overrides no putError, error text has to arrive through putString.
    struct Sink : BaseIO {
        QStringList lines;
        QString getString(const QString&, int, StringTracker*) override { return {}; }
        void putString(const QString& t) override { lines << t; }
        ge::Point3d getPoint(const QString&, int, PointTracker*) override { return {}; }
    } sink;
    StringIOPtr reader = StringIO::create(QString(), &sink);
    reader->putString(QStringLiteral("hello"));
    reader->putError(QStringLiteral("oops"));
    EXPECT_EQ(sink.lines, (QStringList{"hello", "oops"}));
    StringIO::create(QString())->putString(QStringLiteral("nowhere")); // no output: nothing happens
}
