// Section bytes from outside.  Input: one byte (bits 0-1 the kind, bit 2 big-endian), five
// little-endian 16-bit sizes (abbrev, info, line, frame, str), then the sections' bytes in that
// order (sizes are cut to what the input holds); whatever follows is .debug_loc.  Whatever the
// bytes, the parsers and every query afterwards answer without fault, the model stays inside its
// sections, location lists and expressions stay inside theirs, and variable items built over them
// are formatted and written without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dwarf/CDwarfSuppKind1.h"
#include "dwarf/CDwarfSuppKind3.h"
#include "dwarf/CDwarfSuppKind4.h"
#include "dwarf/DwarfExpression.h"
#include "dwarf/DwarfFrameBaseList.h"
#include "session/CDbgTarget.h"

namespace {

// Registers and memory answer a fixed pattern, so that unwinding goes wherever the data leads.
class PatternTarget : public CDbgTarget {
public:
    uint32_t regs[16] = {};
    int Initialize(DBGHOSTINFO*) override { return 1; }
    void Run(uint32_t) override {}
    int Step(uint32_t) override { return 1; }
    void Stop() override {}
    void Reset() override {}
    uint32_t GetProgramCounter() override { return regs[15]; }
    void SetProgramCounter(uint32_t pc) override { regs[15] = pc; }
    void Reserved8(uint32_t) override {}
    void GetInstructionSize(uint32_t address, INSTRSPAN* out) override { out->start = address, out->size = 2; }
    void UpdateRegisters(uint32_t) override {}
    int GetRegisterItem(uint32_t number, REGITEM* item) override {
        item->value = number < 16 ? regs[number] : 0;
        return 1;
    }
    int SetRegister(uint32_t, const uint32_t*) override { return 1; }
    uint64_t GetCycleCount() override { return 0; }
    double GetElapsedTime() override { return 0; }
    int ReadMemory(void* buffer, uint32_t address, uint32_t length) override {
        auto* b = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < length; ++i) b[i] = uint8_t((address + i) * 37 + 11);
        return 1;
    }
    int WriteMemory(const void*, uint32_t, uint32_t) override { return 1; }
    int WriteMemoryBlock(const void*, uint32_t, uint32_t) override { return 1; }
    int IsLittleEndian() override { return 1; }
    HOSTBREAKPOINT* FindBreakpoint(uint32_t) override { return nullptr; }
    int SetBreakpoint(HOSTBREAKPOINT*) override { return 1; }
    int ClearBreakpoint(uint32_t) override { return 1; }
    void LoadBreakpoints(HOSTBREAKPOINT*) override {}
    int Reserved23(uint32_t) override { return 0; }
    int DownloadFile(const char*) override { return 1; }
};

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "DWARF reader invariant broken: %s\n", what);
        std::abort();
    }
}

std::unique_ptr<CDwarfReader> NewReader(uint32_t kind) {
    if (kind == 1) return std::make_unique<CDwarfSuppKind3>(nullptr);
    if (kind == 2) return std::make_unique<CDwarfSuppKind4>(nullptr);
    return std::make_unique<CDwarfSuppKind1>(nullptr);
}

// Formats the first items of a tree in both radixes and writes a value through each location.
void FormatTree(CDwarfReader& reader, CDbgTarget& target, DWVARITEM* root) {
    std::vector<DWVARITEM*> pending{root};
    for (uint32_t visited = 0; !pending.empty() && visited < 256; ++visited) {
        DWVARITEM* item = pending.back();
        pending.pop_back();
        for (uint32_t hex : {0u, 1u}) {
            reader.FormatValue(&target, item, hex);
            Check(std::memchr(item->value, 0, sizeof item->value) != nullptr &&
                      std::memchr(item->address, 0, sizeof item->address) != nullptr,
                  "a value text without its end");
        }
        for (const char* text : {"0x12345678", "-1", "'A"}) reader.SetValue(&target, text, item->location);
        for (const DWVARNODE* n = item->children.head; n != nullptr; n = n->next) pending.push_back(n->item);
    }
}

// The locals of the first functions and some of the units' variables: items built through
// location lists and expressions from the input, then formatted and written.  Few enough lookups
// that the items every GetVariable keeps stay small.
void ExerciseVariables(CDwarfReader& reader, PatternTarget& target) {
    uint32_t functions = 0, lookups = 0;
    target.regs[13] = 0x20001000;
    for (const DWCOMPUNIT* unit : reader.Model().units) {
        for (const DWFUNCRANGE& f : unit->functions) {
            if (functions++ >= 8) break;
            target.regs[15] = f.lowPc;
            if (const auto* list = static_cast<const DWVARLIST*>(reader.GetLocals(&target)))
                for (const DWVARNODE* n = list->head; n != nullptr; n = n->next) FormatTree(reader, target, n->item);
        }
        target.regs[15] = unit->functions.empty() ? unit->lowPc : unit->functions.front().lowPc;
        for (const auto& v : unit->variablesByName) {
            if (lookups++ >= 8) return;
            if (DWVARITEM* item = reader.GetVariable(&target, std::string(v.first).c_str()))
                FormatTree(reader, target, item);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11) return 0;
    const uint32_t kind = data[0] & 3;
    const bool bigEndian = (data[0] & 4) != 0;
    // Each section in a buffer of its own, so that the sanitizer sees any read past its end.
    std::vector<std::vector<uint8_t>> sections(6);
    size_t at = 11;
    for (int i = 0; i < 5; ++i) {
        size_t n = size_t(data[1 + 2 * i]) | size_t(data[2 + 2 * i]) << 8;
        if (n > size - at) n = size - at;
        sections[size_t(i)].assign(data + at, data + at + n);
        at += n;
    }
    sections[5].assign(data + at, data + size);
    auto bytes = [&](int i) { return sections[size_t(i)].empty() ? nullptr : sections[size_t(i)].data(); };
    auto length = [&](int i) { return uint32_t(sections[size_t(i)].size()); };

    auto reader = NewReader(kind);
    reader->ParseAbbrevSection(bytes(0), length(0));
    reader->Frames().Parse(bytes(3), length(3), bigEndian);
    DwarfSectionBytes str;
    if (!sections[4].empty()) str = {bytes(4), length(4)};
    reader->Model().ParseInfoSection(bytes(1), length(1), str, bigEndian);
    reader->Lines().ParseLineSection(bytes(2), length(2), bigEndian);
    reader->ParseLocSection(bytes(5), length(5));

    const CDwarfModel& model = reader->Model();
    auto inside = [&](const void* p, size_t n, int section) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        const uint8_t* s = bytes(section);
        return s != nullptr && b >= s && b + n <= s + length(section);
    };
    for (const DWLOCENTRY& e : reader->LocEntries())
        if (e.expression != nullptr) Check(inside(e.expression, e.length, 5), "a location entry outside .debug_loc");
    for (const DWLOCLIST& l : reader->LocListIndex())
        Check(l.count != 0 && l.first + l.count <= reader->LocEntries().size(), "a list outside the entries");
    PatternTarget target;
    // The location bytes as one expression, and the frame base of every list start.
    {
        DWLOCSTACK stack;
        DWVARLOCATION result{};
        DwarfExpression(reader->Rules(), &target, nullptr, nullptr).Evaluate(bytes(5), length(5), stack, result);
        for (const DWLOCLIST& l : reader->LocListIndex())
            FrameBaseFromList(bytes(5), length(5), l.offset, 0, 0x10, &target);
    }
    reader->PublishLines();
    for (const DWCOMPUNIT* unit : model.units) {
        Check(unit->HasCode(), "a unit without code among the units with code");
        for (const DWDIE& die : unit->dies) {
            Check(die.unit == unit, "an entry of another unit");
            for (const DWATTR& a : die.Attributes()) {
                if (a.IsBlock() && a.Block().length != 0) Check(inside(a.Block().data, a.Block().length, 1), "a block outside .debug_info");
                if (a.Text() != nullptr) (void)std::strlen(a.Text());
            }
            for (const DWATTR& a : die.Attributes()) {
                if (a.attribute != dw::AT_location && a.attribute != dw::AT_data_member_location &&
                    a.attribute != dw::AT_frame_base)
                    continue;
                DWLOCSTACK stack;
                stack.Push(0x20000000);
                DWVARLOCATION result{};
                target.regs[15] = unit->lowPc + 2;
                reader->EvaluateLocation(&stack, &result, &a, &target);
                reader->EvaluateLocation(&stack, &result, &a, unit->lowPc, &target);
                Check(stack.Size() <= 1 + 2 * (a.IsBlock() ? a.Block().length : 0xFFFF), "more values than opcodes");
            }
            std::string text;
            reader->BuildTypeName(&die, text);
            reader->ResolveTypeRef(&die);
            if (die.name != nullptr) {
                model.FindLinkedVariable(unit, die.name);
                die.FindChild(die.name);
            }
        }
        for (uint32_t pc : {unit->lowPc, unit->lowPc + 2, unit->highPc - 1}) {
            Check(reader->FindCompUnit(pc) == nullptr || reader->FindCompUnit(pc)->lowPc <= pc, "a unit that does not hold the address");
            reader->GetNearestLine(pc);
            reader->GetLineRange(pc);
            reader->GetSourceFile(pc);
            target.regs[13] = 0x20001000;
            target.regs[14] = pc + 9;
            target.regs[15] = pc;
            reader->BuildCallStack(&target, 63, 0);
            Check(reader->GetFrameCount() <= CDwarfReader::kMaxCallStackFrames, "too many frames");
            reader->SelectFrame(&target, 1);
            reader->GetReturnAddress();
            reader->EvaluateFrameBase(unit, &target);
        }
    }
    for (const DWCOMPUNIT* unit : model.dataUnits) {
        Check(!unit->HasCode(), "a unit with code among the code-less units");
        for (const DWDIE& die : unit->dies) reader->ResolveTypeRef(&die);
    }
    ExerciseVariables(*reader, target);
    return 0;
}
