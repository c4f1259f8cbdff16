#pragma once

#include "cad/db/DatabaseReactor.h"
#include "db/DbReactor.h"

// Loads the drawing's booth settings into the booth style manager after every open and
// new, reads them again after an undo or redo that changed them, and stores the current
// booth number in the drawing before every save.
class DbReactorLumo : public DbReactor, private cad::db::DatabaseObserver {
public:
    ~DbReactorLumo() override;
    void afterOpen() override;
    void beforeSave() override;

private:
    void objectChanged(const cad::db::Database*, const cad::db::Object*, cad::db::ChangeKind) override {}
    void undoRedoDone(const cad::db::Database* db) override;
    void databaseGoodbye(const cad::db::Database* db) override;
    void watch(cad::db::Database* db);

    cad::db::Database* m_watched = nullptr;
};

// Gives every document made from then on a booth reactor (run at start-up).
void registerBoothReactors();
