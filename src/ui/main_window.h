#pragma once
// The main window `TForm1` on screen: the tool bar with its coloured band (commands) and its
// options row, the tab control on the left with the page strip, the journal and the capability
// report, the large view, and the status bar with the version and the progress bar. Every
// widget follows its control in the model; every user action runs the control's event through
// the model's dispatcher, so an error that escapes a handler reaches the general error report
// and the window stays open.

#include "app/main_window.h"
#include "ui/control_widgets.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <memory>
#include <string>

class QTabWidget;

namespace pagimo::platform {
class MessageQueue;
class Window;
}

namespace pagimo::ui {

class ImageViewWidget;
class PageStripView;
class QtToolkit;

class MainWindow final : public QMainWindow {
public:
    MainWindow(app::TForm1& form, QtToolkit& toolkit);
    ~MainWindow() override;

    app::TForm1& form() { return m_form; }
    // The widget that shows a control, by the control's name; null for controls without one.
    QWidget* widgetFor(const std::string& controlName) const;
    template <class Widget>
    Widget* widget(const std::string& controlName) const {
        return qobject_cast<Widget*>(widgetFor(controlName));
    }
    PageStripView& strip() { return *m_strip; }
    ImageViewWidget& imageView() { return *m_imageView; }
    QTabWidget& tabs() { return *m_tabs; }
    // The window's record, the parent the TWAIN layer disables during a scan.
    platform::Window& windowRecord() { return *m_record; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildToolBar();
    QWidget* buildTabs();
    QWidget* buildStatusBar();
    // Sizes the window to `wanted`, no larger than the screen's free area with the frame around
    // it; centres it there when asked or when it would not be inside otherwise.
    void placeOnScreen(QSize wanted, QMargins frame, bool centred);
    void bindRecord();
    void runEvent(const std::function<void()>& handler);
    void follow(const app::TControl& control, app::TChange what);
    void followWindow(app::TChange what);
    void followTabs(app::TChange what);
    void followTimer();
    template <class Widget>
    Widget* keep(const app::TControl& control, Widget* widget, Refresh&& refresh);

    app::TForm1& m_form;
    QtToolkit& m_toolkit;
    EventRunner m_run;
    std::map<const app::TControl*, Refresh> m_refresh;
    std::map<std::string, QWidget*> m_widgets;
    PageStripView* m_strip = nullptr;
    ImageViewWidget* m_imageView = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTimer m_timer;
    std::unique_ptr<platform::Window> m_record;
    std::shared_ptr<platform::MessageQueue> m_queue;  // pumped by Qt while the TWAIN loop waits
    int m_observer = 0;
    bool m_placed = false;  // fitted to the screen with its frame, once shown
};

}  // namespace pagimo::ui
