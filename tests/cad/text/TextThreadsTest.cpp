// Text layout on several threads at once gives what one thread gives.
#include "cad/text/FontManager.h"
#include "cad/text/TextLayout.h"

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace cad;
using namespace cad::text;

namespace textthreadstest {

// Positions matter here. The checks at the end of the first test pick entry 1 for wrapping, entry
// 4 for several runs and the last entry for the empty text, so new texts belong between those
// places.
const char* const kTexts[] = {
    "A-101",
    "Shanghai Expo Services Co., Ltd. hall plan",
    "上海国际会展服务有限公司",
    "中文与Latin混排，标点。（括号）",
    "{\\fDejaVu Serif|b1|i0;Serif bold} {\\fNoto Serif CJK SC;宋体}",
    "\\H2x;tall\\H0.5x;small \\W0.7;narrow \\Q15;lean \\T1.3;spaced",
    "{\\C1;red \\Lunder\\l \\Oover\\o \\Kstrike\\k}",
    "\\S1/2; \\S3#4; \\S1^2; and \\A1;\\H0.5x;mid",
    "a\tb\tc\\Pcol\tnext",
    "9m\\U+00b2 \\U+20000\\U+2A6D6 ext",
    "\\pqc;centred\\P\\pqr;right\\P\\pql;left",
    "",
};

// The order counts too: the second set is the one with a narrow reference width and is addressed
// by position later.
std::vector<MTextParams> paramSet()
{
    std::vector<MTextParams> out;
    MTextParams shx;
    shx.height = 10.0;
    shx.base.fontFile = QStringLiteral("txt.shx");
    shx.base.bigFontFile = QStringLiteral("gbcbig.shx");
    out.push_back(shx);
    // Starts as a copy of the shx set, so both use the same two font files and differ in wrapping,
    // attachment and line spacing.
    MTextParams wrapped = shx;
    wrapped.referenceWidth = 120.0;
    wrapped.attachment = kMiddleCenter;
    wrapped.lineSpacingStyle = kExactly;
    wrapped.lineSpacingFactor = 1.5;
    out.push_back(wrapped);
    MTextParams sans;
    sans.height = 3.5;
    sans.attachment = kBottomRight;
    sans.base.fontFamily = QStringLiteral("DejaVu Sans");
    sans.base.bold = true;
    sans.base.widthFactor = 0.8;
    out.push_back(sans);
    MTextParams serif;
    serif.height = 500.0;
    serif.referenceWidth = 4000.0;
    serif.base.fontFamily = QStringLiteral("Noto Serif CJK SC");
    serif.base.italic = true;
    serif.base.oblique = 0.2;
    out.push_back(serif);
    return out;
}

struct Case {
    QString contents;
    MTextParams params;
};

// Crosses each parameter set with each text, the texts running fastest. With 12 texts, case i uses
// set i / 12 and text i % 12, so case 29 is set 2 with text 5.
std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const MTextParams& p : paramSet())
        for (const char* t : kTexts) {
            MTextParams q = p;
            q.base.height = q.height;
            out.push_back({QString::fromUtf8(t), q});
        }
    return out;
}

// Compares with exact equality, not a tolerance. The same input has to give the same doubles on
// any thread, and a tolerance would hide a small difference caused by shared state.
void expectSameExtents(const ge::Extents2d& a, const ge::Extents2d& b)
{
    EXPECT_EQ(a.minPoint().x, b.minPoint().x);
    EXPECT_EQ(a.minPoint().y, b.minPoint().y);
    EXPECT_EQ(a.maxPoint().x, b.maxPoint().x);
    EXPECT_EQ(a.maxPoint().y, b.maxPoint().y);
}

void expectSamePoint(const ge::Point3d& a, const ge::Point3d& b)
{
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

void expectSameLayout(const TextLayout& l, const TextLayout& r)
{
    EXPECT_EQ(l.lineCount, r.lineCount);
    EXPECT_EQ(l.actualWidth, r.actualWidth);
    EXPECT_EQ(l.actualHeight, r.actualHeight);
    expectSameExtents(l.frame, r.frame);
    expectSameExtents(l.extents, r.extents);
    // A different run count has to stop the comparison here, because the loop indexes both
    // vectors. ASSERT leaves this helper only, so the caller goes on to its next result.
    ASSERT_EQ(l.runs.size(), r.runs.size());
    for (size_t i = 0; i < l.runs.size(); ++i) {
        const gi::TextRun& a = l.runs[i].run;
        const gi::TextRun& b = r.runs[i].run;
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.font, b.font);
        EXPECT_EQ(a.font.family(), b.font.family());
        expectSamePoint(a.origin, b.origin);
        EXPECT_EQ(a.up.x, b.up.x);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.widthFactor, b.widthFactor);
        EXPECT_EQ(a.fontScale, b.fontScale);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(l.runs[i].hasColor, r.runs[i].hasColor);
    }
    ASSERT_EQ(l.lines.size(), r.lines.size());
    for (size_t i = 0; i < l.lines.size(); ++i) {
        expectSamePoint(l.lines[i].from, r.lines[i].from);
        expectSamePoint(l.lines[i].to, r.lines[i].to);
    }
}

// Four workers and the GUI thread lay out the same texts from cold font caches, each in
// its own order; the GUI thread also drops the faces now and then. Every result equals
// the layout of one thread alone.
TEST(TextLayoutThreads, ConcurrentLayoutsEqualSingleThreaded)
{
    const std::vector<Case> all = cases();
    const size_t n = all.size();
    constexpr int kWorkers = 4;
    constexpr int kRounds = 6;
    FontManager::instance().clear();

    // One row per thread, the last for the calling thread, each sized up front for 48 cases times
    // 6 rounds. Threads write to separate rows and nothing resizes them, so the results need no
    // lock.
    std::vector<std::vector<TextLayout>> results(kWorkers + 1, std::vector<TextLayout>(n * kRounds));
    std::atomic<int> ready{0};
    auto run = [&](int who) {
        ready.fetch_add(1);
        // Start barrier: the loop ends once the counter reaches kWorkers + 1, which is 5. The
        // calling thread must therefore enter run as well, or the workers would spin forever.
        while (ready.load() <= kWorkers) {
        }
        for (int round = 0; round < kRounds; ++round)
            for (size_t k = 0; k < n; ++k) {
                // Different threads start at different texts and walk in different directions.
                const size_t i = who % 2 ? (k + size_t(who) * 7) % n : (n - 1 - (k + size_t(who) * 5) % n);
                // Odd threads walk upwards and even ones downwards: thread 1 starts at case 7,
                // thread 0 at case 47, thread 2 at case 37. The shift modulo n still visits each
                // case once a round, and the slot depends on the case, not on the visiting order.
                results[size_t(who)][size_t(round) * n + i] = layoutMText(all[i].contents, all[i].params, nullptr);
                // Only the calling thread clears, halfway through rounds 0, 2 and 4, while workers
                // may be in the middle of a layout.
                if (who == kWorkers && k == n / 2 && round % 2 == 0)
                    FontManager::instance().clear();
            }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(run, w);
    // Takes the last row and releases the barrier, so it has to come after the workers are
    // started.
    run(kWorkers);
    for (std::thread& t : workers)
        t.join();

    // The joins above make the rows readable here. Clearing again lets the reference layouts load
    // their fonts afresh instead of reusing what the threads left behind.
    FontManager::instance().clear();
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(all[i].contents.toStdString() + " / params " + std::to_string(i / std::size(kTexts)));
        const TextLayout reference = layoutMText(all[i].contents, all[i].params, nullptr);
        for (int who = 0; who <= kWorkers; ++who)
            for (int round = 0; round < kRounds; ++round) {
                SCOPED_TRACE("thread " + std::to_string(who) + " round " + std::to_string(round));
                expectSameLayout(results[size_t(who)][size_t(round) * n + i], reference);
            }
    }
    // The set covers wrapped, multi-line, multi-run and empty layouts.
    const size_t texts = std::size(kTexts);
    // Case 13 is the second text under the second parameter set, whose width of 120 at height 10
    // forces a line break.
    EXPECT_GT(layoutMText(all[texts + 1].contents, all[texts + 1].params, nullptr).lineCount, 1);
    EXPECT_GT(layoutMText(all[4].contents, all[4].params, nullptr).runs.size(), 2u);
    EXPECT_TRUE(layoutMText(all[texts - 1].contents, all[texts - 1].params, nullptr).isEmpty());
}

// Glyphs of every plane come out the same however many threads measure them first.
TEST(TextLayoutThreads, GlyphsAreTheSameWhicheverThreadMeasuresThem)
{
    // Empties the cache so that the first measurement of a glyph happens inside the competing
    // threads.
    FontManager::instance().clear();
    // All threads share this one face. The pointer is fetched after the clear, and no further
    // clear follows while it is in use.
    const FontFace* face =
        FontManager::instance().face(QStringLiteral("DejaVu Sans"), QString(), QString(), false, false, nullptr);
    ASSERT_NE(face, nullptr);
    // The last two code points lie above 0xFFFF and need two UTF-16 units each.
    const std::vector<char32_t> cps = {U'A', U'g', U' ', 0xB2, 0x4E2D, 0x3002, 0xFF08, 0x20000, 0x2A6D6};
    std::vector<std::vector<FontFace::Glyph>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // Only the last of the 50 passes is recorded, so each thread ends with one glyph per
            // code point in the order of cps. The earlier passes supply the contention.
            for (int rep = 0; rep < 50; ++rep)
                for (char32_t cp : cps)
                    if (rep == 49)
                        seen[t].push_back(face->glyph(cp));
                    else
                        face->glyph(cp);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < cps.size(); ++i) {
        const FontFace::Glyph g = face->glyph(cps[i]);
        for (const std::vector<FontFace::Glyph>& s : seen) {
            EXPECT_EQ(s[i].advance, g.advance) << unsigned(cps[i]);
            EXPECT_EQ(s[i].inkTop, g.inkTop) << unsigned(cps[i]);
            EXPECT_EQ(s[i].inkBottom, g.inkBottom) << unsigned(cps[i]);
            EXPECT_EQ(s[i].hasInk, g.hasInk) << unsigned(cps[i]);
        }
    }
    // Equality alone would also hold if every glyph came back blank, so these lines require real
    // measurements.
    EXPECT_GT(face->glyph(U'A').advance, 0.0f);
    EXPECT_TRUE(face->glyph(0x4E2D).hasInk);
    EXPECT_FALSE(face->glyph(U' ').hasInk);
}

} // namespace textthreadstest
