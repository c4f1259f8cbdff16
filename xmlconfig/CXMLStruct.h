#pragma once

#include "xmlconfig/CXmlDom.h"

#include <QString>
#include <vector>

// Root of the XML-bound element classes: each knows its tag, exchanges its own
// attributes in one operation (the flag gives the direction) and reads and writes whole
// documents from files and texts.
class CXMLStruct {
public:
    virtual ~CXMLStruct() = default;

    virtual bool readElement(CXmlDomElement element) = 0;
    // Reads this object from the root element of a document text; false (object
    // unchanged) when the text is not well-formed. The root's tag is not compared.
    virtual bool fromXmlString(const QString& text) = 0;
    virtual bool writeElement(CXmlDomElement element) = 0;
    // This object as a whole document whose root is named by tagName().
    virtual bool toXmlString(QString& out) const = 0;
    virtual bool test() { return false; }
    virtual bool saveFile(const QString& path) const;
    virtual bool loadFile(const QString& path);
    virtual bool readFields(CXmlDomElement element) { return exchangeAttributes(element, false); }
    virtual bool writeFields(CXmlDomElement element) { return exchangeAttributes(element, true); }
    virtual bool exchangeAttributes(CXmlDomElement element, bool write) { return false; }
    virtual QString tagName() const = 0;
};

// Gives the document operations their definitions.
class CXmlElement : public CXMLStruct {
public:
    bool readElement(CXmlDomElement element) override;
    bool fromXmlString(const QString& text) override;
    bool writeElement(CXmlDomElement element) override;
    bool toXmlString(QString& out) const override;
};

// The child list of an element, held by value.
template <class T>
class CArrBase : public std::vector<T> {
public:
    virtual ~CArrBase() = default;
    // Erases the child at index; an index outside the list does nothing.
    virtual void removeAt(int index)
    {
        if (index >= 0 && size_t(index) < this->size())
            this->erase(this->begin() + index);
    }
};

// An element whose children are all of class T (tag: T's own tag).
template <class T>
class CArrElementBase : public CXmlElement, public CArrBase<T> {
public:
    // The child list becomes exactly the readable children with T's tag, then the
    // element's own attributes are read.
    bool readFields(CXmlDomElement element) override
    {
        if (!element.isValid())
            return false;
        this->clear();
        const QString tag = T().tagName();
        for (const CXmlDomElement& c : element.children(tag)) {
            T child;
            if (child.readElement(c))
                this->push_back(child);
        }
        exchangeAttributes(element, false);
        return true;
    }

    bool writeFields(CXmlDomElement element) override
    {
        if (!element.isValid())
            return false;
        const QString tag = T().tagName();
        for (T& child : *this) {
            CXmlDomElement c = element.appendChild(tag);
            if (c.isValid())
                child.writeElement(c);
        }
        exchangeAttributes(element, true);
        return true;
    }
};

// An owning list of element objects held by pointer.
class CArrElementTest : public CArrBase<CXMLStruct*> {
public:
    CArrElementTest() = default;
    CArrElementTest(const CArrElementTest&) = delete;
    CArrElementTest& operator=(const CArrElementTest&) = delete;
    ~CArrElementTest() override { deleteAll(); }
    virtual void deleteAll();
    virtual void testAll();
};
