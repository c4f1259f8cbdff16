/*
 * Breaks formatted text into lines, places them around an attachment point and draws the result.
 * The core layout turns each paragraph's fragments into one item per character or tab, marks where
 * lines may break, fills lines greedily, stacks the baselines and finally joins neighbouring items
 * into runs with their decoration lines. The entry points for raw contents and for a single line
 * prepare their input and pass through this same core. Working vectors are borrowed from
 * thread-local storage and handed back cleared, so the finished layout must hold no pointers into
 * them.
 */
#include "cad/text/TextLayout.h"

#include "cad/ge/Tol.h"
#include "cad/text/FontManager.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cad::text {

namespace textlayout {

constexpr double kLineSpacing = 5.0 / 3.0; // baseline pitch per character height
constexpr double kTabStops = 4.0;          // tab stops every four character heights

// Decides two things: whether a line may break beside the character without a space, and whether a
// vector font's substitute face draws it in a square cell. The ranges take in the ideographic
// space 0x3000 and the full-width forms as well as ideographs.
bool isCjk(char32_t cp)
{
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF)
           || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Characters that must not start a line, and those that must not end one.
bool noBreakBefore(char32_t cp)
{
    // Consulted only for breaks next to an ideograph. After a space a line may still break before
    // one of these characters.
    switch (cp) {
    case 0x3001:
    case 0x3002:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF01:
    case 0xFF1F:
    case 0xFF09:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x300B:
    case 0x3009:
    case 0xFF3D:
    case 0xFF5D:
    case 0x201D:
    case 0x2019:
    case 0x30FC:
    case ',':
    case '.':
    case ';':
    case ':':
    case '!':
    case '?':
    case ')': return true;
    default: return false;
    }
}

// Tested against the character before the possible break, in the same ideograph rule as
// noBreakBefore.
bool noBreakAfter(char32_t cp)
{
    switch (cp) {
    case 0xFF08:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x300A:
    case 0x3008:
    case 0xFF3B:
    case 0xFF5B:
    case 0x201C:
    case 0x2018:
    case '(': return true;
    default: return false;
    }
}

// One laid-out character or tab. A surrogate pair makes a single item with len 2, so a line can't
// split it; a tab keeps len 0 and has no character.
struct Item {
    double adv = 0.0;     // drawing units (tabs: computed per line)
    double faceAdv = 0.0; // the face's own advance (differs for SHX widths)
    double inkTop = 0.0;
    double inkBottom = 0.0;
    qsizetype pos = 0; // characters in the fragment's text
    int frag = 0;      // index into the paragraph's fragments
    char32_t cp = 0;
    uint8_t len = 0;
    bool hasInk = false;
    bool space = false; // a breaking space
    bool tab = false;
    bool breakBefore = false;
    bool cjk = false;
    bool cell = false;                        // an ideograph in a big font's square cell
    const gi::StrokeGlyph* strokes = nullptr; // drawn with a shape font's strokes
};

// Its indexes count within one paragraph's items; which paragraph that is stands at the same index
// in lineParagraph, so both vectors must grow together.
struct Line {
    size_t begin = 0;
    size_t end = 0; // items [begin, end)
    double width = 0.0;
    double height = 0.0; // tallest character height
    int alignment = 0;
};

// Fragment with the face it uses.
struct FaceFrag {
    // Borrowed from the parsed text, which has to stay alive and unchanged during the layout.
    const Fragment* frag = nullptr;
    const QString* text = nullptr; // the characters laid out: the fragment's, or stackText
    QString stackText;             // a stack flattened
    const FontFace* face = nullptr;
    double em = 1.0;       // em size in drawing units
    double advScale = 1.0; // em * width factor * tracking
    double lean = 0.0;     // tangent of the oblique angle
    // Vector (SHX) fonts: ideographs come from the big font, whose square cells are as
    // tall and as wide as the text height; the substitute face draws them at an em of
    // the height instead of the em that gives its capitals the height.
    bool bigFontCells = false;
    double cellAdvScale = 1.0;
    // Vector fonts with a width table: the other characters advance as the original's.
    bool shxWidths = false;
};

// A format drawn with a vector font: no TrueType family or file (an empty file is the
// default txt font).
bool usesVectorFont(const CharFormat& f)
{
    // A font family wins over any file name. With no family, "arial.ttf" gives false, while
    // "txt.shx" and an empty name give true.
    if (!f.fontFamily.trimmed().isEmpty())
        return false;
    const QString file = f.fontFile.trimmed().toLower();
    return !(file.endsWith(QLatin1String(".ttf")) || file.endsWith(QLatin1String(".ttc"))
             || file.endsWith(QLatin1String(".otf")));
}

// Item::frag indexes frags. A flattened stack's text pointer refers to the stackText inside its
// own FaceFrag, so frags must not be resized or moved element by element once the pointers are
// set.
struct ParaData {
    std::vector<FaceFrag> frags;
    std::vector<Item> items;
};

// Working memory of a layout, kept per thread so that a layout allocates only its result.
struct LayoutScratch {
    // Grows and never shrinks, so it can hold more entries than the current text has paragraphs;
    // loops must be bounded by the parsed paragraphs or by the lines.
    std::vector<ParaData> paras;
    std::vector<Line> lines;
    std::vector<size_t> lineParagraph;
    std::vector<double> baselines;
};

// One per thread, so concurrent layouts need no lock.
thread_local LayoutScratch t_layoutScratch;
thread_local ParsedText t_parsedScratch;

// Takes the thread's scratch for one layout (a nested layout gets empty vectors) and
// gives it back cleared, capacity kept.
class ScratchLease {
public:
    ScratchLease() : s(std::move(t_layoutScratch)) {}
    ~ScratchLease()
    {
        // The inner vectors are cleared one by one because clearing paras itself would free their
        // memory.
        for (ParaData& pd : s.paras) {
            pd.frags.clear();
            pd.items.clear();
        }
        s.lines.clear();
        s.lineParagraph.clear();
        s.baselines.clear();
        t_layoutScratch = std::move(s);
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    LayoutScratch s;
};

// A one-entry cache in front of the font manager: neighbouring fragments that differ just in
// height, colour or other fields not compared here reuse the last face. lastFmt points at the
// caller's format, so the pair must not outlive the parsed text.
const FontFace* faceFor(const CharFormat& f, const FontLookup* fonts, const CharFormat*& lastFmt,
                        const FontFace*& lastFace)
{
    if (lastFmt && sameFontString(lastFmt->fontFamily, f.fontFamily) && sameFontString(lastFmt->fontFile, f.fontFile)
        && sameFontString(lastFmt->bigFontFile, f.bigFontFile) && lastFmt->bold == f.bold
        && lastFmt->italic == f.italic)
        return lastFace;
    lastFace = FontManager::instance().face(f, fonts);
    lastFmt = &f;
    return lastFace;
}

// Gives the distance from x to the next stop, measured from the line's start. With height 2.5 the
// stops are 10 apart: x = 5 gives 5, and x = 10 gives 10, since a tab on a stop moves to the next
// one.
double tabAdvance(double x, double height)
{
    double step = kTabStops * height;
    // Written as a negation so that a NaN height also ends here, along with zero and negative
    // ones.
    if (!(step > 0.0))
        return 0.0;
    // The small addend counts an x that rounding left just short of a stop as being on it;
    // otherwise the tab would have almost no width.
    double next = (std::floor(x / step + 1e-9) + 1.0) * step;
    return next - x;
}

} // namespace textlayout

// Attachment codes run 1 to 9 row by row from the top left. Code 6 gives column 2 and so 1.0, the
// right edge; codes outside the range are clamped to the nearest end.
double attachmentFractionX(int a)
{
    int col = (std::clamp(a, 1, 9) - 1) % 3;
    return col * 0.5;
}

// The fraction is measured from the bottom: code 2 is in row 0 and gives 1.0, code 6 is in row 1
// and gives 0.5, code 8 gives 0.0.
double attachmentFractionY(int a)
{
    int row = (std::clamp(a, 1, 9) - 1) / 3;
    return 1.0 - row * 0.5;
}

// Splits the transformed axes back into height, width factor and unit direction. A scale of 3
// along the baseline and 1 across it gives s = 3 and hs = 1: the height stays, while width and
// width factor triple. Stroke positions need no change, because they are in units of height times
// width factor, and that product grows by exactly s.
void TextLayout::transformBy(const ge::Matrix3d& x)
{
    for (LaidOutRun& r : runs) {
        r.run.origin = x * r.run.origin;
        ge::Vector3d d = x * r.run.direction;
        ge::Vector3d u = x * r.run.up;
        double s = d.length();
        // A run whose baseline collapses to nothing keeps its former direction, up vector and
        // sizes; its origin has already moved.
        if (!(s > 0.0))
            continue;
        d = d / s;
        // The part of up across the baseline carries the height.
        double hs = (u - d * u.dotProduct(d)).length();
        if (!(hs > 0.0))
            continue;
        r.run.direction = d;
        // Divided by hs rather than by its own length, so the part of up along the baseline
        // survives as the lean of oblique text.
        r.run.up = u / hs;
        r.run.height *= hs;
        r.run.widthFactor *= s / hs;
        r.run.width *= s;
    }
    for (DecorationLine& l : lines) {
        l.from = x * l.from;
        l.to = x * l.to;
    }
}

// Works in text coordinates with the attachment point at the origin and y upwards. The passes
// depend on their order: breaks need the items, lines need the breaks, the frame needs the lines,
// and runs need the frame and the tab advances fixed when lines are finished.
TextLayout layoutMText(const ParsedText& parsed, const MTextParams& params, const FontLookup* fonts)
{
    using namespace textlayout;
    TextLayout out;
    // Zero stands for no wrapping; the frame is then as wide as the widest line.
    const double wrapWidth = params.referenceWidth > 0.0 ? params.referenceWidth : 0.0;
    // Turns the attachment's column into an alignment of 0, 1 or 2, used by paragraphs that set
    // none: code 5 gives 0.5 * 2 = 1, centred.
    const int columnAlign = int(std::lround(attachmentFractionX(params.attachment) * 2.0));

    ScratchLease scratch;
    std::vector<ParaData>& paras = scratch.s.paras;
    if (paras.size() < parsed.paragraphs.size())
        paras.resize(parsed.paragraphs.size());
    std::vector<Line>& lines = scratch.s.lines;
    std::vector<size_t>& lineParagraph = scratch.s.lineParagraph;
    size_t fragCount = 0;

    const CharFormat* lastFmt = nullptr;
    const FontFace* lastFace = nullptr;

    for (size_t p = 0; p < parsed.paragraphs.size(); ++p) {
        const Paragraph& para = parsed.paragraphs[p];
        ParaData& pd = paras[p];
        // The lease left frags empty, so this creates fresh entries with an empty stackText. It
        // has to come before any pointer into them is taken.
        pd.frags.resize(para.fragments.size());
        fragCount += para.fragments.size();
        qsizetype chars = 0;
        for (const Fragment& fr : para.fragments)
            chars += fr.text.size() + fr.top.size() + fr.bottom.size() + 1;
        // An upper limit on the items: the extra 1 per fragment covers a tab or the separator put
        // into a stack.
        pd.items.reserve(size_t(chars));
        for (size_t f = 0; f < para.fragments.size(); ++f) {
            const Fragment& fr = para.fragments[f];
            FaceFrag& ff = pd.frags[f];
            ff.frag = &fr;
            ff.face = faceFor(fr.format, fonts, lastFmt, lastFace);
            ff.em = fr.format.height * ff.face->emPerHeight();
            ff.bigFontCells = usesVectorFont(fr.format);
            ff.shxWidths = ff.bigFontCells && ff.face->hasShxWidths();
            ff.advScale = ff.em * fr.format.widthFactor * fr.format.tracking;
            ff.cellAdvScale = fr.format.height * fr.format.widthFactor * fr.format.tracking;
            ff.lean = std::tan(fr.format.oblique);
            if (fr.kind == Fragment::Text) {
                ff.text = &fr.text;
            } else {
                // A stack is laid out as plain characters: 1 over 2 becomes "1/2", or "1 2" when
                // its type is '^'.
                if (fr.kind == Fragment::Stack)
                    ff.stackText =
                        fr.top + (fr.stackType == u'^' ? QStringLiteral(" ") : QStringLiteral("/")) + fr.bottom;
                ff.text = &ff.stackText;
            }
            if (fr.kind == Fragment::Tab) {
                Item& it = pd.items.emplace_back();
                it.frag = int(f);
                it.tab = true;
                it.breakBefore = true;
                continue;
            }
            const QChar* s = ff.text->constData();
            const qsizetype size = ff.text->size();
            for (qsizetype i = 0; i < size;) {
                Item& it = pd.items.emplace_back();
                it.frag = int(f);
                it.pos = i;
                char32_t cp = s[i].unicode();
                // An unpaired surrogate falls to the other branch and is kept as a character of
                // length 1, so i never steps past the end.
                if (s[i].isHighSurrogate() && i + 1 < size && s[i + 1].isLowSurrogate()) {
                    cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
                    it.len = 2;
                } else {
                    it.len = 1;
                }
                i += it.len;
                it.cp = cp;
                const FontFace::Glyph& g = ff.face->glyph(cp);
                // A no-break space is not listed and therefore neither allows a break nor gets
                // trimmed at a line's end.
                it.space = (cp == u' ' || cp == 0x3000);
                it.cjk = isCjk(cp);
                it.strokes = g.strokes;
                // Ideographs that a shape font supplies as strokes have their own advances and
                // need no cell.
                it.cell = ff.bigFontCells && it.cjk && !g.strokes;
                const double em = it.cell ? fr.format.height : ff.em;
                it.faceAdv = g.advance * (it.cell ? ff.cellAdvScale : ff.advScale);
                // Characters with a measured width take the place the SHX font would give them.
                // faceAdv keeps the face's own advance, so that the run can later be stretched by
                // the ratio of the two.
                it.adv = ff.shxWidths && !it.cell && !g.strokes ? ff.face->shxAdvance(cp) * ff.advScale : it.faceAdv;
                it.hasInk = g.hasInk;
                it.inkTop = g.inkTop * em;
                it.inkBottom = g.inkBottom * em;
            }
        }
        // Break opportunities.
        for (size_t i = 1; i < pd.items.size(); ++i) {
            // A break falls before the first character after a group of spaces, so the spaces stay
            // at the end of the line they follow. Starting at 1 is enough, as a paragraph's first
            // item needs no break.
            Item& cur = pd.items[i];
            const Item& prev = pd.items[i - 1];
            if (cur.tab || prev.tab)
                cur.breakBefore = true;
            else if (prev.space && !cur.space)
                cur.breakBefore = true;
            else if ((prev.cjk || cur.cjk) && !cur.space && !noBreakBefore(cur.cp) && !noBreakAfter(prev.cp))
                cur.breakBefore = true;
        }

        // Lines of this paragraph.
        const int align = para.alignment >= 0 ? para.alignment : columnAlign;
        auto itemHeight = [&](const Item& it) { return pd.frags[size_t(it.frag)].frag->format.height; };
        size_t start = 0;
        const size_t n = pd.items.size();
        // Measures the items [b, e) and fixes each tab's advance from this line's start; the run
        // pass relies on those stored values. The width ends at the last item that is not a space,
        // so trailing spaces don't shift centred or right-aligned text.
        auto finishLine = [&](size_t b, size_t e) {
            Line ln;
            ln.begin = b;
            ln.end = e;
            ln.alignment = align;
            double x = 0.0, lastInk = 0.0;
            for (size_t k = b; k < e; ++k) {
                Item& it = pd.items[k];
                if (it.tab)
                    it.adv = tabAdvance(x, itemHeight(it));
                x += it.adv;
                if (!it.space)
                    lastInk = x;
                ln.height = std::max(ln.height, itemHeight(it));
            }
            ln.width = lastInk;
            // A line without items still takes up height: that of the paragraph's last fragment,
            // or the text height if there is none.
            if (b == e)
                ln.height = para.fragments.empty() ? params.height : para.fragments.back().format.height;
            lines.push_back(ln);
            lineParagraph.push_back(p);
        };
        if (n == 0) {
            finishLine(0, 0);
            continue;
        }
        // Fills lines greedily. With a wrap width of 10 and advances of 3, "ab cd" reaches 9 after
        // the space; c would reach 12, so the line ends before c with a width of 6. Each pass
        // takes at least one item, because a break counts only past start.
        while (start < n) {
            double x = 0.0;
            size_t lastBreak = start;
            size_t i = start;
            size_t breakAt = n;
            for (; i < n; ++i) {
                Item& it = pd.items[i];
                if (i > start && it.breakBefore)
                    lastBreak = i;
                double adv = it.tab ? tabAdvance(x, itemHeight(it)) : it.adv;
                // Spaces may run over the width without forcing a break, and the small tolerance
                // keeps text that fits exactly on one line despite rounding.
                if (wrapWidth > 0.0 && i > start && !it.space && x + adv > wrapWidth * (1.0 + 1e-9)) {
                    // With no break since the line's start, the word stays whole and sticks out;
                    // the next opportunity then ends the line.
                    if (lastBreak > start) {
                        breakAt = lastBreak;
                        break;
                    }
                }
                x += adv;
            }
            size_t end = std::min(breakAt, n);
            finishLine(start, end);
            start = end;
            // Runs only after a finished line, so spaces that open a paragraph are kept. If
            // nothing but spaces is left, no further line is made.
            while (start < n && pd.items[start].space)
                ++start;
        }
    }

    // Vertical placement.
    const double factor = params.lineSpacingFactor > 0.0 ? params.lineSpacingFactor : 1.0;
    std::vector<double>& baselines = scratch.s.baselines;
    baselines.resize(lines.size());
    double maxWidth = 0.0;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l == 0) {
            // The first baseline lies the line's own height below the frame's top.
            baselines[l] = -lines[l].height;
        } else {
            // Unless spacing is exact, a line with taller characters pushes its baseline down, but
            // a line of smaller ones never comes closer than the text height asks. Two lines of
            // height 2.5 at factor 1 have baselines at -2.5 and about -6.67.
            double h = params.lineSpacingStyle == kExactly ? params.height : std::max(params.height, lines[l].height);
            baselines[l] = baselines[l - 1] - factor * kLineSpacing * h;
        }
        maxWidth = std::max(maxWidth, lines[l].width);
    }
    // The frame ends at the last baseline, so descenders of the last line hang below it.
    const double frameH = lines.empty() ? 0.0 : -baselines.back();
    const double frameW = wrapWidth > 0.0 ? wrapWidth : maxWidth;
    const double left = -attachmentFractionX(params.attachment) * frameW;
    // Puts the attachment point at the origin: for middle centre, a frame 20 wide and 6 high gets
    // left = -10 and top = 3.
    const double top = (1.0 - attachmentFractionY(params.attachment)) * frameH;
    out.frame = ge::Extents2d(ge::Point2d(left, top - frameH), ge::Point2d(left + frameW, top));
    out.actualWidth = maxWidth;
    out.actualHeight = frameH;
    out.lineCount = int(lines.size());

    // Runs: one per line and fragment at most.
    out.runs.reserve(lines.size() + fragCount);
    for (size_t l = 0; l < lines.size(); ++l) {
        const Line& ln = lines[l];
        ParaData& pd = paras[lineParagraph[l]];
        const double baseline = top + baselines[l];
        // Alignment 1 puts half of the free width before the text and 2 puts all of it there. A
        // word longer than the frame makes the free width negative, and the line then starts
        // further left.
        double x = left + (frameW - ln.width) * ln.alignment * 0.5;
        size_t k = ln.begin;
        while (k < ln.end) {
            const Item& first = pd.items[k];
            if (first.tab) {
                x += first.adv;
                ++k;
                continue;
            }
            size_t e = k;
            double w = 0.0, faceW = 0.0;
            double inkTop = -1e300, inkBottom = 1e300;
            bool ink = false;
            // A run shares one font scale, one stretch and one way of drawing, so it also ends
            // where cells or stroke glyphs begin or stop within a fragment. The first item always
            // matches itself, which guarantees progress.
            while (e < ln.end && pd.items[e].frag == first.frag && !pd.items[e].tab && pd.items[e].cell == first.cell
                   && (pd.items[e].strokes != nullptr) == (first.strokes != nullptr)) {
                const Item& it = pd.items[e];
                if (it.hasInk) {
                    inkTop = std::max(inkTop, it.inkTop);
                    inkBottom = std::min(inkBottom, it.inkBottom);
                    ink = true;
                }
                w += it.adv;
                faceW += it.faceAdv;
                ++e;
            }
            const FaceFrag& ff = pd.frags[size_t(first.frag)];
            const CharFormat& fmt = ff.frag->format;
            double shift = 0.0;
            // The shift is taken from the line's tallest character height: text of height 2.5 in a
            // line of height 5 rises by 1.25 when centred and by 2.5 when set to the top.
            if (fmt.valign == 1)
                shift = (ln.height - fmt.height) * 0.5;
            else if (fmt.valign == 2)
                shift = ln.height - fmt.height;
            const double y = baseline + shift;
            qsizetype from = first.pos;
            qsizetype to = pd.items[e - 1].pos + pd.items[e - 1].len;
            // Trailing spaces of a line are not drawn.
            size_t last = e;
            double drawnW = w, drawnFaceW = faceW;
            // Trims only a run that reaches the line's end. One made of nothing but spaces shrinks
            // to no text and gives neither a run nor decoration lines.
            while (last > k && pd.items[last - 1].space && e == ln.end) {
                drawnW -= pd.items[last - 1].adv;
                drawnFaceW -= pd.items[last - 1].faceAdv;
                to = pd.items[last - 1].pos;
                --last;
            }
            if (to > from) {
                // The width factor carries the SHX stretch: measured advances of 12 against 10
                // from the face multiply it by 1.2. Cells use a font scale of 1, since their em is
                // the text height itself.
                LaidOutRun& r = out.runs.emplace_back(LaidOutRun{
                    gi::TextRun{.font = ff.face->font(),
                                .text = ff.text->mid(from, to - from),
                                .origin = ge::Point3d(x, y, 0.0),
                                .direction = ge::Vector3d(1.0, 0.0, 0.0),
                                .up = ge::Vector3d(ff.lean, 1.0, 0.0),
                                .height = fmt.height,
                                // SHX widths: the face's glyphs stretched to the run's width.
                                .widthFactor =
                                    fmt.widthFactor
                                    * (ff.shxWidths && !first.cell && drawnFaceW > 0.0 ? drawnW / drawnFaceW : 1.0),
                                .fontScale = first.cell ? 1.0 : ff.face->emPerHeight(),
                                .width = drawnW,
                                .strokeFont = first.strokes != nullptr,
                                .strokes = {}},
                    fmt.hasColor, fmt.color});
                if (first.strokes) {
                    // Glyph positions in text heights along the baseline, before the width factor.
                    const double unit = fmt.height * fmt.widthFactor;
                    // Dividing by height times width factor makes positions independent of size:
                    // at height 2.5 and factor 0.8 an offset of 6 becomes 3. Glyphs without ink
                    // are left out but still move the following ones along.
                    r.run.strokes.reserve(last - k);
                    double gx = 0.0;
                    for (size_t q = k; q < last; ++q) {
                        const Item& it = pd.items[q];
                        if (it.strokes && it.strokes->hasInk())
                            r.run.strokes.push_back(gi::PlacedGlyph{it.strokes, unit > 0.0 ? gx / unit : 0.0});
                        gx += it.adv;
                    }
                }
                // The advances already include the tracking; the font needs the same spacing for
                // its drawn glyphs to match them.
                if (std::fabs(fmt.tracking - 1.0) > 1e-9)
                    r.run.font.setLetterSpacing(QFont::PercentageSpacing, fmt.tracking * 100.0);
                if (ink) {
                    // Oblique glyphs lean: their tops shift forward, their descenders back.
                    const double lean = ff.lean;
                    // With a lean of 0.25, ink from -0.8 to 2 widens the box by 0.2 on the left
                    // and 0.5 on the right.
                    out.extents.addPoint(ge::Point2d(x + std::min(0.0, lean * inkBottom), y + inkBottom));
                    out.extents.addPoint(ge::Point2d(x + drawnW + std::max(0.0, lean * inkTop), y + inkTop));
                }
                // Offsets count from the run's shifted baseline, so lines follow raised text; at
                // height 2.5 the underline lies 0.5 below it and the overline 3 above. Trailing
                // spaces already trimmed are not underlined.
                auto stroke = [&](double dy) {
                    DecorationLine d;
                    d.from = ge::Point3d(x, y + dy, 0.0);
                    d.to = ge::Point3d(x + drawnW, y + dy, 0.0);
                    d.hasColor = fmt.hasColor;
                    d.color = fmt.color;
                    out.lines.push_back(d);
                };
                if (fmt.underline)
                    stroke(-0.2 * fmt.height);
                if (fmt.overline)
                    stroke(1.2 * fmt.height);
                if (fmt.strikeout)
                    stroke(0.5 * fmt.height);
            }
            x += w;
            k = e;
        }
    }
    return out;
}

// Parses raw contents and lays them out. params.height overrides the height in the base format,
// which is copied only when the two differ.
TextLayout layoutMText(const QString& contents, const MTextParams& params, const FontLookup* fonts)
{
    const CharFormat* base = &params.base;
    std::optional<CharFormat> adjusted;
    if (params.base.height != params.height) {
        adjusted.emplace(params.base);
        adjusted->height = params.height;
        base = &*adjusted;
    }
    // The parse goes into the thread's parsed text, whose memory serves the next call.
    struct Lease {
        Lease() : parsed(std::move(textlayout::t_parsedScratch)) {}
        ~Lease()
        {
            // Paragraph entries stay in place with empty fragment lists to keep their memory, so
            // parseMText can be handed a parsed text that is not empty. This runs after the
            // returned layout has been built.
            for (Paragraph& p : parsed.paragraphs)
                p.fragments.clear();
            textlayout::t_parsedScratch = std::move(parsed);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ParsedText parsed;
    } lease;
    parseMText(contents, *base, lease.parsed);
    return layoutMText(lease.parsed, params, fonts);
}

// Uses just the first paragraph and drops the rest. The bottom attachment makes the frame's top
// equal its height, which puts the last baseline at y = 0.
TextLayout layoutLine(const ParsedText& parsed, const FontLookup* fonts)
{
    ParsedText one;
    if (!parsed.paragraphs.empty())
        one.paragraphs.push_back(parsed.paragraphs.front());
    MTextParams params;
    params.attachment = kBottomLeft;
    // The first fragment sets the height; the fallback of 1 serves text with no fragments.
    params.height = one.paragraphs.empty() || one.paragraphs.front().fragments.empty()
                        ? 1.0
                        : one.paragraphs.front().fragments.front().format.height;
    return layoutMText(one, params, fonts);
}

// Replaces the font choice alone; height, width factor, slant and colour in the format stay as
// they were.
void styleFontOf(const TextStyleData& style, CharFormat& format)
{
    format.fontFamily = style.fontFamily;
    format.fontFile = style.fontFile;
    format.bigFontFile = style.bigFontFile;
    format.bold = style.bold;
    format.italic = style.italic;
}

// A width factor that is not positive, or an oblique angle of exactly zero, counts as not given
// and is taken from the style.
CharFormat baseFormat(const TextStyleData& style, double height, double widthFactor, double oblique)
{
    CharFormat f;
    styleFontOf(style, f);
    f.height = height;
    f.widthFactor = widthFactor > 0.0 ? widthFactor : style.widthFactor;
    f.oblique = oblique != 0.0 ? oblique : style.oblique;
    return f;
}

// Draws the runs first and the decoration lines after them, so the lines lie on top where drawing
// order counts.
void drawLayout(const TextLayout& layout, gi::WorldDraw* wd)
{
    gi::SubEntityTraits& traits = wd->subEntityTraits();
    // Kept before anything changes it, because pieces without a colour of their own are drawn in
    // it.
    const cm::Color own = traits.trueColor();
    bool changed = false;
    // Goes back to the caller's colour only if a piece has changed it, which spares trait calls
    // for plain text.
    auto useColor = [&](bool has, const cm::Color& c) {
        if (has) {
            traits.setTrueColor(c);
            changed = true;
        } else if (changed) {
            traits.setTrueColor(own);
            changed = false;
        }
    };
    for (const LaidOutRun& r : layout.runs) {
        useColor(r.hasColor, r.color);
        wd->geometry().text(r.run);
    }
    for (const DecorationLine& l : layout.lines) {
        useColor(l.hasColor, l.color);
        ge::Point3d pts[2] = {l.from, l.to};
        wd->geometry().polyline(2, pts);
    }
    // Leaves the traits as they were found, so what the caller draws next doesn't take on the last
    // piece's colour.
    if (changed)
        traits.setTrueColor(own);
}

} // namespace cad::text
