/*
 * Installs Qt's French catalogue in the application or removes it as the window language changes;
 * the translator it owns stays alive exactly as long as it is installed.
 */
#include "ui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <iostream>

namespace pagimo::ui {

// The destructor takes the English path, so the translator is removed from the application before
// it is freed.
QtTranslation::~QtTranslation() { follow(true); }

void QtTranslation::follow(bool english) {
    if (english) {
        if (m_french) QCoreApplication::removeTranslator(m_french.get());
        m_french.reset();
        return;
    }
    // When French is already installed, nothing happens, so repeated calls never stack
    // translators.
    if (m_french) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(kQtFrenchCatalogue, folder)) {
        if (!m_missingTold)
            std::cerr << "pagimo: Qt's French texts cannot be loaded: no " << kQtFrenchCatalogue << ".qm in \""
                      << folder.toStdString() << "\" (Debian package qt6-translations-l10n); Qt's dialogs stay English"
                      << std::endl;
        // Each later French call retries the load, but the failure is printed only once.
        m_missingTold = true;
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    m_french = std::move(translator);
}

}  // namespace pagimo::ui
