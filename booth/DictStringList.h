#pragma once

#include <QString>
#include <QStringList>

class DbDocument;

// A list of texts kept in the drawing as one entry of its "morva" settings, the
// entries joined with "\n".
class DictStringList : public QStringList {
public:
    explicit DictStringList(const QString& key) : m_key(key) {}

    const QString& key() const { return m_key; }
    // The list from the drawing of the document (the current one when null); an absent
    // entry gives one empty entry.
    void load(DbDocument* doc);
    // Stores the joined list in the drawing.
    void save(DbDocument* doc) const;
    QString join() const;
    // The text split at "\n", empty parts kept.
    void split(const QString& text);

private:
    QString m_key;
};
