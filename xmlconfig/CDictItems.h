#pragma once

#include "xmlconfig/CXMLStruct.h"

#include <QString>
#include <vector>

// The value dictionary of the booth style editor ("config/dict.xml"): named lists of
// entry texts that fill the editor's combo boxes. Lookups take the first exact match.

// One entry ("item"): its number and its text (the element's text content).
class CDictItemInfo : public CXmlElement {
public:
    const QString& text() const { return m_text; }
    QString& text() { return m_text; }
    void setText(const QString& text) { m_text = text; }
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

    // An entry without a number reads as 0.
    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("item"); }

private:
    QString m_text;
    int m_id = 0;
};

// One named list ("dictitem").
class CDictItem : public CArrElementBase<CDictItemInfo> {
public:
    QString id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }
    bool hasId(const QString& id) const { return m_id == id; }

    const CDictItemInfo* findEntry(const QString& text) const;
    CDictItemInfo* findEntry(const QString& text);
    // The number of the entry with that text; 0 when there is none.
    int idOfText(const QString& text) const;

    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("dictitem"); }

private:
    QString m_id;
};

// The dictionary ("dictitems").
class CDictItems : public CArrElementBase<CDictItem> {
public:
    const CDictItem* findItem(const QString& id) const;
    CDictItem* findItem(const QString& id);
    int indexOf(const QString& id) const;
    // The entry texts of the list, in order; empty without such a list.
    std::vector<QString> texts(const QString& id) const;
    // The number of the entry with that text in the list; defaultValue when either is missing.
    int idOf(const QString& listId, const QString& text, int defaultValue) const;
    // Appends an empty list with that id; returns the first list with that id.
    CDictItem* addItem(const QString& id);
    void removeItem(const QString& id);

    QString tagName() const override { return QStringLiteral("dictitems"); }
};
