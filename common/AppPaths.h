#pragma once

#include <QString>

// Files beside the executable, and text conversions at the border of the CAD core.

// Application directory + "/" + relative path.
QString appFilePath(const QString& relative);
// Makes appFilePath (and with it the default support directory and "tmp/") use another
// folder, so that tests run against a private copy; an empty text restores the folder of
// the executable.
void overrideAppDir(const QString& dir);
// The support directory ("support/" below the application directory) + relative path.
QString supportFilePath(const QString& relative);
// Makes supportFilePath use another folder (tests run against private copies); an empty
// text restores the folder beside the executable.
void overrideSupportDir(const QString& dir);

// Text handed to the CAD core and read back from it: the UTF-16 units up to the first NUL.
QString toOdString(const QString& text);
QString toQString(const QString& text);
