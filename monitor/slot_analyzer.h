#pragma once
// Measures one slot window: finds the CW tone near the pitch, takes the noise floor
// beside it, identifies the station by the keying of its callsign and the time the
// transmission started, finds the four dashes where they are in the tone's envelope
// and measures each. Runs on a worker thread; one analyzer serves one thread at a time.

#include "beacon_callsigns.h"
#include "slot_measurement.h"
#include "slot_steps.h"
#include "slot_window.h"

namespace halvion {

struct ToneSearch {
    double pitchHz = 600;  // the receiver's CW pitch
    double rangeHz = 300;  // searched either side of it
};

class SlotAnalyzer {
public:
    // A dash counts as heard when its tone stands this far above the noise in its own
    // ~1 Hz bin (about -21.5 dB in a 2.5 kHz bandwidth). Chosen from noise alone: over
    // 5,000 slots the strongest bin where the 100-W dash would be stood 7.2 dB up in the
    // median, 11.2 dB in one slot of a thousand and above 12 dB once, never 12.5 dB: fewer
    // than one false "heard" in 5,000 slots (a day of listening has 8,640).
    static constexpr double HeardThresholdDb = 12.5;
    // A slot is heard only when a callsign's keying was found: the whole transmission as
    // the station sends it (callsign, dashes, silences), its strength free to follow a
    // fade, explains at least this share (as a correlation) of what stands above the
    // noise in the envelope, and at least KeyingStrengthThreshold times the variance
    // noise alone leaves. Chosen from bench/measure_monitor's "not a beacon" table (300
    // slots a row at -15, -10, -5, +5 and +15 dB, seed 2026) and its beacons' fit table:
    // a carrier keyed on and off at random reached a fit of 0.70 from -10 dB up and other
    // CW 0.60, their own keying left unexplained; at -15 dB, where they hardly stand above
    // the noise, the fit spreads, but among slots strong enough to pass it stayed at or
    // below 0.86 for the random carrier and 0.80 for CW. Beacons fitted at 0.90 or better
    // in every slot from +20 to -6 dB (0.96-0.99 in the median; fades, gaps and keying
    // speed varied), so the threshold sits between. Weaker beacons spread lower: at -15 dB
    // the median is 0.93 and one slot in ten falls below 0.69. On two seeds it was not
    // chosen on (7 and 4242) the random carrier's best strong enough slot fitted at 0.88
    // and 0.86 and the worst beacon at -6 dB at 0.88: the margin is thin both ways, though
    // no slot fell on the wrong side.
    static constexpr double KeyingFitThreshold = 0.86;
    // Noise alone and a steady carrier (the constant takes the carrier, the pattern only
    // noise) reached a strength of 0.20 at most at any level; a beacon's median is 0.56
    // at -15 dB and 1.34 at -12 dB. Noise bursts can fit well, the noise itself swelling,
    // but bring no tone: the 100-W dash's own test in its bin (HeardThresholdDb) keeps
    // them out.
    static constexpr double KeyingStrengthThreshold = 0.6;
    // Another station's callsign names the slot only when it beats the scheduled
    // station's by this much: the schedule says which station is by far the likeliest,
    // and in the same noise two callsigns' scores differ by up to 0.15 at -15 dB. It is
    // logged as that station heard only when its score also reaches ClockScore.
    static constexpr double OtherStationMargin = 0.15;
    // Weak, the dashes carry the fit whichever callsign went before them, so the
    // scheduled station is credited only when no other callsign matched more than this
    // much better than its own. At -12 and -15 dB a station sending in another's slot
    // was otherwise now and then credited to the scheduled one; with 0.1 it never was
    // (tst_monitor, 108 slots), and no beacon in its own slot was lost; with none at all
    // one in twenty at -15 dB was.
    static constexpr double ScheduledLead = 0.1;
    // A callsign anywhere in the window that matched this well (callsign alone) tells
    // where the clock stands, even seconds off: over the whole window the best
    // non-beacon callsign score reached 0.6, a beacon's is 0.8 and more from 0 dB up.
    static constexpr double ClockScore = 0.72;
    // How far a transmission may start from the slot's start by the PC clock.
    static constexpr double MaxOffsetSeconds = 1.0;

    explicit SlotAnalyzer(ToneSearch search = {}, BeaconCallsigns callsigns = BeaconCallsigns::standard());
    ~SlotAnalyzer();
    SlotAnalyzer(const SlotAnalyzer &) = delete;
    SlotAnalyzer &operator=(const SlotAnalyzer &) = delete;

    SlotMeasurement analyze(const SlotWindow &window);

    // How the last slot analysed fitted a beacon's transmission: `fit` the share (as a
    // correlation, 0..1) of what stood above the noise that the transmission explained,
    // `strength` the variance it explained over what noise alone leaves. For measurements.
    struct KeyingFit {
        double fit = 0;
        double strength = 0;
    };
    KeyingFit lastKeyingFit() const { return lastFit_; }

private:
    ToneSearch search_;
    BeaconCallsigns callsigns_;
    slotsteps::FftPlans plans_;
    KeyingFit lastFit_;
};

} // namespace halvion
