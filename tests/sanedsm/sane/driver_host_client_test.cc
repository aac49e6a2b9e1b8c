// The driver host's client on its own: its settings, a host that cannot start, and hosts that
// answer wrongly or not at all. Every such host is ended and leaves no process behind; every
// later call fails at once with the same status.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "sanedsm/process_census.h"
#include "sanedsm/sane_session.h"

namespace pagimo::sanedsm {
namespace {

using namespace std::chrono_literals;

// The cases show how the text is read as seconds: "2" gives 2000ms and "0.25" gives 250ms. "1e-4"
// is 0.1 ms and is raised to 1ms. "90000" is capped at 86'400'000ms, one day. Null, empty,
// non-numeric text, a trailing unit, zero, a negative value and nan all give the 7ms fallback.
TEST(DriverTimeoutTest, SecondsFromTheEnvironmentOrTheFallback) {
    struct Case {
        const char* text;
        std::chrono::milliseconds expected;
    };
    for (const Case c : {Case{"2", 2000ms}, Case{"0.25", 250ms}, Case{"1e-4", 1ms}, Case{"90000", 86'400'000ms},
                         Case{nullptr, 7ms}, Case{"", 7ms}, Case{"soon", 7ms}, Case{"5s", 7ms}, Case{"0", 7ms},
                         Case{"-3", 7ms}, Case{"nan", 7ms}}) {
        // The streamed text names the failing case. A null text is shown as "(none)" because
        // streaming a null char pointer is undefined.
        EXPECT_EQ(parseTimeout(c.text, 7ms), c.expected) << (c.text ? c.text : "(none)");
    }
}

// A host path that does not exist must make the session constructor throw platform::Error, and the
// message must contain that path.
TEST(DriverHostClientTest, AHostThatCannotStartIsNamed) {
    try {
        SaneSession session(HostSettings{"/nonexistent/pagimo-sane-host", "libsane.so.1", 1000ms});
        FAIL() << "a host started from nowhere";
    } catch (const platform::Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/pagimo-sane-host"), std::string::npos) << e.what();
    }
    // After the throw, no child of this process may remain, not even a zombie.
    EXPECT_EQ(testing::childProcessCount(), 0);
}

// Each mode tells the malformed host how to answer wrongly. Every mode except "silent" must end
// the host with kStatusDriverEnded. "silent" never answers, outlives the 300ms timeout and must
// give kStatusDriverHung.
TEST(DriverHostClientTest, MalformedOrMissingAnswersEndTheHost) {
    struct Case {
        const char* mode;
        std::function<SANE_Status(SaneHost&)> call;
        SANE_Status expected;
    };
    const auto listDevices = [](SaneHost& host) {
        std::vector<DeviceInfo> devices;
        return host.getDevices(devices);
    };
    const auto read = [](SaneHost& host) {
        // length starts at -1, so expecting 0 shows that a failed read still writes the length.
        std::vector<SANE_Byte> data(kHostPageBytes);
        SANE_Int length = -1;
        const SANE_Status status = host.read(1, data.data(), static_cast<SANE_Int>(data.size()), &length);
        EXPECT_EQ(length, 0);
        return status;
    };
    const auto describe = [](SaneHost& host) {
        std::vector<std::optional<OptionDescriptor>> descriptors;
        return host.optionDescriptors(1, descriptors);
    };
    const auto parameters = [](SaneHost& host) {
        SANE_Parameters p{};
        return host.getParameters(1, p);
    };
    for (const Case& c : {Case{"device-count", listDevices, kStatusDriverEnded},
                          Case{"text-length", listDevices, kStatusDriverEnded},
                          Case{"frame-length", listDevices, kStatusDriverEnded},
                          Case{"other-call", listDevices, kStatusDriverEnded},
                          Case{"extra-bytes", listDevices, kStatusDriverEnded},
                          Case{"read-length", read, kStatusDriverEnded},
                          Case{"read-offset", read, kStatusDriverEnded},
                          Case{"list-count", describe, kStatusDriverEnded},
                          Case{"bad-format", parameters, kStatusDriverEnded},
                          Case{"cut-off", listDevices, kStatusDriverEnded},
                          Case{"silent", listDevices, kStatusDriverHung}}) {
        SCOPED_TRACE(c.mode);
        // Overwriting the variable before the session is made lets the host started for this case
        // see its own mode, not the previous case's.
        setenv("PAGIMO_MALFORMED_ANSWER", c.mode, 1);
        SaneSession session(HostSettings{PAGIMO_MALFORMED_HOST, "malformed", 300ms});
        EXPECT_EQ(c.call(session.host()), c.expected);
        // The fault stays recorded on the host after the call that found it.
        EXPECT_EQ(session.host().fault(), c.expected);
        EXPECT_EQ(testing::childProcessCount(), 0);  // killed and reaped at once
        // Later calls fail at once with the same status, and the session-level call turns that
        // status into a SaneError.
        EXPECT_EQ(session.host().start(1), c.expected);
        EXPECT_THROW(session.devices(), SaneError);
    }
    // Cleared so later tests start hosts that answer normally.
    unsetenv("PAGIMO_MALFORMED_ANSWER");
}

}  // namespace
}  // namespace pagimo::sanedsm
