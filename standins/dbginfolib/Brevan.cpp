// "Brevan.dll": the debug-information library over libdw.  The export fills the table of
// functions; one program is open at a time, and everything it made is released when another is
// opened or the library is unloaded.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CallStack.h"
#include "DwarfProgram.h"
#include "TargetAccess.h"
#include "VarItems.h"
#include "dbginfo/BrevanInterface.h"

namespace {

// The items are built from the program and the stack. Members are destroyed in reverse order, so
// the items go first and the program last; keep this order.
struct Session {
    std::unique_ptr<DwarfProgram> program;
    CallStack stack;
    std::unique_ptr<VarItems> items;
};

// State shared by all functions of the table. The target is declared before the session, so it
// outlives the session at unload.
struct Library {
    TargetAccess target;
    uint32_t* outArea = nullptr;
    PFN_DBGINFO_ADDCALLSTACKLINE addLine = nullptr;
    PFN_DBGINFO_CLEARCALLSTACK clearStack = nullptr;
    PFN_DBGINFO_SHOWPOSITION showPosition = nullptr;
    PFN_DBGINFO_SOURCELINES sourceLines = nullptr;
    // Kept outside the session, so a folder set before a program is opened, or while another was
    // open, still applies to the next one.
    std::string sourceFolder;
    std::unique_ptr<Session> session;
    std::string lastError;
};

// Built on first use, so it does not depend on the order in which static objects are initialized.
Library& L() {
    static Library library;
    return library;
}

// Null while no program is open; the queries below then return their "nothing found" value.
DwarfProgram* Program() { return L().session ? L().session->program.get() : nullptr; }

// A null callback table is refused before anything is changed. The out area may be null, which is
// why Open tests it.
int Init(DBGINFOCALLBACKS* callbacks, uint32_t* outArea) {
    if (!callbacks) return 0;
    L().target.Attach(callbacks);
    L().outArea = outArea;
    return 1;
}

DBGINFOHANDLE Open(const char* path, const char*) {
    Library& l = L();
    // The old session goes first, so a failed open leaves no program open. Strings handed out from
    // the old program are no longer valid after this.
    l.session.reset();
    uint32_t reason = kOpenSucceeded;
    auto program = DwarfProgram::OpenFile(path, &reason, &l.lastError);
    if (l.outArea) l.outArea[DbgInfoOut::OpenResult] = program ? kOpenSucceeded : reason;
    if (!program) {
        std::fprintf(stderr, "Brevan: %s: %s\n", path ? path : "(null)", l.lastError.c_str());
        return 0;
    }
    if (!l.sourceFolder.empty()) program->SetSourceFolder(l.sourceFolder);
    auto session = std::make_unique<Session>();
    session->program = std::move(program);
    // The session already sits at its final heap address: moving the unique_ptr below does not
    // move the object, so references to its program and stack stay good.
    session->items = std::make_unique<VarItems>(*session->program, l.target, session->stack);
    l.session = std::move(session);
    // The handle is the session's address, hence nonzero on success. The other functions take no
    // handle and work on the one open session.
    return reinterpret_cast<DBGINFOHANDLE>(l.session.get());
}

void SetSourcePath(const char* folder) {
    // A null folder counts as empty, which turns the search for moved sources off.
    L().sourceFolder = folder ? folder : "";
    if (DwarfProgram* p = Program()) p->SetSourceFolder(L().sourceFolder);
}

// Finds only a symbol that starts exactly at the address. A null buffer or zero size just asks
// whether there is one; a name that is too long is cut to fit, still terminated, and still returns
// 1.
int GetSymbolName(uint32_t address, char* buffer, uint32_t size) {
    DwarfProgram* p = Program();
    const ElfSymbol* s = p ? p->SymbolAt(address) : nullptr;
    if (!s) return 0;
    if (buffer && size) std::snprintf(buffer, size, "%s", s->name);
    return 1;
}

uint32_t GetSymbolAddress(const char* name) {
    DwarfProgram* p = Program();
    return p ? p->SymbolAddress(name) : 0xFFFFFFFFu;
}

// The string belongs to the program's table of resolved paths. It must be copied if it is needed
// after the next SetSourcePath or Open.
const char* GetSourceFile(uint32_t address) {
    DwarfProgram* p = Program();
    const LineRow* row = p ? p->RowCovering(address) : nullptr;
    if (!row) return nullptr;
    const std::string& path = p->FilePath(row->file);
    return path.empty() ? nullptr : path.c_str();
}

uint32_t GetNearestLine(uint32_t address) {
    DwarfProgram* p = Program();
    return p ? p->NearestLine(address) : 0;
}

uint32_t GetLine(uint32_t address) {
    DwarfProgram* p = Program();
    return p ? p->LineAt(address) : 0;
}

// Each place where the source position changes, in address order.
void PublishLines() {
    DwarfProgram* p = Program();
    if (!p || !L().sourceLines) return;
    const LineRow* previous = nullptr;
    const std::vector<LineRow>& rows = p->rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const LineRow& row = rows[i];
        if (row.endSequence) {
            // Forgetting the row here makes the next sequence report its first line even when it
            // equals the last one sent.
            previous = nullptr;
            continue;
        }
        // A later row at the same address replaces this one.
        if (i + 1 < rows.size() && rows[i + 1].address == row.address && !rows[i + 1].endSequence) continue;
        if (row.line == 0) continue;
        if (previous && previous->line == row.line && previous->file == row.file) continue;
        L().sourceLines(p->FilePath(row.file).c_str(), row.line, row.address);
        previous = &row;
    }
}

// Answers from the last BuildCallStack and does not read the target again; a session without a
// build yet reports 1.
int IsFunctionChanged(uint32_t) { return L().session ? L().session->stack.FunctionChanged() : 0; }

VYXIVARITEM* GetVariable(const char* name, uint32_t) {
    return L().session ? L().session->items->GetVariable(name) : nullptr;
}

VYXIVARLIST* GetLocals(uint32_t) { return L().session ? L().session->items->GetLocals() : nullptr; }

int FormatValue(VYXIVARITEM* item, uint32_t hex) {
    return L().session ? L().session->items->Format(item, hex) : 0;
}

int SetValue(const char* text, VYXIVARLOCATION* location, uint32_t, uint32_t) {
    return L().session ? L().session->items->SetValue(text, location) : 0;
}

void FreeItem(VYXIVARITEM* item) {
    if (L().session) L().session->items->Free(item);
}

// Frames count from 1 here. A number outside the stack keeps the old selection and does not call
// the host.
void SelectFrame(uint32_t frame) {
    Session* s = L().session.get();
    if (!s || !s->stack.Select(frame)) return;
    if (L().showPosition) L().showPosition(s->stack.ShowAddress(*s->program, frame));
}

void BuildCallStack(uint32_t options, uint32_t limit) {
    // The host's list is cleared even without a program, so it shows no frames of an earlier stop.
    if (L().clearStack) L().clearStack();
    Session* s = L().session.get();
    if (!s) return;
    // The whole stack is built before the first line is sent. The numbers sent start at 1 and are
    // the ones SelectFrame accepts.
    s->stack.Build(*s->program, L().target, options, limit);
    uint32_t n = 0;
    for (const CallFrame& frame : s->stack.frames())
        if (L().addLine) L().addLine(frame.text.c_str(), ++n);
}

void Notify(uint32_t) {}

uint32_t GetFrameCount() { return L().session ? uint32_t(L().session->stack.frames().size()) : 0; }

uint32_t GetReturnAddress() { return L().session ? L().session->stack.ReturnAddress() : 0; }

// The cast drops the function's type, so the compiler cannot compare a signature with the one the
// host calls; they must be kept equal by hand.
template <typename F>
void Put(DBGINFOFUNCS* t, uint32_t word, F f) {
    t->word[word] = reinterpret_cast<DBGINFOWORD>(f);
}

}  // namespace

// The table carries functions both ways: the host's callbacks are read from it first, then the
// library's own entries are written into it. Every callback is tested for null at its use, so the
// host may leave some out.
extern "C" __attribute__((visibility("default"))) intptr_t GetDbgInfoInterface(DBGINFOFUNCS* t) {
    if (!t) return 0;
    Library& l = L();
    l.addLine = DbgInfoWord<PFN_DBGINFO_ADDCALLSTACKLINE>(*t, DbgInfo::HostAddCallStackLine);
    l.clearStack = DbgInfoWord<PFN_DBGINFO_CLEARCALLSTACK>(*t, DbgInfo::HostClearCallStack);
    l.showPosition = DbgInfoWord<PFN_DBGINFO_SHOWPOSITION>(*t, DbgInfo::HostShowPosition);
    l.sourceLines = DbgInfoWord<PFN_DBGINFO_SOURCELINES>(*t, DbgInfo::HostSourceLines);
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
