/*
 * Turns a text DXF into a flat list of (group code, value) pairs, then walks that list once with
 * an index. Code 0 opens a record or marks a section's start or end, and the current section name
 * decides whether a record becomes a layer, a block name, an entity or an object, or is dropped,
 * as those of BLOCKS are. The count per type works on the entities so gathered.
 */
#include "DxfTestReader.h"

#include <QFile>

namespace dxftest {

// Vertices, attributes and sequence ends stand in the list as records of their own, so a polyline
// of three vertices and its SEQEND count as one.
std::map<QString, int> File::modelSpaceCounts() const
{
    std::map<QString, int> counts;
    for (const Entity& e : entities)
        if (!e.paperSpace && e.type != QLatin1String("VERTEX") && e.type != QLatin1String("SEQEND")
            && e.type != QLatin1String("ATTRIB"))
            ++counts[e.type];
    return counts;
}

File readDxf(const QString& path)
{
    File out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray all = f.readAll();
    const QList<QByteArray> lines = all.split('\n');
    std::vector<std::pair<int, QString>> tags;
    tags.reserve(size_t(lines.size() / 2));
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        bool ok = false;
        const int code = lines[i].trimmed().toInt(&ok);
        // A line that is no number ends the reading; the pairs before it are kept.
        if (!ok)
            break;
        QByteArray v = lines[i + 1];
        if (v.endsWith('\r'))
            v.chop(1);
        tags.emplace_back(code, QString::fromUtf8(v).trimmed());
    }
    QString section;
    for (size_t i = 0; i < tags.size();) {
        const auto& [c, v] = tags[i];
        if (section == QLatin1String("HEADER") && c == 9) {
            const QString name = v.mid(1);
            size_t j = i + 1;
            // Stops at 0 as well as 9, so that the ENDSEC after the last variable is still seen
            // below.
            while (j < tags.size() && tags[j].first != 9 && tags[j].first != 0) {
                out.header[name].push_back(tags[j]);
                ++j;
            }
            i = j;
            continue;
        }
        if (c != 0) {
            ++i;
            continue;
        }
        if (v == QLatin1String("ENDSEC")) {
            section.clear();
            ++i;
            continue;
        }
        if (v == QLatin1String("SECTION") && i + 1 < tags.size()) {
            section = tags[i + 1].second;
            i += 2;
            continue;
        }
        size_t j = i + 1;
        std::multimap<int, QString> g;
        while (j < tags.size() && tags[j].first != 0) {
            g.emplace(tags[j].first, tags[j].second);
            ++j;
        }
        auto first = [&](int code) {
            auto it = g.find(code);
            return it == g.end() ? QString() : it->second;
        };
        if (section == QLatin1String("TABLES") && v == QLatin1String("LAYER") && g.count(2)) {
            Layer l;
            l.name = first(2);
            const int color = first(62).toInt();
            // The sign carries the on/off state: -3 gives colour 3 and off. Without a group 62 the
            // colour is 0.
            l.color = color < 0 ? -color : color;
            l.off = color < 0;
            l.flags = first(70).toInt();
            l.linetype = first(6);
            out.layers.push_back(l);
        } else if (section == QLatin1String("TABLES") && v == QLatin1String("BLOCK_RECORD") && g.count(2)) {
            out.blockNames.push_back(first(2));
        } else if (section == QLatin1String("ENTITIES") || section == QLatin1String("OBJECTS")) {
            Entity e;
            e.type = v;
            e.handle = first(5);
            e.layer = first(8);
            e.paperSpace = first(67) == QLatin1String("1");
            // Moved last, since first() reads g.
            e.groups = std::move(g);
            (section == QLatin1String("OBJECTS") ? out.objects : out.entities).push_back(std::move(e));
        }
        i = j;
    }
    return out;
}

} // namespace dxftest
