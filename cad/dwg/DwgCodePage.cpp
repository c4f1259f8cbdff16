#include "cad/dwg/DwgCodePage.h"

namespace cad::dwg {

namespace {
struct CodePageEntry {
    const char* dwgName;
    const char* codec; // name for QStringDecoder
};

const CodePageEntry kCodePages[] = {
    {"", "windows-1252"},          // 0
    {"US_ASCII", "US-ASCII"},      // 1
    {"ISO_8859_1", "ISO-8859-1"},  // 2
    {"ISO_8859_2", "ISO-8859-2"},  // 3
    {"ISO_8859_3", "ISO-8859-3"},  // 4
    {"ISO_8859_4", "ISO-8859-4"},  // 5
    {"ISO_8859_5", "ISO-8859-5"},  // 6
    {"ISO_8859_6", "ISO-8859-6"},  // 7
    {"ISO_8859_7", "ISO-8859-7"},  // 8
    {"ISO_8859_8", "ISO-8859-8"},  // 9
    {"ISO_8859_9", "ISO-8859-9"},  // 10
    {"DOS437", "IBM437"},          // 11
    {"DOS850", "IBM850"},          // 12
    {"DOS852", "IBM852"},          // 13
    {"DOS855", "IBM855"},          // 14
    {"DOS857", "IBM857"},          // 15
    {"DOS860", "IBM860"},          // 16
    {"DOS861", "IBM861"},          // 17
    {"DOS863", "IBM863"},          // 18
    {"DOS864", "IBM864"},          // 19
    {"DOS865", "IBM865"},          // 20
    {"DOS869", "IBM869"},          // 21
    {"DOS932", "Shift_JIS"},       // 22
    {"MACINTOSH", "macintosh"},    // 23
    {"BIG5", "Big5"},              // 24
    {"KSC5601", "EUC-KR"},         // 25
    {"JOHAB", "x-johab"},          // 26
    {"DOS866", "IBM866"},          // 27
    {"ANSI_1250", "windows-1250"}, // 28
    {"ANSI_1251", "windows-1251"}, // 29
    {"ANSI_1252", "windows-1252"}, // 30
    {"GB2312", "GB2312"},          // 31
    {"ANSI_1253", "windows-1253"}, // 32
    {"ANSI_1254", "windows-1254"}, // 33
    {"ANSI_1255", "windows-1255"}, // 34
    {"ANSI_1256", "windows-1256"}, // 35
    {"ANSI_1257", "windows-1257"}, // 36
    {"ANSI_874", "windows-874"},   // 37
    {"ANSI_932", "Shift_JIS"},     // 38
    {"ANSI_936", "GBK"},           // 39
    {"ANSI_949", "windows-949"},   // 40
    {"ANSI_950", "Big5"},          // 41
    {"ANSI_1361", "x-johab"},      // 42
    {"ANSI_1200", "UTF-16LE"},     // 43
    {"ANSI_1258", "windows-1258"}, // 44
};
constexpr int kNumCodePages = int(sizeof(kCodePages) / sizeof(kCodePages[0]));

bool isAsciiWithoutEscape(const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(b[i]);
        if (c >= 0x80 || c == '\\')
            return false;
    }
    return true;
}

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
} // namespace

QString codePageName(int index)
{
    if (index < 0 || index >= kNumCodePages)
        return QString();
    return QLatin1String(kCodePages[index].dwgName);
}

int codePageIndex(const QString& name)
{
    const QString n = name.toUpper();
    for (int i = 1; i < kNumCodePages; ++i)
        if (n == QLatin1String(kCodePages[i].dwgName))
            return i;
    return -1;
}

QString unescapeDwgUnicode(const QString& s)
{
    if (!s.contains(QLatin1Char('\\')))
        return s;
    QString out;
    out.reserve(s.size());
    const int n = int(s.size());
    for (int i = 0; i < n; ++i) {
        QChar c = s[i];
        if (c == QLatin1Char('\\') && i + 6 < n && (s[i + 1] == QLatin1Char('U') || s[i + 1] == QLatin1Char('u'))
            && s[i + 2] == QLatin1Char('+')) {
            int v = 0;
            bool ok = true;
            for (int k = 0; k < 4; ++k) {
                int h = hexValue(s[i + 3 + k]);
                if (h < 0) {
                    ok = false;
                    break;
                }
                v = v * 16 + h;
            }
            if (ok) {
                out += QChar(char16_t(v));
                i += 6;
                continue;
            }
        }
        out += c;
    }
    return out;
}

DwgTextDecoder::DwgTextDecoder(int codePageIndex) : m_index(codePageIndex)
{
    const char* codec =
        (codePageIndex >= 0 && codePageIndex < kNumCodePages) ? kCodePages[codePageIndex].codec : "windows-1252";
    m_decoder = std::make_unique<QStringDecoder>(codec, QStringDecoder::Flag::Stateless);
    if (!m_decoder->isValid())
        m_decoder = std::make_unique<QStringDecoder>("windows-1252", QStringDecoder::Flag::Stateless);
}

QString DwgTextDecoder::decode(const char* bytes, size_t n)
{
    if (isAsciiWithoutEscape(bytes, n))
        return QString::fromLatin1(bytes, qsizetype(n));
    QString s = m_decoder->isValid() ? m_decoder->decode(QByteArrayView(bytes, qsizetype(n)))
                                     : QString::fromLatin1(bytes, qsizetype(n));
    return unescapeDwgUnicode(s);
}

QString DwgTextDecoder::decodeWith(int codePageIndex, const char* bytes, size_t n)
{
    if (codePageIndex == m_index || isAsciiWithoutEscape(bytes, n) || codePageIndex <= 0
        || codePageIndex >= kNumCodePages)
        return decode(bytes, n);
    QStringDecoder d(kCodePages[codePageIndex].codec, QStringDecoder::Flag::Stateless);
    if (!d.isValid())
        return decode(bytes, n);
    return unescapeDwgUnicode(d.decode(QByteArrayView(bytes, qsizetype(n))));
}

} // namespace cad::dwg
