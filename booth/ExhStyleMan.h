#pragma once

#include "booth/DictStringList.h"
#include "booth/ExhMan.h"
#include "xmlconfig/CXMLSS.h"

#include <QString>

class DbDocument;

// The booth settings of the open drawing: its style sheet, the number proposed for the
// next booth and the hall list, kept in the drawing's "morva" settings ("lumo_style",
// "lumo_num", "lumo_we"). One process-wide instance.
class ExhStyleMan : public CXMLSS {
public:
    static ExhStyleMan* instance();
    static CXMLSS* styleSheet();
    static QString currentNumber();
    static void setCurrentNumber(const QString& number);
    static DictStringList& weList();
    // The manager of the document of the last load (before the first, of the current one).
    static ExhMan& exhMan();

    // Loads the three settings from the document's drawing (the current document when
    // null). Without a readable "lumo_style" the sheet comes from "config/style.xml", and
    // without that from the sheet built into the program (logged); a sheet without any
    // style counts as unreadable.
    static void loadStyles(DbDocument* doc);
    // Stores the style sheet text as "lumo_style"; false when it could not be stored.
    static bool saveStyle(const QString& text, DbDocument* doc);
    // Reads the sheet and the hall list again where the drawing now stores other texts
    // than were last read or stored (after an undo or redo); the current number stays.
    // True when the sheet was read again.
    static bool reloadChanged(DbDocument* doc);
    // Stores the current number as "lumo_num" (also when it is empty).
    static bool saveNumber(DbDocument* doc);

    // Splits a number at its trailing digits; false (nothing changed) when it does not end
    // in a digit. A run too long for an int reads as 0.
    static bool splitNumber(const QString& text, QString& prefix, int& number);
    // The number after text: the trailing digit run counted up by one as decimal text with
    // carry, of any length, keeping its width and the digits' script ("A09" -> "A10",
    // "A99999999999" -> "A100000000000", "A０９" -> "A１０"). A text without trailing
    // digits is returned as it is.
    static QString numberAfter(const QString& text);
    // numberAfter of text (the current number when text is empty), which becomes the
    // current number; a text without trailing digits leaves the current number alone.
    static QString nextNumber(const QString& text);

    static const QString& dictName();

private:
    ExhStyleMan();
    void loadSheet(const QString& text);

    // The "lumo_style" text last read or stored.
    QString m_storedSheet;
    QString m_number;
    DictStringList m_weList;
    ExhMan m_exhMan{nullptr};
};
