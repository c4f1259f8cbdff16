#pragma once

#include "cad/db/ResBuf.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace cad::db {

// XData of one registered application, decoded.
struct XDataApp {
    QString app;
    ResBufChain items; // without the 1001 head
    bool operator==(const XDataApp& o) const { return app == o.app && items == o.items; }
};

// Whether two application names of XData are the same (without case).
bool sameXDataApp(const QString& a, const QString& b);

namespace xdata_detail {

// How an item's value is packed.
enum class Kind : uint8_t { None, Bool, Int, Double, Point, Handle, Latin1, Utf16, Binary };

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

constexpr uint8_t kLongSize = 255;

// A length in its small form at small, or (kLongSize) in four bytes at after; returns
// where the data starts.
inline const uint8_t* readLength(const uint8_t* small, const uint8_t* after, size_t& length)
{
    if (*small != kLongSize) {
        length = *small;
        return after;
    }
    length = load32(after);
    return after + 4;
}

// A text kept as Latin-1 bytes or as UTF-16 units.
struct Text {
    const uint8_t* data = nullptr;
    size_t size = 0; // characters
    bool utf16 = false;

    QLatin1StringView latin1() const { return QLatin1StringView(reinterpret_cast<const char*>(data), qsizetype(size)); }
    QStringView utf16View() const { return QStringView(reinterpret_cast<const char16_t*>(data), qsizetype(size)); }
    QString toString() const { return utf16 ? utf16View().toString() : QString(latin1()); }
    template <class F>
    decltype(auto) visit(F&& f) const
    {
        return utf16 ? f(utf16View()) : f(latin1());
    }
    // Equal to s without case (as sameXDataApp). Plain ASCII is compared here, the rest
    // by Qt's folding.
    bool sameAs(QStringView s) const
    {
        if (size != size_t(s.size()))
            return false;
        if (utf16)
            return sameAsSlow(s);
        const auto* k = reinterpret_cast<const char16_t*>(s.utf16());
        for (size_t i = 0; i < size; ++i) {
            const char16_t a = data[i];
            const char16_t b = k[i];
            if (a == b)
                continue;
            if (a >= 0x80 || b >= 0x80)
                return sameAsSlow(s);
            if ((a | 0x20) != (b | 0x20) || (a | 0x20) < u'a' || (a | 0x20) > u'z')
                return false;
        }
        return true;
    }
    bool sameAsSlow(QStringView s) const;
};

// A forward iterator over packed parts: View reads the part at a place, Step(p) gives the
// bytes from it to the next.
template <class View, size_t (*Step)(const uint8_t*)>
class PartIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = View;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = View;
    PartIterator() = default;
    explicit PartIterator(const uint8_t* p) : m_p(p) {}
    View operator*() const { return View::at(m_p); }
    PartIterator& operator++()
    {
        m_p += Step(m_p);
        return *this;
    }
    PartIterator operator++(int)
    {
        PartIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const PartIterator& o) const { return m_p == o.m_p; }
    bool operator!=(const PartIterator& o) const { return m_p != o.m_p; }

private:
    const uint8_t* m_p = nullptr;
};

} // namespace xdata_detail

// One item of packed XData, read in place. The getters convert as ResBuf's do.
class XDataItem {
public:
    int restype() const { return int(int16_t(xdata_detail::load16(m_p))); }
    bool isString() const { return kind() == xdata_detail::Kind::Latin1 || kind() == xdata_detail::Kind::Utf16; }
    // f(QLatin1StringView) or f(QStringView) with the text; strings only.
    template <class F>
    decltype(auto) visitString(F&& f) const
    {
        return text().visit(std::forward<F>(f));
    }
    // Whether this is a string item of exactly the text s.
    bool stringIs(QStringView s) const
    {
        return isString() && text().size == size_t(s.size()) && text().visit([&](auto v) { return v == s; });
    }
    QString getString() const;
    double getDouble() const { return toResBuf().getDouble(); }
    int64_t getInt64() const { return toResBuf().getInt64(); }
    int getInt32() const { return int(getInt64()); }
    bool getBool() const { return toResBuf().getBool(); }
    ge::Point3d getPoint3d() const { return toResBuf().getPoint3d(); }
    QByteArray getBinary() const { return toResBuf().getBinary(); }
    Handle getHandle() const { return toResBuf().getHandle(); }
    ResBuf toResBuf() const;

    // The item at p, and the bytes from it to the next (for iterators).
    static XDataItem at(const uint8_t* p)
    {
        XDataItem i;
        i.m_p = p;
        return i;
    }
    static size_t stepOf(const uint8_t* p) { return at(p).byteSize(); }

private:
    friend class XData;
    friend class XDataAppView;
    xdata_detail::Kind kind() const { return xdata_detail::Kind(m_p[2]); }
    xdata_detail::Text text() const
    {
        xdata_detail::Text t;
        if (!isString())
            return t;
        t.utf16 = kind() == xdata_detail::Kind::Utf16;
        t.data = xdata_detail::readLength(m_p + 3, m_p + 4, t.size);
        return t;
    }
    // Bytes from the start of the item to the next one.
    size_t byteSize() const;

    const uint8_t* m_p = nullptr;
};

// One application of packed XData, read in place.
class XDataAppView {
public:
    using Iterator = xdata_detail::PartIterator<XDataItem, &XDataItem::stepOf>;

    QString name() const { return nameText().toString(); }
    // The name without case equal to key (as sameXDataApp).
    bool isNamed(QStringView key) const
    {
        // Most names differ in length: that is told from the first length byte.
        if (m_p[5] != xdata_detail::kLongSize && m_p[5] != key.size())
            return false;
        return nameText().sameAs(key);
    }
    // The name exactly as spelt.
    bool nameIs(QStringView s) const
    {
        const xdata_detail::Text t = nameText();
        return t.size == size_t(s.size()) && t.visit([&](auto v) { return v == s; });
    }
    bool nameEmpty() const { return nameText().size == 0; }
    template <class F>
    decltype(auto) visitName(F&& f) const
    {
        return nameText().visit(std::forward<F>(f));
    }
    bool nameStartsWith(QChar c) const;
    Iterator begin() const
    {
        const xdata_detail::Text t = nameText();
        return Iterator(t.data + (t.utf16 ? 2 * t.size : t.size + (t.size & 1)));
    }
    Iterator end() const;
    bool empty() const { return begin() == end(); }
    // The first item; the application must have one.
    XDataItem front() const { return *begin(); }
    ResBufChain items() const;
    XDataApp decode() const { return {name(), items()}; }

    // The application at p, and the bytes from it to the next (for iterators).
    static XDataAppView at(const uint8_t* p)
    {
        XDataAppView a;
        a.m_p = p;
        return a;
    }
    static size_t stepOf(const uint8_t* p) { return xdata_detail::load32(p); }

private:
    friend class XData;
    xdata_detail::Text nameText() const
    {
        xdata_detail::Text t;
        t.utf16 = m_p[4] != 0;
        t.data = xdata_detail::readLength(m_p + 5, m_p + 6, t.size);
        return t;
    }
    size_t byteSize() const { return xdata_detail::load32(m_p); }
    const uint8_t* m_p = nullptr;
};

// The XData of an object: every application with its items, packed in one block and read
// in place. Copies copy the block.
class XData {
public:
    using Iterator = xdata_detail::PartIterator<XDataAppView, &XDataAppView::stepOf>;

    XData() = default;
    XData(const XData& o);
    XData(XData&& o) noexcept : m_block(o.m_block) { o.m_block = nullptr; }
    XData& operator=(const XData& o);
    XData& operator=(XData&& o) noexcept;
    ~XData();

    // Packs decoded applications; raises cad::Error for a group code outside -32768..32767.
    static XData pack(const std::vector<XDataApp>& apps);

    bool empty() const { return m_block == nullptr; }
    Iterator begin() const;
    Iterator end() const;
    // The first application of that name (without case); false when there is none.
    bool find(QStringView name, XDataAppView& out) const;
    bool has(QStringView name) const
    {
        XDataAppView a;
        return find(name, a);
    }
    std::vector<XDataApp> apps() const;
    // Bytes the block takes.
    size_t byteSize() const { return m_block ? size_t(xdata_detail::load32(m_block)) + 4 : 0; }

    bool operator==(const XData& o) const;

private:
    friend class XDataBuilder;
    // [u32 size of what follows][applications]; null when there is none.
    uint8_t* m_block = nullptr;
};

// Builds packed XData an application at a time.
class XDataBuilder {
public:
    // Starts an application; the items added next belong to it.
    void beginApp(QStringView name);
    void add(const ResBuf& rb);
    void addString(int code, QStringView s);
    void addLatin1(int code, QLatin1StringView s);
    void addInt(int code, int64_t v);
    void addDouble(int code, double v);
    void addPoint(int code, const ge::Point3d& p);
    void addHandle(int code, Handle h);
    void addBinary(int code, const char* data, size_t size);
    bool empty() const { return m_buf.empty(); }
    // The applications added, packed; the builder starts over.
    XData take();
    void clear();

private:
    void head(int code, xdata_detail::Kind kind, uint8_t small = 0);
    void text(QStringView s);
    void sizedBytes(int code, xdata_detail::Kind kind, const void* data, size_t bytes, size_t count);
    void put(const void* p, size_t n);
    void pad();
    void closeApp();

    std::vector<uint8_t> m_buf;
    size_t m_app = SIZE_MAX; // where the open application starts
};

} // namespace cad::db
