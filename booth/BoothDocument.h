#pragma once

class DbDocument;

// The current document: the one the booth model reads and writes when its caller gives it
// none (the property panel, the symbol dock). Commands give theirs.
DbDocument* boothDocument();
