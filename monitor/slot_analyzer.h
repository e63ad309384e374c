#pragma once
// Measures one slot window: finds the beacon's tone near the pitch (stepping around
// carriers and other signals), names the station by the keying of its callsign and times
// the transmission's start, finds the four dashes where they are, decides whether the
// keying is a beacon's, reads each dash and how fast the path flutters. The steps are in
// slot_steps.h. Runs on a worker thread; one analyzer serves one thread at a time.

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
    // A slot is heard only when a callsign's keying was found: where the transmission as
    // the station sends it keeps the key up (around and within the callsign, between the
    // dashes, the 1-W and 0.1-W dashes 20 and 30 dB down) the tone holds at most
    // 1 - KeyingFitThreshold of the power it holds where the key is down at full level
    // (the callsign, the 100-W dash), each part on its own; and that power stands at least
    // KeyingStrengthThreshold times the noise's share in the envelope's 37 Hz (about
    // -20 dB in 2.5 kHz). Nothing asks the strength to stay put while the key is down, so
    // fading at any rate passes; a carrier fills the gaps, other CW and a carrier keyed at
    // random leave their own keying in them. Chosen from bench/measure_monitor's "not a
    // beacon" table (180 slots a row at -15..+15 dB, seed 2026): among slots strong
    // enough, a carrier keyed at random reached a fit of 0.84 at -15 dB and 0.81 above,
    // other CW 0.76, a steady carrier 0.80; beacons fitted at 0.93 or better in 99 slots
    // of 100 from +20 to -6 dB (1.00 in the median), 0.80 at -10 and -12 dB, 0.66 at
    // -15 dB (medians 0.99 and 0.97). The margin to the random carrier is thin, as it
    // was with the earlier fit.
    static constexpr double KeyingFitThreshold = 0.86;
    // Noise alone reached a strength of 0.49 and noise bursts 0.58 at most; a beacon's
    // median is 1.6 at -15 dB and one in ten falls below 0.76. The 100-W dash's own test
    // in its bin (HeardThresholdDb) keeps noise bursts out as well.
    static constexpr double KeyingStrengthThreshold = 0.6;
    // The keying matched is the schedule's station's unless another callsign correlated
    // better by this much: the schedule says which station is by far the likeliest, and in
    // the same noise two callsigns' scores differ by up to 0.15 at -15 dB. Which station
    // the slot is then named for is decided by the callsigns' gaps (slotsteps::nameStation);
    // another station is logged as heard only when its score also reaches ClockScore.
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

    // How the last slot analysed fitted a beacon's transmission: `fit` one less the share
    // of the key-down power found where the key is up (1: clean gaps), `strength` the
    // key-down power over the noise's share. For measurements.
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
