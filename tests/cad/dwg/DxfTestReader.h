#pragma once

// A small DXF reader for the tests: the parts of a DXF file the DWG reader is compared
// with (layer table, block names, entities by type and handle).

#include <QString>
#include <map>
#include <vector>

namespace dxftest {

struct Layer {
    QString name;
    int color = 7;    // absolute colour index
    bool off = false; // negative colour
    int flags = 0;    // 70: 1 frozen, 4 locked
    QString linetype;
};

struct Entity {
    QString type;
    QString handle;
    QString layer;
    bool paperSpace = false;
    std::multimap<int, QString> groups;
};

struct File {
    // Header variables by name (without "$"): their groups in order.
    std::map<QString, std::vector<std::pair<int, QString>>> header;
    std::vector<Layer> layers;
    std::vector<QString> blockNames;
    std::vector<Entity> entities; // of the ENTITIES section
    std::vector<Entity> objects;  // of the OBJECTS section
    std::map<QString, int> modelSpaceCounts() const;
};

// Reads a DXF file; an empty File when it cannot be read.
File readDxf(const QString& path);

} // namespace dxftest
