#pragma once

#include "cad/ed/Command.h"

#include <QString>

class CDwgViewCtrl;
class DbDocument;
class QWidget;

// Base of the program's commands: group "lumo", flags 1. Command objects live for the
// whole process as statics of the registration routines (see CommandRegistration.h).
class CommandBase : public cad::ed::Command {
public:
    // Flags of the commands that open, create, save, undo or redo: no undo record is
    // started around them.
    static constexpr uint32_t kFileFlags = 0x1000001;

    QString groupName() const override;
    uint32_t flags() const override;

    static QString lumoGroupName();

    // The document of the context's drawing: the one given with setDocument while it still
    // holds that drawing, else one made for the drawing and kept with the context. Raises
    // cad::ed::Cancel when the context has no drawing.
    static DbDocument& document(cad::ed::CommandContext* context);
    // The view whose prompts the context runs on; null when its user-input object is no view.
    static CDwgViewCtrl* view(cad::ed::CommandContext* context);
    // The window of the context's view, the parent of the command's dialogs; null when the
    // context's user-input object is no widget.
    static QWidget* window(cad::ed::CommandContext* context);
    // Gives the context the document of its drawing (not owned; it must outlive the context).
    static void setDocument(cad::ed::CommandContext* context, DbDocument* document);

protected:
    CommandBase() = default;
    // For a command whose body is not there yet: writes "<name>: not available yet" into
    // the command history.
    void reportNotAvailable(cad::ed::CommandContext* context) const;
};
