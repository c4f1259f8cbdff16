#include "cad/dwg/DwgFileWrite.h"

#include "cad/Error.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace cad::dwg {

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
    case ENAMETOOLONG:
        reason = QStringLiteral("name too long");
        break;
    case ELOOP:
        reason = QStringLiteral("too many symbolic links");
        break;
    default:
        reason = QString::fromLocal8Bit(std::strerror(err));
        break;
    }
    throw Error(code, QStringLiteral("cannot save %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

[[noreturn]] void throwReadOnlyFile(const QString& path)
{
    throw Error(ErrorCode::FileAccess, QStringLiteral("cannot save %1: no permission (read-only file)")
                                           .arg(QDir::toNativeSeparators(path)));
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

// Writes all of contents to fd; 0 or the error.
int writeAll(int fd, const QByteArray& contents)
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
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qsizetype>(left, 1 << 20)));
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
        if (afterBlockWritten())
            afterBlockWritten()();
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    return err;
}

// Opens a new temporary file under a short hidden name in folder.
void openNamedTemp(TempFileGuard& tmp, const QString& target, const QByteArray& folder, const QByteArray& prefix)
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && tmp.fd < 0; ++attempt) {
        const QByteArray name =
            folder + "/" + prefix + QByteArray::number(rd() & 0xFFFFFF, 16).rightJustified(6, '0') + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        throw Error(ErrorCode::FileWrite, QStringLiteral("cannot save %1: it is a folder").arg(QDir::toNativeSeparators(target)));
    struct stat st {};
    const QByteArray name = QFile::encodeName(target);
    if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && ((st.st_mode & 0222) == 0 || ::access(name.constData(), W_OK) != 0))
        throwReadOnlyFile(target);
    return target;
}

void writeFileAtomically(const QString& path, const QByteArray& contents)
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
        tmp.fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed = tmp.fd >= 0;
        // Without them (EOPNOTSUPP, EISDIR, ...) a named file is used; real refusals come again.
    }
    if (!unnamed)
        openNamedTemp(tmp, target, folder, prefix);
    if (exists)
        (void)::fchmod(tmp.fd, old.st_mode & 07777);
    if (const int err = writeAll(tmp.fd, contents))
        throwSaveError(target, err);
    if (unnamed && !nameUnnamedTemp(tmp, folder, prefix)) {
        // The file system cannot name it: write again under a name.
        ::close(tmp.fd);
        tmp.fd = -1;
        openNamedTemp(tmp, target, folder, prefix);
        if (exists)
            (void)::fchmod(tmp.fd, old.st_mode & 07777);
        if (const int err = writeAll(tmp.fd, contents))
            throwSaveError(target, err);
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

} // namespace cad::dwg
