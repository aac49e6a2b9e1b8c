#pragma once
// Qt's own texts (file dialogs, standard buttons, edit menus) in the window's language. Qt
// speaks English by itself; French needs Qt's French catalogue, qtbase_fr.qm from Qt's
// translations folder (Debian: qt6-translations-l10n).

#include <QTranslator>

#include <memory>

namespace pagimo::ui {

inline constexpr const char* kQtFrenchCatalogue = "qtbase_fr";

class QtTranslation {
public:
    QtTranslation() = default;
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

    // French installs the catalogue in the application, English removes it. A catalogue that
    // cannot be loaded is told once on standard error; Qt's texts then stay English.
    void follow(bool english);
    bool frenchInstalled() const { return m_french != nullptr; }

private:
    std::unique_ptr<QTranslator> m_french;
    bool m_missingTold = false;
};

}  // namespace pagimo::ui
