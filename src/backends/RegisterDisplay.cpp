/*
 * Turns a register number into the text, value and changed mark of one display row.
 * FillRegisterDisplayItem maps the number to the register that holds it, reads that register once
 * through the caller's reader, and takes the old value from the snapshot with SnapshotValue. Rows
 * that show part of a register cut the same field out of both values. The snapshot is only read
 * here, so the marks stay relative to it until the caller takes another.
 */
#include "backends/RegisterDisplay.h"

#include <cstdio>
#include <cstring>

namespace {
// Indexed by the condition code, 0 to 14; ITStateText handles 15 itself.
const char* const kConditionNames[15] = {"EQ", "NE", "CS", "CC", "MI", "PL", "VS", "VC",
                                         "HI", "LS", "GE", "LT", "GT", "LE", "AL"};

// Text longer than the item's field is cut and still terminated.
void SetText(REGITEM* item, const char* text) {
    std::snprintf(item->text, sizeof item->text, "%s", text);
}

template <typename... A>
void FormatText(REGITEM* item, const char* format, A... args) {
    std::snprintf(item->text, sizeof item->text, format, args...);
}

void SetValue(REGITEM* item, uint32_t value, uint32_t previous) {
    item->value = value;
    item->changed = value != previous ? 1 : 0;
}
}  // namespace

uint32_t SnapshotValue(const CoreRegisterSnapshot& s, uint32_t reg) {
    // The register number is used directly as the index, so r[15] holds the PC.
    if (reg <= Reg::PC) return s.r[reg];
    switch (reg) {
        case Reg::MSP: return s.msp;
        case Reg::PSP: return s.psp;
        case Reg::FAULTMASK: return s.faultmask;
        case Reg::PRIMASK: return s.primask;
        case Reg::CONTROL: return s.control;
        case Reg::BASEPRI: return s.basepri;
        case Reg::XPSR: return s.xpsr;
        default: return 0;
    }
}

uint8_t ITStateOf(uint32_t xpsr) {
    // The field is split in xPSR: bits 15-10 become the upper six bits and bits 26-25 the lower
    // two. For 0x04001800 these are 6 and 2, giving 0x1A.
    return static_cast<uint8_t>((((xpsr >> 10) & 0x3F) << 2) | ((xpsr >> 25) & 0x3));
}

std::string ITStateText(uint8_t it) {
    if (it == 0) return "Disable";
    std::string text = "IT";
    // For 0x1A the lowest set mask bit is 1; bit 2 is clear and adds T, bit 3 is set and adds E,
    // and condition 1 is NE, so the text is "ITTE NE". With no mask bit set the count reaches 4
    // and no letter is added.
    int lowest = 0;
    while (lowest < 4 && !(it & (1u << lowest))) ++lowest;
    // The mask bits above the lowest set one, from bit 0 up, give the letters.
    for (int bit = 0; bit < 4; ++bit)
        if (bit > lowest) text += (it & (1u << bit)) ? 'E' : 'T';
    text += ' ';
    uint32_t condition = (it >> 4) & 15;
    // Condition 15 has no name; it is shown as its number.
    text += condition < 15 ? kConditionNames[condition] : "15";
    return text;
}

int FillRegisterDisplayItem(uint32_t number, REGITEM* item, const CoreRegisterSnapshot& snapshot,
                            const RegisterReader& read) {
    if (item == nullptr) return 0;
    // Cleared before the read so that a failure does not leave the previous text on show.
    std::memset(item->text, 0, sizeof item->text);

    // Flags and other derived rows have numbers of their own but no register of their own, so they
    // are read from CONTROL or xPSR.
    uint32_t source;
    if (number <= Reg::BASEPRI) source = number;
    else if (number == Reg::ActiveStack || number == Reg::Privilege) source = Reg::CONTROL;
    else if (number == Reg::Mode || (number >= Reg::XPSR && number <= Reg::ExceptionNumber)) source = Reg::XPSR;
    else if (number == Reg::ElapsedTime || number == Reg::CycleCount) return 1;
    else {
        item->value = 0;
        return 1;
    }

    uint32_t value = 0;
    if (!read(source, &value)) return 0;
    // This is the whole source register; the cases below must extract their field from it before
    // comparing, or a change in one flag would mark them all.
    const uint32_t previous = SnapshotValue(snapshot, source);

    switch (number) {
        case Reg::FAULTMASK:
        case Reg::PRIMASK:
            SetValue(item, value, previous);
            FormatText(item, "%d", static_cast<int>(value));
            return 1;
        case Reg::CONTROL:
        case Reg::BASEPRI:
            SetValue(item, value, previous);
            FormatText(item, "0x%02X", value);
            return 1;
        // The rows that show only a word leave the item's value and changed mark as they were.
        case Reg::ActiveStack: SetText(item, (value & 2) ? "PSP" : "MSP"); return 1;
        case Reg::Privilege: SetText(item, (value & 1) ? "User" : "Privilege"); return 1;
        case Reg::Mode: SetText(item, (value & 0x1FF) == 0 ? "Thread" : "Handler"); return 1;
        case Reg::XPSR:
            SetValue(item, value, previous);
            FormatText(item, "0x%08X", value);
            return 1;
        case Reg::FlagN:
        case Reg::FlagZ:
        case Reg::FlagC:
        case Reg::FlagV:
        case Reg::FlagQ: {
            // FlagN maps to bit 31 and each following number to the next lower bit, so a number
            // four above FlagN gives bit 27. The flag numbers must stay consecutive.
            const uint32_t bit = 31 - (number - Reg::FlagN);
            SetValue(item, (value >> bit) & 1, (previous >> bit) & 1);
            FormatText(item, "%d", static_cast<int>(item->value));
            return 1;
        }
        // T is bit 24 and needs its own case, because bits 26-25 between it and Q belong to the IT
        // state.
        case Reg::FlagT:
            SetValue(item, (value >> 24) & 1, (previous >> 24) & 1);
            FormatText(item, "%d", static_cast<int>(item->value));
            return 1;
        case Reg::ITState: {
            const uint8_t it = ITStateOf(value);
            SetValue(item, it, ITStateOf(previous));
            SetText(item, ITStateText(it).c_str());
            return 1;
        }
        case Reg::ExceptionNumber:
            SetValue(item, value & 0x1FF, previous & 0x1FF);
            FormatText(item, "%d", static_cast<int>(item->value));
            return 1;
        default:  // R0-R14, PC, MSP, PSP
            SetValue(item, value, previous);
            FormatText(item, "0x%08X", value);
            return 1;
    }
}
