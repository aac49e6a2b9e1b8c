/*
 * Wraps every stage's code() and end() in a three-state check. A call after the stage has
 * finished, or after it has thrown, is refused with codec::Error. Any exception, from the stage
 * itself or from finishing the next stage, turns this stage to Failed before it passes on.
 */
#include "codec/stage.h"

namespace pagimo::codec {

void TCheckedStage::write(const std::uint8_t* bytes, std::size_t count) {
    refuseUnlessOpen("written");
    try {
        code(bytes, count);
    } catch (...) {
        m_state = TState::Failed;
        throw;
    }
}

void TCheckedStage::finish() {
    refuseUnlessOpen("finished");
    try {
        end();
        // Set before the next stage is finished, so a throw from there still turns this stage to
        // Failed.
        m_state = TState::Finished;
        if (m_next != nullptr) m_next->finish();
    } catch (...) {
        m_state = TState::Failed;
        throw;
    }
}

void TCheckedStage::fail(const std::string& reason) const { throw Error(reason, m_site); }

void TCheckedStage::refuseUnlessOpen(const char* call) const {
    if (m_state == TState::Finished) fail(std::string("A code stream was ") + call + " after it had ended");
    if (m_state == TState::Failed) fail(std::string("A code stream was ") + call + " after it had failed");
}

}  // namespace pagimo::codec
