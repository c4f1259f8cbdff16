#include "xmlconfig/cxmlentityproperty.h"

#include <initializer_list>
#include <utility>

namespace cxmlentityproperty_detail {

using TextAttribute = std::pair<const char*, QString*>;

// Writes every attribute, or reads those present (absent ones keep their values).
bool exchangeTexts(CXmlDomElement element, bool write, std::initializer_list<TextAttribute> attributes)
{
    if (!element.isValid())
        return false;
    for (const auto& [name, field] : attributes) {
        if (write)
            element.setAttribute(QString::fromLatin1(name), *field);
        else
            element.attribute(QString::fromLatin1(name), *field);
    }
    return true;
}

} // namespace cxmlentityproperty_detail

using cxmlentityproperty_detail::exchangeTexts;

bool CXmlEntityColumn::exchangeAttributes(CXmlDomElement element, bool write)
{
    return exchangeTexts(
        element, write,
        {{"name", &m_name}, {"value", &m_value}, {"type", &m_type}, {"enable", &m_enable}, {"style", &m_style}});
}

bool CXmlEntityRow::exchangeAttributes(CXmlDomElement element, bool) { return element.isValid(); }

bool CXmlEntityGroup::exchangeAttributes(CXmlDomElement element, bool write)
{
    return exchangeTexts(element, write, {{"name", &m_name}});
}

QStringList CXmlEntity::groupNames() const
{
    QStringList names;
    for (const CXmlEntityGroup& g : *this)
        names << g.name();
    return names;
}

bool CXmlEntity::exchangeAttributes(CXmlDomElement element, bool write)
{
    return exchangeTexts(element, write, {{"name", &m_name}, {"alias", &m_alias}, {"header", &m_header}});
}

int cxmlentityproperty::indexOfEntity(const QString& name) const
{
    for (size_t i = 0; i < size(); ++i)
        if (at(i).name() == name)
            return int(i);
    return -1;
}

const CXmlEntity* cxmlentityproperty::entity(const QString& name) const
{
    const int i = indexOfEntity(name);
    return i < 0 ? nullptr : &at(size_t(i));
}

CXmlEntity* cxmlentityproperty::entity(const QString& name)
{
    return const_cast<CXmlEntity*>(static_cast<const cxmlentityproperty*>(this)->entity(name));
}

bool cxmlentityproperty::exchangeAttributes(CXmlDomElement element, bool write)
{
    return exchangeTexts(element, write,
                         {{"field", &m_field}, {"value", &m_value}, {"other", &m_other}, {"multi", &m_multi}});
}
