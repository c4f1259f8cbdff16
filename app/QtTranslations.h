#pragma once

class QTranslator;

// Installs Qt's own Chinese translations (the buttons of message boxes, the file dialogs,
// the standard texts of Qt's widgets) from Qt's translations folder. Answers the
// translator, owned by the application (deleting it uninstalls it), or null when the
// translations are not there: Qt's widgets then speak English. Dates and numbers that Qt
// formats follow the Chinese locale (the default locale is set).
QTranslator* installQtTranslations();

// Before the application object exists: the dates of Qt's file dialogs follow the Chinese
// locale too.
void useChineseDates();
