// Edition 1: the source-line step inside the simulator's Step(0) and its Run in source mode.
#include "SimulatorFixture.h"
#include "session/HostInterface.h"
#include "session/Session.h"
#include "support/FakeManager.h"

using namespace simtest;

namespace {

#if TAVRIK_EDITION == 1
// 0x100 bl callee (line 10); 0x104 nop (line 11); 0x106 b . (line 12).
class SourceStep : public SimulatorTest {
protected:
    // Keeps the status pointer that was installed before, so that the destructor can put it back
    // for later tests.
    SourceStep() : savedStatus_(g_HostInfo.status) {}
    void Build(uint32_t callee) {
        auto bl = Bl(0x100, callee);
        Image code;
        code.Code(0x100, {bl.first, bl.second, kNop, kBSelf}).Code(callee, {kBxLr});
        ASSERT_EQ(Start(FlashProgram(code)), 1);
        manager_.lines = {{0x100, 10}, {0x104, 11}, {0x106, 12}, {callee, 20}, {callee + 2, 21}};
        g_pDbgInfo = &manager_;
        g_HostInfo.status = &status_;
    }
    // Both globals point into this fixture, so they are reset before its members are destroyed.
    ~SourceStep() override {
        g_pDbgInfo = nullptr;
        g_HostInfo.status = savedStatus_;
    }
    DBGSTATUS* savedStatus_;
    FakeManager manager_;
    DBGSTATUS status_{};
};

TEST_F(SourceStep, StepOverRunsTheCallAndEndsAtTheNextLine) {
    Build(0x200);
    sim_->m_bStepInto = 0;
    EXPECT_EQ(sim_->Step(0), 1);
    EXPECT_EQ(sim_->GetProgramCounter(), 0x104u);
    EXPECT_EQ(sim_->GetCycleCount(), 2u);
}

TEST_F(SourceStep, StepIntoEndsInTheCallee) {
    for (uint32_t callee : {0x200u, 0x080u}) {  // above and below the line
        Restart();
        Build(callee);
        sim_->m_bStepInto = 1;
        EXPECT_EQ(sim_->Step(0), 1);
        EXPECT_EQ(sim_->GetProgramCounter(), callee);
    }
}

TEST_F(SourceStep, RunInSourceModeStopsAtABreakpoint) {
    Build(0x200);
    HOSTBREAKPOINT bp = Breakpoint(0x106);
    sim_->SetBreakpoint(&bp);
    sim_->Run(1);
    EXPECT_EQ(sim_->GetProgramCounter(), 0x106u);
    // The bl, the bx lr and the nop; the branch at 0x106 has not run.
    EXPECT_EQ(sim_->GetCycleCount(), 3u);
}
#endif

}  // namespace
