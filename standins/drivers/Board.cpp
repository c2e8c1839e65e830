// The board every driver stand-in sits on.  Answers a test may choose (SetNumber / SetText):
//   run.limit            instructions a run may take before it gives up (100000)
//   agdi.enum            EnumUvARM7's answer to the start-up record (7)
//   agdi.cap12 / agdi.cap2  DllUv3Cap's answers to the probes (7 / 7)
//   agdi.nodescriptor    nonzero: the driver hands no register-window descriptor back (code 3)
//   jdi.errortext        "null": the error-text entry answers null; "missing": there is none;
//                        "long": an unterminated text of 2000 characters; else a format for the code
//   jdi.missing          a table entry GetJDI leaves empty ("readMemory", ...)
//   rdi.version          WinRDI_GetVersion (1); rdi.valid: WinRDI_Valid_RDI_DLL (1)
//   rdi.novector         nonzero: WinRDI_GetRDIProcVec answers null
//   rdi.processors       the processor types, comma-separated ("ARM"); rdi.processors.second: a
//                        different count for the second processor question
//   rdi.maxblock         info 391's answer (0)
//   rdi.errortext        "fill": the error message fills all 256 bytes; "none": an empty text
//   rdi.errorlength      nonzero: the error-message entry answers the text's length, not 0
//   rdi.noerrormessage   nonzero: the vector has no error-message entry
#include "Board.h"

#include <cstdlib>
#include <cstring>

namespace fakeboard {

Board& Board::Instance() {
    static Board board;
    return board;
}

// TAVRIK_BOARD_ENGINE=core starts the board on the processor core, so a host run from the command
// line runs the program itself.
Board::Board() {
    const char* engine = std::getenv("TAVRIK_BOARD_ENGINE");
    if (engine != nullptr && std::strcmp(engine, "core") == 0) engine_ = NewCoreEngine();
    if (!engine_) engine_ = NewScriptedEngine();
}

void Board::Reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_ = NewScriptedEngine();
    trace_.clear();
    faults_.clear();
    seen_.clear();
    shorts_.clear();
    hooks_.clear();
    numbers_.clear();
    texts_.clear();
    notes_.clear();
    breakpoints_.clear();
    watchpoints_.clear();
    nextHandle_ = 1;
    stop_ = false;
}

void Board::UseEngine(EngineKind kind) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::unique_ptr<Engine> engine = kind == EngineKind::Core ? NewCoreEngine() : NewScriptedEngine();
    if (engine) engine_ = std::move(engine);
}

std::vector<BoardCall> Board::Trace() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return trace_;
}

std::vector<BoardCall> Board::Calls(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<BoardCall> out;
    for (const BoardCall& c : trace_)
        if (c.name == name) out.push_back(c);
    return out;
}

void Board::ClearTrace() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    trace_.clear();
}

void Board::AddFault(const Fault& fault) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The calls to skip count from now on.
    Fault f = fault;
    f.skip += seen_[fault.name];
    faults_.push_back(f);
}

void Board::ShortTransfer(const std::string& name, uint32_t bytes, int times) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    shorts_[name] = Short{bytes, times};
}

void Board::OnCall(const std::string& name, std::function<void()> hook) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hooks_.emplace(name, std::move(hook));
}

void Board::SetNumber(const std::string& key, uint64_t value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    numbers_[key] = value;
}

void Board::SetText(const std::string& key, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    texts_[key] = text;
}

std::string Board::Noted(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = notes_.find(key);
    return it == notes_.end() ? std::string() : it->second;
}

void Board::WriteMemory(uint32_t address, const void* data, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_->Write(address, data, length);
}

void Board::ReadMemory(uint32_t address, void* data, uint32_t length) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_->Read(address, data, length);
}

uint32_t Board::Register(uint32_t reg) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_->Reg(reg);
}

void Board::SetRegister(uint32_t reg, uint32_t value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    engine_->SetReg(reg, value);
}

std::vector<uint32_t> Board::Breakpoints() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<uint32_t> out;
    for (const auto& [handle, address] : breakpoints_) out.push_back(address);
    return out;
}

uint64_t Board::InstructionsExecuted() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_->Executed();
}

bool Board::Enter(const char* name, std::initializer_list<uint64_t> args, uint64_t* result, bool* scribble) {
    std::vector<std::function<void()>> hooks;
    bool faulted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        trace_.push_back(BoardCall{name, std::vector<uint64_t>(args)});
        const int index = seen_[name]++;
        for (const Fault& f : faults_) {
            if (f.name != name || index < f.skip || (f.times >= 0 && index >= f.skip + f.times)) continue;
            if (result) *result = f.result;
            if (scribble) *scribble = f.scribble;
            faulted = true;
            break;
        }
        auto range = hooks_.equal_range(name);
        for (auto it = range.first; it != range.second; ++it) hooks.push_back(it->second);
    }
    for (auto& hook : hooks) hook();
    return faulted;
}

bool Board::ShortBytes(const char* name, uint32_t* bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = shorts_.find(name);
    if (it == shorts_.end() || it->second.times == 0) return false;
    if (it->second.times > 0) --it->second.times;
    *bytes = it->second.bytes;
    return true;
}

uint64_t Board::Number(const std::string& key, uint64_t fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = numbers_.find(key);
    return it == numbers_.end() ? fallback : it->second;
}

std::string Board::Text(const std::string& key, const std::string& fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = texts_.find(key);
    return it == texts_.end() ? fallback : it->second;
}

bool Board::HasText(const std::string& key) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return texts_.count(key) != 0;
}

void Board::Note(const std::string& key, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    notes_[key] = text;
}

uint32_t Board::AddBreakpoint(uint32_t address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    breakpoints_[nextHandle_] = address;
    return nextHandle_++;
}

bool Board::RemoveBreakpoint(uint32_t handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return breakpoints_.erase(handle) != 0;
}

bool Board::HasBreakpointAt(uint32_t address) const { return BreakpointHandleAt(address) != 0; }

uint32_t Board::BreakpointHandleAt(uint32_t address) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [handle, a] : breakpoints_)
        if (a == address) return handle;
    return 0;
}

uint32_t Board::AddWatchpoint(uint32_t address) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    watchpoints_[nextHandle_] = address;
    return nextHandle_++;
}

bool Board::RemoveWatchpoint(uint32_t handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return watchpoints_.erase(handle) != 0;
}

StopReason Board::Run(bool useBreakpoints) {
    std::set<uint32_t> at;
    uint64_t limit;
    Engine* engine;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (useBreakpoints)
            for (const auto& [handle, address] : breakpoints_) at.insert(address);
        limit = Number("run.limit", 100000);
        engine = engine_.get();
        stop_ = false;
    }
    // The engine runs without the lock, so a stop from another thread gets through.
    return engine->Run(at, stop_, limit);
}

StopReason Board::RunTo(uint32_t address) {
    std::set<uint32_t> at{address};
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (const auto& [handle, a] : breakpoints_) at.insert(a);
        stop_ = false;
    }
    return engine_->Run(at, stop_, Number("run.limit", 100000));
}

bool Board::StepOne() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return engine_->Step();
}

}  // namespace fakeboard
