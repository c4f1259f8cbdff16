#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace cad {

// The file a save of `path` replaces: a chain of symbolic links is followed to its last
// file (which need not exist yet). Throws cad::Error when that file cannot be saved at all:
// its folder is missing, it is a folder, or it is read-only ("no permission (read-only
// file)", also for root, who could write it).
QString resolveSaveTarget(const QString& path);

// Replaces the file at `path` by `contents` atomically: the bytes go to an unnamed file in
// the same folder (or, where the file system has none, to a short hidden name), which is
// flushed to disk, named and renamed over the old file. On any failure the old file is left
// as it was, nothing new stays in the folder and cad::Error says why ("disk full", "no
// permission", "folder missing", "name too long", ...). A process killed while it saves
// leaves at most a short hidden name, which the next save of that file removes. Symbolic
// links are followed (resolveSaveTarget); the old file's permissions, owner and group are
// kept. A file with hard links, or whose owner or group this process may not give a new
// file, stays the same file: the written and checked bytes are copied over it (not
// atomic: a failed copy puts the old bytes back, a killed one leaves it part-written).
// progress (when given) is told done of total after each block of the work: the bytes
// written, flushed to disk and read back to check (and copied into place where they are);
// done never goes back and ends at total.
using FileWriteProgress = std::function<void(qint64 done, qint64 total)>;
void writeFileAtomically(const QString& path, const QByteArray& contents, const FileWriteProgress& progress = {});

// For tests: whether unnamed temporary files are used where the file system has them, and
// a call made after every block written (a test kills the process there).
struct FileWriteTesting {
    static void setUnnamedTemporaryFiles(bool use);
    static void setAfterBlockWritten(std::function<void()> call);
};

} // namespace cad
