#include "slot_analyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvion {

using namespace slotsteps;

SlotAnalyzer::SlotAnalyzer(ToneSearch search, BeaconCallsigns callsigns)
    : search_(search), callsigns_(std::move(callsigns))
{
}
SlotAnalyzer::~SlotAnalyzer() = default;

SlotMeasurement SlotAnalyzer::analyze(const SlotWindow &window)
{
    SlotMeasurement m;
    lastFit_ = {};
    m.slotNumber = window.slotNumber;
    m.band = window.band;
    m.expected = window.expected;

    const double fs = window.sampleRate;
    const std::vector<float> &x = window.samples;
    const int n = int(x.size());
    const double lead = SlotWindow::LeadSeconds;
    if (!(fs >= 2 * (search_.pitchHz + search_.rangeHz + 300)) || n < int(SlotWindow::SpanSeconds * fs) - 1)
        return m;

    // The pitch: the keyed tones in the search range, carriers stepped around.
    const PitchSearch pitch = findPitch(x, fs, search_.pitchHz, search_.rangeHz, plans_);
    if (!(pitch.noisePerSample > 0) || pitch.candidates.empty())
        return m;

    // The keying and the station, at each candidate pitch; the one whose callsign matched
    // best is the beacon's. The strongest is tried first and, when its callsign matched with
    // the confidence that tells the clock, it is taken without trying the others.
    struct Heard {
        double toneHz = 0;
        KeyingEnvelope env;
        KeyingMatch match;
    };
    Heard best;
    constexpr double WeakerPitchLead = 0.05;
    for (const PitchCandidate &candidate : pitch.candidates) {
        Heard h;
        h.toneHz = refinePitch(x, fs, candidate.hz, 3.0, plans_);
        h.env = keyingEnvelope(ToneBaseband(x, fs, h.toneHz), lead, pitch.noisePerSample);
        h.match = matchKeying(h.env, callsigns_, window.expected, MaxOffsetSeconds, OtherStationMargin);
        if (h.match.all.empty())
            continue;
        // A weaker tone must match clearly better to be taken over a stronger one.
        if (best.match.all.empty() || h.match.best().score > best.match.best().score + WeakerPitchLead)
            best = std::move(h);
        if (best.match.best().score >= ClockScore)
            break;
    }
    if (best.match.all.empty())
        return m;
    m.toneHz = best.toneHz;
    const KeyingEnvelope &env = best.env;
    const KeyingMatch &match = best.match;
    const Naming naming = nameStation(env, match, window.expected, ClockScore, ScheduledLead, window.clockStartSeconds);
    const CallsignMatch &chosen = match.all[std::size_t(naming.index)];
    // The clock: where the window's clock stands by the best callsign anywhere in it (a
    // station sends in the slots the schedule gives it on this band, the nearest is taken),
    // and the transmission's start in this slot.
    const CallsignMatch *anywhere = &match.all.front();
    for (const CallsignMatch &c : match.all)
        if (c.scoreAnywhere > anywhere->scoreAnywhere)
            anywhere = &c;
    if (anywhere->scoreAnywhere >= ClockScore) {
        qint64 slotsAway = (qint64(window.expected) - anywhere->station) % BeaconCount; // this slot minus its slot
        if (slotsAway > BeaconCount / 2)
            slotsAway -= BeaconCount;
        if (slotsAway <= -BeaconCount / 2)
            slotsAway += BeaconCount;
        m.clockErrorSeconds = double(slotsAway) * SlotTiming::SlotMs / 1000.0 + anywhere->shiftAnywhere * env.grid.hop / fs;
    }
    m.offsetSeconds = naming.offsetSeconds;
    const auto callsignKeys = BeaconKeying::callsignKeying(chosen.callsign, naming.elementSeconds);

    // The dashes, and whether the keying is a beacon's.
    const ToneBaseband tone(x, fs, m.toneHz);
    const NarrowEnvelope narrow = narrowEnvelope(tone, lead, pitch.noisePerSample);
    const DashPlaces dashes = locateDashes(narrow, env, m.offsetSeconds + callsignKeys.back().end, naming.elementSeconds);
    const KeyingContrast contrast = keyingContrast(env, callsignKeys, m.offsetSeconds, dashes);
    lastFit_ = {1 - contrast.contrast, contrast.strength};
    const bool beaconKeying = lastFit_.fit >= KeyingFitThreshold && lastFit_.strength >= KeyingStrengthThreshold;
    // Another station's callsign is taken as heard only when it also matched with the
    // confidence that tells a clock's error, the scheduled one's only when no other callsign
    // matched much better; in between, the slot is neither station's, and names none.
    m.keyingFound = beaconKeying && naming.confident;
    if (m.keyingFound) {
        m.identified = chosen.station;
        m.callsign = chosen.callsign;
    }
    m.identityScore = identityScore(env, callsignKeys, m.offsetSeconds, dashes);

    // The flutter, from the callsign and the two strongest dashes.
    if (m.keyingFound) {
        std::vector<BeaconKeying::KeyDown> keyed = callsignKeysAt(callsignKeys, m.offsetSeconds);
        for (int d = 0; d < 2; ++d)
            keyed.push_back({dashes.starts[std::size_t(d)], dashes.starts[std::size_t(d)] + dashes.dashLength,
                             BeaconKeying::DashPowerRatio[std::size_t(d)], d});
        m.flutterHz = estimateFlutter(tone, lead, pitch.noisePerSample, keyed);
    }

    // The levels, from the 100-W dash down while each is heard.
    constexpr double Margin = 0.05; // left out at either end of a dash's transform
    double dashHz = m.toneHz;
    double searchHz = 3.0;
    bool stillHeard = true;
    for (int d = 0; d < BeaconKeying::DashCount; ++d) {
        const std::size_t di = std::size_t(d);
        const int from = std::max(0, int(std::lround((dashes.starts[di] + Margin + lead) * fs)));
        const int to = std::min(n, int(std::lround((dashes.starts[di] + dashes.dashLength - Margin + lead) * fs)));
        const DashReading r = readDash(x, fs, from, to, dashHz, searchHz, m.flutterHz, plans_);
        if (!(r.noisePerBin > 0))
            break;
        if (d == 0)
            m.noiseDb = r.noiseDb;
        if (!m.keyingFound)
            break; // no callsign, no beacon: there are no dashes to read
        m.dashSnrDb[di] = r.snrDb;
        // Each dash is sent 10 dB below the one before; one read within 2 dB of it has
        // caught the dash before it, and is not heard (a fast deep fade can lift a dash by
        // up to 7 dB over the second between two, never by 8).
        const bool caughtTheOneBefore = d > 0 && std::isfinite(m.dashSnrDb[di - 1]) && std::isfinite(m.dashSnrDb[di]) &&
                                        m.dashSnrDb[di] > m.dashSnrDb[di - 1] - 2.0;
        if (caughtTheOneBefore)
            m.dashSnrDb[di] = NAN;
        const bool heard = r.peakOverNoiseDb >= HeardThresholdDb && !caughtTheOneBefore;
        if (heard && stillHeard) {
            ++m.dashesHeard;
            dashHz = r.peakHz;
            searchHz = 1.5;
            if (d == 0)
                m.toneHz = dashHz;
        } else {
            stillHeard = false;
        }
    }
    return m;
}

} // namespace halvion
