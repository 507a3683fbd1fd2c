/*
 * Holds at most one Qt translator at a time: every call first takes down the earlier one, then
 * decides whether the language needs another.
 */
#include "workspace/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace pv {

bool loadQtTranslations(const QString& language) {
    static std::unique_ptr<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // A name that QLocale does not know gives the C locale, which is treated like English below.
    const QLocale locale(language);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto translator = std::make_unique<QTranslator>();
    // "qt" bundles the module files (qtbase and the others) of the language.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    // The application does not own an installed translator, so the static keeps it alive after the
    // return.
    installed = std::move(translator);
    return true;
}

}  // namespace pv
