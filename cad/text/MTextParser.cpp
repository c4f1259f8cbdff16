#include "cad/text/MTextParser.h"

#include "cad/ge/Tol.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace cad::text {

namespace mtextparser {

// Collects characters into fragments of equal format and paragraphs. The paragraphs
// already in out are reused with their memory.
class Builder {
public:
    explicit Builder(ParsedText& out) : m_out(out)
    {
        if (m_out.paragraphs.empty())
            m_out.paragraphs.emplace_back();
        resetParagraph(m_out.paragraphs.front(), -1);
    }
    // Drops the paragraphs not used.
    void finish() { m_out.paragraphs.resize(m_used); }

    void addChar(QChar c, const CharFormat& f)
    {
        auto& frags = current().fragments;
        if (!frags.empty() && frags.back().kind == Fragment::Text && frags.back().format == f) {
            frags.back().text += c;
            return;
        }
        addText(QString(c), f);
    }
    void addText(QString s, const CharFormat& f)
    {
        if (s.isEmpty())
            return;
        auto& frags = current().fragments;
        if (!frags.empty() && frags.back().kind == Fragment::Text && frags.back().format == f) {
            frags.back().text += s;
            return;
        }
        frags.push_back(Fragment{Fragment::Text, std::move(s), QString(), QString(), QChar(), f});
    }
    void addTab(const CharFormat& f)
    {
        Fragment fr;
        fr.kind = Fragment::Tab;
        fr.format = f;
        current().fragments.push_back(std::move(fr));
    }
    void addStack(const QString& top, const QString& bottom, QChar type, const CharFormat& f)
    {
        Fragment fr;
        fr.kind = Fragment::Stack;
        fr.top = top;
        fr.bottom = bottom;
        fr.stackType = type;
        fr.format = f;
        current().fragments.push_back(std::move(fr));
    }
    void newParagraph()
    {
        const int align = current().alignment;
        if (m_used == m_out.paragraphs.size())
            m_out.paragraphs.emplace_back();
        resetParagraph(m_out.paragraphs[m_used++], align);
    }
    void setAlignment(int a) { current().alignment = a; }

private:
    Paragraph& current() { return m_out.paragraphs[m_used - 1]; }
    static void resetParagraph(Paragraph& p, int alignment)
    {
        p.fragments.clear();
        p.alignment = alignment;
    }

    ParsedText& m_out;
    size_t m_used = 1;
};

int hexValue(QChar c)
{
    ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads n hex digits at pos; -1 when they are not all there.
int readHex(const QString& s, qsizetype pos, int n)
{
    if (pos + n > s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        int h = hexValue(s[pos + i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

// "%%" codes shared by both kinds of text. Returns the number of characters consumed
// (0 when there is no code at pos) and the replacement text.
qsizetype percentCode(const QString& s, qsizetype pos, QString& repl, QChar& toggle)
{
    toggle = QChar();
    if (pos + 2 >= s.size() || s[pos] != u'%' || s[pos + 1] != u'%')
        return 0;
    QChar c = s[pos + 2].toLower();
    if (c == u'c') {
        repl = QString(QChar(0x2205));
        return 3;
    }
    if (c == u'd') {
        repl = QString(QChar(0x00B0));
        return 3;
    }
    if (c == u'p') {
        repl = QString(QChar(0x00B1));
        return 3;
    }
    if (c == u'%') {
        repl = QStringLiteral("%");
        return 3;
    }
    if (c == u'u' || c == u'o' || c == u'k') {
        toggle = c;
        return 3;
    }
    if (c.isDigit()) {
        qsizetype e = pos + 2;
        int v = 0;
        while (e < s.size() && e < pos + 5 && s[e].isDigit()) {
            v = v * 10 + s[e].digitValue();
            ++e;
        }
        if (e - (pos + 2) == 3) {
            repl = QString(QChar(v));
            return 3 + 2;
        }
    }
    return 0;
}

double parseNumber(const QString& v, bool& ok) { return v.trimmed().toDouble(&ok); }

// Value of \H, \W, \T: absolute, or a multiple of the current value with a trailing 'x'.
bool applyScaled(const QString& value, double& target)
{
    QString v = value.trimmed();
    bool relative = v.endsWith(u'x') || v.endsWith(u'X');
    if (relative)
        v.chop(1);
    bool ok = false;
    double d = parseNumber(v, ok);
    if (!ok || !(d > 0.0))
        return false;
    target = relative ? target * d : d;
    return true;
}

QString decodeMbcs(int codePage, int value)
{
    const char* name = nullptr;
    switch (codePage) {
    case 1: name = "Shift_JIS"; break;
    case 2: name = "Big5"; break;
    case 3: name = "EUC-KR"; break;
    case 4: name = "EUC-KR"; break;
    case 5: name = "GB18030"; break;
    default: return QString();
    }
    QStringDecoder dec(name);
    if (!dec.isValid())
        return QString();
    QByteArray bytes;
    if (value > 0xFF)
        bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
    QString out = dec.decode(bytes);
    return dec.hasError() ? QString() : out;
}

// Text between pos and the next unescaped ';' (or the end); pos moves past the ';'.
QString readArgument(const QString& s, qsizetype& pos)
{
    QString arg;
    while (pos < s.size()) {
        QChar c = s[pos];
        if (c == u';') {
            ++pos;
            break;
        }
        if (c == u'\\' && pos + 1 < s.size() && s[pos + 1] == u';') {
            arg += u';';
            pos += 2;
            continue;
        }
        arg += c;
        ++pos;
    }
    return arg;
}

void applyFont(const QString& arg, bool isFile, CharFormat& f)
{
    QStringList parts = arg.split(u'|');
    QString name = parts.value(0).trimmed();
    // A shape font may name its big font after a comma.
    QString bigFont;
    if (const qsizetype comma = name.indexOf(u','); comma >= 0) {
        bigFont = name.mid(comma + 1).trimmed();
        name = name.left(comma).trimmed();
    }
    bool hasStyleFlags = false;
    for (int i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if (p.size() < 2)
            continue;
        if (p[0] == u'b') {
            f.bold = p.mid(1).toInt() != 0;
            hasStyleFlags = true;
        } else if (p[0] == u'i') {
            f.italic = p.mid(1).toInt() != 0;
            hasStyleFlags = true;
        }
    }
    if (!hasStyleFlags) {
        f.bold = false;
        f.italic = false;
    }
    QString lower = name.toLower();
    bool looksLikeFile = lower.endsWith(QStringLiteral(".shx")) || lower.endsWith(QStringLiteral(".ttf"))
                         || lower.endsWith(QStringLiteral(".ttc")) || lower.endsWith(QStringLiteral(".otf"));
    if (isFile || looksLikeFile) {
        f.fontFile = name;
        f.fontFamily.clear();
        f.bigFontFile = bigFont;
    } else {
        f.fontFamily = name;
        f.fontFile.clear();
        f.bigFontFile.clear();
    }
}

// Paragraph properties: \p...; items separated by ','; "q" + l/c/r/j/d sets alignment.
void applyParagraph(const QString& arg, Builder& b)
{
    for (const QString& item : arg.split(u',')) {
        QString it = item.trimmed();
        if (it.startsWith(u'x'))
            it = it.mid(1);
        if (it.size() >= 2 && it[0] == u'q') {
            QChar a = it[1];
            if (a == u'l' || a == u'j' || a == u'd' || a == u'*')
                b.setAlignment(a == u'*' ? -1 : 0);
            else if (a == u'c')
                b.setAlignment(1);
            else if (a == u'r')
                b.setAlignment(2);
        }
    }
}

void splitStack(const QString& arg, QString& top, QString& bottom, QChar& type)
{
    top.clear();
    bottom.clear();
    type = QChar();
    QString* cur = &top;
    for (qsizetype i = 0; i < arg.size(); ++i) {
        QChar c = arg[i];
        if (c == u'\\' && i + 1 < arg.size()) {
            *cur += arg[++i];
            continue;
        }
        if (type.isNull() && (c == u'/' || c == u'#' || c == u'^')) {
            type = c;
            cur = &bottom;
            continue;
        }
        *cur += c;
    }
}

} // namespace mtextparser

namespace {
// Characters the parser looks at; every other one is plain text.
bool mtextStartsCode(QChar c)
{
    switch (c.unicode()) {
    case '{':
    case '}':
    case '\n':
    case '\r':
    case '\t':
    case '^':
    case '%':
    case '\\': return true;
    default: return false;
    }
}
} // namespace

ParsedText parseMText(const QString& s, const CharFormat& base)
{
    ParsedText out;
    parseMText(s, base, out);
    return out;
}

void parseMText(const QString& s, const CharFormat& base, ParsedText& out)
{
    using namespace mtextparser;
    Builder b(out);
    std::vector<CharFormat> stack;
    CharFormat cur = base;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        QChar c = s[i];
        if (c == u'{') {
            stack.push_back(cur);
            ++i;
            continue;
        }
        if (c == u'}') {
            if (!stack.empty()) {
                cur = stack.back();
                stack.pop_back();
            }
            ++i;
            continue;
        }
        if (c == u'\n') {
            b.newParagraph();
            ++i;
            continue;
        }
        if (c == u'\r') {
            ++i;
            continue;
        }
        if (c == u'\t') {
            b.addTab(cur);
            ++i;
            continue;
        }
        if (c == u'^' && i + 1 < n) {
            // Caret codes of control characters: ^J line break, ^I tab, ^M nothing.
            const QChar k = s[i + 1];
            if (k == u'J') {
                b.newParagraph();
                i += 2;
                continue;
            }
            if (k == u'I') {
                b.addTab(cur);
                i += 2;
                continue;
            }
            if (k == u'M') {
                i += 2;
                continue;
            }
        }
        if (c == u'%') {
            QString repl;
            QChar toggle;
            qsizetype used = percentCode(s, i, repl, toggle);
            if (used > 0 && toggle.isNull()) {
                b.addText(repl, cur);
                i += used;
                continue;
            }
            b.addChar(c, cur);
            ++i;
            continue;
        }
        if (c != u'\\' || i + 1 >= n) {
            // A run of plain characters goes in at once.
            qsizetype j = i + 1;
            while (j < n && !mtextStartsCode(s[j]))
                ++j;
            b.addText(s.mid(i, j - i), cur);
            i = j;
            continue;
        }
        QChar code = s[i + 1];
        qsizetype p = i + 2;
        switch (code.unicode()) {
        case '\\':
        case '{':
        case '}':
            b.addChar(code, cur);
            i = p;
            break;
        case 'P':
        case 'N':
        case 'X':
            b.newParagraph();
            i = p;
            break;
        case '~':
            b.addChar(QChar(0x00A0), cur);
            i = p;
            break;
        case 'L':
            cur.underline = true;
            i = p;
            break;
        case 'l':
            cur.underline = false;
            i = p;
            break;
        case 'O':
            cur.overline = true;
            i = p;
            break;
        case 'o':
            cur.overline = false;
            i = p;
            break;
        case 'K':
            cur.strikeout = true;
            i = p;
            break;
        case 'k':
            cur.strikeout = false;
            i = p;
            break;
        case 'U': {
            int v = (p < n && s[p] == u'+') ? readHex(s, p + 1, 4) : -1;
            if (v < 0) {
                b.addChar(u'\\', cur);
                i = i + 1;
                break;
            }
            char32_t cp = char32_t(v);
            // Five or six hex digits name a character beyond the basic plane.
            qsizetype q = p + 5;
            for (int extra = 0; extra < 2 && q < n && hexValue(s[q]) >= 0; ++extra, ++q)
                cp = cp * 16 + char32_t(hexValue(s[q]));
            if (cp > 0x10FFFF) {
                cp = char32_t(v);
                q = p + 5;
            }
            b.addText(QString::fromUcs4(&cp, 1), cur);
            i = q;
            break;
        }
        case 'M': {
            int page = (p + 1 < n && s[p] == u'+') ? s[p + 1].digitValue() : -1;
            int v = page >= 0 ? readHex(s, p + 2, 4) : -1;
            QString ch = v >= 0 ? decodeMbcs(page, v) : QString();
            if (ch.isEmpty()) {
                b.addChar(u'\\', cur);
                i = i + 1;
                break;
            }
            b.addText(ch, cur);
            i = p + 6;
            break;
        }
        case 'f':
        case 'F': {
            QString arg = readArgument(s, p);
            applyFont(arg, code == u'F', cur);
            i = p;
            break;
        }
        case 'H': {
            QString arg = readArgument(s, p);
            applyScaled(arg, cur.height);
            i = p;
            break;
        }
        case 'W': {
            QString arg = readArgument(s, p);
            applyScaled(arg, cur.widthFactor);
            i = p;
            break;
        }
        case 'T': {
            QString arg = readArgument(s, p);
            double t = cur.tracking;
            if (applyScaled(arg, t))
                cur.tracking = std::clamp(t, 0.75, 4.0);
            i = p;
            break;
        }
        case 'Q': {
            QString arg = readArgument(s, p);
            bool ok = false;
            double deg = parseNumber(arg, ok);
            if (ok && std::fabs(deg) < 85.0)
                cur.oblique = deg * ge::kPi / 180.0;
            i = p;
            break;
        }
        case 'C': {
            QString arg = readArgument(s, p);
            bool ok = false;
            int v = arg.trimmed().toInt(&ok);
            if (ok) {
                if (v == 0)
                    cur.color = cm::Color::byBlock();
                else if (v == 256)
                    cur.color = cm::Color::byLayer();
                else if (v >= 1 && v <= 255)
                    cur.color = cm::Color::fromIndex(v);
                else
                    ok = false;
            }
            if (ok)
                cur.hasColor = true;
            i = p;
            break;
        }
        case 'c': {
            QString arg = readArgument(s, p);
            bool ok = false;
            uint v = arg.trimmed().toUInt(&ok);
            if (ok) {
                // Blue in the high byte, red in the low one.
                cur.color = cm::Color::fromRgb(uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF));
                cur.hasColor = true;
            }
            i = p;
            break;
        }
        case 'A': {
            QString arg = readArgument(s, p);
            bool ok = false;
            int v = arg.trimmed().toInt(&ok);
            if (ok && v >= 0 && v <= 2)
                cur.valign = v;
            i = p;
            break;
        }
        case 'p': {
            QString arg = readArgument(s, p);
            applyParagraph(arg, b);
            i = p;
            break;
        }
        case 'S': {
            QString arg = readArgument(s, p);
            QString top, bottom;
            QChar type;
            splitStack(arg, top, bottom, type);
            if (type.isNull())
                b.addText(top, cur);
            else
                b.addStack(top, bottom, type, cur);
            i = p;
            break;
        }
        default:
            // Not a code: the backslash is an ordinary character.
            b.addChar(u'\\', cur);
            i = i + 1;
            break;
        }
    }
    b.finish();
}

ParsedText parseTextString(const QString& s, const CharFormat& base)
{
    using namespace mtextparser;
    ParsedText out;
    Builder b(out);
    CharFormat cur = base;
    qsizetype i = 0;
    while (i < s.size()) {
        QString repl;
        QChar toggle;
        qsizetype used = percentCode(s, i, repl, toggle);
        if (used == 0) {
            QChar c = s[i];
            if (c == u'\t')
                b.addTab(cur);
            else if (c != u'\r' && c != u'\n')
                b.addChar(c, cur);
            ++i;
            continue;
        }
        if (toggle == u'u')
            cur.underline = !cur.underline;
        else if (toggle == u'o')
            cur.overline = !cur.overline;
        else if (toggle == u'k')
            cur.strikeout = !cur.strikeout;
        else
            b.addText(repl, cur);
        i += used;
    }
    b.finish();
    return out;
}

QString plainText(const ParsedText& parsed)
{
    QString out;
    for (size_t p = 0; p < parsed.paragraphs.size(); ++p) {
        if (p > 0)
            out += u'\n';
        for (const Fragment& f : parsed.paragraphs[p].fragments) {
            switch (f.kind) {
            case Fragment::Text: out += f.text; break;
            case Fragment::Tab: out += u'\t'; break;
            case Fragment::Stack:
                out += f.top;
                out += f.stackType == u'^' ? QStringLiteral(" ") : QStringLiteral("/");
                out += f.bottom;
                break;
            }
        }
    }
    return out;
}

QString mtextToPlainText(const QString& contents) { return plainText(parseMText(contents, CharFormat())); }

QString escapeMText(const QString& plain)
{
    QString out;
    out.reserve(plain.size() + 8);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        QChar c = plain[i];
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '{': out += QStringLiteral("\\{"); break;
        case '}': out += QStringLiteral("\\}"); break;
        case '\r':
            if (i + 1 < plain.size() && plain[i + 1] == u'\n')
                ++i;
            out += QStringLiteral("\\P");
            break;
        case '\n': out += QStringLiteral("\\P"); break;
        case '%':
            // Two or more in a row would start a %% code: each is written as the code "%%%".
            if ((i + 1 < plain.size() && plain[i + 1] == u'%') || (i > 0 && plain[i - 1] == u'%'))
                out += QStringLiteral("%%%");
            else
                out += c;
            break;
        case '^':
            // A caret before a letter is a control code (^J, ^I); an empty group parts them.
            out += c;
            if (i + 1 < plain.size())
                out += QStringLiteral("{}");
            break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace cad::text
