#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace cad::db {

// Persistent identifier of an object inside one drawing (hexadecimal in DWG and DXF).
class Handle {
public:
    constexpr Handle() = default;
    constexpr Handle(uint64_t v) : m_value(v) {}

    // Parses hexadecimal text ("1F", "0x1f"); invalid text gives the null handle.
    static Handle fromAscii(const QString& text, bool* ok = nullptr) { return fromAscii(QStringView(text), ok); }
    static Handle fromAscii(QStringView text, bool* ok = nullptr);
    static Handle fromAscii(QLatin1StringView text, bool* ok = nullptr);

    constexpr uint64_t value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0; }
    // Upper-case hexadecimal without leading zeros ("0" for the null handle).
    QString ascii() const;

    Handle& operator++()
    {
        ++m_value;
        return *this;
    }
    constexpr Handle next() const { return Handle(m_value + 1); }

    constexpr bool operator==(const Handle& o) const { return m_value == o.m_value; }
    constexpr bool operator!=(const Handle& o) const { return m_value != o.m_value; }
    constexpr bool operator<(const Handle& o) const { return m_value < o.m_value; }
    constexpr bool operator>(const Handle& o) const { return m_value > o.m_value; }
    constexpr bool operator<=(const Handle& o) const { return m_value <= o.m_value; }
    constexpr bool operator>=(const Handle& o) const { return m_value >= o.m_value; }

private:
    uint64_t m_value = 0;
};

} // namespace cad::db

template <>
struct std::hash<cad::db::Handle> {
    size_t operator()(const cad::db::Handle& h) const noexcept { return std::hash<uint64_t>()(h.value()); }
};
