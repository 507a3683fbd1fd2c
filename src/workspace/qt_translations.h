#pragma once
// Qt's own texts (file dialogs, their warnings, standard buttons) in the
// language of the interface texts, from Qt's delivered translations.

#include <QString>

namespace pv {

// Installs Qt's translation for language in the application, replacing one
// installed before; English, or a language without a translation, leaves Qt's
// own English. True when a translation was installed.
bool loadQtTranslations(const QString& language);

}  // namespace pv
