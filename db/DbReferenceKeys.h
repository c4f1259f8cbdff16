#pragma once

#include <QString>
#include <QStringList>

// The XData keys through which the program's objects name each other: each holds the
// handle text of the object it refers to (DbDict::setXDataHandle). Every key written with
// a handle belongs here, so that copies (into another drawing, paste, insert, copy and
// mirror) refer to the copies of their parts instead of the originals.
class DbReferenceKeys {
public:
    // The keys of fixed name.
    static const QStringList& fixedKeys();
    // "_edgmark_" followed by the decimal index: the key of edge mark i.
    static QString edgeMarkKey(int i);
    // A fixed key, or an edge-mark key (not "_edgmark_count", which holds a number); in
    // any letter case, as application names compare.
    static bool isReferenceKey(const QString& key);
    // Makes every clone of every drawing rewrite these keys through its id map. Called by
    // each document; doing it again changes nothing.
    static void install();
};
