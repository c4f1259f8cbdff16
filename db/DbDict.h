#pragma once

#include "cad/db/Object.h"
#include "db/DbBase.h"

#include <QString>
#include <QVariant>

// String data the program keeps in the drawing:
// - properties of objects: XData of a registered application named after the property
//   key, holding one string (group 1000);
// - per-drawing settings: string entries (Xrecords) of a sub-dictionary of the
//   named-objects dictionary.
class DbDict : public DbBase {
public:
    // Keys this long or longer are refused.
    static constexpr int kMaxKeyLength = 900;
    // The longest text a drawing file keeps as one XData value; where values are entered
    // longer ones are refused.
    static constexpr int kMaxXDataText = 32752;
    static bool fitsXData(const QString& text) { return text.size() <= kMaxXDataText; }

    // The setting, or the default when the sub-dictionary, the entry or its string is
    // missing or cannot be read.
    QString getString(const QString& dictName, const QString& key, const QString& defaultValue) const;
    // Stores the setting, creating the sub-dictionary when missing; false when it could not.
    bool setString(const QString& dictName, const QString& key, const QString& value);

    // Writes the value's text (reals with at most 15 significant digits, booleans as
    // true and false) as the property key. The id form opens the object for
    // write; an invalid id, a refused key or an application that cannot be registered
    // give false. Errors of opening propagate.
    bool setXData(const cad::db::ObjectId& id, const QString& key, const QVariant& value);
    bool setXData(const cad::db::ObjectPtr<cad::db::Object>& obj, const QString& key, const QVariant& value);
    // Writes the handle of the referenced object as hexadecimal text.
    bool setXDataHandle(const cad::db::ObjectId& id, const QString& key, const cad::db::ObjectId& ref);
    bool setXDataHandle(const cad::db::ObjectPtr<cad::db::Object>& obj, const QString& key,
                        const cad::db::ObjectId& ref);

    // The property's text, or the default when the object has none. The id form raises
    // cad::Error for an id that cannot be opened.
    QString getXData(const cad::db::ObjectId& id, const QString& key, const QString& defaultValue) const;
    QString getXData(const cad::db::ObjectPtr<cad::db::Object>& obj, const QString& key,
                     const QString& defaultValue) const;
    static QString xDataText(const cad::db::Object* obj, const QString& key, const QString& defaultValue);
    // Whether xDataText(obj, key, QString()) is value, without making the text.
    static bool xDataTextIs(const cad::db::Object* obj, const QString& key, const QString& value);
    // The object whose handle text the property holds; null when absent or unknown.
    cad::db::ObjectId getXDataId(const cad::db::ObjectId& id, const QString& key) const;
    cad::db::ObjectId getXDataId(const cad::db::ObjectPtr<cad::db::Object>& obj, const QString& key) const;
    QVariant getXDataVariant(const cad::db::ObjectId& id, const QString& key, const QString& defaultValue) const;
    QVariant getXDataVariant(const cad::db::ObjectPtr<cad::db::Object>& obj, const QString& key,
                             const QString& defaultValue) const;

    // Writes a property on an object of any database (registering the application in the
    // object's database). Used where no document is at hand (the entity stamp).
    static bool writeXData(cad::db::Object* obj, const QString& key, const QString& text,
                           cad::db::Database* fallbackDb = nullptr);
};
