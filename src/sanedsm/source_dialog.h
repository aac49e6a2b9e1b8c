#pragma once
// The source's own settings dialog, seen from the source: it shows panels and previews and
// answers with requests. The source talks to the device on its own thread; a dialog lives on
// the toolkit's thread. So every call here may come from the source's thread and a dialog
// takes it over to its own; requests go the other way through DialogRequests, which queue them
// and wake the source through the application's window (TWAIN's DAT_EVENT road).

#include <sane/sane.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sanedsm/option_panel.h"

namespace pagimo::sanedsm {

struct DialogRequest {
    enum class Kind {
        Set,        // option `option` takes `words` (bool, int, fixed) or `text` (string)
        Automatic,  // option `option` is left to the device (SANE_ACTION_SET_AUTO)
        Press,      // button `option`
        Area,       // the scan area becomes `area`
        Preview,    // scan the whole area at a low resolution
        Scan,       // scan with the values shown: the dialog's work is done
        Cancel,     // close without scanning
    };
    Kind kind = Kind::Cancel;
    SANE_Int option = 0;
    std::vector<SANE_Word> words;
    std::string text;
    AreaFraction area;
};

// Thread-safe: what a dialog calls to ask something of the source.
using DialogRequests = std::function<void(DialogRequest)>;

class SourceDialog {
public:
    // Closes the window.
    virtual ~SourceDialog() = default;
    // The device's options as they stand; the dialog rebuilds what changed.
    virtual void showPanel(OptionPanel panel) = 0;
    virtual void showPreview(PreviewPicture picture) = 0;
    // A request the device refused or a preview that failed, in words for the user.
    virtual void showProblem(std::string message) = 0;
    // The source works on a request: the dialog takes no other meanwhile.
    virtual void setBusy(bool busy) = 0;
};

struct DialogSetup {
    std::string deviceTitle;  // vendor and model, for the window's title
    bool french = false;      // the language the application asked for
    DialogRequests requests;
};

// Opens a dialog, or answers null when none can be shown (no display).
using DialogFactory = std::function<std::unique_ptr<SourceDialog>(DialogSetup)>;

}  // namespace pagimo::sanedsm
