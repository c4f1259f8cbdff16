#include "xmlconfig/CDictItems.h"

bool CDictItemInfo::exchangeAttributes(CXmlDomElement element, bool write)
{
    if (!element.isValid())
        return false;
    if (write) {
        element.setAttribute(QStringLiteral("id"), m_id);
        element.setText(m_text);
    } else {
        m_id = 0;
        element.attribute(QStringLiteral("id"), m_id);
        m_text = element.text();
    }
    return true;
}

const CDictItemInfo* CDictItem::findEntry(const QString& text) const
{
    for (const CDictItemInfo& entry : *this)
        if (entry.text() == text)
            return &entry;
    return nullptr;
}

CDictItemInfo* CDictItem::findEntry(const QString& text)
{
    return const_cast<CDictItemInfo*>(static_cast<const CDictItem*>(this)->findEntry(text));
}

int CDictItem::idOfText(const QString& text) const
{
    const CDictItemInfo* entry = findEntry(text);
    return entry ? entry->id() : 0;
}

bool CDictItem::exchangeAttributes(CXmlDomElement element, bool write)
{
    if (!element.isValid())
        return false;
    if (write)
        element.setAttribute(QStringLiteral("id"), m_id);
    else
        element.attribute(QStringLiteral("id"), m_id);
    return true;
}

const CDictItem* CDictItems::findItem(const QString& id) const
{
    const int index = indexOf(id);
    return index < 0 ? nullptr : &at(size_t(index));
}

CDictItem* CDictItems::findItem(const QString& id)
{
    return const_cast<CDictItem*>(static_cast<const CDictItems*>(this)->findItem(id));
}

int CDictItems::indexOf(const QString& id) const
{
    for (size_t i = 0; i < size(); ++i)
        if (at(i).hasId(id))
            return int(i);
    return -1;
}

std::vector<QString> CDictItems::texts(const QString& id) const
{
    std::vector<QString> out;
    if (const CDictItem* item = findItem(id))
        for (const CDictItemInfo& entry : *item)
            out.push_back(entry.text());
    return out;
}

int CDictItems::idOf(const QString& listId, const QString& text, int defaultValue) const
{
    const CDictItem* item = findItem(listId);
    const CDictItemInfo* entry = item ? item->findEntry(text) : nullptr;
    return entry ? entry->id() : defaultValue;
}

CDictItem* CDictItems::addItem(const QString& id)
{
    CDictItem item;
    item.setId(id);
    push_back(item);
    return findItem(id);
}

void CDictItems::removeItem(const QString& id) { removeAt(indexOf(id)); }
