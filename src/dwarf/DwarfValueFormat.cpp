// Value texts and writes of variable items, by the DWARF type of the item's entry: the tag, the
// base type's encoding and byte size fix how many bytes are read or written and the text's form
// in decimal and hexadecimal display.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "dbginfo/CGeneralDwarfSupp.h"
#include "dwarf/CDwarfReader.h"
#include "dwarf/DwarfTypeChain.h"
#include "session/CDbgTarget.h"

namespace {

enum Encoding : uint32_t {
    ATE_none = 0, ATE_address = 1, ATE_boolean = 2, ATE_complex_float = 3, ATE_float = 4, ATE_signed = 5,
    ATE_signed_char = 6, ATE_unsigned = 7, ATE_unsigned_char = 8,
};

// DW_AT_byte_size: the first one, only the low 8 bits of a 1-, 2- or 4-byte constant, the whole
// of a ULEB128; strict leaves other forms without a size, else their stored low 8 bits count.
std::optional<uint32_t> ByteSize(const DWDIE* type, bool strict) {
    const DWATTR* a = type->FindAttribute(dw::AT_byte_size);
    if (a == nullptr) return std::nullopt;
    switch (a->form) {
        case dw::FORM_data1: case dw::FORM_data2: case dw::FORM_data4: return a->Low32() & 0xFF;
        case dw::FORM_udata: return a->Low32();
        default: return strict ? std::nullopt : std::optional<uint32_t>(a->Low32() & 0xFF);
    }
}

uint32_t RegisterValue(CDbgTarget* target, uint32_t number) {
    REGITEM reg{};
    target->GetRegisterItem(number, &reg);
    return reg.value;
}

uint64_t Little(const uint8_t* bytes, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = n; i-- > 0;) v = v << 8 | bytes[i];
    return v;
}

bool IsHexText(const char* text) { return text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

const char* SkipSpace(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// A hexadecimal text: "0x" and at least one digit, then nothing but blanks.  The value keeps the
// last eight digits (16 when wide).
std::optional<uint64_t> HexNumber(const char* text, bool wide) {
    const char* p = text + 2;
    const char* digits = p;
    while (std::isxdigit(static_cast<unsigned char>(*p))) ++p;
    if (p == digits || *SkipSpace(p) != '\0') return std::nullopt;
    if (!wide) return ParseHexDigits(text);
    if (p - digits > 16) return std::nullopt;
    return std::strtoull(digits, nullptr, 16);
}

// A decimal integer with an optional sign and blanks around it; out of the 64-bit range or with
// anything else in the text, no number.
std::optional<int64_t> DecimalNumber(const char* text) {
    const char* p = SkipSpace(text);
    if (*p == '\0') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || *SkipSpace(end) != '\0') return std::nullopt;
    return v;
}

// A 32-bit number: hexadecimal, or decimal from -2^31 up to 2^32 - 1 (taken modulo 2^32).
std::optional<uint32_t> Number32(const char* text) {
    if (IsHexText(text)) {
        auto v = HexNumber(text, false);
        return v ? std::optional<uint32_t>(uint32_t(*v)) : std::nullopt;
    }
    auto v = DecimalNumber(text);
    if (!v || *v < INT32_MIN || *v > int64_t(UINT32_MAX)) return std::nullopt;
    return uint32_t(*v);
}

}  // namespace

int CDwarfReader::FormatValue(CDbgTarget* target, DWVARITEM* item, uint32_t hex) {
    if (item == nullptr || item->location == nullptr || item->location->die == nullptr) return 0;
    const DWVARLOCATION& location = *item->location;
    const bool inRegister = location.isRegister != 0;
    const uint32_t address = static_cast<uint32_t>(location.address);
    if (inRegister) std::snprintf(item->address, sizeof item->address, "R%d", static_cast<int>(address));
    else std::snprintf(item->address, sizeof item->address, "0x%X", address);
    if (target == nullptr) return 1;

    // The value, zero-extended from the bytes read (at most 8); a register gives its 32 bits.
    auto read = [&](uint32_t bytes) -> uint64_t {
        if (inRegister) return RegisterValue(target, address);
        uint8_t buffer[8] = {};
        if (bytes > sizeof buffer) bytes = sizeof buffer;
        if (bytes != 0) target->ReadMemory(buffer, TranslateTargetAddress(address, bytes), bytes);
        return Little(buffer, bytes);
    };
    // Bytes of pointers and of the 4-byte encodings: 4, or the kind's type size (at most 4).
    auto wordBytes = [&](const DWDIE* type) -> uint32_t {
        if (!m_rules.formatReadsTypeSize) return 4;
        const auto size = ByteSize(type, true);
        return !size ? 4 : *size > 4 ? 4 : *size;
    };
    char* text = item->value;
    const size_t textSize = sizeof item->value;

    const DWDIE* type = ResolveTypeRef(location.die);
    for (uint32_t step = 0; type != nullptr && step < kMaxTypeChainSteps; ++step) {
        switch (type->tag) {
            case dw::TAG_typedef:
            case dw::TAG_const_type:
            case dw::TAG_volatile_type: type = ResolveTypeRef(type); continue;
            case dw::TAG_enumeration_type: {
                // The value is held in 32 bits, whatever size the enumeration claims.
                const auto size = ByteSize(type, true);
                uint32_t bytes = size ? *size : (m_rules.enumWithoutSizeReads4 ? 4 : 0);
                if (bytes > 4) bytes = 4;
                const uint32_t value = uint32_t(read(bytes));
                std::snprintf(text, textSize, "0x%X", value);
                for (const DWDIE* e : type->Children()) {
                    const DWATTR* constant = e->FindAttribute(dw::AT_const_value);
                    if (constant == nullptr || constant->Low32() != value) continue;
                    if (hex != 0) std::snprintf(text, textSize, "0x%X", value);
                    else std::snprintf(text, textSize, "%s", e->name != nullptr ? e->name : "");
                }
                return 1;
            }
            case dw::TAG_pointer_type: {
                const uint32_t value = uint32_t(read(wordBytes(type)));
                std::snprintf(text, textSize, hex != 0 ? "0x%X" : "%d", value);
                return 1;
            }
            case dw::TAG_base_type: break;
            default: return 1;
        }
        // A base type: each DW_AT_encoding writes the text by its value.
        const std::optional<uint32_t> size = ByteSize(type, m_rules.formatReadsTypeSize);
        for (const DWATTR& attribute : type->Attributes()) {
            if (attribute.attribute != dw::AT_encoding) continue;
            switch (attribute.Low32()) {
                case ATE_none:
                case ATE_address: {
                    const uint32_t v = uint32_t(read(wordBytes(type)));
                    std::snprintf(text, textSize, hex != 0 ? "0x%X" : "%d", v);
                    break;
                }
                case ATE_boolean:
                    std::snprintf(text, textSize, "%s", read(wordBytes(type)) != 0 ? "true" : "false");
                    break;
                case ATE_float:
                    if (size == 8u) {
                        // Doubles whole: 8 bytes of memory (a register pair is not read).
                        if (inRegister) break;
                        const uint64_t bits = read(8);
                        double d;
                        std::memcpy(&d, &bits, sizeof d);
                        if (hex != 0) std::snprintf(text, textSize, "0x%016" PRIX64, bits);
                        else std::snprintf(text, textSize, "%f", d);
                    } else {
                        const uint32_t bits = uint32_t(read(wordBytes(type)));
                        float f;
                        std::memcpy(&f, &bits, sizeof f);
                        if (hex != 0) std::snprintf(text, textSize, "0x%X", bits);
                        else std::snprintf(text, textSize, "%f", static_cast<double>(f));
                    }
                    break;
                case ATE_signed:
                    if (size == 4u) {
                        const uint32_t v = uint32_t(read(4));
                        std::snprintf(text, textSize, hex != 0 ? "0x%08X" : "%d", v);
                    } else if (size == 2u) {
                        const int32_t v = int16_t(uint16_t(read(2)));
                        if (hex != 0) std::snprintf(text, textSize, "0x%04X", uint32_t(v));
                        else std::snprintf(text, textSize, "%d", v);
                    }
                    break;
                case ATE_signed_char: {
                    const int32_t v = int8_t(uint8_t(read(1)));
                    if (hex != 0) std::snprintf(text, textSize, "0x%X", uint32_t(v));
                    else std::snprintf(text, textSize, "'%c'", v);
                    break;
                }
                case ATE_unsigned:
                    if (size == 4u) {
                        const uint32_t v = uint32_t(read(4));
                        std::snprintf(text, textSize, hex != 0 ? "0x%08X" : "%d", v);
                    } else if (size == 2u) {
                        const uint32_t v = uint16_t(read(2));
                        std::snprintf(text, textSize, hex != 0 ? "0x%04X" : "%d", v);
                    } else if (size == 8u && m_rules.unsigned64Values && !inRegister) {
                        const uint64_t v = read(8);
                        if (hex != 0) std::snprintf(text, textSize, "0x%016" PRIX64, v);
                        else std::snprintf(text, textSize, "%" PRId64, int64_t(v));
                    }
                    break;
                case ATE_unsigned_char: {
                    const uint32_t v = uint8_t(read(1));
                    std::snprintf(text, textSize, hex != 0 ? "0x%X" : "'%c'", v);
                    break;
                }
                default: break;  // complex floats and unknown encodings: no text
            }
        }
        return 1;
    }
    return 1;
}

void CDwarfReader::SetValue(CDbgTarget* target, const char* text, DWVARLOCATION* location) {
    if (target == nullptr || text == nullptr || location == nullptr || location->die == nullptr) return;
    const bool inRegister = location->isRegister != 0;
    const uint32_t address = static_cast<uint32_t>(location->address);
    auto write = [&](uint64_t value, uint32_t bytes) {
        uint8_t buffer[8] = {};
        for (uint32_t i = 0; i < bytes; ++i) buffer[i] = uint8_t(value >> (8 * i));
        if (inRegister) {
            // Back-ends that take 8 bytes get zeros above the value.
            uint32_t words[2];
            std::memcpy(words, buffer, sizeof words);
            target->SetRegister(address, words);
        } else {
            target->WriteMemory(buffer, TranslateTargetAddress(address, bytes), bytes);
        }
    };

    const DWDIE* type = ResolveTypeRef(location->die);
    for (uint32_t step = 0; type != nullptr && step < kMaxTypeChainSteps; ++step) {
        switch (type->tag) {
            // Volatile variables (device registers, flags shared with interrupts) are the ones
            // most often changed by hand: every kind writes through the qualifier.
            case dw::TAG_volatile_type:
            case dw::TAG_typedef:
            case dw::TAG_const_type: type = ResolveTypeRef(type); continue;
            case dw::TAG_enumeration_type:
                if (auto v = Number32(text)) write(*v, 4);
                return;
            case dw::TAG_pointer_type: return;  // pointers are not written
            case dw::TAG_base_type: break;
            default: return;
        }
        // A base type: a text that is no value of it writes nothing.
        const std::optional<uint32_t> size = ByteSize(type, false);
        for (const DWATTR& attribute : type->Attributes()) {
            if (attribute.attribute != dw::AT_encoding) continue;
            switch (attribute.Low32()) {
                case ATE_none:
                case ATE_address:
                    if (auto v = Number32(text)) write(*v, 4);
                    break;
                case ATE_float: {
                    double d = 0;
                    if (IsHexText(text)) {
                        auto v = HexNumber(text, false);
                        if (!v) break;
                        d = double(uint32_t(*v));
                    } else {
                        const char* p = SkipSpace(text);
                        char* end = nullptr;
                        d = std::strtod(p, &end);
                        if (end == p || *SkipSpace(end) != '\0') break;
                    }
                    if (size == 8u) {
                        if (inRegister) break;  // a register pair is not written
                        uint64_t bits;
                        std::memcpy(&bits, &d, sizeof bits);
                        write(bits, 8);
                    } else {
                        const float f = static_cast<float>(d);
                        uint32_t bits;
                        std::memcpy(&bits, &f, sizeof bits);
                        write(bits, 4);
                    }
                    break;
                }
                case ATE_signed:
                    if (size != 4u && size != 2u) break;
                    if (auto v = Number32(text)) write(*v, inRegister ? 4 : *size);
                    break;
                case ATE_signed_char:
                case ATE_unsigned_char: {
                    if (IsHexText(text)) {
                        if (auto v = HexNumber(text, false)) write(uint8_t(*v), 1);
                        break;
                    }
                    const char* p = text;
                    while (*p == '\'') ++p;
                    write(uint8_t(*p), 1);
                    break;
                }
                case ATE_unsigned:
                    if (size == 4u || size == 2u) {
                        if (auto v = Number32(text)) write(*v, inRegister ? (*size == 4u ? 4 : 2) : *size);
                    } else if (size == 8u && m_rules.unsigned64Values && !inRegister) {
                        if (IsHexText(text)) {
                            if (auto v = HexNumber(text, true)) write(*v, 8);
                        } else if (auto v = DecimalNumber(text)) {
                            write(uint64_t(*v), 8);
                        }
                    }
                    break;
                default: break;  // booleans, complex floats, unknown encodings: not written
            }
        }
        return;
    }
}
