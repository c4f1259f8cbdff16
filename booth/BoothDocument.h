#pragma once

class DbDocument;

// The current document, for the window-level callers of the booth model (the style
// settings and the manager of ExhStyleMan before their first load). The booth model itself
// is always given its document.
DbDocument* boothDocument();
