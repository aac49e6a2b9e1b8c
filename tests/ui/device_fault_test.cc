// Every fault the SANE test device gives, at the first page and at the third, as a person at the
// window meets it: the journal line naming it and the pages kept, the warning that says the
// same, and the pages before the fault in the strip.

#include "support/device_faults.h"
#include "ui/sane_fixture.h"

#include <QMessageBox>

#include <memory>

namespace pagimo::ui::testing {
namespace {

constexpr int kResolution100 = 0;  // item of ppp

class DeviceFaultWindow : public SaneWindowTest,
                          public ::testing::WithParamInterface<pagimo::testing::DeviceFault> {
protected:
    void SetUp() override {
        SaneWindowTest::SetUp();
        useTestDevice({});  // the test device alone: no other backend to look for
        for (const auto& [name, value] : GetParam().Environment(PAGIMO_SANE_FAULT_SHIM, m_home.file("counts")))
            m_fault.push_back(std::make_unique<platform::testing::ScopedEnvironment>(name.c_str(), value.c_str()));
    }
    void TearDown() override {
        SaneWindowTest::TearDown();
        m_fault.clear();
    }
    std::vector<std::unique_ptr<platform::testing::ScopedEnvironment>> m_fault;
};

TEST_P(DeviceFaultWindow, TheJournalAndAWarningNameTheFaultAndThePagesKept) {
    const pagimo::testing::DeviceFault& fault = GetParam();
    startWindow();
    chooseTestDevice(kResolution100);
    answerOk();
    click("num_scan_btn");
    waitForScan();

    const std::string line = pagimo::testing::FaultLine(fault, false);
    EXPECT_EQ(form().Memo1.Lines().back(), line);
    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].kind, "message");
    EXPECT_EQ(m_dialogs[0].icon, QMessageBox::Warning);
    EXPECT_EQ(m_dialogs[0].text.toStdString(), line);
    EXPECT_EQ(pages().PageCount(), fault.PagesKept());
    EXPECT_FALSE(form().Closed());
    EXPECT_EQ(form().num_scan_btn.Caption(), "Numériser");
}

INSTANTIATE_TEST_SUITE_P(Faults, DeviceFaultWindow, ::testing::ValuesIn(pagimo::testing::DeviceFaults()),
                         [](const ::testing::TestParamInfo<pagimo::testing::DeviceFault>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace pagimo::ui::testing
