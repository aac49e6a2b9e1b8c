// The window as a person sees it at start: regions and sizes, captions, hints on hover,
// initial states, the tab pages, and the language file's texts in the widgets.

#include "ui/image_view_widget.h"
#include "ui/page_strip_view.h"
#include "ui/ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace pagimo::ui::testing {
namespace {

using WindowLook = UiTest;

// Collects the texts of all the combo box's items in order, so a whole list can be compared in one
// expectation; a box with no items gives an empty list.
QStringList itemsOf(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// With no language file in the program folder, the window opens in French at fixed pixel sizes:
// 952 x 703, a tool bar 73 high at the top, tabs 209 wide, and a status bar 25 high.
TEST_F(WindowLook, RegionsAndSizes) {
    startWindow();
    EXPECT_EQ(window().windowTitle(), QString::fromUtf8("Kestrova-Numérisation"));
    EXPECT_EQ(window().size(), QSize(952, 703));
    EXPECT_EQ(window().widgetFor("Panel1")->height(), 73);
    EXPECT_EQ(window().widgetFor("Panel1")->y(), 0);
    EXPECT_EQ(window().tabs().width(), 209);
    EXPECT_EQ(window().widgetFor("Panel4")->height(), 25);
    // QRect::bottom() is y + height - 1, so this puts the status bar's last row on the central
    // widget's last row, leaving no gap under it.
    EXPECT_EQ(window().widgetFor("Panel4")->geometry().bottom(), window().centralWidget()->height() - 1);
    EXPECT_EQ(window().widget<QProgressBar>("ProgressBar1")->width(), 655);
    EXPECT_EQ(window().widget<QProgressBar>("ProgressBar1")->maximum(), 100);
    // The large view fills the rest: right of the tabs, between tool bar and status bar.
    const QRect view = window().imageView().geometry();
    // The view starts right after the 209-pixel tabs and the 73-pixel tool bar, and ends one row
    // above the status bar, so the four regions touch with no gap or overlap.
    EXPECT_EQ(view.left(), 209);
    EXPECT_EQ(view.right(), window().centralWidget()->width() - 1);
    EXPECT_EQ(view.top(), 73);
    EXPECT_EQ(view.bottom(), window().widgetFor("Panel4")->y() - 1);
    EXPECT_EQ(window().font().pixelSize(), 11);
    // Commands on the band, options under it.
    for (const char* name : {"Sources", "num_scan_btn", "num_del", "num_crop", "num_quit", "num_enregistreSous"}) {
        const QRect at = window().widgetFor(name)->geometry();
        EXPECT_GE(at.top(), 0) << name;
        EXPECT_LE(at.bottom(), 44) << name;
    }
    for (const char* name : {"num_taille", "num_couleur", "ppp", "num_pdf"}) {
        QWidget* widget = window().widgetFor(name);
        // Mapping the top-left corner and the point just under the bottom-left corner into tool
        // bar coordinates keeps each option between rows 44 and 73; an option may touch the tool
        // bar's lower edge but not cross it.
        EXPECT_GE(widget->mapTo(window().widgetFor("Panel1"), QPoint()).y(), 44) << name;
        EXPECT_LE(widget->mapTo(window().widgetFor("Panel1"), QPoint(0, widget->height())).y(), 73) << name;
        // The right end, x plus width, may reach the 952-pixel window width checked above but not
        // pass it.
        EXPECT_LE(widget->mapTo(&window(), QPoint(widget->width(), 0)).x(), 952) << name;
    }
}

// Checks the default French captions, bold fonts, list items, first choices and hints on hover.
TEST_F(WindowLook, CaptionsStatesAndHints) {
    startWindow();
    EXPECT_EQ(window().widget<QLabel>("scan_selection")->text(), QString::fromUtf8("Sélection du numériseur"));
    EXPECT_EQ(window().widget<QPushButton>("num_scan_btn")->text(), QString::fromUtf8("Numériser"));
    EXPECT_TRUE(window().widget<QPushButton>("num_scan_btn")->font().bold());
    EXPECT_TRUE(window().widget<QComboBox>("Sources")->font().bold());
    EXPECT_EQ(window().widget<QPushButton>("num_enregistreSous")->text(), "Enregistrer sous");
    EXPECT_EQ(itemsOf(window().widget<QComboBox>("num_taille")),
              QStringList({QString::fromUtf8("Automatique par le numériseur"),
                           QString::fromUtf8("Automatisée par l'application"), QString::fromUtf8("Légal"),
                           "Lettre"}));
    // Index 0 is the first item, "Automatique par le numériseur".
    EXPECT_EQ(window().widget<QComboBox>("num_taille")->currentIndex(), 0);
    EXPECT_EQ(window().widget<QComboBox>("ppp")->currentText(), "300");
    // Only the first nine characters are compared, so the version number after "Pagimo v." can
    // change without breaking the test.
    EXPECT_EQ(window().widget<QLabel>("versio")->text().left(9), "Pagimo v.");

    // One check box: its object name, its expected caption and hint (an empty hint means none),
    // and whether it starts checked.
    struct Box {
        const char* name;
        const char* caption;
        const char* hint;
        bool checked;
    };
    // Texts are compared exactly, so the trailing space in the Tiff and Pdf hints must stay.
    for (const Box& box : {Box{"num_couleur", "Couleur", "", false}, Box{"num_recto", "Recto/Verso", "", true},
                           Box{"num_vide", "Ø page vide", "Retirer les pages vides", true},
                           Box{"num_autorotate", "Rotation", "Rotation automatique", true},
                           Box{"num_autoborder", "Bords", "Détection automatique des bords", true},
                           Box{"num_plateau", "Plateau", "Numériser à partir du plateau", false},
                           Box{"num_dialogue", "Dialogue", "Utiliser le dialog du numériseur", false},
                           Box{"num_tiff", "Tiff", "Enregistrer en format TIF ", true},
                           Box{"num_pdf", "Pdf", "Enregistrer en format PDF ", false},
                           Box{"num_ocr", "OCR", "Reconnaître le texte des pages (PDF)", false},
                           Box{"num_couleurauto", "Couleur auto",
                               "Enregistrer en gris ou en noir et blanc les pages sans couleur", false}}) {
        // The assertion stops the test at the first name that gives no check box, so the checks
        // after it never read through a null pointer.
        const auto* check = window().widget<QCheckBox>(box.name);
        ASSERT_NE(check, nullptr) << box.name;
        EXPECT_EQ(check->text(), QString::fromUtf8(box.caption)) << box.name;
        EXPECT_EQ(check->toolTip(), QString::fromUtf8(box.hint)) << box.name;
        EXPECT_EQ(check->isChecked(), box.checked) << box.name;
        // RightToLeft puts the caption to the left of the box.
        EXPECT_EQ(check->layoutDirection(), Qt::RightToLeft) << box.name << ": caption left of the box";
    }

    // Picture buttons: each shows only an icon, is flat, and carries the given hint; the arrows
    // have an empty hint.
    const std::pair<const char*, const char*> pictures[] = {
        {"num_del", "Détruire cette page"}, {"num_copy", "Copier"}, {"num_paste", "Coller"},
        {"num_zoomin", "Zoom +"}, {"num_zoomout", "Zoom -"}, {"num_fitwidth", "Fit pleine largeur"},
        {"num_fitpage", "Fit pleine page"}, {"num_rotate", "Retourner"}, {"num_crop", "Découper"},
        {"num_up", ""}, {"num_down", ""}, {"num_load", "Charger un fichier"}};
    for (const auto& [name, hint] : pictures) {
        const auto* button = window().widget<QToolButton>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_TRUE(button->text().isEmpty()) << name;
        EXPECT_TRUE(button->autoRaise()) << name << ": flat";
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint)) << name;
    }
}

// Checks the three tabs, that the page strip lives in the first one, and that the model's active
// page and the QTabWidget follow each other in both directions.
TEST_F(WindowLook, TabPages) {
    startWindow();
    QTabWidget& tabs = window().tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), "Pages");
    EXPECT_EQ(tabs.tabText(1), "Journal");
    EXPECT_EQ(tabs.tabText(2), QString::fromUtf8("Capacités"));
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.widget(0)->findChild<PageStripView*>(), &window().strip());
    EXPECT_EQ(window().widget<QPushButton>("num_test")->text(), QString::fromUtf8("Démarrer le test"));
    EXPECT_EQ(window().widget<QPushButton>("num_arreter")->text(), QString::fromUtf8("Arrêter"));
    EXPECT_EQ(window().widget<QLabel>("num_labelDeplace")->text(), QString::fromUtf8("Déplacer"));
    // The model's tab changes follow on screen, and a click on a tab goes back to the model.
    form().PageControl1.SetActivePageIndex(app::kJournalTab);
    EXPECT_EQ(tabs.currentIndex(), 1);
    // Setting the index as a click would is read back through the model's PageControl1.
    tabs.setCurrentIndex(2);
    EXPECT_EQ(form().PageControl1.ActivePageIndex(), 2);
}

// Kapi.ini's Langue=ANG picks the second text of each pair. Each Class_lang.txt line reads
// name=French;English|French hint|English hint, and "~" separates list items. For example, num_del
// has no caption part but gets the hint "Delete the page", and num_scan_btn has captions but no
// hint part, so its hint is empty. The file names no tabs, yet the tabs still read "Logs" and
// "Capacity".
TEST_F(WindowLook, LanguageFileTextsInTheWidgets) {
    writeHomeFile("Kapi.ini", "Langue=ANG\r\n");
    writeHomeFile("Class_lang.txt",
                  "kapi.caption=Numerisation;Scanning\r\n"
                  "num_scan_btn=Numeriser;Scan\r\n"
                  "num_del=|Supprimer la page|Delete the page\r\n"
                  "num_couleur=Couleur;Colour|Numeriser en couleur|Scan in colour\r\n"
                  "ppp=A~B;100~200~300\r\n"
                  "scan_selection=Choix;Scanner\r\n");
    startWindow();
    EXPECT_EQ(window().windowTitle(), "Scanning");
    EXPECT_EQ(window().widget<QPushButton>("num_scan_btn")->text(), "Scan");
    EXPECT_EQ(window().widget<QPushButton>("num_scan_btn")->toolTip(), "");
    EXPECT_EQ(window().widget<QToolButton>("num_del")->toolTip(), "Delete the page");
    EXPECT_EQ(window().widget<QCheckBox>("num_couleur")->text(), "Colour");
    EXPECT_EQ(window().widget<QCheckBox>("num_couleur")->toolTip(), "Scan in colour");
    EXPECT_EQ(itemsOf(window().widget<QComboBox>("ppp")), QStringList({"100", "200", "300"}));
    // Once the list is replaced by "100~200~300", no item is chosen, even though the French list
    // starts on "300".
    EXPECT_EQ(window().widget<QComboBox>("ppp")->currentIndex(), -1);
    EXPECT_EQ(window().widget<QLabel>("scan_selection")->text(), "Scanner");
    EXPECT_EQ(window().tabs().tabText(1), "Logs");
    EXPECT_EQ(window().tabs().tabText(2), "Capacity");
}

// The strip's look is only checked after the window has really become active; afterwards the model
// flags are set and the strip's base colour is mid grey.
TEST_F(WindowLook, ActivationGivesTheStripItsLook) {
    startWindow();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(form().Ii.SoftShadow);
    EXPECT_TRUE(form().Ii.FlatThumbnails);
    EXPECT_FALSE(form().Ii.ThumbnailBackgroundFill);
    EXPECT_EQ(window().strip().palette().color(QPalette::Base), QColor(128, 128, 128));
}

}  // namespace
}  // namespace pagimo::ui::testing
