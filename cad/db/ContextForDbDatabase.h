#pragma once

#include "cad/RefPtr.h"
#include "cad/db/Database.h"
#include "cad/gi/WorldDraw.h"

namespace cad::gi {

// Binds a drawing database to the graphics system (a vectorisation context, kept with the
// database it reads): what is drawn, for display or for
// plotting, and against which background.
class ContextForDbDatabase : public Context {
public:
    explicit ContextForDbDatabase(db::Database* db = nullptr) : m_db(db) {}

    db::Database* database() const override { return m_db.get(); }
    void setDatabase(db::Database* db) { m_db = db; }

    // With a GS model the vectorised geometry is cached between frames.
    void enableGsModel(bool on) { m_gsModel = on; }
    bool useGsModel() const { return m_gsModel; }

    // Output for plotting: lineweights always shown, layers that do not plot left out.
    void setPlotGeneration(bool on) { m_plot = on; }
    bool isPlotGeneration() const override { return m_plot; }

    // Background the palette is chosen for (0x00RRGGBB).
    void setPaletteBackground(uint32_t rgb) { m_background = rgb; }
    uint32_t paletteBackground() const { return m_background; }

private:
    db::DatabasePtr m_db;
    bool m_gsModel = true;
    bool m_plot = false;
    uint32_t m_background = 0;
};

} // namespace cad::gi
