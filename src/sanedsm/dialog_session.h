#pragma once
// Serves a settings dialog's requests on the device, on the source's thread: sets options and
// answers the panel as it stands afterwards (re-read whole when SANE says options or parameters
// changed), presses buttons, sets the scan area, scans previews. A request the device refuses
// becomes a problem for the dialog to show; the dialog is never left with stale values.

#include <optional>
#include <string>

#include "sanedsm/device_handle.h"
#include "sanedsm/source_dialog.h"

namespace pagimo::sanedsm {

class DialogSession {
public:
    // `dialog` must outlive the session's use of it.
    DialogSession(DeviceHandle handle, SourceDialog& dialog);

    // Shows the panel as the device stands now.
    void refresh();
    // Serves one request. Scan and Cancel end the dialog's work: the answer says which; the
    // other kinds answer nothing.
    std::optional<DialogRequest::Kind> serve(const DialogRequest& request);

private:
    void set(const DialogRequest& request);
    void setArea(const AreaFraction& area);
    void preview();

    DeviceHandle m_handle;
    SourceDialog& m_dialog;
};

}  // namespace pagimo::sanedsm
