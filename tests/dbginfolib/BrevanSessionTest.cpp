// A session on the sample firmware stopped at breakpoints: the call stack, frame selection,
// return addresses, locals and globals with the values memory holds, and writes.
#include <cstring>
#include <set>

#include "BrevanFixture.h"

namespace {

// Adds shorthand for reading variables as text at the current stop. Tests open the firmware, run
// to an address and call BuildCallStack before asking, since the visible names depend on the
// selected frame.
class Session : public BrevanFixture, public ::testing::WithParamInterface<const char*> {
protected:
    std::vector<VYXIVARITEM*> held;
    void TearDown() override {
        // Items go back before the base class destroys the manager that frees them. If opening
        // failed, the list is empty and the manager is not touched.
        for (VYXIVARITEM* item : held) manager->FreeItem(item);
        BrevanFixture::TearDown();
    }
    VYXIVARITEM* Variable(const char* name) {
        VYXIVARITEM* item = manager->GetVariable(&target, name, 0);
        if (item) held.push_back(item);
        return item;
    }
    std::string Value(const char* name, uint32_t hex = 0) {
        VYXIVARITEM* item = Variable(name);
        if (!item) return "<none>";
        manager->FormatValue(&target, item, hex);
        return item->value;
    }
    // Keeps the manager's order and any duplicates, so tests can check for a name listed twice. No
    // list gives an empty result.
    std::vector<std::string> LocalNames() {
        std::vector<std::string> names;
        auto* list = static_cast<VYXIVARLIST*>(manager->GetLocals(&target, 0));
        if (list)
            for (VYXIVARITEM* item : Children(*list)) names.push_back(item->name);
        return names;
    }
    // Reads the text already in the list without calling FormatValue, which checks that GetLocals
    // delivers formatted values. The list is not freed here, unlike items from GetVariable.
    std::string LocalValue(const char* name) {
        auto* list = static_cast<VYXIVARLIST*>(manager->GetLocals(&target, 0));
        for (VYXIVARITEM* item : list ? Children(*list) : std::vector<VYXIVARITEM*>{})
            if (std::string(item->name) == name) return item->value;
        return "<none>";
    }
    // The address of the first row of the line inside the function.
    uint32_t LineAddress(const char* function, uint32_t line) {
        // Searches 0x200 bytes from the function's start in steps of one halfword. The result 0
        // means the line has no row there, so callers must check it before running to it.
        uint32_t start = Symbol(function);
        for (uint32_t a = start; a < start + 0x200; a += 2)
            if (manager->GetLine(a) == line) return a;
        return 0;
    }
    uint32_t Line(uint32_t address) { return manager->GetNearestLine(address); }
};

// Base 0 accepts decimal and 0x text alike. A negative value wraps to its 32-bit pattern, so -1
// becomes 0xFFFFFFFF and can be compared with a memory word.
uint32_t Number(const VYXIVARITEM* item) { return uint32_t(std::strtoll(item->value, nullptr, 0)); }

}  // namespace

// A breakpoint three calls deep: main -> sum_squares -> square.
TEST_P(Session, CallStackThreeCallsDeep) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    ASSERT_TRUE(RunTo(BodyOf("square")));
    manager->BuildCallStack(&target, 63, 20);
    // The first build has no earlier scope to match, so it counts as a change; the repeated build
    // further down must give 0.
    EXPECT_EQ(manager->IsFunctionChanged(0), 1);
    ASSERT_GE(brevanhost::g_stack.size(), 3u);
    EXPECT_GE(brevanhost::g_clears, 1);
    const char* expected[] = {"square(", "sum_squares(", "main("};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NE(brevanhost::g_stack[i].first.find(expected[i]), std::string::npos) << brevanhost::g_stack[i].first;
        // Frames are numbered from 1 with the innermost first, the same numbers SelectFrame takes.
        EXPECT_EQ(brevanhost::g_stack[i].second, i + 1);
    }
    EXPECT_NE(brevanhost::g_stack[0].first.find("int32_t v"), std::string::npos) << brevanhost::g_stack[0].first;
    EXPECT_NE(brevanhost::g_stack[0].first.find("Line Number: 24"), std::string::npos) << brevanhost::g_stack[0].first;
    EXPECT_EQ(manager->GetFrameCount(), brevanhost::g_stack.size());
    // Options 0: the function alone.
    manager->BuildCallStack(&target, 0, 20);
    EXPECT_EQ(brevanhost::g_stack[0].first, "int32_t square() ");
    // A limit of one frame.
    manager->BuildCallStack(&target, 63, 1);
    EXPECT_EQ(brevanhost::g_stack.size(), 1u);
    manager->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(manager->IsFunctionChanged(0), 0);  // the same scope and stack pointer

    // Step out returns into sum_squares, right after the call on line 32.
    RETURNADDRESS r = manager->GetReturnAddress();
    // There is a single return address here, so both ends of the pair are equal.
    EXPECT_EQ(r.first, r.second);
    // The return address may already belong to the next line. Going back 2 bytes lands inside the
    // call instruction, whose line is the one wanted.
    EXPECT_EQ(Line(r.first - 2), 32u);
    // The frames' positions: the innermost at its PC, the callers at their calls.
    manager->SelectFrame(&target, 2);
    manager->SelectFrame(&target, 3);
    manager->SelectFrame(&target, 0);     // outside the stack: nothing
    manager->SelectFrame(&target, 99);
    manager->SelectFrame(&target, 1);
    // Five selections were made but only three reach the host: frames 2, 3 and 1, in that order.
    // Frames 0 and 99 must leave no trace.
    ASSERT_EQ(brevanhost::g_shown.size(), 3u);
    EXPECT_EQ(Line(brevanhost::g_shown[0]), 32u);
    EXPECT_EQ(Line(brevanhost::g_shown[1]), 51u);
    EXPECT_EQ(brevanhost::g_shown[2], target.GetProgramCounter());
}

TEST_P(Session, LocalsOfEachFrame) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    ASSERT_TRUE(RunTo(BodyOf("square")));
    // The target already stands at this address, so continuing to it means running until the next
    // arrival.
    ASSERT_TRUE(target.ContinueTo(BodyOf("square")));  // the second call: i = 1, v = 2
    manager->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(LocalNames(), std::vector<std::string>{"v"});
    EXPECT_EQ(Value("v"), "2");
    EXPECT_EQ(LocalValue("v"), "2");

    manager->SelectFrame(&target, 2);
    std::vector<std::string> names = LocalNames();
    // Compared as sets because the order of locals within a frame is not part of the check.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"n", "sum", "i"}));
    EXPECT_EQ(Value("n"), "8");
    EXPECT_EQ(Value("i"), "1");
    // Only the first call has finished, so the sum holds 1 * 1 while the call with v = 2 is still
    // running.
    EXPECT_EQ(Value("sum"), "1");
    EXPECT_EQ(Value("v"), "<none>");  // not visible in this frame

    manager->SelectFrame(&target, 3);
    EXPECT_EQ(Value("n"), "8");
    VYXIVARITEM* n = Variable("n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->isLocal, 1u);
    EXPECT_EQ(Value("calls"), "1");   // a global seen from any frame
}

TEST_P(Session, InnerBlockHidesTheOuterName) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    uint32_t inner = LineAddress("main", 63);
    ASSERT_NE(inner, 0u);
    ASSERT_TRUE(RunTo(inner));
    manager->BuildCallStack(&target, 63, 20);
    EXPECT_EQ(Value("n"), "3");
    std::vector<std::string> names = LocalNames();
    // The outer n must be left out of the list, not merely placed after the inner one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "n"), 1);
    EXPECT_EQ(LocalValue("n"), "3");
}

TEST_P(Session, StructurePassedByValue) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    ASSERT_TRUE(RunTo(BodyOf("manhattan")));
    manager->BuildCallStack(&target, 63, 20);
    VYXIVARITEM* p = Variable("p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->type), "point_t");
    ASSERT_EQ(p->children.count, 2u);
    // The members carry their values as soon as the item is returned; no FormatValue call is
    // needed for children.
    EXPECT_EQ(std::string(Child(p, "x")->value), "5");  // origin after move_point(&origin, 2, 5)
    EXPECT_EQ(std::string(Child(p, "y")->value), "1");
}

// At the end of the program the globals hold what firmware/expected.txt says.
TEST_P(Session, GlobalsShowWhatMemoryHolds) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    ASSERT_TRUE(RunTo(Symbol("done")));
    manager->BuildCallStack(&target, 63, 20);
    struct Case {
        const char* name;
        const char* value;
    } scalars[] = {
        {"counter", "11"}, {"calls", "12"}, {"total", "204"}, {"distance", "9"}, {"box_perimeter", "28"},
        {"favourite", "COLOUR_BLUE (2)"},
    };
    // The enumeration shows its name with the number behind it, while plain integers show the
    // number alone.
    for (const Case& c : scalars) EXPECT_EQ(Value(c.name), c.value) << c.name;
    // The same 12 in hexadecimal, padded to the eight digits of a 32-bit type.
    EXPECT_EQ(Value("calls", 1), "0x0000000C");
    VYXIVARITEM* calls = Variable("calls");
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(std::string(calls->type), "uint32_t");
    char address[16];
    std::snprintf(address, sizeof address, "0x%08X", Symbol("calls"));
    EXPECT_STREQ(calls->address, address);
    EXPECT_EQ(calls->size, 4u);
    EXPECT_EQ(calls->isLocal, 0u);

    // An array: one child per element, at its address, holding the memory's word.
    VYXIVARITEM* squares = Variable("squares");
    ASSERT_NE(squares, nullptr);
    EXPECT_EQ(std::string(squares->type), "int32_t[8]");
    ASSERT_EQ(squares->children.count, 8u);
    uint32_t base = Symbol("squares");
    int i = 0;
    for (VYXIVARITEM* e : Children(squares->children)) {
        EXPECT_EQ(std::string(e->name), "[" + std::to_string(i) + "]");
        // Checked twice: against the word in memory, which proves the element's address, and below
        // against the expected square, which proves the program ran. Element 7 holds 64 at base +
        // 28.
        EXPECT_EQ(Number(e), target.Word(base + 4 * i));
        EXPECT_EQ(Number(e), uint32_t((i + 1) * (i + 1)));
        ++i;
    }
    // Two dimensions: groups of rows.
    VYXIVARITEM* grid = Variable("grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(std::string(grid->type), "uint8_t[3][4]");
    ASSERT_EQ(grid->children.count, 3u);
    int r = 0;
    for (VYXIVARITEM* row : Children(grid->children)) {
        EXPECT_EQ(std::string(row->type), "uint8_t[4]");
        ASSERT_EQ(row->children.count, 4u);
        int c = 0;
        for (VYXIVARITEM* e : Children(row->children)) {
            // The cells count upward row by row, so row 2, column 3 holds 2 * 4 + 3 + 1 = 12.
            // Swapped dimensions or a wrong row stride would break the sequence.
            EXPECT_EQ(std::strtoul(e->value, nullptr, 10), unsigned(r * 4 + c + 1)) << r << "," << c;
            ++c;
        }
        ++r;
    }
    // Structures, a typedef of a typedef, bit fields and a union.
    VYXIVARITEM* origin = Variable("origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(std::string(Child(origin, "x")->value), "5");
    EXPECT_EQ(std::string(Child(origin, "y")->value), "1");
    // A structure has no single value, so its text gives its address instead.
    EXPECT_EQ(std::strncmp(origin->value, "Address: 0x", 11), 0);
    VYXIVARITEM* target2 = Variable("target");
    ASSERT_NE(target2, nullptr);
    EXPECT_EQ(std::string(target2->type), "position_t");
    EXPECT_EQ(std::string(Child(target2, "x")->value), "-1");
    VYXIVARITEM* status = Variable("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(std::string(Child(status, "ready")->value), "1");
    EXPECT_EQ(std::string(Child(status, "mode")->value), "5");
    // A negative result shows that the top bit of a signed bit field is extended; without that the
    // field would read as a positive number.
    EXPECT_EQ(std::string(Child(status, "level")->value), "-3");
    EXPECT_EQ(std::string(Child(status, "spare")->value), "0");
    VYXIVARITEM* word = Variable("word");
    ASSERT_NE(word, nullptr);
    // Both members of the union read the same four bytes. The target is little-endian, so bytes[0]
    // is the lowest byte of 0x112233AA: 0xAA, or 170.
    EXPECT_EQ(Number(Child(word, "u")), 0x112233AAu);
    VYXIVARITEM* bytes = Child(word, "bytes");
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->children.count, 4u);
    EXPECT_EQ(std::string(Children(bytes->children)[0]->value), "170");
    // A pointer to a structure lists the members of what it points to.
    VYXIVARITEM* current = Variable("current");
    ASSERT_NE(current, nullptr);
    char pointer[16];
    std::snprintf(pointer, sizeof pointer, "0x%08X", Symbol("box"));
    // The pointer's own value is the address of box, while its children come from the structure at
    // that address.
    EXPECT_EQ(std::string(current->value), pointer);
    ASSERT_NE(Child(current, "sides"), nullptr);
    EXPECT_EQ(std::string(Child(current, "sides")->value), "4");
    EXPECT_EQ(std::string(Child(current, "colour")->value), "COLOUR_GREEN (1)");
    VYXIVARITEM* name = Child(current, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(name->value).find("\"box\""), std::string::npos) << name->value;
    EXPECT_EQ(Variable("no_such_variable"), nullptr);
    EXPECT_EQ(Variable("box.sides"), nullptr);  // names only
}

TEST_P(Session, WritesGoToMemory) {
    ASSERT_TRUE(Open(Firmware(GetParam())));
    ASSERT_TRUE(RunTo(Symbol("done")));
    manager->BuildCallStack(&target, 63, 20);
    VYXIVARITEM* total = Variable("total");
    ASSERT_NE(total, nullptr);
    // The location from the lookup carries what the write needs, so no name is passed. -7 is
    // stored as 0xFFFFFFF9.
    EXPECT_EQ(manager->SetValue(&target, "-7", total->location), 1);
    EXPECT_EQ(target.Word(Symbol("total")), uint32_t(-7));
    EXPECT_EQ(manager->SetValue(&target, "0x10", total->location), 1);
    EXPECT_EQ(target.Word(Symbol("total")), 16u);
    // Text that is only partly a number is refused as a whole: the result is 0 and memory keeps
    // 16, rather than taking the leading 12.
    EXPECT_EQ(manager->SetValue(&target, "12abc", total->location), 0);
    EXPECT_EQ(target.Word(Symbol("total")), 16u);
    // The item still holds its old text after a write; FormatValue reads memory again and
    // refreshes it.
    manager->FormatValue(&target, total, 0);
    EXPECT_STREQ(total->value, "16");

    VYXIVARITEM* status = Variable("status");
    ASSERT_NE(status, nullptr);
    uint32_t before = target.Word(Symbol("status"));
    EXPECT_EQ(manager->SetValue(&target, "2", Child(status, "mode")->location), 1);
    // mode occupies bits 1 to 3, mask 0xE. Its old value 5 stood there as 0xA and the new value 2
    // stands as 4. All other bits must keep what they had before the write.
    EXPECT_EQ(target.Word(Symbol("status")), (before & ~0xEu) | (2u << 1));

    VYXIVARITEM* favourite = Variable("favourite");
    ASSERT_NE(favourite, nullptr);
    // An enumerator's name is accepted in place of its number; COLOUR_RED stands for 0.
    EXPECT_EQ(manager->SetValue(&target, "COLOUR_RED", favourite->location), 1);
    EXPECT_EQ(target.Word(Symbol("favourite")), 0u);
    VYXIVARITEM* grid = Variable("grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(manager->SetValue(&target, "1", grid->location), 0);  // an array is not one value
}

INSTANTIATE_TEST_SUITE_P(Firmware, Session, ::testing::Values("clang-O0", "clang-O0-dwarf2"),
                         [](const auto& info) {
                             std::string s = info.param;
                             for (char& c : s)
                                 if (c == '-') c = '_';
                             return s;
                         });

// Optimised code: values in registers and location lists.
TEST_F(BrevanFixture, OptimisedCodeKeepsValuesInRegisters) {
    ASSERT_TRUE(Open(Firmware("clang-O2")));
    // Stops at the very first instruction, where the argument is still in its register, so the
    // test does not depend on how the optimiser arranged the body.
    ASSERT_TRUE(RunTo(Symbol("square")));
    ASSERT_TRUE(target.ContinueTo(Symbol("square")));  // the second call: v = 2
    manager->BuildCallStack(&target, 63, 20);
    // main calls square itself: sum_squares is inlined there.
    ASSERT_GE(brevanhost::g_stack.size(), 2u);
    EXPECT_NE(brevanhost::g_stack[0].first.find("square("), std::string::npos);
    EXPECT_NE(brevanhost::g_stack[1].first.find("main("), std::string::npos);
    VYXIVARITEM* v = manager->GetVariable(&target, "v", 0);
    ASSERT_NE(v, nullptr);
    // An address text starting with R names a register; a variable in memory would show 0x.
    EXPECT_EQ(std::string(v->address).rfind("R", 0), 0u) << v->address;
    EXPECT_STREQ(v->value, "2");
    // This test uses the base fixture, which keeps no list of held items, so it frees the item
    // itself.
    manager->FreeItem(v);
}
