#include "booth/BoothDocument.h"

#include "common/AppContext.h"

DbDocument* boothDocument() { return AppContext::instance()->currentDocument(); }
