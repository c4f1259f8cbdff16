/*
 * XData lives in one malloc'd block that is written once by XDataBuilder and then read in place.
 * The builder appends to a byte vector: beginApp reserves a size field, the add calls append
 * items, closeApp fills the size in, and take copies the result behind a total size. Reading goes
 * the other way, with iterators stepping from part to part by the stored sizes. Views and
 * iterators hold bare pointers into the block, so they must not outlive the XData or an assignment
 * to it. Writer and reader have to agree on each size and pad byte, or the steps land in the wrong
 * place.
 */
#include "cad/db/XData.h"

#include "cad/Error.h"

#include <cstdlib>
#include <new>

namespace cad::db {


// Layout of the block (native byte order, read with memcpy):
//   application: [u32 bytes of the whole application][text: name][items...]
//   text:        [u8 1 for UTF-16, 0 for Latin-1][u8 length, 255: a u32 length follows][data][pad to even]
//   item:        [i16 code][u8 kind][u8 length of a string or binary, 255: a u32 follows][value][pad to even]
// Every part has an even size, so UTF-16 data is aligned.

namespace xdata_pack {

constexpr uint8_t kLongSize = xdata_detail::kLongSize;
using xdata_detail::readLength;

// Rounds up to the next even number: 5 gives 6, and 6 stays 6.
size_t even(size_t n) { return n + (n & 1); }

// Bytes after the 4-byte head. Bool falls to 0 because its value sits in the fourth head byte;
// strings and binary are sized by byteSize before it gets here.
size_t fixedSize(xdata_detail::Kind k)
{
    switch (k) {
    case xdata_detail::Kind::Int:
    case xdata_detail::Kind::Double:
    case xdata_detail::Kind::Handle: return 8;
    case xdata_detail::Kind::Point: return 24;
    default: return 0;
    }
}

} // namespace xdata_pack

using namespace xdata_pack;

bool sameXDataApp(const QString& a, const QString& b)
{
    // Strings of different lengths never compare equal without case; the lengths are
    // compared without reading the texts.
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Starts again from the first character; sameAs has already found the lengths equal.
bool xdata_detail::Text::sameAsSlow(QStringView s) const
{
    return utf16 ? utf16View().compare(s, Qt::CaseInsensitive) == 0 : latin1().compare(s, Qt::CaseInsensitive) == 0;
}

// ---- items ---------------------------------------------------------------------------

size_t XDataItem::byteSize() const
{
    const xdata_detail::Kind k = kind();
    // The stored length counts UTF-16 units, hence 2 * n bytes. A Latin-1 text of 5 takes 4 + 6 =
    // 10 bytes; a UTF-16 text of 300 has its data at offset 8 and takes 8 + 600 = 608.
    if (k == xdata_detail::Kind::Latin1 || k == xdata_detail::Kind::Utf16 || k == xdata_detail::Kind::Binary) {
        size_t n = 0;
        const uint8_t* data = readLength(m_p + 3, m_p + 4, n);
        return size_t(data - m_p) + even(k == xdata_detail::Kind::Utf16 ? 2 * n : n);
    }
    return 4 + fixedSize(k);
}

namespace xdata_pack {

// Short plain texts ("0", "true", a number) repeat from object to object: the texts made
// last are kept per thread and handed out shared, without a new block for each.
QString sharedShortText(const xdata_detail::Text& t)
{
    struct Slot {
        uint64_t bytes = 0;
        // No text handled here has this size, so an unused slot can't match.
        size_t size = SIZE_MAX;
        QString text;
    };
    thread_local Slot recent[64];
    // The text itself becomes a 64-bit number, first character lowest. More than 8 characters
    // would shift past the word, so the caller must keep to t.size <= 8 and to Latin-1.
    uint64_t bytes = 0;
    for (size_t i = 0; i < t.size; ++i)
        bytes |= uint64_t(t.data[i]) << (8 * i);
    // The top six bits of the product pick one of the 64 slots.
    const uint64_t key = (bytes ^ t.size) * 0x9E3779B97F4A7C15ull;
    Slot& slot = recent[key >> 58];
    // Different texts can share a slot, and the newer one then replaces the older. The size is
    // compared too, because trailing zero characters don't change bytes.
    if (slot.size != t.size || slot.bytes != bytes) {
        slot.text = t.toString();
        slot.bytes = bytes;
        slot.size = t.size;
    }
    return slot.text;
}

} // namespace xdata_pack

QString XDataItem::getString() const
{
    if (!isString())
        return toResBuf().getString();
    const xdata_detail::Text t = text();
    if (t.size == 0)
        return QString(QLatin1StringView(""));
    if (!t.utf16 && t.size <= 8)
        return sharedShortText(t);
    return t.toString();
}

ResBuf XDataItem::toResBuf() const
{
    const int code = restype();
    // Values are only 2-byte aligned in the block, so the 8-byte ones are copied out with memcpy
    // instead of being read through a cast pointer.
    const uint8_t* v = m_p + 4;
    switch (kind()) {
    case xdata_detail::Kind::None: return ResBuf(code);
    case xdata_detail::Kind::Bool: return ResBuf(code, m_p[3] != 0);
    case xdata_detail::Kind::Int: {
        int64_t i;
        std::memcpy(&i, v, 8);
        return ResBuf(code, i);
    }
    case xdata_detail::Kind::Double: {
        double d;
        std::memcpy(&d, v, 8);
        return ResBuf(code, d);
    }
    case xdata_detail::Kind::Point: {
        double c[3];
        std::memcpy(c, v, 24);
        return ResBuf(code, ge::Point3d(c[0], c[1], c[2]));
    }
    case xdata_detail::Kind::Handle: {
        uint64_t h;
        std::memcpy(&h, v, 8);
        return ResBuf(code, Handle(h));
    }
    case xdata_detail::Kind::Latin1:
    case xdata_detail::Kind::Utf16: return ResBuf(code, text().toString());
    case xdata_detail::Kind::Binary: {
        size_t n = 0;
        const uint8_t* data = readLength(m_p + 3, m_p + 4, n);
        return ResBuf(code, QByteArray(reinterpret_cast<const char*>(data), qsizetype(n)));
    }
    }
    // Reached only for a kind byte outside the enum.
    return ResBuf(code);
}

// ---- applications --------------------------------------------------------------------

bool XDataAppView::nameStartsWith(QChar c) const
{
    // The size is tested first because front() needs a non-empty view. The comparison minds case,
    // unlike isNamed.
    const xdata_detail::Text t = nameText();
    return t.size > 0 && t.visit([&](auto v) { return v.front() == c; });
}

// The stored size counts its own four bytes, so this is also where the next application starts.
// Iterators compare by address alone: a loop stops only if the item steps add up exactly to this
// place.
XDataAppView::Iterator XDataAppView::end() const { return Iterator(m_p + byteSize()); }

ResBufChain XDataAppView::items() const
{
    ResBufChain out;
    for (XDataItem i : *this)
        out.push_back(i.toResBuf());
    return out;
}

// ---- the block -----------------------------------------------------------------------

XData::XData(const XData& o)
{
    if (o.m_block) {
        const size_t n = o.byteSize();
        m_block = static_cast<uint8_t*>(std::malloc(n));
        if (!m_block)
            throw std::bad_alloc();
        std::memcpy(m_block, o.m_block, n);
    }
}

XData& XData::operator=(const XData& o)
{
    // The copy is made before anything is freed, so a failed allocation leaves this object as it
    // was.
    if (this != &o) {
        XData copy(o);
        *this = std::move(copy);
    }
    return *this;
}

XData& XData::operator=(XData&& o) noexcept
{
    // Without this test a self-move would free the block and then keep the pointer to it.
    if (this != &o) {
        std::free(m_block);
        m_block = o.m_block;
        o.m_block = nullptr;
    }
    return *this;
}

XData::~XData() { std::free(m_block); }

// Skips the total size. With no block, begin and end are both null and loops run zero times.
XData::Iterator XData::begin() const { return Iterator(m_block ? m_block + 4 : nullptr); }

XData::Iterator XData::end() const { return Iterator(m_block ? m_block + byteSize() : nullptr); }

// Linear search; out is left alone when nothing matches, and otherwise points into this block.
bool XData::find(QStringView name, XDataAppView& out) const
{
    for (XDataAppView a : *this) {
        if (a.isNamed(name)) {
            out = a;
            return true;
        }
    }
    return false;
}

std::vector<XDataApp> XData::apps() const
{
    std::vector<XDataApp> out;
    for (XDataAppView a : *this)
        out.push_back(a.decode());
    return out;
}

// Compares packed bytes, so it is stricter than a comparison by meaning: applications in another
// order, names in another case, or 0.0 against -0.0 all make a difference. The n == 0 test keeps
// null blocks away from memcmp.
bool XData::operator==(const XData& o) const
{
    const size_t n = byteSize();
    return n == o.byteSize() && (n == 0 || std::memcmp(m_block, o.m_block, n) == 0);
}

XData XData::pack(const std::vector<XDataApp>& apps)
{
    XDataBuilder b;
    for (const XDataApp& a : apps) {
        b.beginApp(a.app);
        for (const ResBuf& rb : a.items)
            b.add(rb);
    }
    return b.take();
}

// ---- building ------------------------------------------------------------------------

void XDataBuilder::put(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    m_buf.insert(m_buf.end(), b, b + n);
}

// Testing the whole buffer is enough, since each part starts at an even offset. The four bytes
// take() puts in front keep that evenness.
void XDataBuilder::pad()
{
    if (m_buf.size() & 1)
        m_buf.push_back(0);
}

void XDataBuilder::closeApp()
{
    // Nothing is open, so beginApp and take can call this unconditionally.
    if (m_app == SIZE_MAX)
        return;
    // Counts the size field as well: the name "AB" with one Int item gives 4 + (2 + 2) + (4 + 8) =
    // 20.
    const size_t bytes = m_buf.size() - m_app;
    if (bytes > UINT32_MAX)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("XData of one application is larger than 4 GB"));
    const auto n = uint32_t(bytes);
    std::memcpy(m_buf.data() + m_app, &n, 4);
    m_app = SIZE_MAX;
}

void XDataBuilder::text(QStringView s)
{
    // Latin-1 when every character fits in a byte: most names and values are plain.
    bool latin1 = true;
    for (QChar c : s)
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    const size_t n = size_t(s.size());
    m_buf.push_back(latin1 ? 0 : 1);
    // A length of exactly 255 already needs the long form, because that byte value is the marker.
    // "ABC" becomes 0, 3, A, B, C and one pad byte.
    if (n < kLongSize) {
        m_buf.push_back(uint8_t(n));
    } else {
        m_buf.push_back(kLongSize);
        const auto n32 = uint32_t(n);
        put(&n32, 4);
    }
    if (latin1) {
        for (QChar c : s)
            m_buf.push_back(uint8_t(c.unicode()));
    } else {
        put(s.utf16(), 2 * n);
    }
    pad();
}

void XDataBuilder::beginApp(QStringView name)
{
    // Must come before m_app is set, since closeApp fills in the size at the old m_app and then
    // resets it. The zero written below holds the place for the new size.
    closeApp();
    m_app = m_buf.size();
    const uint32_t zero = 0;
    put(&zero, 4);
    text(name);
}

void XDataBuilder::head(int code, xdata_detail::Kind kind, uint8_t small)
{
    // Both checks come before the first write, so a rejected item adds no bytes here.
    if (m_app == SIZE_MAX)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("XData item outside an application"));
    if (code < INT16_MIN || code > INT16_MAX)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("XData group code %1 is out of range").arg(code));
    const auto c = int16_t(code);
    put(&c, 2);
    m_buf.push_back(uint8_t(kind));
    m_buf.push_back(small);
}

// count is what gets stored as the length, in characters or bytes by kind; bytes is how much is
// copied. They differ for UTF-16 only.
void XDataBuilder::sizedBytes(int code, xdata_detail::Kind kind, const void* data, size_t bytes, size_t count)
{
    if (count > UINT32_MAX)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("XData item is larger than 4 GB"));
    if (count < kLongSize) {
        head(code, kind, uint8_t(count));
    } else {
        head(code, kind, kLongSize);
        const auto n32 = uint32_t(count);
        put(&n32, 4);
    }
    put(data, bytes);
    pad();
}

void XDataBuilder::addString(int code, QStringView s)
{
    // One character above 0xFF sends the whole string to UTF-16; a text with é (0xE9) still takes
    // one byte per character.
    for (QChar c : s)
        if (c.unicode() > 0xFF) {
            sizedBytes(code, xdata_detail::Kind::Utf16, s.utf16(), 2 * size_t(s.size()), size_t(s.size()));
            return;
        }
    const size_t n = size_t(s.size());
    if (n < kLongSize) {
        head(code, xdata_detail::Kind::Latin1, uint8_t(n));
    } else {
        head(code, xdata_detail::Kind::Latin1, kLongSize);
        if (n > UINT32_MAX)
            throw Error(ErrorCode::InvalidInput, QStringLiteral("XData item is larger than 4 GB"));
        const auto n32 = uint32_t(n);
        put(&n32, 4);
    }
    for (QChar c : s)
        m_buf.push_back(uint8_t(c.unicode()));
    pad();
}

void XDataBuilder::addLatin1(int code, QLatin1StringView s)
{
    sizedBytes(code, xdata_detail::Kind::Latin1, s.data(), size_t(s.size()), size_t(s.size()));
}

void XDataBuilder::addInt(int code, int64_t v)
{
    head(code, xdata_detail::Kind::Int);
    put(&v, 8);
}

void XDataBuilder::addDouble(int code, double v)
{
    head(code, xdata_detail::Kind::Double);
    put(&v, 8);
}

void XDataBuilder::addPoint(int code, const ge::Point3d& p)
{
    head(code, xdata_detail::Kind::Point);
    // Gathers the coordinates into 24 contiguous bytes, whatever the layout of Point3d.
    const double c[3] = {p.x, p.y, p.z};
    put(c, 24);
}

void XDataBuilder::addHandle(int code, Handle h)
{
    head(code, xdata_detail::Kind::Handle);
    const uint64_t v = h.value();
    put(&v, 8);
}

void XDataBuilder::addBinary(int code, const char* data, size_t size)
{
    sizedBytes(code, xdata_detail::Kind::Binary, data, size, size);
}

// Picks the packing from the alternative the ResBuf holds. An ObjectId goes in as its handle and
// therefore reads back as a Handle.
void XDataBuilder::add(const ResBuf& rb)
{
    const int code = rb.restype();
    const ResBuf::Value& v = rb.value();
    if (std::holds_alternative<std::monostate>(v))
        head(code, xdata_detail::Kind::None);
    else if (auto b = std::get_if<bool>(&v))
        head(code, xdata_detail::Kind::Bool, *b ? 1 : 0);
    else if (auto i = std::get_if<int64_t>(&v))
        addInt(code, *i);
    else if (auto d = std::get_if<double>(&v))
        addDouble(code, *d);
    else if (auto s = std::get_if<QString>(&v))
        addString(code, *s);
    else if (auto p = std::get_if<ge::Point3d>(&v))
        addPoint(code, *p);
    else if (auto bytes = std::get_if<QByteArray>(&v))
        addBinary(code, bytes->constData(), size_t(bytes->size()));
    else if (auto h = std::get_if<Handle>(&v))
        addHandle(code, *h);
    else if (auto id = std::get_if<ObjectId>(&v))
        addHandle(code, id->getHandle()); // XData refers to objects by handle
}

XData XDataBuilder::take()
{
    // Fills in the size of the last application, which no later beginApp would do.
    closeApp();
    XData out;
    // An empty builder gives a null block, which is what XData::empty() tests.
    if (!m_buf.empty()) {
        if (m_buf.size() > UINT32_MAX)
            throw Error(ErrorCode::InvalidInput, QStringLiteral("XData of one object is larger than 4 GB"));
        out.m_block = static_cast<uint8_t*>(std::malloc(m_buf.size() + 4));
        if (!out.m_block)
            throw std::bad_alloc();
        const auto n = uint32_t(m_buf.size());
        std::memcpy(out.m_block, &n, 4);
        std::memcpy(out.m_block + 4, m_buf.data(), m_buf.size());
    }
    clear();
    return out;
}

void XDataBuilder::clear()
{
    // Both are reset together: a leftover m_app would make the next closeApp write its size at a
    // stale offset.
    m_buf.clear();
    m_app = SIZE_MAX;
}

} // namespace cad::db
