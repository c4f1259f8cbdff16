/*
 * Turns an exception into a sentence for the planner. Several error codes share one sentence, and
 * the technical description goes to the log, except for a PlannerError, whose text is shown as it
 * is and not logged.
 */
#include "view/ErrorMessage.h"

#include <QCoreApplication>
#include <QDebug>

namespace errormessage {

// The macro only marks the text for translators; the plain English comes back and the callers look
// it up under the same context, PlannerError.
const char* sentenceOf(cad::ErrorCode code)
{
    using cad::ErrorCode;
    switch (code) {
    case ErrorCode::NullObjectId:
    case ErrorCode::InvalidObjectId:
    case ErrorCode::WasErased:
        return QT_TRANSLATE_NOOP("PlannerError", "The object is no longer in the drawing (erased or undone).");
    case ErrorCode::NotOpenForWrite:
    case ErrorCode::NotThatKindOfClass:
    case ErrorCode::NotApplicable:
    case ErrorCode::CannotBeErasedByCaller:
    case ErrorCode::CannotBeRenamed: return QT_TRANSLATE_NOOP("PlannerError", "The object cannot be changed this way.");
    case ErrorCode::InvalidInput:
    case ErrorCode::OutOfRange:
    case ErrorCode::Degenerate:
    case ErrorCode::InvalidExtents:
    case ErrorCode::KeyNotFound:
    case ErrorCode::DuplicateKey:
    case ErrorCode::InvalidSymbolTableName: return QT_TRANSLATE_NOOP("PlannerError", "The value cannot be used here.");
    case ErrorCode::FileNotFound:
    case ErrorCode::FileAccess:
    case ErrorCode::FileRead:
    case ErrorCode::FileWrite:
    case ErrorCode::NotADwgFile:
    case ErrorCode::UnsupportedVersion:
    case ErrorCode::CorruptFile:
    case ErrorCode::DiskFull: return QT_TRANSLATE_NOOP("PlannerError", "A file could not be read or written.");
    // Codes without a sentence of their own end here, Internal among them, which the overload for
    // std::exception passes.
    default: return QT_TRANSLATE_NOOP("PlannerError", "The operation could not be completed.");
    }
}

} // namespace errormessage

QString plannerErrorText(const cad::Error& e, const char* where)
{
    // The dynamic type counts, so a PlannerError caught as cad::Error is recognised too.
    if (dynamic_cast<const PlannerError*>(&e))
        return e.description();
    qWarning().noquote() << where << e.description();
    return QCoreApplication::translate("PlannerError", errormessage::sentenceOf(e.code()));
}

QString plannerErrorText(const std::exception& e, const char* where)
{
    qWarning().noquote() << where << e.what();
    return QCoreApplication::translate("PlannerError", errormessage::sentenceOf(cad::ErrorCode::Internal));
}
