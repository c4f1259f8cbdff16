#include "cad/db/Handle.h"

namespace cad::db {

namespace {
template <class View>
Handle parseHandle(View text, bool* ok)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.sliced(2);
    bool good = !text.isEmpty() && text.size() <= 16;
    const uint64_t v = good ? text.toULongLong(&good, 16) : 0;
    if (ok)
        *ok = good;
    return good ? Handle(v) : Handle();
}
} // namespace

Handle Handle::fromAscii(QStringView text, bool* ok) { return parseHandle(text, ok); }
Handle Handle::fromAscii(QLatin1StringView text, bool* ok) { return parseHandle(text, ok); }

QString Handle::ascii() const { return QString::number(m_value, 16).toUpper(); }

} // namespace cad::db
