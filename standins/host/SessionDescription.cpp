/*
 * Checks a session description against the fixed sizes of the host records before they are filled.
 * The checks run in order and the first misfit is returned as a message, so later ones stay
 * unreported until it is corrected.
 */
#include "SessionDescription.h"

#include "session/HostRecords.h"

namespace hoststandin {

namespace {
// The room includes the terminating zero: with a room of 8, a text of 8 characters is refused and
// the message says the record holds 7.
std::string TooLong(const char* what, const std::string& text, size_t room) {
    return std::string(what) + " is " + std::to_string(text.size()) + " characters long; the record holds " +
           std::to_string(room - 1);
}
}  // namespace

std::string ValidateDescription(const SessionDescription& d) {
    if (d.edition != 1 && d.edition != 2) return "edition must be 1 or 2, not " + std::to_string(d.edition);
    if (d.driverPath.size() >= kDriverPathSize) return TooLong("the driver path", d.driverPath, kDriverPathSize);
    if (d.debugFile.size() >= kPathSize) return TooLong("the debug file path", d.debugFile, kPathSize);
    if (d.initScript.size() >= kPathSize) return TooLong("the init script path", d.initScript, kPathSize);
    if (d.kindText.size() >= kKindTextSize) return TooLong("the driver kind text", d.kindText, kKindTextSize);
    if (d.driverOptions.size() >= kDriverOptionsSize)
        return TooLong("the driver option text", d.driverOptions, kDriverOptionsSize);
    if (!d.regions.empty() && d.edition == 1) return "edition 1 has no user memory regions";
    // Regions need no terminator, so a count equal to kUserRegions still fits.
    if (d.regions.size() > kUserRegions)
        return std::to_string(d.regions.size()) + " user memory regions; the record holds " +
               std::to_string(kUserRegions);
    for (const UserRegion& r : d.regions) {
        if (r.path.size() >= kPathSize) return TooLong("a user region's file path", r.path, kPathSize);
    }
    return {};
}

}  // namespace hoststandin
