#pragma once
// Which of the monitor's slots are worth a reception report, and the report they make.
// Only live listening counts; a slot that was not heard, or that the monitor could not
// credit to a station with confidence, makes none.

#include "beacon_catalogue.h"
#include "reception.h"
#include "slot_measurement.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace halvion {

// The band's beacon frequency in Hz (14100000 for 20 m); 0 for no band.
inline quint32 beaconFrequencyHz(BandIndex band)
{
    if (band < 0 || band >= BandCount)
        return 0;
    // "14.100": MHz with three decimals.
    quint32 khz = 0;
    for (const char c : BeaconCatalogue::Bands[std::size_t(band)].frequencyText)
        if (c >= '0' && c <= '9')
            khz = khz * 10 + quint32(c - '0');
    return khz * 1000;
}

inline std::optional<Reception> liveReception(const SlotMeasurement &m)
{
    const bool live = m.input >= 0; // recordings carry -1
    if (!live || !m.heard() || !m.keyingFound || m.callsign.empty() || m.station() < 0)
        return std::nullopt;
    const double snr = m.dashSnrDb[0];
    const quint32 hz = beaconFrequencyHz(m.band);
    if (!std::isfinite(snr) || hz == 0)
        return std::nullopt;
    Reception r;
    r.callsign = m.callsign;
    r.frequencyHz = hz;
    r.snrDb = int(std::lround(snr));
    r.slotStartUtcMs = m.slotStartUtcMs();
    return r;
}

} // namespace halvion
