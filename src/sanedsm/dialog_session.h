#pragma once
// Serves a settings dialog's requests on the device, on the source's thread: sets options and
// shows the panel as it stands afterwards (re-read whole, so a set that reloads options or
// parameters is always seen), presses buttons, sets the scan area, scans previews. A request the
// device refuses becomes a problem for the dialog to show; the dialog is never left with stale
// values.

#include <optional>
#include <string>

#include "sanedsm/device_handle.h"
#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm {

class DialogSession {
public:
    // `dialog` must outlive the session's use of it; `french` picks the language of problems.
    DialogSession(DeviceHandle handle, SourceDialog& dialog, bool french);

    // Shows the panel as the device stands now.
    void refresh();
    const OptionPanel& panel() const { return m_panel; }
    // Serves one request. Scan and Cancel end the dialog's work and are answered back for the
    // source to act on; the other kinds answer nothing.
    std::optional<DialogRequest::Kind> serve(const DialogRequest& request);

private:
    void set(const DialogRequest& request);
    void setArea(const AreaFraction& area);
    void preview();
    std::string says(const char* french, const char* english) const { return m_french ? french : english; }

    DeviceHandle m_handle;
    SourceDialog& m_dialog;
    bool m_french;
    OptionPanel m_panel;
};

}  // namespace pagimo::sanedsm
