#include "common/SysConfig.h"

#include "common/AppPaths.h"
#include "common/JsonVar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace sysconfig_detail {

std::function<void(const QString&)>& reporter()
{
    static std::function<void(const QString&)> r;
    return r;
}

enum class FileState { Missing, Sound, Damaged, Unopenable };

// The members before the damage of an object that does not parse: the text up to a
// comma between members, closed. Tried from the last comma backwards.
bool salvageMembers(const QByteArray& text, jsx::jsonVar& root)
{
    if (!text.trimmed().startsWith('{'))
        return false;
    std::vector<size_t> cuts;
    jsx::firstJsonValueLength(text.constData(), size_t(text.size()), nullptr, &cuts);
    cuts.push_back(size_t(text.size()));
    int tries = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend() && tries < 64; ++it, ++tries) {
        jsx::jsonVar candidate;
        if (jsx::parseStrictJson(text.left(qsizetype(*it)) + '}', candidate) && candidate.isObject()) {
            root = candidate;
            return true;
        }
    }
    return false;
}

// The settings as far as they can be read; always an object unless the file is missing.
FileState readSettings(const QString& path, jsx::jsonVar& root)
{
    root = jsx::jsonVar();
    QFile f(path);
    if (!f.exists())
        return FileState::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return FileState::Unopenable;
    const QByteArray data = f.readAll();
    QByteArray rest;
    const bool parsed = jsx::parseStrictJson(data, root, &rest);
    if (parsed && root.isObject())
        return rest.isEmpty() ? FileState::Sound : FileState::Damaged;
    root = jsx::jsonVar();
    if (!parsed)
        salvageMembers(data, root);
    if (!root.isObject())
        root.parse("{}");
    return FileState::Damaged;
}

QString text(const char* source) { return QCoreApplication::translate("SysConfig", source); }

void report(const QString& sentence)
{
    qWarning().noquote() << sentence;
    if (reporter())
        reporter()(sentence);
}

} // namespace sysconfig_detail

using namespace sysconfig_detail;

QString sysConfigPath() { return supportFilePath(QStringLiteral("config/sysconfig.json")); }

void setSysConfigReporter(std::function<void(const QString&)> r) { reporter() = std::move(r); }

QString getSysConfig(const QString& key, const QString& defaultValue)
{
    jsx::jsonVar root;
    const FileState state = readSettings(sysConfigPath(), root);
    if (state == FileState::Missing || state == FileState::Unopenable)
        return defaultValue;
    const std::string name = key.toStdString();
    if (state == FileState::Damaged && !root.hasMember(name))
        return defaultValue;
    return root.member(name).toQString();
}

bool setSysConfig(const QString& key, const QString& value)
{
    const QString path = sysConfigPath();
    jsx::jsonVar root;
    const FileState state = readSettings(path, root);
    if (state == FileState::Unopenable) {
        qWarning() << "settings file" << path << "cannot be opened; nothing is written";
        return false;
    }
    if (state == FileState::Damaged) {
        const QString bad = path + QStringLiteral(".bad");
        QFile::remove(bad);
        if (!QFile::copy(path, bad)) {
            report(text("The settings file %1 is damaged and could not be kept aside; it is left as it is.")
                       .arg(QDir::toNativeSeparators(path)));
            return false;
        }
        report(text("The settings file %1 was damaged: the settings that could be read are kept, the file as it "
                    "was is kept as %2.")
                   .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(bad)));
    }
    if (state == FileState::Missing)
        QDir().mkpath(QFileInfo(path).absolutePath());
    root.member(key.toStdString()).setString(value);
    if (!root.saveFile(path)) {
        qWarning() << "could not write the settings file" << path;
        return false;
    }
    return true;
}
