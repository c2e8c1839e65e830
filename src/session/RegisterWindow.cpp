/*
 * Builds the one register-window descriptor from a constant row table and answers the host's read
 * and write callbacks through the session's target. The first request for the descriptor fills the
 * item array and ties groups, items and callbacks together; later requests return the same record.
 * The descriptor points into this file's static arrays, so they must live as long as the host uses
 * the window. A row's number, not its position, selects the register.
 */
#include "session/RegisterWindow.h"

#include <cstring>

#include "session/CDbgTarget.h"
#include "session/HostInterface.h"
#include "session/Session.h"

namespace {

// group is the row's index in g_Groups (0 Core to 3 Internal); number is what the callbacks later
// pass to the target.
struct ItemText {
    uint8_t group;
    const char* name;
    uint16_t number;
    const char* text;
};

// The window's rows: core registers and flags, banked stack pointers, system registers and the
// simulator's internal state, each with the text it shows before the first refresh.
constexpr ItemText kItems[kRegWindowItems] = {
    {0, "R0", 0, "0x00000000"},       {0, "R1", 1, "0x00000000"},
    {0, "R2", 2, "0x00000000"},       {0, "R3", 3, "0x00000000"},
    {0, "R4", 4, "0x00000000"},       {0, "R5", 5, "0x00000000"},
    {0, "R6", 6, "0x00000000"},       {0, "R7", 7, "0x00000000"},
    {0, "R8", 8, "0x00000000"},       {0, "R9", 9, "0x00000000"},
    {0, "R10", 10, "0x00000000"},     {0, "R11", 11, "0x00000000"},
    {0, "R12", 12, "0x00000000"},     {0, "R13(SP)", Reg::SP, "0x00000000"},
    {0, "R14(LR)", Reg::LR, "0xFFFFFFFF"}, {0, "R15(PC)", Reg::PC, "0x00000000"},
    {0, "xPSR", Reg::XPSR, "0x00000000"},
    {0, "N", Reg::FlagN, "0"},        {0, "Z", Reg::FlagZ, "0"},
    {0, "C", Reg::FlagC, "0"},        {0, "V", Reg::FlagV, "0"},
    {0, "Q", Reg::FlagQ, "0"},        {0, "T", Reg::FlagT, "1"},
    {0, "IT", Reg::ITState, "Disable"}, {0, "ISR", Reg::ExceptionNumber, "0"},
    {0, "", Reg::EmptyRow, ""},
    {1, "MSP", Reg::MSP, "0x00"},     {1, "PSP", Reg::PSP, "0x00"},
    {2, "BASEPRI", Reg::BASEPRI, "0x00"}, {2, "PRIMASK", Reg::PRIMASK, "0"},
    {2, "FAULTMASK", Reg::FAULTMASK, "0"}, {2, "CONTROL", Reg::CONTROL, "0x00"},
    {3, "MODE", Reg::Mode, "Thread"}, {3, "Privilege", Reg::Privilege, "Privilege"},
    {3, "Stack", Reg::ActiveStack, "MSP"}, {3, "Statec", Reg::CycleCount, "0"},
    {3, "Sec", Reg::ElapsedTime, "0.00000000"},
};

REGWINDOWGROUP g_Groups[kRegWindowGroups] = {
    {0x100, "Core"}, {0, "Banked"}, {0, "System"}, {0, "Internal"},
};

REGITEM g_Items[kRegWindowItems];

void FillItem(REGITEM& item, const ItemText& t) {
    // Zeroing also supplies the terminators: each strncpy below writes at most size - 1 bytes, so
    // the last byte stays 0 even when a string is cut.
    std::memset(&item, 0, sizeof item);
    item.one = 1;
    item.group = t.group;
    item.number = t.number;
    std::strncpy(item.name, t.name, sizeof item.name - 1);
    item.one2 = 1;
    std::strncpy(item.text, t.text, sizeof item.text - 1);
}

REGWINDOWDESC MakeDescriptor() {
    for (uint32_t i = 0; i < kRegWindowItems; ++i) FillItem(g_Items[i], kItems[i]);
    REGWINDOWDESC d{};
    d.groupCount = kRegWindowGroups;
    d.itemCount = kRegWindowItems;
    d.groups = g_Groups;
    d.items = g_Items;
    d.get = GetRegWindowItem;
    d.set = SetRegWindowItem;
#if TAVRIK_EDITION == 1
    // Only edition 1 starts with this flag set; otherwise it keeps the zero from d{}.
    d.functionChanged = 1;
#endif
    return d;
}

}  // namespace

REGWINDOWDESC* RegisterWindowDescriptor() {
    // Initialised once, on the first call, so later calls do not reset the items to their initial
    // texts.
    static REGWINDOWDESC descriptor = MakeDescriptor();
    return &descriptor;
}

void SendRegisterWindow() {
    if (g_HostInfo.service) g_HostInfo.service(kServiceRegisterWindow, RegisterWindowDescriptor());
}

intptr_t GetRegWindowItem(REGITEM* item) {
    if (!g_pDbgTarget || !item) return 0;
    return HostU32(static_cast<uint32_t>(g_pDbgTarget->GetRegisterItem(item->number, item)));
}

intptr_t SetRegWindowItem(REGITEM* item, const uint32_t* value) {
    if (!g_pDbgTarget) return 0;
    // Nothing SetRegister reports reaches the host: 1 tells only that a target exists.
    if (item && value) g_pDbgTarget->SetRegister(item->number, value);
    return 1;
}
