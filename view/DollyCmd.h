#pragma once

#include "view/NavigationCmd.h"

// DOLLY: slides the view's camera with the pointer by press, drag and release until
// Escape or Enter.
class DollyCmd : public NavigationCmd {
public:
    using NavigationCmd::NavigationCmd;
    QString globalName() const override { return QStringLiteral("DOLLY"); }
    void execute(cad::ed::CommandContext* context) override;
};
