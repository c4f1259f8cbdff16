#include "xmlconfig/CXmlDom.h"

#include <QDomNamedNodeMap>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <algorithm>

namespace xmldom_detail {

// Characters XML allows: tab, line feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD
// and U+10000 up (as surrogate pairs).
bool isXmlChar(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c <= 0xFFFD);
}

} // namespace xmldom_detail

QString xmlCharsOnly(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (xmldom_detail::isXmlChar(c.unicode())) {
            out += c;
        }
    }
    return out;
}

namespace xmldom_detail {

QString escapeText(const QString& raw, bool attribute)
{
    const QString s = xmlCharsOnly(raw);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\n': out += attribute ? QLatin1String("&#10;") : QLatin1String("\n"); break;
        case u'\r': out += QLatin1String("&#13;"); break;
        case u'\t': out += attribute ? QLatin1String("&#9;") : QLatin1String("\t"); break;
        default: out += c;
        }
    }
    return out;
}

bool isBlank(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isSpace(); });
}

void writeNode(const QDomNode& node, int depth, QString& out);

void writeElement(const QDomElement& e, int depth, QString& out)
{
    const QString indent(depth, QLatin1Char(' '));
    out += indent + QLatin1Char('<') + e.tagName();
    const QDomNamedNodeMap attrs = e.attributes();
    QList<QPair<QString, QString>> sorted;
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        sorted.append({a.name(), a.value()});
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [name, value] : sorted)
        out += QLatin1Char(' ') + name + QLatin1String("=\"") + escapeText(value, true) + QLatin1Char('"');

    const QDomNodeList children = e.childNodes();
    bool hasNonText = false;
    for (int i = 0; i < children.count(); ++i)
        if (!children.at(i).isText())
            hasNonText = true;
    if (children.isEmpty()) {
        out += QLatin1String("/>\n");
        return;
    }
    if (!hasNonText) {
        out += QLatin1Char('>');
        for (int i = 0; i < children.count(); ++i) {
            const QDomNode c = children.at(i);
            out += c.isCDATASection() ? QLatin1String("<![CDATA[") + xmlCharsOnly(c.nodeValue()) + QLatin1String("]]>")
                                      : escapeText(c.nodeValue(), false);
        }
        out += QLatin1String("</") + e.tagName() + QLatin1String(">\n");
        return;
    }
    out += QLatin1String(">\n");
    for (int i = 0; i < children.count(); ++i)
        writeNode(children.at(i), depth + 1, out);
    out += indent + QLatin1String("</") + e.tagName() + QLatin1String(">\n");
}

void writeNode(const QDomNode& node, int depth, QString& out)
{
    const QString indent(depth, QLatin1Char(' '));
    if (node.isElement()) {
        writeElement(node.toElement(), depth, out);
    } else if (node.isCDATASection()) {
        out += indent + QLatin1String("<![CDATA[") + xmlCharsOnly(node.nodeValue()) + QLatin1String("]]>\n");
    } else if (node.isText()) {
        if (!isBlank(node.nodeValue()))
            out += indent + escapeText(node.nodeValue(), false) + QLatin1Char('\n');
    } else if (node.isComment()) {
        out += indent + QLatin1String("<!--") + xmlCharsOnly(node.nodeValue()) + QLatin1String("-->\n");
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        out += indent + QLatin1String("<?") + pi.target() + QLatin1Char(' ') + pi.data() + QLatin1String("?>\n");
    }
}

// False when elements nest deeper, or are more, than the limits; anything else is left
// to the DOM.
bool nestsWithinLimit(QXmlStreamReader& reader)
{
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > CXmlDomDocument::kMaxDepth || ++elements > CXmlDomDocument::kMaxElements)
                return false;
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    return true;
}

// Parses a text within the limits of size and depth.
bool parseWithinLimits(QDomDocument& doc, const QString& text)
{
    if (text.isEmpty() || text.size() > CXmlDomDocument::kMaxSize)
        return false;
    QXmlStreamReader reader(text);
    if (!nestsWithinLimit(reader))
        return false;
    return bool(doc.setContent(text, false));
}

} // namespace xmldom_detail

int CXmlDomElement::childCount(const QString& tag) const
{
    int n = 0;
    for (QDomNode c = m_element.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.isElement() && c.nodeName() == tag)
            ++n;
    return n;
}

CXmlDomElement CXmlDomElement::child(const QString& tag, int index) const
{
    if (index < 0)
        return CXmlDomElement();
    int n = 0;
    for (QDomNode c = m_element.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement() && c.nodeName() == tag) {
            if (n == index)
                return CXmlDomElement(c.toElement());
            ++n;
        }
    }
    return CXmlDomElement();
}

QList<CXmlDomElement> CXmlDomElement::children(const QString& tag) const
{
    QList<CXmlDomElement> out;
    for (QDomNode c = m_element.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.isElement() && c.nodeName() == tag)
            out.append(CXmlDomElement(c.toElement()));
    return out;
}

CXmlDomElement CXmlDomElement::appendChild(const QString& tag)
{
    if (m_element.isNull())
        return CXmlDomElement();
    QDomElement c = m_element.ownerDocument().createElement(tag);
    m_element.appendChild(c);
    return CXmlDomElement(c);
}

QString CXmlDomElement::text() const { return m_element.text(); }

QString CXmlDomElement::tagName() const { return m_element.tagName(); }

void CXmlDomElement::setText(const QString& text)
{
    if (m_element.isNull())
        return;
    while (!m_element.firstChild().isNull())
        m_element.removeChild(m_element.firstChild());
    m_element.appendChild(m_element.ownerDocument().createTextNode(text));
}

void CXmlDomElement::setText(int value) { setText(QString::asprintf("%d", value)); }

bool CXmlDomElement::attribute(const QString& name, QString& out) const
{
    if (!m_element.hasAttribute(name))
        return false;
    out = m_element.attribute(name);
    return true;
}

bool CXmlDomElement::attribute(const QString& name, int& out) const
{
    if (!m_element.hasAttribute(name))
        return false;
    bool ok = false;
    const int v = m_element.attribute(name).toInt(&ok, 10);
    out = ok ? v : 0;
    return true;
}

bool CXmlDomElement::attribute(const QString& name, long& out) const
{
    if (!m_element.hasAttribute(name))
        return false;
    bool ok = false;
    const long v = m_element.attribute(name).toLong(&ok, 10);
    out = ok ? v : 0;
    return true;
}

bool CXmlDomElement::attribute(const QString& name, unsigned& out) const
{
    if (!m_element.hasAttribute(name))
        return false;
    bool ok = false;
    const unsigned v = m_element.attribute(name).toUInt(&ok, 10);
    out = ok ? v : 0;
    return true;
}

bool CXmlDomElement::attribute(const QString& name, double& out) const
{
    if (!m_element.hasAttribute(name))
        return false;
    bool ok = false;
    const double v = m_element.attribute(name).toDouble(&ok);
    out = ok ? v : 0.0;
    return true;
}

bool CXmlDomElement::setAttribute(const QString& name, const QString& value)
{
    if (m_element.isNull())
        return false;
    m_element.setAttribute(name, value);
    return true;
}

bool CXmlDomElement::setAttribute(const QString& name, int value)
{
    return setAttribute(name, QString::asprintf("%d", value));
}

bool CXmlDomElement::setAttribute(const QString& name, double value)
{
    return setAttribute(name, QString::asprintf("%f", value));
}

CXmlDomElement CXmlDomDocument::create(const QString& rootTag)
{
    m_doc = QDomDocument();
    m_doc.appendChild(
        m_doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version = '1.0' encoding='utf8'")));
    QDomElement root = m_doc.createElement(rootTag);
    m_doc.appendChild(root);
    return CXmlDomElement(root);
}

CXmlDomElement CXmlDomDocument::documentElement() const { return CXmlDomElement(m_doc.documentElement()); }

bool CXmlDomDocument::loadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * qint64(kMaxSize))
        return false;
    const QByteArray data = f.read(4 * qint64(kMaxSize) + 1);
    // The declaration names the encoding; the stream reader decodes it as the DOM would.
    QXmlStreamReader reader(data);
    if (!xmldom_detail::nestsWithinLimit(reader))
        return false;
    QDomDocument doc;
    if (!doc.setContent(data, false))
        return false;
    m_doc = doc;
    return true;
}

bool CXmlDomDocument::loadString(const QString& text)
{
    QDomDocument doc;
    if (!xmldom_detail::parseWithinLimits(doc, text))
        return false;
    m_doc = doc;
    return true;
}

bool CXmlDomDocument::saveString(QString& out) const
{
    if (m_doc.isNull())
        return false;
    QString text;
    for (QDomNode n = m_doc.firstChild(); !n.isNull(); n = n.nextSibling())
        xmldom_detail::writeNode(n, 0, text);
    out = text;
    return true;
}

bool CXmlDomDocument::saveFile(const QString& path) const
{
    QString text;
    if (!saveString(text))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = text.toUtf8();
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
