#pragma once

#include <QString>
#include <vector>

namespace cad::db {

// One element of a linetype pattern in a .lin file.
struct LinElement {
    double length = 0.0; // > 0 dash, < 0 gap, 0 dot
    enum Kind { Plain, Text, Shape } kind = Plain;
    QString text;        // the text, or the shape name
    QString styleOrFile; // text style name, or shape file
    double scale = 1.0;
    double rotation = 0.0; // degrees
    enum Rotation { Relative, Absolute, Upright } rotationKind = Relative;
    double x = 0.0;
    double y = 0.0;
};

// One linetype definition of a .lin file.
struct LinDefinition {
    QString name;
    QString description;
    QChar alignment = QLatin1Char('A');
    std::vector<LinElement> elements;
    double patternLength() const;
};

// Parses the text of a .lin file. Raises cad::Error naming the line for broken input.
std::vector<LinDefinition> parseLinFile(const QString& text);

} // namespace cad::db
