#include "cad/FileWrite.h"

#include "cad/Error.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace cad {

namespace {

bool& useUnnamedTemp()
{
    static bool use = true;
    return use;
}

std::function<void()>& afterBlockWritten()
{
    static std::function<void()> call;
    return call;
}

// The error of a failed system call, with the reason in words a user understands.
[[noreturn]] void throwSaveError(const QString& path, int err)
{
    ErrorCode code = ErrorCode::FileWrite;
    QString reason;
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        code = ErrorCode::DiskFull;
        reason = QStringLiteral("disk full");
        break;
    case EFBIG:
        code = ErrorCode::DiskFull;
        reason = QStringLiteral("disk full (file size limit reached)");
        break;
    case EACCES:
    case EPERM:
        code = ErrorCode::FileAccess;
        reason = QStringLiteral("no permission");
        break;
    case EROFS:
        code = ErrorCode::FileAccess;
        reason = QStringLiteral("no permission (read-only file system)");
        break;
    case ENOENT:
    case ENOTDIR:
        code = ErrorCode::FileNotFound;
        reason = QStringLiteral("folder missing");
        break;
    case ENAMETOOLONG: reason = QStringLiteral("name too long"); break;
    case ELOOP: reason = QStringLiteral("too many symbolic links"); break;
    default: reason = QString::fromLocal8Bit(std::strerror(err)); break;
    }
    throw Error(code, QStringLiteral("cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void throwReadOnlyFile(const QString& path)
{
    throw Error(ErrorCode::FileAccess,
                QStringLiteral("cannot save %1: no permission (read-only file)").arg(QDir::toNativeSeparators(path)));
}

// The short hidden names of a file's temporary files: "." + 8 hex digits of the file's
// name + "~" + 6 random hex digits + ".tmp", 20 characters whatever the name's length.
QByteArray tempPrefix(const QByteArray& fileName)
{
    quint32 hash = 2166136261u; // FNV-1a
    for (const char c : fileName)
        hash = (hash ^ quint8(c)) * 16777619u;
    return "." + QByteArray::number(hash, 16).rightJustified(8, '0') + "~";
}

constexpr int kTempNameLength = 20;

// Removes what killed saves of the file left in its folder.
void removeLeftovers(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.size() == kTempNameLength && name.startsWith(prefix) && name.endsWith(".tmp"))
            (void)::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Closes and removes the temporary file unless it was renamed.
struct TempFileGuard {
    int fd = -1;
    QByteArray name;
    bool keep = false;
    ~TempFileGuard()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !name.isEmpty())
            ::unlink(name.constData());
    }
};

// The work of a save told to its progress, in bytes.
struct WorkDone {
    const FileWriteProgress* progress = nullptr;
    qint64 total = 0, done = 0;
    void add(qint64 bytes)
    {
        done += bytes;
        if (progress && *progress)
            (*progress)(std::min(done, total), total);
    }
};

constexpr qsizetype kBlock = 1 << 20;
// Written bytes are pushed to disk this many at a time, so that the last flush is short.
constexpr qint64 kFlushBlock = qint64(8) << 20;

// Writes all of contents to fd and flushes it to disk; 0 or the error. work counts each
// byte twice: written, then flushed.
int writeAll(int fd, const QByteArray& contents, WorkDone* work = nullptr)
{
    // A size limit raises SIGXFSZ before write() reports EFBIG; the error is what we want.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous);
    const char* p = contents.constData();
    qsizetype left = contents.size();
    int err = 0;
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    qint64 written = 0, flushed = 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, kBlock)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0) {
            err = ENOSPC;
            break;
        }
        p += n;
        left -= n;
        written += n;
        if (work)
            work->add(n);
        if (afterBlockWritten())
            afterBlockWritten()();
        if (work && start >= 0 && (written - flushed >= kFlushBlock || left == 0)) {
            // Its errors come again from fsync below, which makes it all durable.
            (void)::sync_file_range(fd, start + flushed, written - flushed,
                                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            work->add(written - flushed);
            flushed = written;
        }
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (work)
        work->add(qint64(contents.size()) - flushed);
    return err;
}

// Opens a new temporary file under a short hidden name in folder.
void openNamedTemp(TempFileGuard& tmp, const QString& target, const QByteArray& folder, const QByteArray& prefix)
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
        const QByteArray name =
            folder + "/" + prefix + QByteArray::number(rd() & 0xFFFFFF, 16).rightJustified(6, '0') + ".tmp";
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tmp.fd = fd;
            tmp.name = name;
        } else if (errno != EEXIST) {
            throwSaveError(target, errno);
        }
    }
    if (tmp.fd < 0)
        throwSaveError(target, EEXIST);
}

// Gives the written unnamed file fd a short hidden name in folder; false when the system
// cannot name it.
bool nameUnnamedTemp(TempFileGuard& tmp, const QByteArray& folder, const QByteArray& prefix)
{
    std::random_device rd;
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(tmp.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            folder + "/" + prefix + QByteArray::number(rd() & 0xFFFFFF, 16).rightJustified(6, '0') + ".tmp";
        int rc = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno == ENOENT) // no /proc: naming by descriptor needs the right to
            rc = ::linkat(tmp.fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH);
        if (rc == 0) {
            tmp.name = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}


// Reads size bytes of fd from offset `at` into out, a block at a time; 0 or the error.
int readAt(int fd, off_t at, qsizetype size, char* out, WorkDone* work)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size_t(std::min<qsizetype>(size - done, kBlock)), at + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += n;
        if (work)
            work->add(n);
    }
    return 0;
}

// Reads fd from its start into out; 0 or the error.
int readAll(int fd, qsizetype size, QByteArray& out, WorkDone* work = nullptr)
{
    out.resize(size);
    return readAt(fd, 0, size, out.data(), work);
}

// The written temporary file holds contents, byte for byte; 0 or the error (EIO when not).
// Read back a block at a time.
int checkWritten(int fd, const QByteArray& contents, WorkDone* work)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    if (qint64(st.st_size) != qint64(contents.size()))
        return EIO;
    QByteArray block(std::min<qsizetype>(contents.size(), kBlock), Qt::Uninitialized);
    for (qsizetype at = 0; at < contents.size(); at += block.size()) {
        const qsizetype n = std::min<qsizetype>(contents.size() - at, block.size());
        if (const int err = readAt(fd, off_t(at), n, block.data(), work))
            return err;
        if (std::memcmp(block.constData(), contents.constData() + at, size_t(n)) != 0)
            return EIO;
    }
    return 0;
}

// Writes contents over the file itself, which keeps its inode: its owner, group, hard
// links and everything else about it. What was there goes back when the copy fails.
void copyIntoPlace(const QString& target, const QByteArray& targetName, const QByteArray& contents, WorkDone* work)
{
    const int fd = ::open(targetName.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throwSaveError(target, errno);
    struct stat st {};
    QByteArray previous;
    int err = ::fstat(fd, &st) != 0 ? errno : readAll(fd, qsizetype(st.st_size), previous, work);
    auto rewrite = [fd](const QByteArray& bytes, WorkDone* w) {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return errno;
        if (const int e = writeAll(fd, bytes, w))
            return e;
        if (::ftruncate(fd, off_t(bytes.size())) != 0)
            return errno;
        return ::fsync(fd) != 0 ? errno : 0;
    };
    if (err == 0) {
        err = rewrite(contents, work);
        if (err != 0)
            (void)rewrite(previous, nullptr);
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        throwSaveError(target, err);
}

} // namespace

void FileWriteTesting::setUnnamedTemporaryFiles(bool use) { useUnnamedTemp() = use; }

void FileWriteTesting::setAfterBlockWritten(std::function<void()> call) { afterBlockWritten() = std::move(call); }

QString resolveSaveTarget(const QString& path)
{
    if (path.isEmpty())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("cannot save: no file name"));
    // Replace the file the links lead to, not a link.
    QString target = QFileInfo(path).absoluteFilePath();
    int links = 0;
    for (;;) {
        char buf[PATH_MAX];
        const ssize_t len = ::readlink(QFile::encodeName(target).constData(), buf, sizeof buf);
        if (len < 0)
            break;
        if (++links > 40)
            throwSaveError(path, ELOOP);
        const QString next = QFile::decodeName(QByteArray(buf, len));
        target = QDir::isAbsolutePath(next) ? next : QFileInfo(target).absolutePath() + QLatin1Char('/') + next;
    }
    const QFileInfo targetInfo(target);
    if (!QFileInfo(targetInfo.absolutePath()).isDir())
        throwSaveError(target, ENOENT);
    if (targetInfo.isDir())
        throw Error(ErrorCode::FileWrite,
                    QStringLiteral("cannot save %1: it is a folder").arg(QDir::toNativeSeparators(target)));
    struct stat st {};
    const QByteArray name = QFile::encodeName(target);
    if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ((st.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0))
        throwReadOnlyFile(target);
    return target;
}

void writeFileAtomically(const QString& path, const QByteArray& contents, const FileWriteProgress& progress)
{
    const QString target = resolveSaveTarget(path);
    const QFileInfo targetInfo(target);
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray prefix = tempPrefix(QFile::encodeName(targetInfo.fileName()));
    removeLeftovers(folder, prefix);

    // New files get the usual permissions (0666 less the umask); a replaced file keeps its own.
    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;

    TempFileGuard tmp;
    bool unnamed = false;
    if (useUnnamedTemp()) {
        tmp.fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        unnamed = tmp.fd >= 0;
        // Without them (EOPNOTSUPP, EISDIR, ...) a named file is used; real refusals come again.
    }
    if (!unnamed)
        openNamedTemp(tmp, target, folder, prefix);
    // The new file takes the old one's owner and group where this process may set them;
    // where it may not, or where the old file has other names (hard links), renaming would
    // make it another file: the checked bytes are then copied into the old file instead.
    bool intoPlace = exists && old.st_nlink > 1;
    auto takeOver = [&] {
        if (!exists)
            return;
        struct stat mine {};
        if (!intoPlace && ::fstat(tmp.fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)
            && ::fchown(tmp.fd, old.st_uid, old.st_gid) != 0)
            intoPlace = true;
        (void)::fchmod(tmp.fd, old.st_mode & 07777);
    };
    // Writes and checks the temporary file; true when its bytes went into the old file.
    WorkDone work{&progress};
    auto writeOut = [&] {
        takeOver();
        // written, flushed and read back; into place also the old bytes read, then the
        // new ones written and flushed once more
        const qint64 size = contents.size();
        work.total = std::max(work.total, work.done + 3 * size + (intoPlace ? qint64(old.st_size) + 2 * size : 0));
        if (const int err = writeAll(tmp.fd, contents, &work))
            throwSaveError(target, err);
        if (const int err = checkWritten(tmp.fd, contents, &work))
            throwSaveError(target, err);
        if (intoPlace)
            copyIntoPlace(target, targetName, contents, &work);
        return intoPlace;
    };
    if (writeOut())
        return;
    if (unnamed && !nameUnnamedTemp(tmp, folder, prefix)) {
        // The file system cannot name it: write again under a name.
        ::close(tmp.fd);
        tmp.fd = -1;
        openNamedTemp(tmp, target, folder, prefix);
        if (writeOut())
            return;
    }
    const int fd = tmp.fd;
    tmp.fd = -1;
    if (::close(fd) != 0)
        throwSaveError(target, errno);
    if (::rename(tmp.name.constData(), targetName.constData()) != 0)
        throwSaveError(target, errno);
    tmp.keep = true;
    // the new name itself is on disk once the folder is
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace cad
