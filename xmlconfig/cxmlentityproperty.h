#pragma once

#include "xmlconfig/CXMLStruct.h"

#include <QStringList>

// The property panel's definition ("entities.xml"): per kind of drawing object its caption
// in the kind list, the tree's column headers and the groups, rows and cells the tree
// shows, each cell naming the property key it reads and writes and the editor it uses.

// One cell ("column").
class CXmlEntityColumn : public CXmlElement {
public:
    // The property key; for a button the action it triggers; empty for fixed text.
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    QString value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    QString type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    // "combobox", "color", "checkbox", "button"; anything else is plain text.
    QString style() const { return m_style; }
    void setStyle(const QString& style) { m_style = style; }
    // Enabled only when the text is "true" exactly.
    bool isEnabled() const { return m_enable == QLatin1String("true"); }
    void setEnabled(bool on) { m_enable = on ? QStringLiteral("true") : QStringLiteral("false"); }

    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("column"); }

private:
    QString m_name;
    QString m_value;
    QString m_type;
    QString m_style;
    QString m_enable;
};

// One row of cells ("row"); it has no attributes.
class CXmlEntityRow : public CArrElementBase<CXmlEntityColumn> {
public:
    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("row"); }
};

// A titled block of rows ("group").
class CXmlEntityGroup : public CArrElementBase<CXmlEntityRow> {
public:
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("group"); }

private:
    QString m_name;
};

// One kind of drawing object ("entity").
class CXmlEntity : public CArrElementBase<CXmlEntityGroup> {
public:
    // The class name of the objects it describes ("AcDbLine"; "AcDbBlockReferenceExh" for
    // booths, "AcDbBlockReferenceSdq" for utility symbols).
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The caption in the kind list.
    QString alias() const { return m_alias; }
    void setAlias(const QString& alias) { m_alias = alias; }
    // The tree's column headers, separated by ",".
    QString header() const { return m_header; }
    void setHeader(const QString& header) { m_header = header; }
    QStringList groupNames() const;

    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("entity"); }

private:
    QString m_name;
    QString m_alias;
    QString m_header;
};

// The document ("entities").
class cxmlentityproperty : public CArrElementBase<CXmlEntity> {
public:
    // Index of the first entity of exactly that name; -1 when none.
    int indexOfEntity(const QString& name) const;
    // That entity, or null.
    CXmlEntity* entity(const QString& name);
    const CXmlEntity* entity(const QString& name) const;

    QString field() const { return m_field; }
    void setField(const QString& field) { m_field = field; }
    QString value() const { return m_value; }
    void setValue(const QString& value) { m_value = value; }
    QString other() const { return m_other; }
    void setOther(const QString& other) { m_other = other; }
    // What a cell shows when the selected objects hold different values.
    QString multi() const { return m_multi; }
    void setMulti(const QString& multi) { m_multi = multi; }

    bool exchangeAttributes(CXmlDomElement element, bool write) override;
    QString tagName() const override { return QStringLiteral("entities"); }

private:
    QString m_field;
    QString m_value;
    QString m_other;
    QString m_multi;
};
