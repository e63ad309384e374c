#pragma once
// Whether the monitor's receptions go to PSK Reporter, the user's callsign for them, a
// few words about the antenna and the server. Each key is written only once the user
// changes it from what the program would otherwise assume, so a first start writes none.
// The receiver's locator is My Station's. Nothing is sent anywhere unless the switch is on.

#include "settings_file.h"

#include <optional>
#include <string>

namespace halvion {

namespace PskReporterKeys {
inline constexpr KeySpec PskReporterEnabled{"PskReporterEnabled", "NoPskReporterEnabled", 16};
inline constexpr KeySpec PskReporterCallsign{"PskReporterCallsign", "NoPskReporterCallsign", 255};
inline constexpr KeySpec PskReporterAntenna{"PskReporterAntenna", "NoPskReporterAntenna", 255};
inline constexpr KeySpec PskReporterServer{"PskReporterServer", "NoPskReporterServer", 255};
inline constexpr const char *DefaultServer = "report.pskreporter.info:4739";
inline constexpr std::size_t MaxAntennaLength = 64;
} // namespace PskReporterKeys

struct PskReporterSettings {
    bool enabled = false;
    std::string callsign; // upper case; empty: none given
    std::string antenna;
    std::string server = PskReporterKeys::DefaultServer;

    bool operator==(const PskReporterSettings &) const = default;
};

// Missing keys give the defaults above. The switch is on only for the exact word "True".
PskReporterSettings readPskReporterSettings(const SettingsFile &settings);
// Writes only the keys whose value differs from what reading the file gives now.
void savePskReporterSettings(SettingsFile &settings, const PskReporterSettings &next);

// Why these settings (with the station's locator) cannot be saved, in words for the
// user; nullopt when they can. With the switch on a callsign and a locator are needed;
// with it off only what was typed is checked.
std::optional<std::string> pskReporterProblem(const PskReporterSettings &settings, const std::string &locator);

} // namespace halvion
