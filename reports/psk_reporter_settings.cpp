#include "psk_reporter_settings.h"

#include "locator.h"
#include "rbn_settings.h"

namespace halvion {

namespace {

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

PskReporterSettings readPskReporterSettings(const SettingsFile &settings)
{
    PskReporterSettings s;
    if (const auto on = settings.read(PskReporterKeys::PskReporterEnabled))
        s.enabled = *on == SettingsKeys::True;
    if (const auto call = settings.read(PskReporterKeys::PskReporterCallsign))
        s.callsign = upper(trimmed(*call));
    if (const auto antenna = settings.read(PskReporterKeys::PskReporterAntenna))
        s.antenna = trimmed(*antenna);
    if (const auto server = settings.read(PskReporterKeys::PskReporterServer))
        s.server = trimmed(*server);
    return s;
}

void savePskReporterSettings(SettingsFile &settings, const PskReporterSettings &next)
{
    const PskReporterSettings now = readPskReporterSettings(settings);
    SettingsFile::Batch keys;
    if (next.enabled != now.enabled)
        keys.emplace_back(PskReporterKeys::PskReporterEnabled.key, next.enabled ? SettingsKeys::True : SettingsKeys::False);
    if (next.callsign != now.callsign)
        keys.emplace_back(PskReporterKeys::PskReporterCallsign.key, next.callsign);
    if (next.antenna != now.antenna)
        keys.emplace_back(PskReporterKeys::PskReporterAntenna.key, next.antenna);
    if (next.server != now.server)
        keys.emplace_back(PskReporterKeys::PskReporterServer.key, next.server);
    if (!keys.empty())
        settings.write(keys);
}

std::optional<std::string> pskReporterProblem(const PskReporterSettings &s, const std::string &locator)
{
    if (s.callsign.empty()) {
        if (s.enabled)
            return "Your callsign is needed: every report names the station that heard.";
    } else if (!isSendableCallsign(s.callsign)) {
        return "\"" + s.callsign + "\" is not a callsign.";
    }
    if (trimmed(locator).empty()) {
        if (s.enabled)
            return "Your locator is needed: every report says where the station that heard is.";
    } else if (const Locator l = parseLocator(locator); !l.valid()) {
        return "\"" + trimmed(locator) + "\" is not a locator: " + locatorErrorText(l.error);
    }
    if (s.antenna.size() > PskReporterKeys::MaxAntennaLength)
        return "The antenna text is too long: at most " + std::to_string(PskReporterKeys::MaxAntennaLength) + " characters.";
    for (const unsigned char c : s.antenna)
        if (c < 0x20 || c == 0x7f)
            return "The antenna text holds a control character.";
    std::string host;
    int port = 0;
    if (!splitServer(s.server, host, port))
        return "The server must be given as host:port, for example " + std::string(PskReporterKeys::DefaultServer) + ".";
    return std::nullopt;
}

} // namespace halvion
