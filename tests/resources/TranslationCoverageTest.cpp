// Every English text the program puts through the translation has its Chinese entry in
// the embedded catalogue, looked up in the context the program uses.

#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <gtest/gtest.h>

namespace translation_coverage {

// Left as written on purpose.
const QSet<QString> kUntranslated = {QStringLiteral("merge fail!")};

struct Text {
    QString context; // empty when the source does not show it
    QString source;
    QString where;
};

// The text of one or more adjacent C++ string literals, escapes resolved.
QString literalText(const QString& literals)
{
    static const QRegularExpression piece(QString::fromUtf8(R"re("((?:[^"\\]|\\.)*)")re"));
    QString out;
    for (const QRegularExpressionMatch& m : piece.globalMatch(literals)) {
        const QString raw = m.captured(1);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
                out += raw[i];
                continue;
            }
            const QChar c = raw[++i];
            out += c == QLatin1Char('n') ? QChar('\n') : c == QLatin1Char('t') ? QChar('\t') : c;
        }
    }
    return out;
}

// The class whose tr() a bare tr() at pos calls: in a source, the class of the member
// function defined around it ("" in a free function); in a header, the class declared
// around it.
QString enclosingClass(const QString& code, qsizetype pos, bool header)
{
    // a definition starts at the beginning of a line: [return type] [Class::]name(
    static const QRegularExpression definition(
        QString::fromUtf8(
            R"re(^(?!return\b|if\b|else\b|using\b|namespace\b)(?:[A-Za-z_][\w:<>,*& ]*?[\s*&])?(?:(\w+)::)?~?\w+\s*\([^;]*$)re"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression declared(QString::fromUtf8(R"re(^\s*(?:class|struct)\s+(\w+)[^;]*$)re"),
                                             QRegularExpression::MultilineOption);
    QString found;
    for (const QRegularExpressionMatch& m : (header ? declared : definition).globalMatch(code)) {
        if (m.capturedStart() > pos)
            break;
        found = m.captured(1);
    }
    return found;
}

QList<Text> programTexts()
{
    static const QString literals = QString::fromUtf8(R"re(((?:"(?:[^"\\]|\\.)*"\s*)+))re");
    static const QRegularExpression bare(QString::fromUtf8(R"re((?:\b(\w+)::)?\b(?:tr|QT_TR_NOOP)\(\s*)re") + literals);
    static const QRegularExpression withContext(
        QString::fromUtf8(R"re(\b(?:\w+::translate|QT_TRANSLATE_NOOP)\(\s*"(\w+)"\s*,\s*)re") + literals);
    QList<Text> texts;
    const QString root = testpaths::sourceDir();
    for (const char* folder : {"app", "booth", "cad", "common", "db", "net", "panel", "view", "widgets", "xmlconfig"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString code = QString::fromUtf8(f.readAll());
            const bool header = path.endsWith(QLatin1String(".h"));
            // a file's own tr() helper that translates in a fixed context
            static const QRegularExpression ownTr(
                QString::fromUtf8(R"re(\btr\(const char\*\s*\w+\)\s*\{\s*return\s+\w+::translate\(\s*"(\w+)")re"));
            const QString fileContext = ownTr.match(code).captured(1);
            auto where = [&](qsizetype pos) {
                return path.mid(root.size() + 1) + QLatin1Char(':')
                       + QString::number(code.left(pos).count(QLatin1Char('\n')) + 1);
            };
            for (const QRegularExpressionMatch& m : bare.globalMatch(code)) {
                // a member function calls its class's tr(), a free function the file's own
                QString context = m.captured(1);
                // a namespace's own tr() helper, called as ns::tr()
                if (!context.isEmpty() && !fileContext.isEmpty()
                    && code.contains(QStringLiteral("namespace ") + context + QStringLiteral(" {")))
                    context = fileContext;
                if (context.isEmpty())
                    context = enclosingClass(code, m.capturedStart(), header);
                if (context.isEmpty())
                    context = fileContext;
                texts.append({context, literalText(m.captured(2)), where(m.capturedStart())});
            }
            for (const QRegularExpressionMatch& m : withContext.globalMatch(code))
                texts.append({m.captured(1), literalText(m.captured(2)), where(m.capturedStart())});
        }
    }
    return texts;
}

// English that a user reads: two Latin letters, no Chinese, not a file name.
bool needsTranslation(const QString& text)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2}"));
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(latin) && !text.contains(chinese) && !text.endsWith(QLatin1String(".dwg"))
           && !kUntranslated.contains(text);
}

} // namespace translation_coverage

using namespace translation_coverage;

TEST(Resources, EveryEnglishTextOfTheProgramIsTranslated)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(":/cn.qm")));
    const QList<Text> texts = programTexts();
    // the scan finds the texts it should, in their contexts
    auto found = [&](const char* context, const char* source) {
        for (const Text& t : texts)
            if (t.context == QLatin1String(context) && t.source == QLatin1String(source))
                return true;
        return false;
    };
    EXPECT_TRUE(found("morva", "the dwg has changed, is saved?"));
    EXPECT_TRUE(found("QObject", "save file error!"));
    EXPECT_TRUE(found("OpenReport", "the disk is full"));
    EXPECT_TRUE(found("QObject", "please select [d\tdelete old/c\tcopy]"));
    QStringList missing;
    for (const Text& t : texts) {
        if (!needsTranslation(t.source))
            continue;
        if (catalogue.translate(t.context.toUtf8().constData(), t.source.toUtf8().constData()).isEmpty())
            missing << t.where + QStringLiteral(": ") + t.context + QStringLiteral(" \"") + t.source + QLatin1Char('"');
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " texts without a translation:\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}
