#pragma once
// One host session: the host records laid out from a SessionDescription, the window that takes the
// driver's text, the breakpoint list and the log of what the driver called back.  The host
// functions carry no context, so the session that was created last (or made current) is the one
// they record into; the records live as long as the session and never move.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "DriverLibrary.h"
#include "DriverTable.h"
#include "HostBreakpointList.h"
#include "HostCallLog.h"
#include "HostCallbacks.h"
#include "HostWindowRecorder.h"
#include "SessionDescription.h"
#include "session/HostRecords.h"

namespace hoststandin {

// The status block with room beyond word 10, as the host's block is longer.
constexpr size_t kStatusWords = 64;
struct HostStatusBlock {
    DBGSTATUS status;
    uint32_t more[kStatusWords - 11];
};

class HostSession {
public:
    // Null with a message when the description does not fit the records.
    static std::unique_ptr<HostSession> Create(const SessionDescription& description, std::string* error);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    static HostSession* Current();
    void MakeCurrent();

    int edition() const { return description_.edition; }
    const SessionDescription& description() const { return description_; }

    DBGHOSTINFO* info() { return &info_; }
    DBGSTATUS& status() { return statusBlock_.status; }
    HostStatusBlock& statusBlock() { return statusBlock_; }
    DBGPROJOPTIONS& projOptions() { return projOptions_; }
    DBGTARGETOPTIONS_E2* targetOptionsE2() { return targetE2_.get(); }  // null in edition 1
    DBGTARGETOPTIONS_E1* targetOptionsE1() { return targetE1_.get(); }  // null in edition 2
    DEVICERECORD& device() { return device_; }
    HostWindowRecorder& window() { return window_; }
    HostBreakpointList& breakpoints() { return breakpoints_; }
    HostCallLog& log() { return log_; }
    HostSymbolTable* symbolTable() { return &symbols_; }
    // The running word the driver sets: word 0 with the simulator, word 1 on hardware.
    uint32_t runningWord() const;

    // GetInterface with the host record, then the host's words after the driver's entries; false
    // with a message when the library has no GetInterface or it returned no table.
    bool Connect(const DriverLibrary& library, std::string* error);
    bool connected() const { return driver_.valid(); }
    const DriverTable& driver() const { return driver_; }
    // Fills the words after the edition's driver entries: the six host functions, and a function
    // that does nothing in every other word up to the table's end.
    void FillHostWords(DBGDRVFUNCS* table) const;

private:
    explicit HostSession(const SessionDescription& description);

    SessionDescription description_;
    HostWindowRecorder window_;
    HostBreakpointList breakpoints_;
    HostCallLog log_;
    HostSymbolTable symbols_{};
    HostStatusBlock statusBlock_{};
    DBGPROJOPTIONS projOptions_{};
    std::unique_ptr<DBGTARGETOPTIONS_E2> targetE2_;
    std::unique_ptr<DBGTARGETOPTIONS_E1> targetE1_;
    std::string projectFolder_;
    std::string installFolder_;
    std::string deviceText_;
    std::string deviceName_;
    std::vector<std::string> deviceLines_;
    std::vector<char*> deviceLinePointers_;
    DEVICERECORD device_{};
    DBGHOSTINFO info_{};
    DriverTable driver_;

    static std::atomic<HostSession*> current_;
};

}  // namespace hoststandin
