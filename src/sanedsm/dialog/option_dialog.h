#pragma once
// The settings dialog of a SANE source: every option of the device as a control, in the
// device's groups, a preview with the scan area on it, and Preview, Scan and Cancel. It lives
// on the GUI thread and only shows and asks: what the user does goes out as requests, and what
// the device makes of them comes back as a new panel, from which the dialog is built again.

#include <QDialog>
#include <QString>

#include <vector>

#include "sanedsm/option_panel.h"
#include "sanedsm/source_dialog.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QScrollArea;

namespace pagimo::sanedsm::dialog {

class PreviewPane;

class OptionDialog final : public QDialog {
public:
    explicit OptionDialog(DialogSetup setup, QWidget* parent = nullptr);

    void showPanel(const OptionPanel& panel);
    void showPreview(const PreviewPicture& picture);
    void showProblem(const QString& message);
    void setBusy(bool busy);

    // Esc, the close box and Cancel all end here: Cancel goes out once.
    void reject() override;

private:
    struct Row {
        QFormLayout* form;
        QWidget* field;
        bool advanced;
    };
    struct Section {
        QWidget* box;
        int basicRows = 0;
        int rows = 0;
    };

    QLayout* buildOptionsColumn();
    QLayout* buildButtons();
    QWidget* buildOptions(const OptionPanel& panel);
    QWidget* optionField(const PanelOption& option, QWidget* parent);
    void replaceOptions(QWidget* options);
    // The option control that has the keyboard focus, by name, to give it back once rebuilt.
    void keepFocus();
    void restoreFocus();
    void showAdvanced();
    void showState();
    void send(DialogRequest request);
    void sendKind(DialogRequest::Kind kind);
    QString text(const char* french, const char* english) const;

    DialogSetup m_setup;
    bool m_busy = false;
    bool m_canPreview = false;
    bool m_cancelSent = false;
    QString m_problem;
    QString m_focused;
    std::vector<Row> m_rows;
    std::vector<Section> m_sections;

    QLabel* m_problems = nullptr;
    QCheckBox* m_advanced = nullptr;
    QScrollArea* m_scroll = nullptr;
    PreviewPane* m_preview = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_scanButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace pagimo::sanedsm::dialog
