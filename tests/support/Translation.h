#pragma once

#include <QCoreApplication>
#include <QTranslator>

namespace testtranslation {

// The program's Chinese catalogue, installed once for the whole process.
inline void installChinese()
{
    static QTranslator* translator = nullptr;
    if (!translator) {
        translator = new QTranslator;
        if (translator->load(QStringLiteral(":/cn.qm")))
            QCoreApplication::installTranslator(translator);
    }
}

} // namespace testtranslation
