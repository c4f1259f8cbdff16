#include "cad/text/FontManager.h"

#include "cad/text/MTextParser.h"
#include "cad/text/ShapeFont.h"
#include "cad/text/ShxWidths.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringEncoder>

#include <algorithm>
#include <mutex>

namespace cad::text {

namespace fontmanager {

// Glyph measuring and the publication of glyph pages: one lock for all faces (measuring
// is rare, each character once per face).
std::mutex& measureMutex()
{
    static std::mutex m;
    return m;
}

// The last face a thread looked up, answered without building a key or locking.
struct LastFaceLookup {
    QString family, fontFile, bigFontFile;
    bool bold = false, italic = false;
    const FontLookup* fonts = nullptr;
    const void* host = nullptr;
    QString dbFile;
    uint64_t generation = 0;
    const FontFace* face = nullptr;
};
thread_local LastFaceLookup t_lastFace;

bool haveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool isWideChar(char32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3)
           || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60)
           || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Chinese faces of other systems and the installed family that stands in for them.
struct Substitute {
    const char* name;
    bool serif;
};
const Substitute kChineseFaces[] = {
    {"宋体", true},        {"新宋体", true},           {"simsun", true}, {"nsimsun", true},
    {"songti", true},      {"songti sc", true},        {"stsong", true}, {"仿宋", true},
    {"fangsong", true},    {"仿宋_gb2312", true},      {"楷体", true},   {"kaiti", true},
    {"楷体_gb2312", true}, {"stkaiti", true},          {"黑体", false},  {"simhei", false},
    {"微软雅黑", false},   {"microsoft yahei", false}, {"等线", false},  {"dengxian", false},
    {"stheiti", false},    {"heiti sc", false},
};

int chineseFace(const QString& lowerName)
{
    for (const Substitute& s : kChineseFaces)
        if (lowerName == QString::fromUtf8(s.name))
            return s.serif ? 1 : 0;
    return -1;
}

bool isTrueTypeFile(const QString& lower)
{
    return lower.endsWith(QStringLiteral(".ttf")) || lower.endsWith(QStringLiteral(".ttc"))
           || lower.endsWith(QStringLiteral(".otf"));
}

// The shape number of a character in a shape font: code points in Unicode fonts, double-
// byte codes of the encoder (lead byte in an escape range) in big fonts, single-byte codes
// with the degree, plus-minus and diameter signs at 256-258 in regular fonts; 0 for none.
uint32_t shapeNumber(const ShapeFont& font, char32_t cp, QStringEncoder* doubleByte)
{
    switch (font.form()) {
    case ShapeFont::Form::Unicode: return cp <= 0xFFFF ? uint32_t(cp) : 0;
    case ShapeFont::Form::Shapes:
        if (cp == 0xB0 && font.hasShape(256))
            return 256;
        if (cp == 0xB1 && font.hasShape(257))
            return 257;
        if ((cp == 0x2205 || cp == 0x2300) && font.hasShape(258))
            return 258;
        return cp < 256 ? uint32_t(cp) : 0;
    case ShapeFont::Form::Big: {
        if (cp < 0x80 || !doubleByte)
            return 0;
        // Called under the measuring lock.
        const QByteArray bytes = doubleByte->encode(QString::fromUcs4(&cp, 1));
        if (bytes.size() != 2 || !font.isLeadByte(uint8_t(bytes[0])))
            return 0;
        return uint32_t(uint8_t(bytes[0])) << 8 | uint8_t(bytes[1]);
    }
    }
    return 0;
}

// A font file through the lookup; without one, the path as given.
QString findFontFile(const QString& name, const FontLookup* fonts)
{
    if (fonts)
        return fonts->findFontFile(name);
    const QFileInfo direct(name);
    return direct.isFile() ? direct.absoluteFilePath() : QString();
}

// A file name as the host services look it up: a vector font named without extension
// is a ".shx" file; a Windows path counts by its base name unless it exists here.
QString shapeFileName(const QString& fontFile)
{
    QString name = fontFile.trimmed();
    if (name.isEmpty())
        return name;
    const QString slashed = QString(name).replace(u'\\', u'/');
    if (!(QFileInfo(slashed).isAbsolute() && QFileInfo::exists(slashed)))
        name = QFileInfo(slashed).fileName();
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".shx");
    return name;
}

constexpr const char* kGbk = "GB18030";

// The double-byte code page of a drawing's big fonts, from its code page: Chinese big
// fonts number their characters by GBK codes unless the drawing is of another Asian one.
const char* bigFontEncoding(const FontLookup* fonts)
{
    const QString page = fonts ? fonts->fontCodePage().toUpper() : QString();
    if (page == QLatin1String("ANSI_950"))
        return "Big5";
    if (page == QLatin1String("ANSI_932"))
        return "Shift_JIS";
    if (page == QLatin1String("ANSI_949"))
        return "EUC-KR";
    return kGbk;
}

} // namespace fontmanager

FontFace::FontFace(const QFont& font, std::shared_ptr<const ShapeFont> shapes, std::shared_ptr<const ShapeFont> bigFont,
                   const char* bigFontEncoding)
    : FontFace(font)
{
    m_shapes = std::move(shapes);
    m_bigFont = std::move(bigFont);
    m_doubleByte = std::make_unique<QStringEncoder>(bigFontEncoding);
    if (!m_doubleByte->isValid())
        m_doubleByte = std::make_unique<QStringEncoder>(fontmanager::kGbk);
    // The descender line of a shape font is its "below" (a big font has none).
    if (m_shapes)
        m_descent = m_shapes->descent() * m_capRatio;
}

const gi::StrokeGlyph* FontFace::shapeGlyph(char32_t cp) const
{
    // Double-byte characters come from the big font, the others from the main font.
    if (m_bigFont)
        if (uint32_t n = fontmanager::shapeNumber(*m_bigFont, cp, m_doubleByte.get()))
            if (const gi::StrokeGlyph* g = m_bigFont->glyph(n))
                return g;
    if (m_shapes)
        if (uint32_t n = fontmanager::shapeNumber(*m_shapes, cp, m_doubleByte.get()))
            return m_shapes->glyph(n);
    return nullptr;
}

FontFace::FontFace(const QFont& font) : m_font(font), m_haveGui(fontmanager::haveGui())
{
    m_font.setPixelSize(kDesignPixelSize);
    m_font.setKerning(false);
    m_font.setHintingPreference(QFont::PreferNoHinting);
    m_font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferQuality));
    if (!m_haveGui)
        return;
    QFontMetricsF fm(m_font);
    double em = kDesignPixelSize;
    double cap = fm.capHeight();
    if (!(cap > 0.0)) {
        QRectF r = fm.tightBoundingRect(QStringLiteral("H"));
        cap = -r.top();
    }
    if (cap > 0.0)
        m_capRatio = cap / em;
    m_ascent = fm.ascent() / em;
    m_descent = fm.descent() / em;
}

void FontFace::setShxWidths(const ShxWidthTable* table)
{
    m_shx = table;
    m_shxOtherScale = table ? shxOtherScale(*table, *this) : 1.0;
}

float FontFace::shxAdvance(char32_t cp) const
{
    const float own = glyph(cp).advance;
    if (!m_shx)
        return own;
    const double w = cad::text::shxAdvance(*m_shx, cp);
    return float(w >= 0.0 ? w * m_capRatio : own * m_shxOtherScale);
}

FontFace::~FontFace()
{
    for (std::atomic<GlyphPage*>& p : m_pages)
        delete p.load(std::memory_order_relaxed);
}

FontFace::Glyph FontFace::measureOnce(char32_t cp) const
{
    std::lock_guard<std::mutex> lock(fontmanager::measureMutex());
    if (cp < 0x10000) {
        GlyphPage* page = m_pages[cp >> 8].load(std::memory_order_relaxed);
        if (!page) {
            page = new GlyphPage;
            m_pages[cp >> 8].store(page, std::memory_order_release);
        }
        const size_t i = cp & 0xFF;
        if (!page->known[i].load(std::memory_order_relaxed)) {
            page->glyphs[i] = measure(cp);
            page->known[i].store(true, std::memory_order_release);
        }
        return page->glyphs[i];
    }
    auto it = m_glyphs.constFind(cp);
    if (it != m_glyphs.constEnd())
        return *it;
    return *m_glyphs.insert(cp, measure(cp));
}

FontFace::Glyph FontFace::measure(char32_t cp) const
{
    Glyph g;
    if (m_shapes || m_bigFont) {
        if (const gi::StrokeGlyph* s = shapeGlyph(cp)) {
            // Text heights to em fractions of the face, as the layout scales glyphs.
            g.strokes = s;
            g.advance = float(s->advance * m_capRatio);
            g.hasInk = s->hasInk();
            g.inkTop = float(s->top * m_capRatio);
            g.inkBottom = float(s->bottom * m_capRatio);
            return g;
        }
    }
    if (m_haveGui) {
        QString s = QString::fromUcs4(&cp, 1);
        QFontMetricsF fm(m_font);
        double em = kDesignPixelSize;
        g.advance = float(fm.horizontalAdvance(s) / em);
        QRectF r = fm.tightBoundingRect(s);
        if (r.height() > 0.0 || r.width() > 0.0) {
            g.hasInk = true;
            g.inkTop = float(-r.top() / em);
            g.inkBottom = float(-r.bottom() / em);
        }
    } else {
        // Without a GUI application there are no fonts: plain estimates.
        bool wide = fontmanager::isWideChar(cp);
        g.advance = float(wide ? 1.0 : 0.6);
        if (cp > 0x20 && cp != 0xA0 && cp != 0x3000) {
            g.hasInk = true;
            g.inkTop = float(wide ? 0.85 : m_capRatio);
            g.inkBottom = float(wide ? -0.1 : 0.0);
        }
    }
    return g;
}

FontManager& FontManager::instance()
{
    static FontManager manager;
    return manager;
}

void FontManager::retireFacesLocked()
{
    for (auto it = m_faces.cbegin(); it != m_faces.cend(); ++it)
        m_retired.push_back(it.value());
    m_faces.clear();
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

void FontManager::clear()
{
    std::unique_lock lock(m_mutex);
    retireFacesLocked();
    m_fileFamilies.clear();
    m_shapeFonts.clear();
    m_lowerFamilies.clear();
    m_familiesLoaded = false;
    m_fallback.clear();
}

void FontManager::setFallbackFamily(const QString& family)
{
    std::unique_lock lock(m_mutex);
    m_fallbackOverride = family;
    retireFacesLocked();
}

bool FontManager::familyInstalledLocked(const QString& family, QString* exactName)
{
    if (!fontmanager::haveGui())
        return false;
    if (!m_familiesLoaded) {
        m_familiesLoaded = true;
        for (const QString& f : QFontDatabase::families())
            m_lowerFamilies.insert(f.toLower(), f);
    }
    auto it = m_lowerFamilies.constFind(family.toLower());
    if (it == m_lowerFamilies.constEnd())
        return false;
    if (exactName)
        *exactName = *it;
    return true;
}

QString FontManager::fallbackFamily()
{
    std::unique_lock lock(m_mutex);
    return fallbackFamilyLocked();
}

QString FontManager::fallbackFamilyLocked()
{
    if (!m_fallbackOverride.isEmpty())
        return m_fallbackOverride;
    if (!m_fallback.isEmpty())
        return m_fallback;
    QString name;
    if (familyInstalledLocked(QStringLiteral("Noto Sans CJK SC"), &name)) {
        m_fallback = name;
    } else if (fontmanager::haveGui()) {
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        if (!chinese.isEmpty())
            m_fallback = chinese.first();
        else
            m_fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    } else {
        m_fallback = QStringLiteral("Sans");
    }
    return m_fallback;
}

QString FontManager::familyFromFileLocked(const QString& fileName, const FontLookup* fonts)
{
    QString name = fileName.trimmed();
    if (name.isEmpty())
        return QString();
    QString lower = name.toLower();
    if (!fontmanager::isTrueTypeFile(lower))
        return QString(); // SHX and other vector fonts are not drawn as such
    const QString path = fontmanager::findFontFile(name, fonts);
    if (!path.isEmpty() && fontmanager::haveGui()) {
        auto it = m_fileFamilies.constFind(path);
        if (it != m_fileFamilies.constEnd())
            return *it;
        QString family;
        int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0) {
            QStringList fams = QFontDatabase::applicationFontFamilies(id);
            if (!fams.isEmpty())
                family = fams.first();
            m_familiesLoaded = false;
            m_lowerFamilies.clear();
        }
        m_fileFamilies.insert(path, family);
        if (!family.isEmpty())
            return family;
    }
    // Not found: a Chinese face by its file's name, or an installed family of that name.
    QString base = QFileInfo(name).completeBaseName();
    QString installed;
    if (fontmanager::chineseFace(base.toLower()) < 0 && familyInstalledLocked(base, &installed))
        return installed;
    return QString();
}

QString FontManager::resolveFamily(const QString& family, const QString& fontFile, const QString& bigFontFile,
                                   const FontLookup* fonts)
{
    std::unique_lock lock(m_mutex);
    return resolveFamilyLocked(family, fontFile, bigFontFile, fonts);
}

QString FontManager::resolveFamilyLocked(const QString& family, const QString& fontFile, const QString& bigFontFile,
                                         const FontLookup* fonts)
{
    Q_UNUSED(bigFontFile); // one CJK-capable face covers what a big font would
    QString name;
    if (!family.trimmed().isEmpty()) {
        QString f = family.trimmed();
        if (familyInstalledLocked(f, &name))
            return name;
        int cjk = fontmanager::chineseFace(f.toLower());
        if (cjk == 1 && familyInstalledLocked(QStringLiteral("Noto Serif CJK SC"), &name))
            return name;
        if (cjk >= 0)
            return fallbackFamilyLocked();
        // A Latin face that is not installed: the system's substitute for it.
        return fontmanager::haveGui() ? f : fallbackFamilyLocked();
    }
    QString fromFile = familyFromFileLocked(fontFile, fonts);
    if (!fromFile.isEmpty())
        return fromFile;
    QString base = QFileInfo(fontFile.trimmed()).completeBaseName().toLower();
    if (fontmanager::chineseFace(base) == 1 && familyInstalledLocked(QStringLiteral("Noto Serif CJK SC"), &name))
        return name;
    return fallbackFamilyLocked();
}

const FontFace* FontManager::face(const QString& family, const QString& fontFile, const QString& bigFontFile, bool bold,
                                  bool italic, const FontLookup* fonts)
{
    // Faces depend on the file search: the host and the drawing's folder.
    const void* host = fonts ? fonts->fontSearchHost() : nullptr;
    static const QString noFile;
    const QString& dbFile = fonts ? fonts->fontSearchFile() : noFile;
    const uint64_t gen = generation();
    fontmanager::LastFaceLookup& last = fontmanager::t_lastFace;
    if (last.face && last.generation == gen && last.fonts == fonts && last.host == host && last.bold == bold
        && last.italic == italic && sameFontString(last.family, family) && sameFontString(last.fontFile, fontFile)
        && sameFontString(last.bigFontFile, bigFontFile) && sameFontString(last.dbFile, dbFile))
        return last.face;
    // Big fonts number their shapes by the drawing's code page.
    const char* encoding = bigFontFile.isEmpty() ? fontmanager::kGbk : fontmanager::bigFontEncoding(fonts);
    const QString folder = dbFile.left(std::max(dbFile.lastIndexOf(u'/'), dbFile.lastIndexOf(u'\\')) + 1);
    QString key = family + u'\x1f' + fontFile + u'\x1f' + bigFontFile + u'\x1f' + QChar(bold ? u'b' : u'-')
                  + QChar(italic ? u'i' : u'-') + u'\x1f' + QString::number(quintptr(host), 16) + u'\x1f' + folder
                  + u'\x1f' + QLatin1String(encoding);
    auto remember = [&](const FontFace* f, uint64_t g) {
        last = fontmanager::LastFaceLookup{family, fontFile, bigFontFile, bold, italic, fonts, host, dbFile, g, f};
        return f;
    };
    {
        std::shared_lock lock(m_mutex);
        auto it = m_faces.constFind(key);
        if (it != m_faces.constEnd())
            return remember(it->get(), m_generation.load(std::memory_order_relaxed));
    }
    std::unique_lock lock(m_mutex);
    auto it = m_faces.constFind(key);
    if (it != m_faces.constEnd())
        return remember(it->get(), m_generation.load(std::memory_order_relaxed));
    QString resolved = resolveFamilyLocked(family, fontFile, bigFontFile, fonts);
    std::shared_ptr<FontFace> f;
    {
        // Face metrics are measured with Qt like glyphs.
        std::lock_guard<std::mutex> measuring(fontmanager::measureMutex());
        if (fontmanager::haveGui()) {
            QFont qf(resolved);
            qf.setBold(bold);
            qf.setItalic(italic);
            f = std::make_shared<FontFace>(qf);
        } else {
            f = std::make_shared<FontFace>(QFont());
        }
    }
    // Set before the face is published: layouts on other threads read it without a lock.
    if (family.trimmed().isEmpty() && !fontmanager::isTrueTypeFile(fontFile.trimmed().toLower())) {
        QString problem;
        std::shared_ptr<const ShapeFont> shapes =
            shapeFontLocked(fontFile.trimmed().isEmpty() ? QStringLiteral("txt") : fontFile, fonts, &problem);
        std::shared_ptr<const ShapeFont> big =
            bigFontFile.trimmed().isEmpty() ? nullptr : shapeFontLocked(bigFontFile, fonts, &problem);
        if (shapes || big) {
            std::shared_ptr<FontFace> strokes;
            {
                std::lock_guard<std::mutex> measuring(fontmanager::measureMutex());
                strokes = std::make_shared<FontFace>(f->font(), shapes, big, encoding);
            }
            f = std::move(strokes);
        }
        if (!shapes)
            f->setShxWidths(shxWidthTable(fontFile));
    }
    m_faces.insert(key, f);
    return remember(f.get(), m_generation.load(std::memory_order_relaxed));
}

std::shared_ptr<const ShapeFont> FontManager::shapeFontLocked(const QString& fontFile, const FontLookup* fonts,
                                                              QString* problem)
{
    std::shared_ptr<const ShapeFont> f = shapeFileLocked(fontFile, fonts, problem);
    if (f && !f->isFont()) {
        if (problem)
            *problem = QCoreApplication::translate("ShapeFont", "holds shapes, not a font");
        return nullptr;
    }
    return f;
}

std::shared_ptr<const ShapeFont> FontManager::shapeFile(const QString& fileName, const FontLookup* fonts,
                                                        QString* problem)
{
    std::unique_lock lock(m_mutex);
    return shapeFileLocked(fileName, fonts, problem);
}

std::shared_ptr<const ShapeFont> FontManager::shapeFileLocked(const QString& fontFile, const FontLookup* fonts,
                                                              QString* problem)
{
    const QString name = fontmanager::shapeFileName(fontFile);
    if (name.isEmpty())
        return nullptr;
    const QString path = fontmanager::findFontFile(name, fonts);
    if (path.isEmpty()) {
        if (problem)
            *problem = QCoreApplication::translate("FontManager", "not found");
        return nullptr;
    }
    auto it = m_shapeFonts.constFind(path);
    if (it == m_shapeFonts.constEnd()) {
        LoadedShapes loaded;
        loaded.font = ShapeFont::load(path, &loaded.problem);
        it = m_shapeFonts.insert(path, loaded);
    }
    if (problem && !it->font)
        *problem = it->problem;
    return it->font;
}

QString FontManager::shapeFontProblem(const QString& fontFile, const FontLookup* fonts)
{
    std::unique_lock lock(m_mutex);
    QString problem;
    return shapeFontLocked(fontFile, fonts, &problem) ? QString() : problem;
}

const FontFace* FontManager::face(const CharFormat& format, const FontLookup* fonts)
{
    return face(format.fontFamily, format.fontFile, format.bigFontFile, format.bold, format.italic, fonts);
}

} // namespace cad::text
