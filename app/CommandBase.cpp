#include "app/CommandBase.h"

#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "db/DbDocument.h"
#include "view/CDwgViewCtrl.h"

#include <QWidget>
#include <memory>

namespace commandbase {

// A context's document, owned when it was made for the context.
class DocumentData : public cad::RefCounted {
public:
    explicit DocumentData(DbDocument* document) : document(document) {}
    explicit DocumentData(std::unique_ptr<DbDocument> made) : document(made.get()), owned(std::move(made)) {}
    DbDocument* document;
    std::unique_ptr<DbDocument> owned;
};

QString documentKey() { return QStringLiteral("DbDocument"); }

} // namespace commandbase

QString CommandBase::lumoGroupName() { return QStringLiteral("lumo"); }

QString CommandBase::groupName() const { return lumoGroupName(); }

uint32_t CommandBase::flags() const { return 1; }

void CommandBase::reportNotAvailable(cad::ed::CommandContext* context) const
{
    if (context)
        context->putString(QStringLiteral("%1: not available yet").arg(globalName()));
}

DbDocument& CommandBase::document(cad::ed::CommandContext* context)
{
    if (!context || !context->database())
        throw cad::ed::Cancel();
    using commandbase::DocumentData;
    const auto data = context->arbitraryDataAs<DocumentData>(commandbase::documentKey());
    if (data && data->document->database().get() == context->database())
        return *data->document;
    auto made = cad::RefPtr<DocumentData>(new DocumentData(std::make_unique<DbDocument>(context->databasePtr())));
    context->setArbitraryData(commandbase::documentKey(), made);
    return *made->document;
}

void CommandBase::setDocument(cad::ed::CommandContext* context, DbDocument* document)
{
    if (!context)
        return;
    cad::RefPtr<cad::RefCounted> data;
    if (document)
        data = cad::RefPtr<cad::RefCounted>(new commandbase::DocumentData(document));
    context->setArbitraryData(commandbase::documentKey(), data);
}

QWidget* CommandBase::window(cad::ed::CommandContext* context)
{
    auto* widget = context ? dynamic_cast<QWidget*>(context->baseIO()) : nullptr;
    return widget ? widget->window() : nullptr;
}

CDwgViewCtrl* CommandBase::view(cad::ed::CommandContext* context)
{
    return context ? dynamic_cast<CDwgViewCtrl*>(context->baseIO()) : nullptr;
}
