#pragma once

class DbDocument;

// The document the booth model reads and writes: the one the innermost live
// BoothDocumentScope gives (a command's drawing), else the current document.
DbDocument* boothDocument();

// While it lives, the booth model works on doc (null: on the document it worked on before).
// Scopes nest; only the GUI thread opens them.
class BoothDocumentScope {
public:
    explicit BoothDocumentScope(DbDocument* doc);
    ~BoothDocumentScope();
    BoothDocumentScope(const BoothDocumentScope&) = delete;
    BoothDocumentScope& operator=(const BoothDocumentScope&) = delete;

private:
    DbDocument* m_previous;
};
