// Edition 1's source-line step inside each hardware agent's Step(0): over or into a call as the
// step-into word says, and the AGDI form that ends at any jump back.
#include <gtest/gtest.h>

#if TAVRIK_EDITION == 1
#include <functional>
#include <memory>

#include "BackendFixture.h"
#include "backends/CAGDIAgent.h"
#include "backends/CJDIAgent.h"
#include "backends/CRDIAgent.h"
#include "support/FakeManager.h"

using namespace backendtest;

namespace {

struct AgentKind {
    const char* driver;
    std::function<CDbgTarget*()> make;
};
// Order matters to the tests below: index 0 is the AGDI agent and index 1 the JDI agent, and both
// are picked by number.
const AgentKind kAgents[] = {
    {"AgdiBoard.dll", [] { return new CAGDIAgent; }},
    {"JdiBoard.dll", [] { return new CJDIAgent; }},
    {"RdiBoard.dll", [] { return new CRDIAgent; }},
};

class LineStep : public HardwareTest {
public:
    // Line 10: NOP; BL callee.  Line 11: NOP; NOP.  The callee (line 20) lies above, line 30 loops.
    void Program() {
        // The BL sits at 0x102 with an offset of 4, so it lands at 0x102 + 4 + 4 = 0x10A, the BX
        // LR, and returns to 0x106.
        const uint16_t code[] = {0xBF00, 0xF000, 0xF802, 0xBF00, 0xBF00, 0x4770};
        board->WriteMemory(0x100, code, sizeof code);
        // The branch at 0x202 has an offset of -6: 0x202 + 4 - 6 = 0x200.
        const uint16_t loop[] = {0xBF00, 0xE7FD, 0xBF00};  // NOP; B back to the NOP; NOP
        board->WriteMemory(0x200, loop, sizeof loop);
        manager.lines = {{0x100, 10}, {0x106, 11}, {0x10A, 20}, {0x10C, 0}, {0x200, 30}, {0x204, 31}, {0x206, 0}};
        g_pDbgInfo = &manager;
    }
    // UseDriver has to come before the agent is made, because the constructors load the driver
    // named in the options.
    std::unique_ptr<CDbgTarget> Start(const AgentKind& kind) {
        UseDriver(kind.driver);
        FlashProgram();
        std::unique_ptr<CDbgTarget> agent(kind.make());
        EXPECT_EQ(agent->Initialize(&g_HostInfo), 1) << Output();
        // Initialize writes the FlashProgram image to the board, so the test code goes in
        // afterwards. The line table is also installed only now, after start-up.
        Program();
        return agent;
    }
    FakeManager manager;
};

TEST_F(LineStep, StepOverRunsOverTheCallAndEndsOnTheNextLine) {
    for (const AgentKind& kind : kAgents) {
        SCOPED_TRACE(kind.driver);
        auto agent = Start(kind);
        board->SetRegister(fakeboard::kPC, 0x100);
        agent->m_bStepInto = 0;
        board->ClearTrace();
        EXPECT_EQ(agent->Step(0), 1);
        EXPECT_EQ(board->Register(fakeboard::kPC), 0x106u);
        // The BL at 0x102 leaves its return address 0x106 in LR with the Thumb bit set. PC alone
        // could not show whether the callee ran or was skipped.
        EXPECT_EQ(board->Register(fakeboard::kLR), 0x107u) << "the call ran";
    }
}

TEST_F(LineStep, StepIntoEndsInTheCallee) {
    for (const AgentKind& kind : kAgents) {
        SCOPED_TRACE(kind.driver);
        auto agent = Start(kind);
        board->SetRegister(fakeboard::kPC, 0x100);
        agent->m_bStepInto = 1;
        EXPECT_EQ(agent->Step(0), 1);
        EXPECT_EQ(board->Register(fakeboard::kPC), 0x10Au);
    }
}

TEST_F(LineStep, TheAgdiFormEndsAtAJumpBack) {
    auto agent = Start(kAgents[0]);
    board->SetRegister(fakeboard::kPC, 0x200);
    agent->m_bStepInto = 0;
    EXPECT_EQ(agent->Step(0), 1);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x200u) << "back at the loop's start, the step is over";
}

TEST_F(LineStep, WithoutLinesStepZeroIsOneInstruction) {
    auto agent = Start(kAgents[1]);
    // Without a line table there is no range to step through, so Step(0) runs just the 2-byte NOP,
    // from 0x100 to 0x102.
    g_pDbgInfo = nullptr;
    board->SetRegister(fakeboard::kPC, 0x100);
    EXPECT_EQ(agent->Step(0), 1);
    EXPECT_EQ(board->Register(fakeboard::kPC), 0x102u);
}

}  // namespace
#endif
