/*
 * Serves a dialog's requests on the source's side and keeps the dialog's panel in step with the
 * device. serve dispatches each request, then refresh rereads every option into m_panel and shows
 * it, even after a refusal, so the dialog sees the device's real values. Scan and Cancel are
 * handed back to the caller without a refresh. set checks a request against the panel last shown
 * and the option's descriptor before it touches the device. setArea turns fractions into the four
 * area options, and preview scans a small flatbed picture, then puts back the values it changed.
 */
#include "sanedsm/dialog_session.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sanedsm/device_mapping.h"
#include "sanedsm/option_check.h"
#include "sanedsm/page_reader.h"
#include "sanedsm/sane_options.h"

namespace pagimo::sanedsm {
namespace {

// A preview shows the whole area about this many pixels along its longer side.
constexpr double kPreviewPixels = 900;
// Bounds on what a device may send for a preview, whatever its parameters claim.
constexpr std::size_t kMaxPreviewBytes = std::size_t{64} << 20;

// Puts back, when a preview ends however it ends, the values it changed.
class KeptValues {
public:
    // Only options that currently read as a number are kept; others are left out of the restore.
    KeptValues(OptionSet& options, std::vector<std::string> names) : m_options(options) {
        for (std::string& name : names)
            if (const std::optional<double> value = options.number(name))
                m_values.emplace_back(std::move(name), *value);
    }
    ~KeptValues() {
        // Restored in the order the names were given; a refusal skips that one option and goes on.
        for (const auto& [name, value] : m_values) {
            try {
                m_options.setNumber(name, value);
            } catch (const SaneError&) {
                // The device refuses its own earlier value: the panel shows what it has now.
            }
        }
    }
    // Not copyable, so the values are never put back twice.
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;

private:
    OptionSet& m_options;
    std::vector<std::pair<std::string, double>> m_values;
};

std::uint8_t sample8(const std::uint8_t* row, int depth, std::size_t index) {
    if (depth == 1)
        return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;  // SANE's 1 is black
    if (depth == 16) {
        std::uint16_t value;
        // Copied through memcpy because a row need not be aligned for 16-bit reads; only the high
        // byte is kept.
        std::memcpy(&value, row + index * 2, sizeof value);
        return static_cast<std::uint8_t>(value >> 8);
    }
    return row[index];
}

PreviewPicture toPicture(const PageLayout& layout, const std::vector<std::uint8_t>& rows, std::size_t rowCount) {
    PreviewPicture picture;
    picture.width = layout.width;
    picture.height = static_cast<int>(rowCount);
    picture.colour = layout.channels == 3;
    const std::size_t samples = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.channels);
    picture.pixels.resize(samples * rowCount);
    for (std::size_t y = 0; y < rowCount; ++y) {
        // The device's row stride, bytesPerRow, can exceed the samples it holds, while the
        // picture's rows are packed at width times channels.
        const std::uint8_t* row = rows.data() + y * static_cast<std::size_t>(layout.bytesPerRow);
        for (std::size_t i = 0; i < samples; ++i)
            picture.pixels[y * samples + i] = sample8(row, layout.depth, i);
    }
    return picture;
}

}  // namespace

DialogSession::DialogSession(DeviceHandle handle, SourceDialog& dialog, bool french)
    : m_handle(handle), m_dialog(dialog), m_french(french) {}

void DialogSession::refresh() {
    m_panel = readPanel(m_handle);
    m_dialog.showPanel(m_panel);
}

std::optional<DialogRequest::Kind> DialogSession::serve(const DialogRequest& request) {
    // Scan and Cancel return at once and skip the refresh below; every other kind falls through to
    // it.
    switch (request.kind) {
        case DialogRequest::Kind::Scan:
        case DialogRequest::Kind::Cancel:
            return request.kind;
        case DialogRequest::Kind::Preview:
            preview();
            break;
        case DialogRequest::Kind::Area:
            setArea(request.area);
            break;
        case DialogRequest::Kind::Set:
        case DialogRequest::Kind::Automatic:
        case DialogRequest::Kind::Press:
            set(request);
            break;
    }
    refresh();
    return std::nullopt;
}

void DialogSession::set(const DialogRequest& request) {
    // Looked up in the panel last shown, not read fresh from the device, which is why serve
    // refreshes after each request.
    const auto found = std::find_if(m_panel.options.begin(), m_panel.options.end(),
                                    [&](const PanelOption& o) { return o.index == request.option; });
    if (found == m_panel.options.end() || !isSettable(found->descriptor)) {
        m_dialog.showProblem(says("Ce réglage ne peut pas être changé maintenant", "This setting cannot be changed now"));
        return;
    }
    const OptionDescriptor& d = found->descriptor;
    const std::string label = optionLabel(d);
    SANE_Action action = SANE_ACTION_SET_VALUE;
    std::vector<char> bytes;
    if (request.kind == DialogRequest::Kind::Automatic) {
        if (!(d.cap & SANE_CAP_AUTOMATIC)) {
            m_dialog.showProblem(label + says(" : pas de réglage automatique", ": no automatic setting"));
            return;
        }
        action = SANE_ACTION_SET_AUTO;
    } else if ((request.kind == DialogRequest::Kind::Press) != (d.type == SANE_TYPE_BUTTON) ||
               d.type == SANE_TYPE_GROUP) {
        m_dialog.showProblem(label + says(" : demande d'un autre type", ": a request of another kind"));
        return;
    } else if (d.type == SANE_TYPE_STRING) {
        std::string checked;
        // Zero-filled to the option's size, so the text needs one byte for its terminator: with a
        // size of 32, 31 characters fit and 32 are refused.
        bytes.assign(static_cast<std::size_t>(d.size), '\0');
        if (request.text.size() + 1 > bytes.size()) {
            m_dialog.showProblem(label + says(" : texte trop long", ": text too long"));
            return;
        }
        std::memcpy(bytes.data(), request.text.data(), request.text.size());
        if (std::optional<std::string> problem = textProblem(d, std::string_view(bytes.data(), bytes.size()), checked)) {
            m_dialog.showProblem(*problem);
            return;
        }
    } else if (d.type != SANE_TYPE_BUTTON) {
        // The byte count must match exactly, for example three words for a size of 12.
        if (request.words.size() * sizeof(SANE_Word) != static_cast<std::size_t>(d.size)) {
            m_dialog.showProblem(label + says(" : nombre de valeurs incorrect", ": wrong number of values"));
            return;
        }
        if (std::optional<std::string> problem = wordsProblem(d, request.words)) {
            m_dialog.showProblem(*problem);
            return;
        }
        bytes.resize(static_cast<std::size_t>(d.size));
        std::memcpy(bytes.data(), request.words.data(), bytes.size());
    }
    SANE_Int info = 0;
    // A button, or an automatic setting, sends no value bytes and passes a null pointer.
    const SANE_Status status =
        m_handle.controlOption(request.option, action, bytes.empty() ? nullptr : bytes.data(), bytes.size(), &info);
    if (status != SANE_STATUS_GOOD)
        m_dialog.showProblem(says("Le numériseur refuse ", "The scanner refuses ") + label + " : " +
                             describeStatus(status));
}

// Each of the four area options must be settable with a range constraint, or nothing is set.
void DialogSession::setArea(const AreaFraction& area) {
    OptionSet options(m_handle);
    const double wanted[] = {area.left, area.top, area.right, area.bottom};
    double values[4];
    for (int i = 0; i < 4; ++i) {
        if (!options.settable(kAreaOptions[i]) ||
            options.numberConstraint(kAreaOptions[i]).kind != NumberConstraint::Kind::Range) {
            m_dialog.showProblem(says("Ce numériseur n'a pas de zone de numérisation réglable",
                                      "This scanner has no scan area to set"));
            return;
        }
        // The left and right edges share one span, from the left option's minimum to the right
        // option's maximum, and top and bottom likewise. With a span of 0 to 215.9, a fraction of
        // 0.25 gives 53.975.
        const bool across = i % 2 == 0;
        const double low = options.numberConstraint(kAreaOptions[across ? 0 : 1]).min;
        const double high = options.numberConstraint(kAreaOptions[across ? 2 : 3]).max;
        values[i] = low + std::clamp(wanted[i], 0.0, 1.0) * (high - low);
    }
    // Within each direction the near edge goes first unless it would pass the far edge now set.
    for (int axis = 0; axis < 2; ++axis) {
        const int near = axis, far = axis + 2;
        // The far edge's current value, or its planned value when it cannot be read. For example,
        // with right at 100 now and a new left of 150, right is set first.
        const double farNow = options.number(kAreaOptions[far]).value_or(values[far]);
        const int order[2] = {values[near] > farNow ? far : near, values[near] > farNow ? near : far};
        for (const int i : order) {
            try {
                // The constraint is read again at each set, since it can change once the other
                // edge moves; a value above its maximum is lowered to it.
                options.setNumber(kAreaOptions[i], std::min(values[i], options.numberConstraint(kAreaOptions[i]).max));
            } catch (const SaneError& e) {
                m_dialog.showProblem(says("Le numériseur refuse la zone : ", "The scanner refuses the area: ") +
                                     e.what());
                return;
            }
        }
    }
}

void DialogSession::preview() {
    OptionSet options(m_handle);
    DeviceMapping device(options);
    // Only a flatbed can preview, because a feeder would use up a sheet.
    if (device.sourceKind() != SourceKind::Flatbed) {
        m_dialog.showProblem(says("Pas d'aperçu depuis le chargeur : il prendrait une feuille",
                                  "No preview from the feeder: it would take a sheet"));
        return;
    }
    std::vector<std::string> changed;
    for (const char* corner : kAreaOptions)
        changed.emplace_back(corner);
    const std::string x = device.xResolutionOption(), y = device.yResolutionOption();
    for (const std::string& name : {x, y})
        if (!name.empty())
            changed.push_back(name);
    // Made before any change, so its destructor restores the corners and resolutions on every exit
    // from this method, caught errors included.
    KeptValues kept(options, changed);
    try {
        const Frame whole = device.hasGeometry() ? device.maxFrame() : Frame{};
        const double longer = std::max(whole.right - whole.left, whole.bottom - whole.top);
        // The resolution that puts about kPreviewPixels along the longer side: a longer side of 9
        // gives 100. Without geometry it falls back to 75.
        const double dpi = longer > 0 ? kPreviewPixels / longer : 75;
        for (const std::string& name : {x, y})
            if (!name.empty() && options.settable(name))
                options.setNumber(name, dpi);
        if (device.hasGeometry()) {
            // The resolutions are read back because the device may have adjusted the values it was
            // given.
            const double across = x.empty() ? dpi : options.number(x).value_or(dpi);
            device.applyFrame(whole, across, y.empty() ? across : options.number(y).value_or(across), false);
        }
        PageReader reader(m_handle);
        // However the preview ends, the device stops: a device left scanning refuses every
        // setting, and its next start would bring the rest of the preview.
        const std::unique_ptr<PageReader, void (*)(PageReader*)> stopped(&reader, [](PageReader* r) { r->cancel(); });
        const SANE_Status status = reader.start();
        if (status != SANE_STATUS_GOOD)
            throw SaneError(says("aperçu", "preview"), status);
        // The reader has held the layout against the device's own parameters.
        const PageLayout layout = reader.layout();
        const std::size_t rowBytes = static_cast<std::size_t>(layout.bytesPerRow);
        // The row cap within kMaxPreviewBytes: rows of 2700 bytes allow 24855 rows.
        const std::size_t maxRows = kMaxPreviewBytes / rowBytes;
        // A negative height means the row count is unknown in advance, and such a page is only
        // capped while reading.
        if (layout.height >= 0 && static_cast<std::size_t>(layout.height) > maxRows)
            throw SaneError(says("aperçu : page trop grande", "preview: page too large"), SANE_STATUS_NO_MEM);
        std::vector<std::uint8_t> rows;
        std::size_t rowCount = 0;
        for (;;) {
            // A known height asks for all remaining rows at once, and an unknown one for 256 at a
            // time. A read that would pass the cap ends the preview early: 24800 rows plus 256
            // exceeds 24855, so it stops.
            const std::size_t room = layout.height >= 0 ? static_cast<std::size_t>(layout.height) - rowCount : 256;
            if (room == 0 || rowCount + room > maxRows)
                break;
            // The buffer grows to hold the rows asked for, and only rowCount rows of it are used.
            rows.resize((rowCount + room) * rowBytes);
            const ReadChunk chunk = reader.read(rows.data() + rowCount * rowBytes, room);
            rowCount += chunk.rows;
            if (chunk.status == SANE_STATUS_EOF)
                break;
            if (chunk.status != SANE_STATUS_GOOD)
                throw SaneError(says("aperçu", "preview"), chunk.status);
        }
        m_dialog.showPreview(toPicture(layout, rows, rowCount));
    } catch (const SaneError& e) {
        m_dialog.showProblem(says("L'aperçu a échoué : ", "The preview failed: ") + e.what());
    }
}

}  // namespace pagimo::sanedsm
