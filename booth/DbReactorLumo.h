#pragma once

#include "db/DbReactor.h"

// Loads the drawing's booth settings into the booth style manager after every open and
// new, and stores the current booth number in the drawing before every save.
class DbReactorLumo : public DbReactor {
public:
    void afterOpen() override;
    void beforeSave() override;
};

// Gives every document made from then on a booth reactor (run at start-up).
void registerBoothReactors();
