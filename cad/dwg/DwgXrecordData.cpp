#include "cad/dwg/DwgXrecordData.h"

#include "cad/db/Database.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgCodePage.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace cad::dwg {

namespace {

template <class T>
T load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

constexpr int kCodes = 1072;          // group codes past the last one of a kind have none
constexpr uint8_t kTextSize = 0xFE;   // a length, then the characters
constexpr uint8_t kBinarySize = 0xFD; // a length byte, then the bytes

// Of each group code an Xrecord holds (280..289 read as one byte): its kind, and the bytes
// of its value (or how they are counted); 0 for a code of no kind.
struct CodeTable {
    std::array<db::ValueKind, kCodes> kind{};
    std::array<uint8_t, kCodes> size{};
};

const CodeTable& codeTable()
{
    static const CodeTable table = [] {
        CodeTable t;
        for (int c = 0; c < kCodes; ++c) {
            const db::ValueKind k = c >= 280 && c <= 289 ? db::ValueKind::Int8 : db::valueKindOfCode(c);
            t.kind[size_t(c)] = k;
            uint8_t n = 0;
            switch (k) {
            case db::ValueKind::Int8:
            case db::ValueKind::Bool: n = 1; break;
            case db::ValueKind::Int16: n = 2; break;
            case db::ValueKind::Int32: n = 4; break;
            case db::ValueKind::Double:
            case db::ValueKind::Int64:
            case db::ValueKind::Handle:
            case db::ValueKind::ObjectId: n = 8; break;
            case db::ValueKind::Point: n = 24; break;
            case db::ValueKind::String: n = kTextSize; break;
            case db::ValueKind::Binary: n = kBinarySize; break;
            default: break;
            }
            t.size[size_t(c)] = n;
        }
        return t;
    }();
    return table;
}

db::ValueKind kindOf(int code)
{
    return code >= 0 && code < kCodes ? codeTable().kind[size_t(code)] : db::ValueKind::None;
}

struct Item {
    int code = 0;
    db::ValueKind kind = db::ValueKind::None;
    const uint8_t* value = nullptr;
    unsigned count = 0; // characters of a text, bytes of a binary item
    int codePage = 0;   // of a text before 2007
};

// Calls f for each item; returns the bytes the items take.
template <class F>
size_t walk(const QByteArray& bytes, bool utf16, F&& f)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    size_t at = 0;
    auto take = [&](size_t k) {
        if (n - at < k)
            throwCorrupt("Xrecord item outside the data");
        const uint8_t* q = p + at;
        at += k;
        return q;
    };
    while (n - at >= 2) {
        Item it;
        it.code = int16_t(load<uint16_t>(take(2)));
        it.kind = kindOf(it.code);
        switch (it.kind) {
        case db::ValueKind::Int8:
        case db::ValueKind::Bool: it.value = take(1); break;
        case db::ValueKind::String:
            it.count = load<uint16_t>(take(2));
            if (utf16) {
                it.value = take(size_t(it.count) * 2);
            } else {
                it.codePage = *take(1);
                it.value = take(it.count);
            }
            break;
        case db::ValueKind::Point: it.value = take(24); break;
        case db::ValueKind::Double:
        case db::ValueKind::Int64:
        case db::ValueKind::Handle:
        case db::ValueKind::ObjectId: it.value = take(8); break;
        case db::ValueKind::Int16: it.value = take(2); break;
        case db::ValueKind::Int32: it.value = take(4); break;
        case db::ValueKind::Binary:
            it.count = *take(1);
            it.value = take(it.count);
            break;
        default: throwCorrupt("unknown Xrecord group code");
        }
        f(it);
    }
    return at;
}

class Format final : public db::XrecordDataFormat {
public:
    Format(bool utf16, int codePage) : m_utf16(utf16), m_codePage(codePage) {}
    bool utf16() const { return m_utf16; }

    db::ResBufChain decode(const QByteArray& bytes, db::Database* db) const override
    {
        db::ResBufChain chain;
        std::optional<DwgTextDecoder> dec;
        bool fullChunk = false;
        walk(bytes, m_utf16, [&](const Item& it) {
            db::ResBuf rb(it.code);
            const uint8_t* v = it.value;
            switch (it.kind) {
            case db::ValueKind::Int8: rb.setInt(int8_t(*v)); break;
            case db::ValueKind::Bool: rb.setBool(*v != 0); break;
            case db::ValueKind::String:
                if (m_utf16) {
                    QString s(qsizetype(it.count), Qt::Uninitialized);
                    auto* q = reinterpret_cast<char16_t*>(s.data());
                    for (unsigned i = 0; i < it.count; ++i)
                        q[i] = char16_t(v[2 * i] | (v[2 * i + 1] << 8));
                    rb.setString(std::move(s));
                } else {
                    if (!dec)
                        dec.emplace(m_codePage);
                    rb.setString(dec->decodeWith(it.codePage, reinterpret_cast<const char*>(v), it.count));
                }
                break;
            case db::ValueKind::Point:
                rb.setPoint3d({load<double>(v), load<double>(v + 8), load<double>(v + 16)});
                break;
            case db::ValueKind::Double: rb.setDouble(load<double>(v)); break;
            case db::ValueKind::Int16: rb.setInt(load<int16_t>(v)); break;
            case db::ValueKind::Int32: rb.setInt(load<int32_t>(v)); break;
            case db::ValueKind::Int64: rb.setInt(load<int64_t>(v)); break;
            case db::ValueKind::Binary:
                rb.setBinary(QByteArray(reinterpret_cast<const char*>(v), qsizetype(it.count)));
                break;
            case db::ValueKind::Handle: rb.setHandle(db::Handle(load<uint64_t>(v))); break;
            case db::ValueKind::ObjectId: {
                const uint64_t h = load<uint64_t>(v);
                rb.setObjectId(h && db ? db->getObjectId(db::Handle(h), true) : db::ObjectId());
                break;
            }
            default: break;
            }
            // A text or binary item longer than one item can hold goes as full items
            // followed by the rest, all with the same code: they are joined again.
            const bool isString = it.kind == db::ValueKind::String;
            const bool joined = !chain.empty() && chain.back().restype() == it.code && fullChunk;
            fullChunk = (isString && it.count == 0x7FFF) || (it.kind == db::ValueKind::Binary && it.count == 0xFF);
            if (!joined)
                chain.push_back(std::move(rb));
            else if (isString)
                chain.back().setString(chain.back().getString() + rb.getString());
            else
                chain.back().setBinary(chain.back().getBinary() + rb.getBinary());
        });
        return chain;
    }

private:
    bool m_utf16;
    int m_codePage;
};

} // namespace

const db::XrecordDataFormat* xrecordDataFormat(FileVersion ver, int codePage)
{
    static const Format utf16(true, 0);
    if (ver >= FileVersion::R2007)
        return &utf16;
    static std::mutex lock;
    static std::map<int, std::unique_ptr<Format>> byCodePage;
    std::lock_guard guard(lock);
    std::unique_ptr<Format>& f = byCodePage[codePage];
    if (!f)
        f = std::make_unique<Format>(false, codePage);
    return f.get();
}

bool xrecordDataIsUtf16(const db::XrecordDataFormat* format)
{
    const auto* f = dynamic_cast<const Format*>(format);
    return f && f->utf16();
}

size_t checkXrecordData(const QByteArray& bytes, bool utf16)
{
    // As walk() reads the items, by the table of sizes alone.
    const CodeTable& t = codeTable();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    size_t at = 0;
    while (n - at >= 2) {
        const int code = int16_t(load<uint16_t>(p + at));
        at += 2;
        const uint8_t size = code >= 0 && code < kCodes ? t.size[size_t(code)] : 0;
        size_t k = size;
        if (size == 0) {
            throwCorrupt("unknown Xrecord group code");
        } else if (size == kTextSize) {
            if (n - at < 2)
                throwCorrupt("Xrecord item outside the data");
            const size_t count = load<uint16_t>(p + at);
            at += 2;
            k = utf16 ? 2 * count : 1 + count;
        } else if (size == kBinarySize) {
            if (n - at < 1)
                throwCorrupt("Xrecord item outside the data");
            k = p[at];
            at += 1;
        }
        if (n - at < k)
            throwCorrupt("Xrecord item outside the data");
        at += k;
    }
    return at;
}

std::vector<std::pair<int, uint64_t>> xrecordDataReferences(const QByteArray& bytes, bool utf16)
{
    std::vector<std::pair<int, uint64_t>> refs;
    walk(bytes, utf16, [&](const Item& it) {
        if (it.kind == db::ValueKind::ObjectId)
            refs.emplace_back(it.code, load<uint64_t>(it.value));
    });
    return refs;
}

} // namespace cad::dwg
