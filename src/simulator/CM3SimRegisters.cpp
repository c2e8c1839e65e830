// CM3Sim: the registers as the register window, the register symbols and the host see them.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "simulator/CM3Sim.h"

// Copies the live core without changing it, so GetRegisterItem can take a temporary snapshot and
// compare it with the stored one.
CM3Sim::RegisterSnapshot CM3Sim::TakeSnapshot() const {
    const CPUSTATE& s = *state_;
    RegisterSnapshot r{};
    std::memcpy(r.R, s.R, sizeof r.R);
    r.MSP = s.MSP;
    r.PSP = s.PSP;
    // The core keeps the flags as separate fields, so the combined word has to be composed for
    // each snapshot.
    r.xPSR = s.ComposeXpsr();
    r.N = s.N;
    r.Z = s.Z;
    r.C = s.C;
    r.V = s.V;
    r.Q = s.Q;
    r.exception = s.IPSR;
    r.T = s.T;
    r.IT = s.ITSTATE;
    r.PRIMASK = s.PRIMASK;
    r.FAULTMASK = s.FAULTMASK;
    r.BASEPRI = s.BASEPRI;
    // SPSEL becomes bit 1 and nPRIV bit 0: the process stack in unprivileged mode gives 1 * 2 + 1
    // = 3.
    r.CONTROL = s.SPSEL * 2 + s.nPRIV;
    return r;
}

// This moves the baseline for change marks: a register shows as changed when its live value
// differs from the one stored here.
void CM3Sim::UpdateRegisters(uint32_t) { snapshot_ = TakeSnapshot(); }

// GetRegisterItem runs this over both the live and the stored snapshot, so the two values compared
// come from the same field. When the result is false, the output is left untouched.
bool CM3Sim::FieldOf(const RegisterSnapshot& r, uint32_t number, Field* out) {
    if (number < 16) {
        *out = {r.R[number], Shown::Hex32};
        return true;
    }
    switch (number) {
        case Reg::MSP: *out = {r.MSP, Shown::Hex32}; return true;
        case Reg::PSP: *out = {r.PSP, Shown::Hex32}; return true;
        case Reg::FAULTMASK: *out = {r.FAULTMASK, Shown::Decimal}; return true;
        case Reg::PRIMASK: *out = {r.PRIMASK, Shown::Decimal}; return true;
        case Reg::CONTROL: *out = {r.CONTROL, Shown::Hex8}; return true;
        case Reg::BASEPRI: *out = {r.BASEPRI, Shown::Hex8}; return true;
        case Reg::XPSR: *out = {r.xPSR, Shown::Hex32}; return true;
        case Reg::FlagN: *out = {r.N, Shown::Decimal}; return true;
        case Reg::FlagZ: *out = {r.Z, Shown::Decimal}; return true;
        case Reg::FlagC: *out = {r.C, Shown::Decimal}; return true;
        case Reg::FlagV: *out = {r.V, Shown::Decimal}; return true;
        case Reg::FlagQ: *out = {r.Q, Shown::Decimal}; return true;
        case Reg::FlagT: *out = {r.T, Shown::Decimal}; return true;
        case Reg::ITState: *out = {r.IT, Shown::Hex8}; return true;
        case Reg::ExceptionNumber: *out = {r.exception, Shown::Decimal}; return true;
        default: return false;
    }
}

void CM3Sim::FormatItState(uint32_t it, char* text, size_t size) {
    if (text == nullptr || size == 0) return;
    it &= 0xFF;
    if (it == 0) {
        std::snprintf(text, size, "Disable");
        return;
    }
    // Condition 15 has no name of its own in the table; "NV" is what the architecture calls it.
    static const char* const kConditions[16] = {"EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC",
                                                "HI", "LS", "GE", "LT", "GT", "LE", "AL", "NV"};
    // At most three letters follow "IT", because the loop starts above the lowest set bit; the
    // fourth byte remains the terminator.
    char letters[4] = {};
    size_t n = 0;
    const uint32_t mask = it & 15u;
    // The guard is needed because __builtin_ctz has no defined result for 0. A value with an empty
    // mask but a nonzero condition prints "IT" and the condition alone.
    if (mask != 0) {
        const uint32_t lowest = static_cast<uint32_t>(__builtin_ctz(mask));
        for (uint32_t bit = lowest + 1; bit < 4; ++bit) letters[n++] = (it >> bit & 1u) ? 'E' : 'T';
    }
    std::snprintf(text, size, "IT%s %s", letters, kConditions[it >> 4]);
}

int CM3Sim::GetRegisterItem(uint32_t number, REGITEM* item) {
    if (item == nullptr) return 0;
    // The buffer starts zeroed and is copied whole at the end, so no text from an earlier call
    // remains in the item.
    char text[sizeof item->text] = {};
    Field field{};
    if (FieldOf(TakeSnapshot(), number, &field)) {
        Field before{};
        FieldOf(snapshot_, number, &before);
        // This test comes first because FieldOf marks the IT state as Hex8, and the later branch
        // would print it as a plain number.
        if (number == Reg::ITState)
            FormatItState(field.value, text, sizeof text);
        else if (field.shown == Shown::Hex32)
            std::snprintf(text, sizeof text, "0x%08" PRIX32, field.value);
        else if (field.shown == Shown::Hex8)
            std::snprintf(text, sizeof text, "0x%02" PRIX32, field.value);
        else
            std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(field.value));
        std::memcpy(&item->value, &field.value, sizeof field.value);
        // The PC is marked as changed on each query, even when it equals the snapshot.
        item->changed = number == Reg::PC || field.value != before.value ? 1 : 0;
    } else {
        // These values are not part of the snapshot, so there is nothing to compare and the item's
        // changed mark keeps what the caller put there.
        const CPUSTATE& s = *state_;
        switch (number) {
            case Reg::ElapsedTime:
                std::snprintf(text, sizeof text, "%lf", elapsedSeconds_);
                break;
            case Reg::CycleCount:
                // The low 32 bits as an unsigned count: a count past 2^31 never shows negative.
                std::snprintf(text, sizeof text, "%" PRIu32, static_cast<uint32_t>(s.instructionCount));
                break;
            case Reg::ActiveStack:
                std::snprintf(text, sizeof text, "%s", s.SPSEL ? "PSP" : "MSP");
                break;
            case Reg::Privilege:
                std::snprintf(text, sizeof text, "%s", s.nPRIV == 0 ? "Privilege" : "User");
                break;
            case Reg::Mode:
                std::snprintf(text, sizeof text, "%s", s.handlerMode ? "Handler" : "Thread");
                break;
            default: {
                // An unknown number yields a zero value and empty text, and the call still returns
                // 1.
                const uint32_t zero = 0;
                std::memcpy(&item->value, &zero, sizeof zero);
                break;
            }
        }
    }
    std::memcpy(item->text, text, sizeof text);
    return 1;
}

// Numbers from 16 up are accepted with a result of 1 but store nothing.
int CM3Sim::SetRegister(uint32_t number, const uint32_t* value) {
    if (value == nullptr) return 0;
    // The snapshot first, so the new value shows as changed.
    UpdateRegisters(0);
    if (number < 16) {
        state_->WriteCoreRegister(number, *value);
        // The core may still hold the instruction window of the old PC, so the next step has to
        // fetch again.
        if (number == Reg::PC) InvalidateFetch();
    }
    return 1;
}
