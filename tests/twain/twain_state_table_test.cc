// The session's transitions against the TWAIN state table: each sends its triplet only from
// its own state and moves only as the answer allows. A manager in this process answers.

#include "twain/dsm_loader.h"
#include "twain/twain_context.h"
#include "twain/twain_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pagimo::twain::testing {
namespace {

// One recorded call, keyed by data argument type and message only; the defaulted equality lets
// EXPECT_EQ compare whole vectors of them against an expected sequence.
struct Triplet {
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    bool operator==(const Triplet&) const = default;
};

// What the manager answers and what it was sent.
TW_UINT16 g_answer = TWRC_SUCCESS;
// Written into TW_PENDINGXFERS.Count on every DAT_PENDINGXFERS call, so a test sets it before
// endTransfer to choose between one more pending transfer and none.
TW_UINT16 g_pending = 0;
// Holds every triplet except DAT_STATUS, in call order; the tests compare it whole, so order and
// duplicates both count.
std::vector<Triplet> g_sent;

// Passed to managerLoaded as the manager's entry point; it ignores both identities and the data
// group, so only DAT and MSG are checked.
TW_UINT16 entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // DAT_STATUS is neither recorded nor subject to g_answer, which keeps g_sent limited to the
    // transitions' own triplets.
    if (dat == DAT_STATUS)
        return TWRC_SUCCESS;  // the failure's condition, asked by the call wrappers
    g_sent.push_back({dat, msg});
    // data is cast to TW_PENDINGXFERS only for this DAT; Count is written before the answer
    // returns, as the session reads it after the call.
    if (dat == DAT_PENDINGXFERS)
        static_cast<TW_PENDINGXFERS*>(data)->Count = g_pending;
    // Every recorded triplet gets the same answer, so a refusal set by a test also hits any later
    // call in that test.
    return g_answer;
}

class TwainStateTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals outlive each test, so a refused answer or leftover count from one test would
        // otherwise break the next test's reach.
        g_answer = TWRC_SUCCESS;
        g_pending = 0;
        g_sent.clear();
    }

    // Takes a session to `state` along the table, then forgets what was sent on the way.
    static void reach(TwainContext& context, TwainState state)
    {
        TwainSession& s = context.Session;
        // Each step moves one state up the table, and the loop relies on the states numbering 1 to
        // 7 in table order: reaching state n runs the first n − 1 steps, so TransferReady (6) runs
        // five, ending with transferReady.
        const std::function<bool()> steps[] = {
            [&] { return s.managerLoaded(&entry); }, [&] { return s.openManager(); },
            [&] { return s.openSource(); },          [&] { return s.enableSource(MSG_ENABLEDS); },
            [&] { return s.transferReady(); },       [&] { s.transferAnswered(); return true; },
        };
        for (int i = 0; i < static_cast<int>(state) - 1; ++i) {
            // ASSERT_* in this void helper returns only from reach, and the caller's following
            // checks still run.
            ASSERT_TRUE(steps[i]()) << "step " << i;
        }
        ASSERT_EQ(s.state(), state);
        // Later expectations about g_sent then see only the transition under test.
        g_sent.clear();
    }
    void reach(TwainState state) { reach(m_context, state); }

    // Declared before m_context so the cache exists when the context is built from it.
    TManagerCache m_cache;
    TwainContext m_context{m_cache};
};

TEST_F(TwainStateTableTest, AWholeSessionGoesUpAndDownTheTable)
{
    TwainSession& s = m_context.Session;
    reach(TwainState::TransferReady);
    // transferAnswered sends nothing, as the expected g_sent below shows, yet it is what lets
    // endTransfer run.
    s.transferAnswered();
    // One pending transfer takes endTransfer back to TransferReady; the second call below, with
    // zero pending, drops to SourceEnabled.
    g_pending = 1;
    ASSERT_TRUE(s.endTransfer());
    EXPECT_EQ(s.state(), TwainState::TransferReady);
    s.transferAnswered();
    g_pending = 0;
    ASSERT_TRUE(s.endTransfer());
    EXPECT_EQ(s.state(), TwainState::SourceEnabled);
    // Without batchOver the next transferReady is refused; see
    // ANoticeMetWhileTheBatchRunsStartsNoOtherBatch.
    s.batchOver();
    ASSERT_TRUE(s.transferReady());
    ASSERT_TRUE(s.resetTransfers());
    EXPECT_EQ(s.state(), TwainState::SourceEnabled);
    s.disableSource();
    EXPECT_EQ(s.state(), TwainState::SourceOpen);
    ASSERT_TRUE(s.closeSource());
    ASSERT_TRUE(s.closeManager());
    EXPECT_EQ(s.state(), TwainState::ManagerLoaded);
    s.managerUnloaded();
    EXPECT_EQ(s.state(), TwainState::PreSession);
    EXPECT_EQ(m_context.Entry, nullptr);
    // managerLoaded, transferAnswered, transferReady, batchOver and managerUnloaded send no
    // triplet, so only these six appear.
    EXPECT_EQ(g_sent, (std::vector<Triplet>{{DAT_PENDINGXFERS, MSG_ENDXFER},
                                            {DAT_PENDINGXFERS, MSG_ENDXFER},
                                            {DAT_PENDINGXFERS, MSG_RESET},
                                            {DAT_USERINTERFACE, MSG_DISABLEDS},
                                            {DAT_IDENTITY, MSG_CLOSEDS},
                                            {DAT_PARENT, MSG_CLOSEDSM}}));
}

struct Transition {
    const char* name;
    std::function<bool(TwainSession&)> run;  // answers what the transition answered (true when it has no answer)
    TwainState from;
};

// Each transition with the one state it may run from; managerLoaded, transferAnswered, batchOver
// and abandonTransfers are not in the table.
std::vector<Transition> transitions()
{
    return {
        {"open manager", [](TwainSession& s) { return s.openManager(); }, TwainState::ManagerLoaded},
        {"close manager", [](TwainSession& s) { return s.closeManager(); }, TwainState::ManagerOpen},
        {"open source", [](TwainSession& s) { return s.openSource(); }, TwainState::ManagerOpen},
        {"close source", [](TwainSession& s) { return s.closeSource(); }, TwainState::SourceOpen},
        {"enable", [](TwainSession& s) { return s.enableSource(MSG_ENABLEDS); }, TwainState::SourceOpen},
        {"disable", [](TwainSession& s) { s.disableSource(); return true; }, TwainState::SourceEnabled},
        {"transfer ready", [](TwainSession& s) { return s.transferReady(); }, TwainState::SourceEnabled},
        {"end transfer", [](TwainSession& s) { return s.endTransfer(); }, TwainState::Transferring},
        {"reset", [](TwainSession& s) { return s.resetTransfers(); }, TwainState::TransferReady},
    };
}

TEST_F(TwainStateTableTest, FromAnyOtherStateATransitionSendsNothingAndMovesNothing)
{
    for (const Transition& t : transitions()) {
        // States 1 to 7 cover every state from PreSession to Transferring.
        for (int state = 1; state <= 7; ++state) {
            const auto at = static_cast<TwainState>(state);
            if (at == t.from)
                continue;
            SCOPED_TRACE(std::string(t.name) + " in state " + std::to_string(state));
            // A fresh context per case shares the fixture's cache, so no case starts where the
            // last one stopped.
            TwainContext context(m_cache);
            reach(context, at);
            // The result is ignored: only the unchanged state and an empty g_sent are checked.
            t.run(context.Session);
            EXPECT_EQ(context.Session.state(), at);
            EXPECT_TRUE(g_sent.empty());
        }
    }
}

TEST_F(TwainStateTableTest, RefusedAnswersLeaveTheStateWhereItWas)
{
    for (const Transition& t : transitions()) {
        for (TW_UINT16 answer : {TW_UINT16{TWRC_FAILURE}, TW_UINT16{TWRC_CANCEL}}) {
            SCOPED_TRACE(std::string(t.name) + " answered " + std::to_string(answer));
            TwainContext context(m_cache);
            reach(context, t.from);
            g_answer = answer;
            const bool moved = t.run(context.Session);
            // Only these two are expected to leave t.from even when refused; every other
            // transition must answer false and stay.
            const bool noVerdict = std::string(t.name) == "disable" || std::string(t.name) == "transfer ready";
            if (noVerdict) {
                // The source is done with either way, and MSG_XFERREADY is the source's own word.
                EXPECT_NE(context.Session.state(), t.from);
            } else {
                EXPECT_FALSE(moved);
                EXPECT_EQ(context.Session.state(), t.from);
            }
            // Restored so the next loop iteration's reach gets success on every step.
            g_answer = TWRC_SUCCESS;
        }
    }
}

// TWRC_CHECKSTATUS counts as enabled, and the MSG given to enableSource is passed through
// unchanged.
TEST_F(TwainStateTableTest, EnableCountsAnyAnswerButFailureAndCancel)
{
    reach(TwainState::SourceOpen);
    g_answer = TWRC_CHECKSTATUS;
    EXPECT_TRUE(m_context.Session.enableSource(MSG_ENABLEDSUIONLY));
    EXPECT_EQ(m_context.Session.state(), TwainState::SourceEnabled);
    EXPECT_EQ(g_sent, (std::vector<Triplet>{{DAT_USERINTERFACE, MSG_ENABLEDSUIONLY}}));
}

TEST_F(TwainStateTableTest, ANoticeMetWhileTheBatchRunsStartsNoOtherBatch)
{
    reach(TwainState::TransferReady);
    ASSERT_TRUE(m_context.Session.resetTransfers());
    // transferReady answers false here, and the next check shows the state also stays
    // SourceEnabled.
    EXPECT_FALSE(m_context.Session.transferReady());  // the first batch has not said it is over
    EXPECT_EQ(m_context.Session.state(), TwainState::SourceEnabled);
    m_context.Session.batchOver();
    EXPECT_TRUE(m_context.Session.transferReady());
}

TEST_F(TwainStateTableTest, TransfersTheSourceRefusesToEndAreAbandonedOnlyDownToEnabled)
{
    reach(TwainState::Transferring);
    g_answer = TWRC_FAILURE;
    EXPECT_FALSE(m_context.Session.endTransfer());
    EXPECT_EQ(m_context.Session.state(), TwainState::Transferring);
    // abandonTransfers lowers Transferring only to SourceEnabled; called again after
    // disableSource, it leaves SourceOpen as it is and never goes below.
    m_context.Session.abandonTransfers();
    EXPECT_EQ(m_context.Session.state(), TwainState::SourceEnabled);
    m_context.Session.disableSource();
    m_context.Session.abandonTransfers();
    EXPECT_EQ(m_context.Session.state(), TwainState::SourceOpen);
}

}  // namespace
}  // namespace pagimo::twain::testing
