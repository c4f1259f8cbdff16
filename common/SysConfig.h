#pragma once

#include <QString>
#include <functional>

// The settings file "config/sysconfig.json" in the support directory: one JSON object
// of string values, rewritten tab-indented on every change.

// Path of the settings file.
QString sysConfigPath();

// The setting as text; the default when the file cannot be read or, in a damaged file,
// the member could not be read; "" when a sound file has no such member. Of a damaged
// file (text after the object, cut short, not JSON) the members that can be read count.
QString getSysConfig(const QString& key, const QString& defaultValue);

// Sets one member and rewrites the file atomically, keeping every other member that can
// be read. A damaged file is kept as "sysconfig.json.bad" first and the reporter is told.
// Returns whether the file was written.
bool setSysConfig(const QString& key, const QString& value);

// Receives what the user is told about a damaged settings file (one sentence); without
// one it goes to the log only.
void setSysConfigReporter(std::function<void(const QString&)> reporter);
