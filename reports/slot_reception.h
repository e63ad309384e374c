#pragma once
// Which of the monitor's slots are worth a reception report, and the report they make.
// Only live listening counts; a slot that was not heard, or that the monitor could not
// credit to a station with confidence, makes none.

#include "beacon_catalogue.h"
#include "radio_settings.h"
#include "reception.h"
#include "slot_measurement.h"

#include <cmath>
#include <optional>

namespace halvion {

inline std::optional<Reception> liveReception(const SlotMeasurement &m)
{
    const bool live = m.input >= 0; // recordings carry -1
    if (!live || !m.heard() || !m.keyingFound || m.callsign.empty() || m.station() < 0)
        return std::nullopt;
    const double snr = m.dashSnrDb[0];
    if (!std::isfinite(snr) || m.band < 0 || m.band >= BandCount)
        return std::nullopt;
    Reception r;
    r.callsign = m.callsign;
    r.frequencyHz = quint32(beaconFrequencyHz(m.band));
    r.snrDb = int(std::lround(snr));
    r.slotStartUtcMs = m.slotStartUtcMs();
    return r;
}

} // namespace halvion
