#pragma once

#include "cad/db/Handle.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Point3d.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace cad::db {

// Kind of value a DXF group code carries.
enum class ValueKind { None, Bool, Int16, Int32, Int64, Int8, Double, String, Point, Binary, Handle, ObjectId };

// The value kind of a group code (XData codes 1000..1071 included).
ValueKind valueKindOfCode(int code);

// One tagged value: a DXF group code and its value. XData, Xrecords and header
// variables are made of these.
class ResBuf {
public:
    using Value =
        std::variant<std::monostate, bool, int64_t, double, QString, ge::Point3d, QByteArray, Handle, ObjectId>;

    ResBuf() = default;
    explicit ResBuf(int code) : m_code(code) {}
    ResBuf(int code, const QString& s) : m_code(code), m_value(s) {}
    ResBuf(int code, const char* s) : m_code(code), m_value(QString::fromUtf8(s)) {}
    ResBuf(int code, double d) : m_code(code), m_value(d) {}
    ResBuf(int code, int v) : m_code(code), m_value(int64_t(v)) {}
    ResBuf(int code, int64_t v) : m_code(code), m_value(v) {}
    ResBuf(int code, bool b) : m_code(code), m_value(b) {}
    ResBuf(int code, const ge::Point3d& p) : m_code(code), m_value(p) {}
    ResBuf(int code, const QByteArray& b) : m_code(code), m_value(b) {}
    ResBuf(int code, const Handle& h) : m_code(code), m_value(h) {}
    ResBuf(int code, const ObjectId& id) : m_code(code), m_value(id) {}

    int restype() const { return m_code; }
    void setRestype(int code) { m_code = code; }
    const Value& value() const { return m_value; }
    void setValue(const Value& v) { m_value = v; }

    QString getString() const;
    double getDouble() const;
    int64_t getInt64() const;
    int getInt32() const { return int(getInt64()); }
    int getInt16() const { return int(int16_t(getInt64())); }
    bool getBool() const;
    ge::Point3d getPoint3d() const;
    QByteArray getBinary() const;
    Handle getHandle() const;
    ObjectId getObjectId() const;

    void setString(const QString& s) { m_value = s; }
    void setString(QString&& s) { m_value = std::move(s); }
    void setDouble(double d) { m_value = d; }
    void setInt(int64_t v) { m_value = v; }
    void setBool(bool b) { m_value = b; }
    void setPoint3d(const ge::Point3d& p) { m_value = p; }
    void setBinary(const QByteArray& b) { m_value = b; }
    void setHandle(const Handle& h) { m_value = h; }
    void setObjectId(const ObjectId& id) { m_value = id; }

    bool operator==(const ResBuf& o) const { return m_code == o.m_code && m_value == o.m_value; }

private:
    int m_code = 0;
    Value m_value;
};

// A chain of tagged values, in order.
using ResBufChain = std::vector<ResBuf>;

// Group codes of XData.
enum XDataCode {
    kDxfXdAsciiString = 1000,
    kDxfRegAppName = 1001,
    kDxfXdControlString = 1002,
    kDxfXdLayerName = 1003,
    kDxfXdBinaryChunk = 1004,
    kDxfXdHandle = 1005,
    kDxfXdXCoord = 1010,
    kDxfXdWorldXCoord = 1011,
    kDxfXdWorldXDisp = 1012,
    kDxfXdWorldXDir = 1013,
    kDxfXdReal = 1040,
    kDxfXdDist = 1041,
    kDxfXdScale = 1042,
    kDxfXdInteger16 = 1070,
    kDxfXdInteger32 = 1071,
};

} // namespace cad::db
