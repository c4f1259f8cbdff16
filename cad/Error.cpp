#include "cad/Error.h"

namespace cad {

Error::Error(ErrorCode code) : Error(code, codeText(code)) {}

Error::Error(ErrorCode code, const QString& description)
    : m_code(code), m_description(description), m_utf8(description.toStdString())
{
}

QString Error::codeText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Ok: return QStringLiteral("No error");
    case ErrorCode::InvalidInput: return QStringLiteral("Invalid input");
    case ErrorCode::NullObjectId: return QStringLiteral("Null object id");
    case ErrorCode::InvalidObjectId: return QStringLiteral("Invalid object id");
    case ErrorCode::WasErased: return QStringLiteral("Object was erased");
    case ErrorCode::NotOpenForWrite: return QStringLiteral("Object is not open for write");
    case ErrorCode::NotThatKindOfClass: return QStringLiteral("Object of the wrong class");
    case ErrorCode::KeyNotFound: return QStringLiteral("Key not found");
    case ErrorCode::DuplicateKey: return QStringLiteral("Duplicate key");
    case ErrorCode::InvalidSymbolTableName: return QStringLiteral("Invalid symbol table name");
    case ErrorCode::InvalidOwner: return QStringLiteral("Invalid owner");
    case ErrorCode::NotApplicable: return QStringLiteral("Not applicable");
    case ErrorCode::FileNotFound: return QStringLiteral("File not found");
    case ErrorCode::FileAccess: return QStringLiteral("File access denied");
    case ErrorCode::FileRead: return QStringLiteral("File read error");
    case ErrorCode::FileWrite: return QStringLiteral("File write error");
    case ErrorCode::NotADwgFile: return QStringLiteral("not a DWG file");
    case ErrorCode::UnsupportedVersion: return QStringLiteral("unsupported version");
    case ErrorCode::CorruptFile: return QStringLiteral("corrupt file");
    case ErrorCode::DiskFull: return QStringLiteral("Disk full");
    case ErrorCode::InvalidExtents: return QStringLiteral("Invalid extents");
    case ErrorCode::Degenerate: return QStringLiteral("Degenerate geometry");
    case ErrorCode::OutOfRange: return QStringLiteral("Index out of range");
    case ErrorCode::NotImplemented: return QStringLiteral("Not implemented");
    case ErrorCode::UserBreak: return QStringLiteral("User break");
    case ErrorCode::Internal: return QStringLiteral("Internal error");
    case ErrorCode::CannotBeErasedByCaller: return QStringLiteral("Object cannot be erased");
    case ErrorCode::CannotBeRenamed: return QStringLiteral("Object cannot be renamed");
    }
    return QStringLiteral("Unknown error");
}

} // namespace cad
