#include "cad/ed/Exceptions.h"

namespace cad::ed {

Exception::Exception(ErrorCode code, const QString& description) : cad::Error(code, description) {}

Cancel::Cancel() : Exception(ErrorCode::UserBreak, QStringLiteral("*Cancel*")) {}

Cancel::Cancel(ErrorCode code, const QString& description) : Exception(code, description) {}

OtherInput::OtherInput(const QString& text)
    : Cancel(ErrorCode::InvalidInput, QStringLiteral("Other input: %1").arg(text)), m_text(text)
{
}

EmptyInput::EmptyInput() : Cancel(ErrorCode::InvalidInput, QStringLiteral("Empty input")) {}

Keyword::Keyword(int index, const QString& keyword)
    : Exception(ErrorCode::InvalidInput, QStringLiteral("Keyword: %1").arg(keyword)), m_index(index), m_keyword(keyword)
{
}

} // namespace cad::ed
