#include "booth/BoothDocument.h"

#include "common/AppContext.h"

namespace boothdocument_detail {

DbDocument* g_scoped = nullptr;

} // namespace boothdocument_detail

using boothdocument_detail::g_scoped;

DbDocument* boothDocument() { return g_scoped ? g_scoped : AppContext::instance()->currentDocument(); }

BoothDocumentScope::BoothDocumentScope(DbDocument* doc) : m_previous(g_scoped)
{
    if (doc)
        g_scoped = doc;
}

BoothDocumentScope::~BoothDocumentScope() { g_scoped = m_previous; }
