#pragma once

namespace cad::db {

class Object;

// Run-time class description of a database object class.
struct ClassInfo {
    const char* name;        // class name as stored in drawings, e.g. "AcDbLine"
    const char* dxfName;     // DXF name, e.g. "LINE"; empty for abstract classes
    const ClassInfo* parent; // null for the root
    Object* (*create)();     // null for abstract classes

    bool isDerivedFrom(const ClassInfo& other) const
    {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (c == &other)
                return true;
        return false;
    }
};

} // namespace cad::db

// Declares the class identity, creation and copy support of a concrete object class.
#define CAD_DB_DECLARE_MEMBERS(ClassName)                                                                              \
public:                                                                                                                \
    static const ::cad::db::ClassInfo& desc();                                                                         \
    const ::cad::db::ClassInfo& isA() const override;                                                                  \
    static ::cad::db::ObjectPtr<ClassName> createObject();                                                             \
                                                                                                                       \
protected:                                                                                                             \
    ::cad::db::Object* cloneData() const override;                                                                     \
    void assignData(const ::cad::db::Object& other) override;                                                          \
                                                                                                                       \
public:

// The same for an abstract class.
#define CAD_DB_DECLARE_ABSTRACT(ClassName)                                                                             \
public:                                                                                                                \
    static const ::cad::db::ClassInfo& desc();                                                                         \
    const ::cad::db::ClassInfo& isA() const override;

#define CAD_DB_DEFINE_MEMBERS(ClassName, ParentName, AcName, DxfName)                                                  \
    const ::cad::db::ClassInfo& ClassName::desc()                                                                      \
    {                                                                                                                  \
        static const ::cad::db::ClassInfo info{AcName, DxfName, &ParentName::desc(),                                   \
                                               []() -> ::cad::db::Object* { return new ClassName(); }};                \
        return info;                                                                                                   \
    }                                                                                                                  \
    const ::cad::db::ClassInfo& ClassName::isA() const { return desc(); }                                              \
    ::cad::db::ObjectPtr<ClassName> ClassName::createObject()                                                          \
    {                                                                                                                  \
        return ::cad::db::ObjectPtr<ClassName>(new ClassName());                                                       \
    }                                                                                                                  \
    ::cad::db::Object* ClassName::cloneData() const { return new ClassName(*this); }                                   \
    void ClassName::assignData(const ::cad::db::Object& other)                                                         \
    {                                                                                                                  \
        static_cast<ClassName&>(*this) = static_cast<const ClassName&>(other);                                         \
    }

#define CAD_DB_DEFINE_ABSTRACT(ClassName, ParentName, AcName)                                                          \
    const ::cad::db::ClassInfo& ClassName::desc()                                                                      \
    {                                                                                                                  \
        static const ::cad::db::ClassInfo info{AcName, "", &ParentName::desc(), nullptr};                              \
        return info;                                                                                                   \
    }                                                                                                                  \
    const ::cad::db::ClassInfo& ClassName::isA() const { return desc(); }
