// The scripted library behind the manager's tests.
#include "FakeBrevan.h"

#include <cstdio>
#include <cstring>

// Plays the debug-information library for the tests: each function reachable through the word
// table logs its call as text and answers from one state object. GetDbgInfoInterface first records
// the host's words as it found them, then fills in its own. Init keeps the out-area pointer that a
// failing Open later writes through, so Init has to come first for a failure code to arrive. A
// test reaches the same state through FakeBrevanStateOf, scripts the answers there and compares
// the log.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
FakeBrevanState s_state;

// Upper-case digits without padding, so 63 logs as 0x3F and 0 as 0x0; expected strings in the
// tests must match this form. The longest result, 0xFFFFFFFF, needs 11 bytes with its terminator.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}
// The quotes keep a null pointer apart from the text "null". Nothing is escaped, so a backslash
// that reaches the library shows up in the log.
std::string Text(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }
// Addresses differ from run to run, so the log tells just whether an item was passed.
std::string Ptr(const void* p) { return p ? "item" : "null"; }
void Log(const std::string& s) { s_state.calls.push_back(s); }

int Init(DBGINFOCALLBACKS* callbacks, uint32_t* outArea) {
    s_state.callbacks = callbacks;
    // The copy freezes the fields as they stood during the call; the pointer above would show
    // later changes too.
    if (callbacks) s_state.callbacksAtInit = *callbacks;
    s_state.outArea = outArea;
    Log("Init");
    return s_state.initResult;
}
DBGINFOHANDLE Open(const char* path, const char* reserved) {
    Log("Open(" + Text(path) + ", " + Text(reserved) + ")");
    // A failure code is written just for a zero handle, and skipped if no out-area was handed over
    // by an earlier Init.
    if (!s_state.openResult && s_state.outArea) s_state.outArea[DbgInfoOut::OpenResult] = s_state.openFailure;
    return s_state.openResult;
}
void SetSourcePath(const char* folder) { Log("SetSourcePath(" + Text(folder) + ")"); }
int GetSymbolName(uint32_t address, char* buffer, uint32_t size) {
    Log("GetSymbolName(" + Hex(address) + ", " + std::to_string(size) + ")");
    // Sizes up to 4 leave the buffer untouched. The returned number is scripted separately and
    // need not match the length of "sym".
    if (size > 4) std::strcpy(buffer, "sym");
    return static_cast<int>(s_state.result);
}
uint32_t GetSymbolAddress(const char* name) {
    Log("GetSymbolAddress(" + Text(name) + ")");
    return s_state.result;
}
const char* GetSourceFile(uint32_t address) {
    Log("GetSourceFile(" + Hex(address) + ")");
    // The pointer goes out as stored, so the test must keep the text alive while the manager may
    // read it.
    return s_state.sourceFile;
}
uint32_t GetNearestLine(uint32_t address) {
    Log("GetNearestLine(" + Hex(address) + ")");
    return s_state.result;
}
uint32_t GetLine(uint32_t address) {
    Log("GetLine(" + Hex(address) + ")");
    return s_state.result;
}
void PublishLines() { Log("PublishLines"); }
int IsFunctionChanged(uint32_t argument) {
    Log("IsFunctionChanged(" + Hex(argument) + ")");
    return static_cast<int>(s_state.result);
}
VYXIVARITEM* GetVariable(const char* name, uint32_t scope) {
    Log("GetVariable(" + Text(name) + ", " + Hex(scope) + ")");
    return s_state.variable;
}
VYXIVARLIST* GetLocals(uint32_t argument) {
    Log("GetLocals(" + Hex(argument) + ")");
    return s_state.locals;
}
int FormatValue(VYXIVARITEM* item, uint32_t hex) {
    Log("FormatValue(" + Ptr(item) + ", " + Hex(hex) + ")");
    return static_cast<int>(s_state.result);
}
int SetValue(const char* text, VYXIVARLOCATION* location, uint32_t a, uint32_t b) {
    // Logs the address inside the location record, not the record's own address, which keeps the
    // expected text stable.
    Log("SetValue(" + Text(text) + ", " + (location ? Hex(location->address) : "null") + ", " +
        Hex(a) + ", " + Hex(b) + ")");
    return static_cast<int>(s_state.result);
}
void FreeItem(VYXIVARITEM* item) {
    Log("FreeItem(" + Ptr(item) + ")");
    // Really releases the memory, so the item must have the calloc and strdup layout of
    // MakeFakeBrevanItem and may not be used afterwards.
    FreeFakeBrevanItem(item);
}
void SelectFrame(uint32_t frame) { Log("SelectFrame(" + Hex(frame) + ")"); }
void BuildCallStack(uint32_t first, uint32_t second) {
    Log("BuildCallStack(" + Hex(first) + ", " + Hex(second) + ")");
}
void Notify(uint32_t word) { Log("Notify(" + Hex(word) + ")"); }
uint32_t GetFrameCount() {
    Log("GetFrameCount");
    return s_state.result;
}
uint32_t GetReturnAddress() {
    Log("GetReturnAddress");
    return s_state.result;
}

// The cast drops the signature, so nothing checks that a function fits its word; the caller must
// convert back to the exact type before calling.
template <typename F>
void Put(DBGINFOFUNCS* t, uint32_t word, F f) {
    t->word[word] = reinterpret_cast<DBGINFOWORD>(f);
}
}  // namespace

EXPORT FakeBrevanState* FakeBrevanStateOf() { return &s_state; }

EXPORT intptr_t GetDbgInfoInterface(DBGINFOFUNCS* t) {
    ++s_state.interfaceCalls;
    // Must precede the first Put, or the copy would show this library's words instead of what the
    // host supplied.
    s_state.seen = *t;
    // The call is still counted and the host's words still recorded; the table is left as it came.
    if (s_state.leaveWordsEmpty) return 0;
    Put(t, DbgInfo::Init, Init);
    Put(t, DbgInfo::Open, Open);
    Put(t, DbgInfo::SetSourcePath, SetSourcePath);
    Put(t, DbgInfo::GetSymbolName, GetSymbolName);
    Put(t, DbgInfo::GetSymbolAddress, GetSymbolAddress);
    Put(t, DbgInfo::GetSourceFile, GetSourceFile);
    Put(t, DbgInfo::GetNearestLine, GetNearestLine);
    Put(t, DbgInfo::GetLine, GetLine);
    Put(t, DbgInfo::PublishLines, PublishLines);
    Put(t, DbgInfo::IsFunctionChanged, IsFunctionChanged);
    Put(t, DbgInfo::GetVariable, GetVariable);
    Put(t, DbgInfo::GetLocals, GetLocals);
    Put(t, DbgInfo::FormatValue, FormatValue);
    Put(t, DbgInfo::SetValue, SetValue);
    Put(t, DbgInfo::FreeItem, FreeItem);
    Put(t, DbgInfo::SelectFrame, SelectFrame);
    Put(t, DbgInfo::BuildCallStack, BuildCallStack);
    Put(t, DbgInfo::Notify, Notify);
    Put(t, DbgInfo::GetFrameCount, GetFrameCount);
    Put(t, DbgInfo::GetReturnAddress, GetReturnAddress);
    return 1;
}
