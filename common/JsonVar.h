#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace jsx {

// A JSON value (null, integer, real, string, boolean, array, object) over JsonCpp.
//
// A wrapper either owns its value or refers to a value inside another one (the
// wrappers that member and element access hand out). A referring wrapper is valid as
// long as the value it came from is neither destroyed nor restructured. Copying a
// wrapper always makes an owning deep copy; assigning writes into the wrapped value.
//
// No conversion throws: numbers of any size read as the nearest value of the asked
// type, texts that hold a number read as that number, anything else as 0.
class jsonVar {
public:
    jsonVar();
    jsonVar(const jsonVar& other);
    jsonVar(jsonVar&& other);
    explicit jsonVar(bool b);
    jsonVar(int i);
    jsonVar(unsigned u);
    jsonVar(int64_t v);
    jsonVar(double d);
    jsonVar(const std::string& s);
    jsonVar(const QString& s);
    jsonVar(const char* s);
    jsonVar(const wchar_t* s);
    jsonVar(const std::wstring& s);
    // Refers to the given value without owning it; a null pointer gives an owning null.
    explicit jsonVar(Json::Value* value);
    virtual ~jsonVar();

    // Deep copy of the other's value into this wrapper's value.
    jsonVar& operator=(const jsonVar& other);

    virtual bool toBool() const;
    virtual bool isBool() const;
    virtual void setBool(bool b);
    virtual int toInt() const;
    virtual bool isInt() const;
    virtual void setInt(int i);
    virtual unsigned toUInt() const;
    virtual bool isUInt() const;
    virtual void setUInt(unsigned u);
    virtual int64_t toInt64() const;
    virtual bool isInt64() const;
    virtual void setInt64(int64_t v);
    virtual double toDouble() const;
    virtual bool isDouble() const;
    virtual void setDouble(double d);
    // Text form: strings as they are, numbers in exact decimal form, booleans as
    // "true"/"false", null as "", arrays and objects as compact JSON.
    virtual bool toString(std::string& out) const;
    virtual std::string toString() const;
    virtual bool toWString(std::wstring& out) const;
    virtual std::wstring toWString() const;
    virtual void setWString(const std::wstring& text);
    virtual bool asString(std::string& out) const;
    virtual std::string asString() const;
    virtual void setString(const char* text);
    virtual bool isString() const;
    // Array or null.
    virtual bool isArray() const;

    void setString(const std::string& text);
    void setString(const QString& text);
    QString toQString() const;

    // Parses JSON text into the value; false for empty text (value unchanged), a syntax
    // error or nesting deeper than kMaxJsonDepth. Text after a complete object or array is
    // ignored; rest, when given, receives it (blanks around it removed). After a failure
    // on text that is not empty the value is null.
    bool parse(const char* text);
    bool parse(const std::string& text, std::string* rest);
    bool parse(const std::string& text);
    bool parse(const std::wstring& text);

    // Elements of an array, members of an object, else 0.
    int size() const;

    // Element i of an array, referring to it; an owning null when the value is not an
    // array or i is outside it (the array is not extended).
    jsonVar at(int i) const;
    // Writing access to element i: a value that is neither array nor null becomes null,
    // then an array extended so that element i exists. A negative i gives an owning null.
    jsonVar element(int i);
    // Writing access to a member: a value that is neither object nor null becomes null,
    // then an object; a missing member is created null.
    jsonVar member(const char* name);
    jsonVar member(const std::string& name);
    jsonVar member(const std::wstring& name);
    // As member for objects and null, else an owning null.
    jsonVar lookup(const char* name);
    jsonVar lookup(const std::string& name);
    jsonVar lookup(const std::wstring& name);
    void setElement(int i, const jsonVar& other);
    void setMember(const std::string& name, const jsonVar& other);
    bool hasMember(const std::string& name) const;
    void removeMember(const char* name);
    void removeMember(const std::string& name);
    bool isNull() const;
    // A real object (not null).
    bool isObject() const;
    // Empties an array or object; any other value becomes null.
    void clear();
    // Appends a copy; a value that is not an array becomes an empty array first.
    void append(const jsonVar& other);

    // Compact JSON ending with one line feed; "" for null. Non-ASCII text is written as UTF-8.
    std::string toJson() const;
    std::wstring toJsonW() const;
    // JSON indented with one tab per level.
    std::string toStyledJson() const;

    bool memberNames(std::vector<std::string>& names) const;
    QStringList memberNames() const;

    bool equals(const jsonVar& other) const;

    // Reads a JSON file into the value; false when it is missing or does not parse (as
    // parse, with rest receiving the text after the value).
    bool loadFile(const QString& path);
    bool loadFile(const QString& path, std::string* rest);
    bool loadFile(const std::string& path);
    // Writes the value tab-indented, replacing the file atomically; false when the file
    // could not be written (an old file is then left as it was).
    bool saveFile(const QString& path) const;
    bool saveFile(const std::string& path) const;

    Json::Value* rawValue() const { return m_value; }
    // Refers to the given value from now on, deleting an owned one.
    void attach(Json::Value* value);

private:
    void resetTo(Json::Value* value, bool owned);

    Json::Value* m_value = nullptr;
    bool m_owned = true;
};

// Documents nested deeper than this (objects and arrays in one another) are unreadable.
constexpr int kMaxJsonDepth = 1000;

// Where the object or array at the start of the text (after blanks) ends: the length up to
// its closing bracket, or the whole length when the text starts with anything else or the
// value does not close. depth, when given, receives the deepest nesting met on the way;
// separators, the places of the commas between its own elements or members.
size_t firstJsonValueLength(const char* text, size_t size, int* depth = nullptr,
                            std::vector<size_t>* separators = nullptr);

// Parses JSON text strictly (one object or array, no comments, no repeated member names,
// valid UTF-8). Text after the one complete value goes to rest (blanks around it
// removed); nesting deeper than kMaxJsonDepth does not parse. Integers too large for 64 bits
// and reals beyond the range of a double are kept as the text of their digits. False,
// with out null, when the text does not parse. Replies of the services and the settings
// file are read with it.
bool parseStrictJson(const QByteArray& text, jsonVar& out, QByteArray* rest = nullptr);

// UTF-8 and wide text, converted through QString.
std::string toNarrowString(const std::wstring& text);
std::wstring toWideString(const std::string& text);

// JSON files named <base><name>.js, loaded on demand and kept.
class JsonFileCache {
public:
    explicit JsonFileCache(const std::string& basePath);
    ~JsonFileCache();
    JsonFileCache(const JsonFileCache&) = delete;
    JsonFileCache& operator=(const JsonFileCache&) = delete;

    // Loads the file anew (dropping an entry whose member "id" equals name); null when
    // the file is missing or does not parse.
    jsonVar* load(const std::string& name);
    void clear();

private:
    std::string m_basePath;
    std::list<jsonVar*> m_entries;
};

} // namespace jsx
