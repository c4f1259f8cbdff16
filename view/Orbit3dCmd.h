#pragma once

#include "view/NavigationCmd.h"

// 3DORBIT: turns the view about the centre of the drawing's extents by press, drag and
// release until Escape or Enter.
class Orbit3dCmd : public NavigationCmd {
public:
    using NavigationCmd::NavigationCmd;
    QString globalName() const override { return QStringLiteral("3DORBIT"); }
    void execute(cad::ed::CommandContext* context) override;
};
