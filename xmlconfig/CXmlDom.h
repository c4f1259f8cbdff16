#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

// The text without the characters XML cannot hold (control characters, U+FFFE, U+FFFF,
// unpaired surrogates).
QString xmlCharsOnly(const QString& text);

// Value handle of one DOM element. Copies refer to the same node.
class CXmlDomElement {
public:
    CXmlDomElement() = default;
    explicit CXmlDomElement(const QDomElement& e) : m_element(e) {}

    bool isValid() const { return !m_element.isNull(); }
    // Direct child elements named tag (exact, case-sensitive).
    int childCount(const QString& tag) const;
    // The index-th such child in document order; a null element when outside.
    CXmlDomElement child(const QString& tag, int index) const;
    // All of them in document order, in one walk.
    QList<CXmlDomElement> children(const QString& tag) const;
    // Appends a new element named tag after the last child.
    CXmlDomElement appendChild(const QString& tag);

    QString text() const;
    QString tagName() const;
    void setText(const QString& text);
    void setText(int value);

    // Each reads the attribute into out; false (out unchanged) when it is missing. A
    // number that does not convert reads as 0.
    bool attribute(const QString& name, QString& out) const;
    bool attribute(const QString& name, int& out) const;
    bool attribute(const QString& name, long& out) const;
    bool attribute(const QString& name, unsigned& out) const;
    bool attribute(const QString& name, double& out) const;
    bool setAttribute(const QString& name, const QString& value);
    bool setAttribute(const QString& name, const char* value) { return setAttribute(name, QString::fromUtf8(value)); }
    bool setAttribute(const QString& name, int value);
    // Six decimals ("%f").
    bool setAttribute(const QString& name, double value);

    const QDomElement& domElement() const { return m_element; }

private:
    QDomElement m_element;
};

// Handle of one DOM document.
class CXmlDomDocument {
public:
    CXmlDomDocument() = default;

    // A new document: the declaration, then a root element named rootTag.
    CXmlDomElement create(const QString& rootTag);
    CXmlDomElement documentElement() const;
    // Documents nested deeper, holding more elements, or texts longer (files: four bytes
    // a character), are refused unread.
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxElements = 1000000;
    static constexpr qsizetype kMaxSize = 16 * 1024 * 1024;

    // Parse a file (in the encoding its declaration names) or a text; false when it
    // cannot be read, is not well-formed or lies beyond the limits.
    bool loadFile(const QString& path);
    bool loadString(const QString& text);
    // The document as text: the declaration first, one element per line indented by one
    // space per level, attributes sorted by name; characters XML does not allow (control
    // characters, U+FFFE, U+FFFF, unpaired surrogates) are left out. False for a null
    // document.
    bool saveString(QString& out) const;
    // Writes the text as UTF-8, replacing the file atomically.
    bool saveFile(const QString& path) const;
    bool isValid() const { return !m_doc.isNull(); }

private:
    QDomDocument m_doc;
};
