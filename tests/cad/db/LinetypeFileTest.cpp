// The .lin parser and loading linetypes into a database.

#include "DbTestUtil.h"

#include "cad/db/LinetypeFile.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace {

QString supportLin() { return testpaths::sourceDir() + QStringLiteral("/support/acad.lin"); }

// Each call overwrites the same test.lin in the temporary directory. QFile closes and flushes when
// it goes out of scope, so the caller can load the returned path at once.
QString writeLinFile(const QString& text)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/test.lin");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

} // namespace

TEST(LinParser, GoodInput)
{
    // Covers the forms the parser has to accept: a BOM, both kinds of line end, comments and blank
    // lines, a lower-case alignment letter, numbers without a leading zero, text and shape
    // elements in brackets, and a pattern carried on after a trailing comma.
    const QString text = QStringLiteral("\xEF\xBB\xBF;; a comment\r\n"
                                        "*DASHED,Dashed __ __ __\r\n"
                                        "A,12.7,-6.35\r\n"
                                        "\n"
                                        "*DOT\n"
                                        "a,0,-6.35\n"
                                        "*GAS_LINE,Gas ----GAS----\n"
                                        "A,.5,-.2,[\"GAS\",STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25\n"
                                        "*FENCE,Fence with shapes\n"
                                        "A,.25,-.1,[CIRC1,ltypeshp.shx,x=-.1,s=.1],-.1,\n"
                                        "1\n"
                                        "*UPRIGHT,Text kept upright\n"
                                        "A,1,[\"W\",STANDARD,S=.2,U=0,X=0,Y=-.1],-1\n");
    // The BOM above is written as Latin-1 escapes: turn it into the real character.
    QString t = text;
    t.replace(QStringLiteral("\xEF\xBB\xBF"), QString(QChar(0xFEFF)));
    const std::vector<LinDefinition> defs = parseLinFile(t);
    ASSERT_EQ(defs.size(), 5u);

    EXPECT_EQ(defs[0].name, QStringLiteral("DASHED"));
    EXPECT_EQ(defs[0].description, QStringLiteral("Dashed __ __ __"));
    ASSERT_EQ(defs[0].elements.size(), 2u);
    EXPECT_DOUBLE_EQ(defs[0].elements[0].length, 12.7);
    EXPECT_DOUBLE_EQ(defs[0].elements[1].length, -6.35);
    // The pattern length adds dashes and gaps without their signs: 12.7 + 6.35 = 19.05.
    EXPECT_DOUBLE_EQ(defs[0].patternLength(), 19.05);

    EXPECT_EQ(defs[1].name, QStringLiteral("DOT"));
    EXPECT_TRUE(defs[1].description.isEmpty());
    // A length of zero is a dot and must be kept as an element.
    EXPECT_DOUBLE_EQ(defs[1].elements[0].length, 0.0);

    const LinDefinition& gas = defs[2];
    // A bracket adds no element of its own but joins the number before it: .5, then -.2 with the
    // text, then -.25 makes three.
    ASSERT_EQ(gas.elements.size(), 3u);
    const LinElement& t1 = gas.elements[1];
    EXPECT_EQ(t1.kind, LinElement::Text);
    EXPECT_EQ(t1.text, QStringLiteral("GAS"));
    EXPECT_EQ(t1.styleOrFile, QStringLiteral("STANDARD"));
    EXPECT_DOUBLE_EQ(t1.length, -0.2);
    EXPECT_DOUBLE_EQ(t1.scale, 0.1);
    EXPECT_DOUBLE_EQ(t1.x, -0.1);
    EXPECT_DOUBLE_EQ(t1.y, -0.05);
    // R= gives a rotation relative to the line, U= below one that keeps the text upright.
    EXPECT_EQ(t1.rotationKind, LinElement::Relative);

    const LinDefinition& fence = defs[3];
    ASSERT_EQ(fence.elements.size(), 4u); // the pattern went on over the next line
    EXPECT_EQ(fence.elements[1].kind, LinElement::Shape);
    EXPECT_EQ(fence.elements[1].text, QStringLiteral("CIRC1"));
    EXPECT_EQ(fence.elements[1].styleOrFile, QStringLiteral("ltypeshp.shx"));
    EXPECT_DOUBLE_EQ(fence.elements[3].length, 1.0);

    // The bracket follows the first number here, so the text sits on element 0, a dash rather than
    // a gap.
    EXPECT_EQ(defs[4].elements[0].rotationKind, LinElement::Upright);
}

TEST(LinParser, BrokenInputGivesAClearErrorNamingTheLine)
{
    struct Case {
        const char* name;
        const char* text;
        // Counted from 1, comments and blank lines included; 0 skips the check for a line number
        // in the message.
        int line;
        // A fragment the message must contain, so that it tells the user what is wrong and not
        // just where.
        const char* says;
    };
    // Each text breaks one rule. The row for too many elements has 13 numbers where 12 are
    // allowed, and 1e999 is well formed but too large for a double, so it has to be refused as a
    // number.
    const Case cases[] = {
        {"pattern before any header", "A,1,-1\n", 1, "header"},
        {"header without a name", ";; c\n*,desc\nA,1\n", 2, "name"},
        {"bad name", "*BAD:NAME,x\nA,1\n", 1, "BAD:NAME"},
        {"header without a pattern", "*A,a\n*B,b\nA,1\n", 0, "\"A\" has no pattern"},
        {"alignment other than A", "*A,a\nB,1,-1\n", 2, "alignment"},
        {"not a number", "*A,a\nA,1,-x\n", 2, "-x"},
        {"empty element", "*A,a\nA,1,,-1\n", 2, "empty"},
        {"unbalanced bracket", "*A,a\nA,1,[\"T\",STANDARD,-1\n", 2, "unbalanced"},
        {"closing bracket alone", "*A,a\nA,1,],-1\n", 2, "unbalanced"},
        {"unterminated text", "*A,a\nA,1,[\"T,STANDARD],-1\n", 2, "unbalanced"},
        {"complex element first", "*A,a\nA,[\"T\",STANDARD],1\n", 2, "before any dash"},
        {"complex element without style", "*A,a\nA,1,[\"T\"],-1\n", 2, "style"},
        {"unknown modifier", "*A,a\nA,1,[\"T\",STANDARD,Q=1],-1\n", 2, "Q"},
        {"modifier without value", "*A,a\nA,1,[\"T\",STANDARD,S],-1\n", 2, "modifier"},
        {"two pattern lines", "*A,a\nA,1,-1\nA,2,-2\n", 3, "second pattern"},
        {"too many elements", "*A,a\nA,1,-1,1,-1,1,-1,1,-1,1,-1,1,-1,1\n", 2, "12"},
        {"infinite number", "*A,a\nA,1e999,-1\n", 2, "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseLinFile(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            // One code for every kind of bad input; only the description tells the cases apart.
            EXPECT_EQ(e.code(), ErrorCode::InvalidInput);
            if (c.line > 0) {
                EXPECT_TRUE(e.description().contains(QStringLiteral("line %1:").arg(c.line)))
                    << e.description().toStdString();
            }
            EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << e.description().toStdString();
        }
    }
    // Garbage never crashes.
    for (const char* junk : {"", "\n\n", ";;\n", "[[[[", "*\xff\xfe", "*A\nA", "*A\nA,\"", "*A\nA,[,,,]"})
        try {
            // Either outcome will do, a result or an Error; any other exception fails the test.
            // The bytes ff fe are not valid UTF-8, and fromUtf8 replaces them, so the parser meets
            // odd characters there and not raw bytes.
            parseLinFile(QString::fromUtf8(junk));
        } catch (const Error&) {
        }
}

TEST(LinetypeLoading, SupportFileLoadsAndLoadingAllTwiceKeepsExistingRecords)
{
    // Metric, because the dash lengths checked below are in millimetres.
    DatabasePtr db = Database::create(true, kMetric);
    // Reads the table afresh on each call and keeps the order of recordIds, so comparing two
    // results shows added, lost, renamed or reordered records.
    auto names = [&] {
        QStringList n;
        auto t = db->getLinetypeTableId().open<LinetypeTable>();
        for (const ObjectId& id : t->recordIds())
            n << id.open<LinetypeTableRecord>()->getName();
        return n;
    };
    // One already there, with a pattern of its own.
    ObjectId mine;
    {
        // The lower-case name has to be in the table before the load, to show that DASHED from the
        // file is matched without regard to case and does not become a second record.
        auto t = db->getLinetypeTableId().open<LinetypeTable>(kForWrite);
        auto lt = LinetypeTableRecord::createObject();
        lt->setName(QStringLiteral("dashed"));
        lt->setComments(QStringLiteral("mine"));
        mine = t->add(lt);
    }
    db->loadLineTypeFile(QStringLiteral("*"), supportLin());
    const QStringList once = names();
    for (const char* n : {"BORDER", "CENTER2", "DASHDOTX2", "DIVIDE", "DOT", "HIDDEN", "PHANTOM", "GAS_LINE"})
        EXPECT_TRUE(once.contains(QLatin1String(n))) << n;
    // filter() matches parts of names. A DASHED added beside the existing record would make this
    // 4.
    EXPECT_EQ(once.filter(QStringLiteral("dashed"), Qt::CaseInsensitive).size(), 3); // dashed, DASHED2, DASHEDX2
    EXPECT_EQ(mine.open<LinetypeTableRecord>()->comments(), QStringLiteral("mine"));
    // With every name already there, loading all must pass over them quietly instead of raising.
    EXPECT_NO_THROW(db->loadLineTypeFile(QStringLiteral("*"), supportLin()));
    EXPECT_EQ(names(), once);

    auto hidden =
        db->getLinetypeTableId().open<LinetypeTable>()->getAt(QStringLiteral("HIDDEN")).open<LinetypeTableRecord>();
    ASSERT_EQ(hidden->numDashes(), 2);
    EXPECT_DOUBLE_EQ(hidden->dashes()[0].length, 6.35); // millimetres
    // A dash of 6.35 and a gap of 3.175 make 9.525.
    EXPECT_DOUBLE_EQ(hidden->patternLength(), 6.35 + 3.175);
    auto gas =
        db->getLinetypeTableId().open<LinetypeTable>()->getAt(QStringLiteral("gas_line")).open<LinetypeTableRecord>();
    // Without this flag the loop would also pass if the text had been lost in loading.
    bool hasText = false;
    for (const LinetypeDash& d : gas->dashes())
        if (!d.text.isEmpty()) {
            hasText = true;
            // The style name in the file has been resolved to the id of this database's own text
            // style.
            EXPECT_EQ(d.shapeStyle, db->getTextStyleStandardId());
        }
    EXPECT_TRUE(hasText);

    // Replacing on request; one name; a missing name or file raises.
    db->loadLineTypeFile(QStringLiteral("DASHED"), supportLin(), kDltReplace);
    // The id taken before the load still opens, so replacing fills the existing record with the
    // new definition and whatever refers to it stays valid.
    EXPECT_NE(mine.open<LinetypeTableRecord>()->comments(), QStringLiteral("mine"));
    EXPECT_THROW(db->loadLineTypeFile(QStringLiteral("NOPE"), supportLin()), Error);
    EXPECT_THROW(db->loadLineTypeFile(QStringLiteral("*"), QStringLiteral("/no/such/file.lin")), Error);
}

TEST(LinetypeLoading, ABrokenFileAddsNothing)
{
    DatabasePtr db = Database::create();
    const size_t before = db->getLinetypeTableId().open<LinetypeTable>()->numRecords();
    const QString path = writeLinFile(QStringLiteral("*GOOD,g\nA,1,-1\n*BAD,b\nA,1,zz\n"));
    try {
        db->loadLineTypeFile(QStringLiteral("*"), path);
        ADD_FAILURE();
    } catch (const Error& e) {
        // The line number must survive the way from the parser through the database call to the
        // user.
        EXPECT_TRUE(e.description().contains(QStringLiteral("line 4"))) << e.description().toStdString();
    }
    EXPECT_EQ(db->getLinetypeTableId().open<LinetypeTable>()->numRecords(), before);
}
