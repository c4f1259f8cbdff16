#include "cad/ed/StringIO.h"

#include "cad/ed/CommandInputBuffer.h"
#include "cad/ed/Exceptions.h"

#include <QStringList>
#include <cmath>

namespace cad::ed {

StringIOPtr StringIO::create(const QString& text, BaseIO* output) { return StringIOPtr(new StringIO(text, output)); }

StringIO::StringIO(const QString& text, BaseIO* output) : m_text(text), m_output(output) {}

void StringIO::reset(const QString& text)
{
    m_text = text;
    m_pos = 0;
}

QString StringIO::nextWord()
{
    if (isEof())
        throw Cancel();
    CommandInputBuffer buffer;
    while (m_pos < m_text.size()) {
        const QChar c = m_text.at(m_pos++);
        if (buffer.addChar(c))
            continue;
        // A word ended by its closing quote owns the blank after it, which separates it from
        // the next word (it would otherwise read as an empty word of its own).
        if (c == QLatin1Char('"') && m_pos < m_text.size()
            && (m_text.at(m_pos) == QLatin1Char(' ') || m_text.at(m_pos) == QLatin1Char('\t')))
            ++m_pos;
        break;
    }
    return buffer.text();
}

QString StringIO::getString(const QString&, int, StringTracker*)
{
    const QString word = nextWord();
    if (word.isEmpty())
        throw EmptyInput();
    return word;
}

ge::Point3d StringIO::getPoint(const QString&, int, PointTracker*)
{
    const QString word = nextWord();
    if (word.isEmpty())
        throw EmptyInput();
    ge::Point3d p;
    if (!parsePoint(word, p))
        throw OtherInput(word);
    return p;
}

bool StringIO::parsePoint(const QString& text, ge::Point3d& point)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    double v[3] = {0.0, 0.0, 0.0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        bool ok = false;
        v[i] = part.toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return false;
    }
    point = ge::Point3d(v[0], v[1], v[2]);
    return true;
}

void StringIO::putString(const QString& text)
{
    if (m_output)
        m_output->putString(text);
}

void StringIO::putError(const QString& text)
{
    if (m_output)
        m_output->putError(text);
}

} // namespace cad::ed
