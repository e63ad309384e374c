#pragma once
// One station the monitor heard, as it goes to PSK Reporter: the callsign that was keyed,
// the band's beacon frequency, the 100-W dash's signal-to-noise ratio and the slot's start.

#include <QtGlobal>

#include <string>

namespace halvion {

struct Reception {
    std::string callsign;   // as heard on the air ("KH6RS")
    quint32 frequencyHz = 0;
    int snrDb = 0;          // whole dB in 2.5 kHz
    qint64 slotStartUtcMs = 0;

    bool operator==(const Reception &) const = default;
};

// What the report says about the receiving station.
struct ReceiverInfo {
    std::string callsign;
    std::string locator;
    std::string software; // "Halvion 4.0.0"
    std::string antenna;

    bool operator==(const ReceiverInfo &) const = default;
};

} // namespace halvion
