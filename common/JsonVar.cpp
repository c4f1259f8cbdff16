#include "common/JsonVar.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace jsx {

namespace jsonvar_detail {

// Integer value of a real, truncated toward zero and clamped to the range of T.
template <class T>
T clampReal(double d)
{
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    if (d <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (d >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(d);
}

template <class T>
T clampInt64(int64_t v)
{
    if constexpr (std::is_unsigned_v<T>) {
        if (v < 0)
            return 0;
        if (uint64_t(v) > uint64_t(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
    } else {
        if (v < int64_t(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (v > int64_t(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
    }
    return T(v);
}

std::string realText(double d)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

// The number a value stands for, as a 64-bit integer.
int64_t int64Of(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue: return v.asInt64();
    case Json::uintValue: {
        const uint64_t u = v.asUInt64();
        return u > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(u);
    }
    case Json::realValue: return clampReal<int64_t>(v.asDouble());
    case Json::booleanValue: return v.asBool() ? 1 : 0;
    case Json::stringValue: {
        const QString s = QString::fromUtf8(v.asCString()).trimmed();
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        if (ok)
            return n;
        const double d = s.toDouble(&ok);
        return ok ? clampReal<int64_t>(d) : 0;
    }
    default: return 0;
    }
}

double doubleOf(const Json::Value& v)
{
    switch (v.type()) {
    case Json::intValue: return double(v.asInt64());
    case Json::uintValue: return double(v.asUInt64());
    case Json::realValue: return v.asDouble();
    case Json::booleanValue: return v.asBool() ? 1.0 : 0.0;
    case Json::stringValue: {
        bool ok = false;
        const double d = QString::fromUtf8(v.asCString()).trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default: return 0.0;
    }
}

std::string writeJson(const Json::Value& v, const char* indentation)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value at the start of the text; what follows a complete object or array goes to rest.
bool parseJson(const std::string& whole, Json::Value& out, std::string* rest = nullptr)
{
    int depth = 0;
    const size_t length = firstJsonValueLength(whole.data(), whole.size(), &depth);
    if (depth > kMaxJsonDepth) {
        out = Json::Value();
        return false;
    }
    size_t restBegin = length, restEnd = whole.size();
    while (restBegin < restEnd && isBlank(whole[restBegin]))
        ++restBegin;
    while (restEnd > restBegin && isBlank(whole[restEnd - 1]))
        --restEnd;
    if (rest)
        rest->assign(whole, restBegin, restEnd - restBegin);
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = kMaxJsonDepth + 8;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(whole.data(), whole.data() + length, &out, &errors);
    } catch (const Json::Exception&) {
    }
    if (!ok)
        out = Json::Value();
    return ok;
}

bool isContainerOrNull(const Json::Value& v, Json::ValueType kind)
{
    return v.type() == Json::nullValue || v.type() == kind;
}

// Whether a number token of JSON text has no 64-bit integer or finite double form.
bool numberOutOfRange(const std::string& token)
{
    const bool integer = token.find_first_of(".eE") == std::string::npos;
    const char* begin = token.data();
    const char* end = begin + token.size();
    if (integer) {
        if (token[0] == '-') {
            long long v = 0;
            return std::from_chars(begin, end, v).ec == std::errc::result_out_of_range;
        }
        unsigned long long v = 0;
        return std::from_chars(begin, end, v).ec == std::errc::result_out_of_range;
    }
    char* stop = nullptr;
    const double d = std::strtod(token.c_str(), &stop);
    return stop == token.c_str() + token.size() && !std::isfinite(d);
}

// The text with every number out of range written as a string of its digits; false for
// a comment, which strict JSON has not.
bool quoteHugeNumbers(const QByteArray& text, std::string& out)
{
    out.clear();
    out.reserve(size_t(text.size()) + 16);
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            continue;
        }
        if (c == '/')
            return false;
        if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype j = i + 1;
            while (j < text.size() && (std::strchr("0123456789.eE+-", text[j]) != nullptr))
                ++j;
            const std::string token(text.constData() + i, size_t(j - i));
            out += numberOutOfRange(token) ? '"' + token + '"' : token;
            i = j - 1;
            continue;
        }
        out += c;
    }
    return true;
}

} // namespace jsonvar_detail

using namespace jsonvar_detail;

size_t firstJsonValueLength(const char* text, size_t size, int* deepest, std::vector<size_t>* separators)
{
    int depth = 0;
    int maxDepth = 0;
    bool inString = false;
    size_t end = size;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            maxDepth = std::max(maxDepth, ++depth);
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                end = i + 1;
                break;
            }
            if (depth < 0)
                break;
        } else if (depth == 0 && !isBlank(c)) {
            break;
        } else if (c == ',' && depth == 1 && separators) {
            separators->push_back(i);
        }
    }
    if (deepest)
        *deepest = maxDepth;
    return end;
}

bool parseStrictJson(const QByteArray& whole, jsonVar& out, QByteArray* rest)
{
    out = jsonVar();
    if (rest)
        rest->clear();
    int depth = 0;
    const auto length = qsizetype(firstJsonValueLength(whole.constData(), size_t(whole.size()), &depth));
    if (depth > kMaxJsonDepth)
        return false;
    const QByteArray text = whole.left(length);
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(text));
    if (utf8.hasError())
        return false;
    std::string prepared;
    if (!quoteHugeNumbers(text, prepared))
        return false;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["stackLimit"] = kMaxJsonDepth + 8;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        if (!reader->parse(prepared.data(), prepared.data() + prepared.size(), &value, &errors))
            return false;
    } catch (const Json::Exception&) {
        return false;
    }
    *out.rawValue() = std::move(value);
    if (rest)
        *rest = whole.mid(length).trimmed();
    return true;
}

jsonVar::jsonVar() : m_value(new Json::Value), m_owned(true) {}

jsonVar::jsonVar(const jsonVar& other) : m_value(new Json::Value(*other.m_value)), m_owned(true) {}

jsonVar::jsonVar(jsonVar&& other) : m_value(other.m_value), m_owned(other.m_owned)
{
    other.m_value = new Json::Value;
    other.m_owned = true;
}

jsonVar::jsonVar(bool b) : jsonVar() { setBool(b); }
jsonVar::jsonVar(int i) : jsonVar() { setInt(i); }
jsonVar::jsonVar(unsigned u) : jsonVar() { setUInt(u); }
jsonVar::jsonVar(int64_t v) : jsonVar() { setInt64(v); }
jsonVar::jsonVar(double d) : jsonVar() { setDouble(d); }
jsonVar::jsonVar(const std::string& s) : jsonVar() { setString(s); }
jsonVar::jsonVar(const QString& s) : jsonVar() { setString(s); }
jsonVar::jsonVar(const char* s) : jsonVar() { setString(s); }
jsonVar::jsonVar(const wchar_t* s) : jsonVar() { setWString(s ? std::wstring(s) : std::wstring()); }
jsonVar::jsonVar(const std::wstring& s) : jsonVar() { setWString(s); }

jsonVar::jsonVar(Json::Value* value)
{
    if (value) {
        m_value = value;
        m_owned = false;
    } else {
        m_value = new Json::Value;
        m_owned = true;
    }
}

jsonVar::~jsonVar()
{
    if (m_owned)
        delete m_value;
}

jsonVar& jsonVar::operator=(const jsonVar& other)
{
    if (this != &other && m_value != other.m_value)
        *m_value = Json::Value(*other.m_value);
    return *this;
}

void jsonVar::resetTo(Json::Value* value, bool owned)
{
    if (m_owned)
        delete m_value;
    m_value = value;
    m_owned = owned;
}

void jsonVar::attach(Json::Value* value)
{
    if (!value || value == m_value)
        return;
    resetTo(value, false);
}

bool jsonVar::toBool() const
{
    const Json::Value& v = *m_value;
    switch (v.type()) {
    case Json::nullValue: return false;
    case Json::intValue: return v.asInt64() != 0;
    case Json::uintValue: return v.asUInt64() != 0;
    case Json::realValue: return v.asDouble() != 0.0;
    case Json::stringValue: return v.asCString()[0] != '\0';
    case Json::booleanValue: return v.asBool();
    case Json::arrayValue:
    case Json::objectValue: return v.size() != 0;
    }
    return false;
}

bool jsonVar::isBool() const { return m_value->type() == Json::booleanValue; }
void jsonVar::setBool(bool b) { *m_value = Json::Value(b); }

int jsonVar::toInt() const { return clampInt64<int>(int64Of(*m_value)); }
bool jsonVar::isInt() const { return m_value->type() == Json::intValue; }
void jsonVar::setInt(int i) { *m_value = Json::Value(i); }

unsigned jsonVar::toUInt() const { return clampInt64<unsigned>(int64Of(*m_value)); }
bool jsonVar::isUInt() const
{
    const Json::Value& v = *m_value;
    return (v.type() == Json::intValue && v.asInt64() >= 0) || v.type() == Json::uintValue;
}
void jsonVar::setUInt(unsigned u) { *m_value = Json::Value(Json::Int64(u)); }

int64_t jsonVar::toInt64() const { return int64Of(*m_value); }
bool jsonVar::isInt64() const
{
    const Json::Value& v = *m_value;
    return v.type() == Json::intValue || (v.type() == Json::uintValue && v.isInt64());
}
void jsonVar::setInt64(int64_t v) { *m_value = Json::Value(Json::Int64(v)); }

double jsonVar::toDouble() const { return doubleOf(*m_value); }
bool jsonVar::isDouble() const { return m_value->type() == Json::realValue; }
void jsonVar::setDouble(double d) { *m_value = Json::Value(d); }

bool jsonVar::toString(std::string& out) const
{
    const Json::Value& v = *m_value;
    switch (v.type()) {
    case Json::nullValue: out.clear(); break;
    case Json::intValue: out = std::to_string(v.asInt64()); break;
    case Json::uintValue: out = std::to_string(v.asUInt64()); break;
    case Json::realValue: out = realText(v.asDouble()); break;
    case Json::stringValue: out = v.asString(); break;
    case Json::booleanValue: out = v.asBool() ? "true" : "false"; break;
    case Json::arrayValue:
    case Json::objectValue: out = toJson(); break;
    }
    return true;
}

std::string jsonVar::toString() const
{
    std::string s;
    toString(s);
    return s;
}

bool jsonVar::toWString(std::wstring& out) const
{
    std::string s;
    if (!toString(s))
        return false;
    out = toWideString(s);
    return true;
}

std::wstring jsonVar::toWString() const
{
    std::wstring s;
    toWString(s);
    return s;
}

void jsonVar::setWString(const std::wstring& text) { setString(toNarrowString(text)); }

bool jsonVar::asString(std::string& out) const { return toString(out); }
std::string jsonVar::asString() const { return toString(); }

void jsonVar::setString(const char* text) { *m_value = Json::Value(text ? text : ""); }
void jsonVar::setString(const std::string& text) { *m_value = Json::Value(text); }
void jsonVar::setString(const QString& text) { setString(text.toStdString()); }

bool jsonVar::isString() const { return m_value->type() == Json::stringValue; }
bool jsonVar::isArray() const { return isContainerOrNull(*m_value, Json::arrayValue); }

QString jsonVar::toQString() const { return QString::fromStdString(toString()); }

bool jsonVar::parse(const char* text) { return text ? parse(std::string(text), nullptr) : false; }

bool jsonVar::parse(const std::string& text) { return parse(text, nullptr); }

bool jsonVar::parse(const std::string& text, std::string* rest)
{
    if (rest)
        rest->clear();
    if (text.empty() || text.front() == '\0')
        return false;
    *m_value = Json::Value();
    return parseJson(text.substr(0, std::min(text.size(), text.find('\0'))), *m_value, rest);
}
bool jsonVar::parse(const std::wstring& text) { return parse(toNarrowString(text)); }

int jsonVar::size() const
{
    const Json::Value& v = *m_value;
    if (v.type() != Json::arrayValue && v.type() != Json::objectValue)
        return 0;
    return int(v.size());
}

jsonVar jsonVar::at(int i) const
{
    if (m_value->type() != Json::arrayValue || i < 0 || Json::ArrayIndex(i) >= m_value->size())
        return jsonVar();
    return jsonVar(&(*m_value)[Json::ArrayIndex(i)]);
}

jsonVar jsonVar::element(int i)
{
    if (i < 0)
        return jsonVar();
    if (!isContainerOrNull(*m_value, Json::arrayValue))
        *m_value = Json::Value();
    return jsonVar(&(*m_value)[Json::ArrayIndex(i)]);
}

jsonVar jsonVar::member(const char* name)
{
    if (!isContainerOrNull(*m_value, Json::objectValue))
        *m_value = Json::Value();
    return jsonVar(&(*m_value)[name ? name : ""]);
}

jsonVar jsonVar::member(const std::string& name)
{
    if (!isContainerOrNull(*m_value, Json::objectValue))
        *m_value = Json::Value();
    return jsonVar(&(*m_value)[name]);
}

jsonVar jsonVar::member(const std::wstring& name) { return member(toNarrowString(name)); }

jsonVar jsonVar::lookup(const char* name)
{
    if (!isContainerOrNull(*m_value, Json::objectValue))
        return jsonVar();
    return member(name);
}

jsonVar jsonVar::lookup(const std::string& name) { return lookup(name.c_str()); }
jsonVar jsonVar::lookup(const std::wstring& name) { return lookup(toNarrowString(name)); }

void jsonVar::setElement(int i, const jsonVar& other)
{
    if (i < 0 || !isContainerOrNull(*m_value, Json::arrayValue))
        return;
    Json::Value copy(*other.m_value);
    (*m_value)[Json::ArrayIndex(i)] = std::move(copy);
}

void jsonVar::setMember(const std::string& name, const jsonVar& other)
{
    if (!isContainerOrNull(*m_value, Json::objectValue))
        return;
    Json::Value copy(*other.m_value);
    (*m_value)[name] = std::move(copy);
}

bool jsonVar::hasMember(const std::string& name) const
{
    return m_value->type() == Json::objectValue && m_value->isMember(name);
}

void jsonVar::removeMember(const char* name)
{
    if (name && m_value->type() == Json::objectValue)
        m_value->removeMember(name);
}

void jsonVar::removeMember(const std::string& name) { removeMember(name.c_str()); }

bool jsonVar::isNull() const { return m_value->type() == Json::nullValue; }
bool jsonVar::isObject() const { return m_value->type() == Json::objectValue; }

void jsonVar::clear()
{
    if (m_value->type() == Json::arrayValue || m_value->type() == Json::objectValue)
        m_value->clear();
    else
        *m_value = Json::Value();
}

void jsonVar::append(const jsonVar& other)
{
    if (m_value->type() != Json::arrayValue)
        *m_value = Json::Value(Json::arrayValue);
    Json::Value copy(*other.m_value);
    m_value->append(std::move(copy));
}

std::string jsonVar::toJson() const
{
    if (isNull())
        return std::string();
    return writeJson(*m_value, "") + '\n';
}

std::wstring jsonVar::toJsonW() const { return toWideString(toJson()); }

std::string jsonVar::toStyledJson() const { return writeJson(*m_value, "\t") + '\n'; }

bool jsonVar::memberNames(std::vector<std::string>& names) const
{
    if (!isContainerOrNull(*m_value, Json::objectValue))
        return false;
    names = m_value->getMemberNames();
    return true;
}

QStringList jsonVar::memberNames() const
{
    QStringList out;
    std::vector<std::string> names;
    if (memberNames(names))
        for (const std::string& n : names)
            out << QString::fromStdString(n);
    return out;
}

bool jsonVar::equals(const jsonVar& other) const
{
    if (isNull() && other.isNull())
        return true;
    if (isNull() || other.isNull())
        return false;
    return *m_value == *other.m_value;
}

bool jsonVar::loadFile(const QString& path) { return loadFile(path, nullptr); }

bool jsonVar::loadFile(const QString& path, std::string* rest)
{
    if (rest)
        rest->clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    *m_value = Json::Value();
    return parseJson(data.toStdString(), *m_value, rest);
}

bool jsonVar::loadFile(const std::string& path) { return loadFile(QString::fromStdString(path)); }

bool jsonVar::saveFile(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const std::string text = toStyledJson();
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool jsonVar::saveFile(const std::string& path) const { return saveFile(QString::fromStdString(path)); }

std::string toNarrowString(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

std::wstring toWideString(const std::string& text) { return QString::fromStdString(text).toStdWString(); }

JsonFileCache::JsonFileCache(const std::string& basePath) : m_basePath(basePath) {}

JsonFileCache::~JsonFileCache() { clear(); }

jsonVar* JsonFileCache::load(const std::string& name)
{
    const jsonVar key(name);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->hasMember("id") && (*it)->member("id").equals(key)) {
            delete *it;
            m_entries.erase(it);
            break;
        }
    }
    const QString path = QString::fromStdString(m_basePath + name + ".js");
    if (!QFile::exists(path))
        return nullptr;
    auto* entry = new jsonVar;
    if (!entry->loadFile(path)) {
        delete entry;
        return nullptr;
    }
    m_entries.push_back(entry);
    return entry;
}

void JsonFileCache::clear()
{
    for (jsonVar* e : m_entries)
        delete e;
    m_entries.clear();
}

} // namespace jsx
