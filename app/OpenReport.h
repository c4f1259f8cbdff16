#pragma once

// What the user is told about opening and saving a drawing: why a file cannot be opened
// or saved, and what was left aside in a drawing that opened with damage.

#include "cad/Error.h"
#include "cad/db/Database.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <map>

class OpenReport {
    Q_DECLARE_TR_FUNCTIONS(OpenReport)

public:
    // The reason a file could not be opened, for the error box.
    static QString failureReason(cad::ErrorCode code, const QString& description);
    // Why a drawing could not be saved, for the error box (the reasons of the file writer).
    static QString saveFailureReason(cad::ErrorCode code, const QString& description);
    // Lines for the command history about a drawing read with damage; empty when none.
    // unreadableLeftOut: how many of the records kept unread a save would leave out.
    static QStringList damageLines(const cad::db::Database::ReadDamage& damage, int unreadableLeftOut = 0);
    // The line about what a save would leave out (objects by kind); empty when nothing.
    static QString saveLossLine(const std::map<QString, int>& kinds);
    // The line for the command history naming the shape fonts of the drawing's text styles
    // that are drawn by a substitute face (missing or damaged files); empty when none.
    static QString fontLine(const cad::db::Database* db);
    // The line naming the shape files of the drawing (for SHAPE entities and linetypes) that
    // are not found or damaged, whose shapes are not drawn; empty when none.
    static QString shapeFileLine(const cad::db::Database* db);
};
