/*
 * Lays out the records a driver library works with, hands them over and completes the function
 * table that comes back. Create validates the description, builds the session and publishes it as
 * the current one; Connect then passes info_ to the library's GetInterface and fills the host's
 * words into the returned table. The records point at one another and into the session's own
 * strings and vectors, so those members must keep their storage once the constructor has run.
 */
#include "HostSession.h"

#include <cstdio>

namespace hoststandin {

std::atomic<HostSession*> HostSession::current_{nullptr};

namespace {

// N is deduced from the field, so a longer text is cut to N - 1 characters and still ends with a
// null. The "%s" format keeps a percent sign in a path from being read as a conversion.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

template <class F>
DRVWORD AsWord(F f) {
    return reinterpret_cast<DRVWORD>(f);
}

}  // namespace

// Validation has to come first: the constructor copies the regions by index and relies on the
// description fitting the records. The error pointer may be null.
std::unique_ptr<HostSession> HostSession::Create(const SessionDescription& description, std::string* error) {
    std::string problem = ValidateDescription(description);
    if (!problem.empty()) {
        if (error) *error = problem;
        return nullptr;
    }
    std::unique_ptr<HostSession> session(new HostSession(description));
    session->MakeCurrent();
    return session;
}

HostSession::HostSession(const SessionDescription& d) : description_(d) {
    symbols_.word[kSymbolAddWord] = AsWord(&HostAddSymbol);
    symbols_.word[kSymbolRemoveWord] = AsWord(&HostRemoveSymbol);

    projOptions_.simulator = d.simulator ? 1 : 0;
    projOptions_.loadDebugInfoSim = projOptions_.loadDebugInfoHw = d.loadDebugInfo ? 1 : 0;
    projOptions_.runToMainSim = projOptions_.runToMainHw = d.runToMain ? 1 : 0;
    CopyText(projOptions_.driverPath, d.driverPath);
    CopyText(projOptions_.debugFile, d.debugFile);

    // One of the two option records is allocated, and projOptions_ points at it. It sits on the
    // heap under a unique_ptr, so the address stays valid for the life of the session. An edition
    // other than 1 takes the second layout.
    if (d.edition == 1) {
        targetE1_ = std::make_unique<DBGTARGETOPTIONS_E1>();
        DBGTARGETOPTIONS_E1& t = *targetE1_;
        t.driverPathChanged = &HostDriverPathChanged;
        t.debugFileChanged = &HostDebugFileChanged;
        CopyText(t.initScript, d.initScript);
        t.compiler = d.compiler;
        CopyText(t.kindText, d.kindText);
        CopyText(t.driverOptions, d.driverOptions);
        t.download = d.download;
        projOptions_.targetOptions = &t;
    } else {
        targetE2_ = std::make_unique<DBGTARGETOPTIONS_E2>();
        DBGTARGETOPTIONS_E2& t = *targetE2_;
        t.driverPathChanged = &HostDriverPathChanged;
        t.debugFileChanged = &HostDebugFileChanged;
        t.agdiOptionText = &HostAgdiOptionText;
        CopyText(t.initScript, d.initScript);
        t.compiler = d.compiler;
        CopyText(t.kindText, d.kindText);
        CopyText(t.driverOptions, d.driverOptions);
        t.download = d.download;
        for (size_t i = 0; i < d.regions.size(); ++i) {
            const UserRegion& r = d.regions[i];
            t.regions[i].ram = r.ram ? 1 : 0;
            t.regions[i].start = r.start;
            t.regions[i].size = r.size;
            CopyText(t.regions[i].path, r.path);
            t.regions[i].load = r.load ? 1 : 0;
        }
        projOptions_.targetOptions = &t;
    }

    projectFolder_ = d.projectFolder;
    installFolder_ = d.installFolder;
    // The folder handed to the driver ends in a separator of either kind: "C:/tool" becomes
    // "C:/tool/", and an empty folder becomes "/".
    if (installFolder_.empty() || (installFolder_.back() != '/' && installFolder_.back() != '\\'))
        installFolder_ += '/';
    deviceText_ = d.deviceText;
    deviceName_ = d.deviceName;
    deviceLines_ = d.deviceLines;
    // The pointers are taken from the session's own copies, after the vector has reached its final
    // size. The null entry closes the list, so a device without lines still gets a list of one
    // null.
    for (std::string& line : deviceLines_) deviceLinePointers_.push_back(line.data());
    deviceLinePointers_.push_back(nullptr);
    device_.agdiText = deviceText_.data();
    device_.name = deviceName_.data();
    device_.lines = deviceLinePointers_.data();

    info_.status = &statusBlock_.status;
    info_.window = window_.handle();
    info_.message = d.windowMessage;
    info_.clockMHz = d.clockMHz;
    info_.projectFolder = projectFolder_.data();
    info_.installFolder = installFolder_.data();
    info_.breakpoints = breakpoints_.headAddress();
    info_.periDialogs = &HostPeripheralDialogs;
    info_.periMenu = &HostPeripheralMenu;
    info_.device = &device_;
    info_.service = &HostService;
    info_.projOptions = &projOptions_;
}

HostSession::~HostSession() {
    // The exchange clears current_ if it still names this session, so destroying an older session
    // leaves a newer one published. It needs a local variable because a failed exchange overwrites
    // the expected value.
    HostSession* self = this;
    current_.compare_exchange_strong(self, nullptr);
}

HostSession* HostSession::Current() { return current_.load(); }

void HostSession::MakeCurrent() { current_.store(this); }

uint32_t HostSession::runningWord() const {
    return projOptions_.simulator ? statusBlock_.status.simulatorRunning : statusBlock_.status.hardwareRunning;
}

void HostSession::FillHostWords(DBGDRVFUNCS* table) const {
    const int ed = edition();
    // The filler goes in before the named functions, as the loop covers their words too and would
    // overwrite them if it ran last.
    for (size_t w = DriverWordCount(ed); w < kDrvFuncsWords; ++w)
        table->word[w] = AsWord(&HostUnusedWord);
    // Takes the edition 2 index first and the edition 1 index second.
    auto set = [&](uint32_t e2, uint32_t e1, DRVWORD f) { table->word[ed == 1 ? e1 : e2] = f; };
    set(DrvE2::HostRefreshView, DrvE1::HostRefreshView, AsWord(&HostRefreshView));
    set(DrvE2::HostSourceLines, DrvE1::HostSourceLines, AsWord(&HostSourceLines));
    set(DrvE2::HostSfrService, DrvE1::HostSfrService, AsWord(&HostSfrService));
    set(DrvE2::HostAddCallStackLine, DrvE1::HostAddCallStackLine, AsWord(&HostAddCallStackLine));
    set(DrvE2::HostClearCallStack, DrvE1::HostClearCallStack, AsWord(&HostClearCallStack));
    set(DrvE2::HostShowPosition, DrvE1::HostShowPosition, AsWord(&HostShowPosition));
}

bool HostSession::Connect(const DriverLibrary& library, std::string* error) {
    PFN_GetInterface getInterface = library.getInterface();
    if (getInterface == nullptr) {
        if (error) *error = library.path() + " has no GetInterface export";
        return false;
    }
    // The driver may call back while GetInterface runs, and another session may have become
    // current since this one was created.
    MakeCurrent();
    DBGDRVFUNCS* table = getInterface(&info_);
    if (table == nullptr) {
        if (error) *error = "GetInterface returned no table";
        return false;
    }
    FillHostWords(table);
    // Assigned last, so a failure above leaves connected() as it was.
    driver_ = DriverTable(table, edition());
    return true;
}

}  // namespace hoststandin
