// The window in the language Langue names, with the language file the program ships: every
// caption, hint, tab and list item on screen, the capability tab's buttons, a message box, and
// Qt's own texts in the file dialogs and standard buttons (Qt's French catalogue).

#include "ui/ui_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <ostream>
#include <utility>
#include <vector>

namespace pagimo::ui::testing {
namespace {

using pagimo::testing::foreignMarks;

struct LanguageCase {
    const char* name;
    bool english;
    const char* windowTitle;
    const char* noScanner;   // the capability test's message without any scanner
    const char* saveTitle;   // Qt's save dialog
    const char* saveButton;
    const char* openTitle;   // Qt's open dialog
    const char* cancel;      // a standard button
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

// A dialog as the user saw it: its title and its buttons.
struct SeenDialog {
    QString title;
    QString text;
    QStringList buttons;
};

using Texts = std::vector<std::pair<std::string, QString>>;

// Every text of the window a user can read: title, tabs, captions, list items and hints.
Texts textsOnScreen(MainWindow& window) {
    Texts texts{{"window title", window.windowTitle()}};
    for (int i = 0; i < window.tabs().count(); ++i) texts.emplace_back("tab", window.tabs().tabText(i));
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const std::string name = widget->objectName().toStdString();
        if (!widget->toolTip().isEmpty()) texts.emplace_back(name + " hint", widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget)) texts.emplace_back(name, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts.emplace_back(name, button->text());
        if (auto* list = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < list->count(); ++i) texts.emplace_back(name + " item", list->itemText(i));
    }
    return texts;
}

class InterfaceLanguage : public UiTest, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void startInTheLanguage() {
        writeHomeFile("Kapi.ini", GetParam().english ? "Langue=ANG\r\n" : "Langue=FRA\r\n");
        writeHomeFile("Class_lang.txt", shippedLanguageFile());
        startWindow();
    }
    // The next dialog is looked at, then cancelled.
    void answerSeeing(SeenDialog* seen) {
        m_answers.push_back([seen](QDialog& dialog) {
            seen->title = dialog.windowTitle();
            QList<QAbstractButton*> buttons;
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
                seen->text = box->text();
                buttons = box->buttons();
            } else if (auto* bar = dialog.findChild<QDialogButtonBox*>()) {
                buttons = bar->buttons();
            }
            for (QAbstractButton* button : buttons) seen->buttons << button->text();
            return static_cast<int>(QDialog::Rejected);
        });
    }
};

TEST_P(InterfaceLanguage, EveryTextOnScreenSpeaksIt) {
    const LanguageCase& c = GetParam();
    startInTheLanguage();
    ASSERT_TRUE(m_dialogs.empty()) << m_dialogs[0].text.toStdString();
    EXPECT_EQ(window().windowTitle(), QString::fromUtf8(c.windowTitle));
    for (const auto& [what, text] : textsOnScreen(window())) {
        const std::vector<std::string> marks = foreignMarks(text.toStdString(), c.english);
        EXPECT_TRUE(marks.empty()) << what << ": \"" << text.toStdString() << "\" has " << marks.front();
    }
    // What the file and the code give these controls reaches the screen.
    EXPECT_EQ(window().widget<QPushButton>("num_scan_btn")->text(), c.english ? "Scan" : QString::fromUtf8("Numériser"));
    EXPECT_TRUE(window().widget<QToolButton>("num_rotate")->toolTip().contains(c.english ? "Rotate" : "Pivoter"));
    EXPECT_EQ(window().widget<QPushButton>("num_test")->text(),
              c.english ? "Start the test" : QString::fromUtf8("Démarrer le test"));
    EXPECT_EQ(window().widget<QPushButton>("num_arreter")->text(), c.english ? "Stop" : QString::fromUtf8("Arrêter"));
}

TEST_P(InterfaceLanguage, AMessageBoxSpeaksIt) {
    const LanguageCase& c = GetParam();
    startInTheLanguage();
    SeenDialog seen;
    answerSeeing(&seen);
    window().tabs().setCurrentIndex(app::kCapabilitiesTab);
    click("num_test");
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(seen.title, QString::fromUtf8(c.windowTitle));
    EXPECT_EQ(seen.text, QString::fromUtf8(c.noScanner));
    EXPECT_EQ(seen.buttons, QStringList{"OK"});  // the same word in both
    QDialogButtonBox standard(QDialogButtonBox::Cancel);
    EXPECT_EQ(standard.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
}

TEST_P(InterfaceLanguage, QtsFileDialogsSpeakIt) {
    const LanguageCase& c = GetParam();
    startInTheLanguage();
    EXPECT_EQ(m_toolkit->translation().frenchInstalled(), !c.english);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), QString::fromUtf8(c.saveButton));
    addPages(1);
    SeenDialog save, open;
    answerSeeing(&save);
    click("num_enregistreSous");
    answerSeeing(&open);
    click("num_load");
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_EQ(save.title, QString::fromUtf8(c.saveTitle));
    EXPECT_TRUE(save.buttons.contains(QString::fromUtf8(c.saveButton))) << save.buttons.join(", ").toStdString();
    EXPECT_TRUE(save.buttons.contains(QString::fromUtf8(c.cancel))) << save.buttons.join(", ").toStdString();
    EXPECT_EQ(open.title, QString::fromUtf8(c.openTitle));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, InterfaceLanguage,
    ::testing::Values(LanguageCase{"French", false, "Kestrova-Numérisation", "Aucun numériseur disponible!",
                                   "Enregistrer sous", "&Enregistrer", "Ouvrir", "Annuler"},
                      LanguageCase{"English", true, "Kestrova-Scanning", "No scanner found!", "Save As", "&Save",
                                   "Open", "Cancel"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

using QtCatalogue = UiTest;

// Without Kapi.ini the window is French, and so are Qt's texts; with the window's toolkit gone,
// Qt speaks English again.
TEST_F(QtCatalogue, FrenchWithoutSettingsUntilTheToolkitGoes) {
    startWindow();
    EXPECT_TRUE(m_toolkit->translation().frenchInstalled());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), "&Enregistrer");
    m_window.reset();
    m_form.reset();
    m_toolkit.reset();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Save"), "&Save");
}

}  // namespace
}  // namespace pagimo::ui::testing
