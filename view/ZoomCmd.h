#pragma once

#include "view/NavigationCmd.h"

namespace cad::db {
class Database;
}

// The editor's ZOOM: a window by two corners, a typed factor ("2", "2x"), the keywords
// Extents and Window, or real-time zoom on an empty answer. The program's own "zoom" on the
// command stack takes the typed name first, so only the editor's command() reaches it.
class ZoomCmd : public NavigationCmd {
public:
    using NavigationCmd::NavigationCmd;
    QString globalName() const override { return QStringLiteral("ZOOM"); }
    void execute(cad::ed::CommandContext* context) override;

    static QString prompt();
    static QString keywords();
    static QString badInputMessage();
    // Shows the drawing's extents with 2 % margin: what the view draws, else the model
    // space's extents, else a sheet (297 × 210 metric, 11 × 8.5 imperial) at the origin.
    static void zoomViewExtents(cad::gs::View* view, cad::db::Database* db);
};
