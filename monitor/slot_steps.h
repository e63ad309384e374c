#pragma once
// The steps a slot's analysis takes, each on its own so that it can be read and tested
// alone: find the beacon's pitch (stepping around carriers and other signals), follow the
// tone's envelope, match a callsign's keying and name the station, fit the transmission's
// start, locate the dashes, decide whether the keying is a beacon's, read the dashes'
// levels and estimate how fast the path flutters. SlotAnalyzer runs them in that order.

#include "beacon_callsigns.h"
#include "beacon_keying.h"

#include <array>
#include <complex>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvion::slotsteps {

// Real-to-complex FFT plans by size, made once; one set serves one thread at a time.
class FftPlans {
public:
    struct Plan;
    FftPlans();
    ~FftPlans();
    FftPlans(const FftPlans &) = delete;
    FftPlans &operator=(const FftPlans &) = delete;
    Plan &get(int size);

private:
    std::map<int, std::unique_ptr<Plan>> plans_;
};

// One transform: fill input(), execute(), read power(k) or bin(k).
struct FftPlans::Plan {
    explicit Plan(int n);
    ~Plan();
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    int size;
    float *input();
    void execute();
    double power(int k) const;
    std::complex<double> bin(int k) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

double median(std::vector<double> v);
// Offset of a peak from its middle sample (-0.5..0.5), by a parabola through three log powers.
double parabolicDelta(double left, double centre, double right);

// --- The pitch -------------------------------------------------------------------------

// A tone that might be the beacon, strongest first; carriers are left out.
struct PitchCandidate {
    double hz = 0;
    double power = 0; // mean power in its bin of the averaged spectrum
};

struct PitchSearch {
    std::vector<PitchCandidate> candidates; // at most MaxCandidates, never empty when sound was found
    std::vector<double> carriersHz;         // steady tones recognised as carriers
    double noisePerSample = 0;              // the noise's variance in one sample; 0: no sound
};

// Looks for the beacon's pitch within `rangeHz` of `pitchHz` in a spectrum averaged over the
// window in quarter-second pieces (4 Hz bins at 8 kHz). A peak whose power stays up in
// every piece is a carrier, not a keyed beacon: a beacon is silent for more than a third of
// the window (before its start, the 1-W and 0.1-W dashes, after them), so the quietest
// fifth of its pieces hold the noise. The noise floor is the median bin.
PitchSearch findPitch(const std::vector<float> &x, double fs, double pitchHz, double rangeHz, FftPlans &plans);
inline constexpr int MaxPitchCandidates = 3;
// A tone is a candidate when its mean power stands this far over the floor (4 dB): weaker
// peaks are everywhere in noise, and a beacon even at -18 dB in 2.5 kHz stands 8 dB over
// the floor in a 4 Hz bin averaged over the window (its duty about half).
inline constexpr double CandidateOverFloor = 2.5;
// A peak is a carrier when its quietest fifth of pieces holds at least this share of its
// loudest fifth's power above the noise: a keyed beacon leaves under a tenth there.
inline constexpr double CarrierSteadiness = 0.5;
inline constexpr double SidebandReachHz = 80;

// The tone to a fraction of a hertz near `nearHz` (within `reachHz`), from one transform of
// the whole window.
double refinePitch(const std::vector<float> &x, double fs, double nearHz, double reachHz, FftPlans &plans);

// --- The tone's envelope ---------------------------------------------------------------

// The window mixed down by a tone: the tone's complex amplitude over any stretch is a
// weighted sum of these samples.
class ToneBaseband {
public:
    ToneBaseband(const std::vector<float> &x, double fs, double toneHz);
    int size() const { return int(u_.size()); }
    double rate() const { return fs_; }
    // The Hann-weighted sum of `window.size()` samples centred on `centre`.
    std::complex<double> sum(int centre, const std::vector<float> &window) const;

private:
    std::vector<std::complex<float>> u_;
    double fs_;
};

// A Hann window of `length` samples, and its sum and sum of squares.
struct HannWindow {
    explicit HannWindow(int length);
    std::vector<float> w;
    double sum = 0, sumSq = 0;
};

// Where the keying envelope is sampled: every `hop` samples, each reading centred on its
// sample; times in seconds from the slot's start.
struct FrameGrid {
    double fs = 8000;
    double lead = 1.25;
    int hop = 128;
    int first = 128; // the first reading's centre, in samples
    int frames = 0;
    double timeOf(double k) const { return (first + k * hop) / fs - lead; }
    double framePos(double t) const { return ((t + lead) * fs - first) / hop; }
};

// The tone's power in a 40-ms Hann window at every frame, less the noise's share: the
// keying of a 54-ms element stands out, and a carrier or other CW 50 Hz away and more
// leaks in at -30 dB and less (a plain 40-ms sum lets one 120 Hz away in at -24 dB).
struct KeyingEnvelope {
    FrameGrid grid;
    std::vector<double> power;
    double noise = 0;    // the noise's share removed from each reading (its mean power)
    double halfSeconds = 0.02; // half the window
};
KeyingEnvelope keyingEnvelope(const ToneBaseband &tone, double lead, double noisePerSample);

// The amplitude (0..1, relative to a key-down at full level) a keyed tone leaves in the
// envelope's window centred at time t: the keys' overlaps with the Hann window.
double keyedAmplitudeAt(const std::vector<BeaconKeying::KeyDown> &keys, double t, double halfSeconds);
// A callsign's key-downs (from 0) moved to start `offsetSeconds` into the slot, at full level.
std::vector<BeaconKeying::KeyDown> callsignKeysAt(const std::vector<BeaconKeying::KeyDown> &callsignKeys, double offsetSeconds);

// --- The keying and the station -------------------------------------------------------

// How one callsign, keyed at one speed, correlates with the envelope.
struct CallsignMatch {
    BeaconIndex station = 0;
    std::string callsign;
    double speed = 1.0;          // relative to 22 wpm
    double callsignSeconds = 0;  // start of its first element to end of its last
    double score = -2;           // best within the offsets allowed
    int shift = 0;               // frames
    double scoreAnywhere = -2;   // best anywhere in the window
    int shiftAnywhere = 0;
    std::vector<double> scores;  // per shift within the offsets allowed
};

struct KeyingMatch {
    std::vector<CallsignMatch> all;
    int overall = -1;   // the best of all
    int scheduled = -1; // the schedule's station's best
    int chosen = -1;    // the scheduled one unless another matched clearly better
    int maxShift = 0;
    const CallsignMatch &best() const { return all[std::size_t(chosen)]; }
};

// Correlates the envelope with each callsign's keying at every start, at keyers' speeds
// 6 % either side of 22 wpm (over a two-second callsign 5 % is a whole element).
KeyingMatch matchKeying(const KeyingEnvelope &env, const BeaconCallsigns &callsigns, BeaconIndex expected,
                        double maxOffsetSeconds, double otherStationMargin);
// The callsign's start at `shift`, between frames by a parabola through the scores beside.
double offsetAt(const CallsignMatch &match, int maxShift, const FrameGrid &grid, int shift);

// The station named: the callsign whose keying, at its own best start, leaves the least
// power in its gaps. The schedule's station is taken unless another's leaves clearly less
// (NameMargin beyond what the noise could do), and then only when no other callsign
// correlated better by more than `scheduledLead`: weak, the dashes carry the keying
// whichever callsign went before them. Another station is named only when its callsign
// leaves clearly less (NameMargin beyond the noise's doing, or less at all and a clearly
// better correlation, OtherStationLead) and also correlated with `clockScore`, the
// confidence that tells a clock's error. Otherwise the name is not `confident`: the slot is
// neither station's.
struct Naming {
    int index = -1;      // into the match's list
    bool confident = false;
    double contrast = 1; // the named callsign's
    double elementSeconds = BeaconKeying::ElementSeconds;
    double offsetSeconds = 0;
};
Naming nameStation(const KeyingEnvelope &env, const KeyingMatch &match, BeaconIndex expected, double clockScore,
                   double scheduledLead, std::optional<double> clockStartSeconds = std::nullopt);
// Fading moves the contrast of the right callsign by a few hundredths; a wrong one at its
// best start leaves a tenth and more of the right one's power in its gaps.
inline constexpr double NameMargin = 0.05;
// Within NameMargin and the noise's reach of the best gaps but behind them at all, the
// schedule's station is named only when its callsign also correlated (almost) best: at
// -15 dB the noise moves both readings enough for another callsign to lead on one.
inline constexpr double ScheduledCloseLead = 0.03;
// Another station whose callsign correlated this much better than the schedule's is named
// when its gaps are cleaner at all (as in the same noise two callsigns' scores differ by up
// to 0.15 at -15 dB).
inline constexpr double OtherStationLead = 0.15;
// Below this strength (the callsign's key-down power over the noise in the envelope's
// 37 Hz, about -10 dB in 2.5 kHz) the schedule's station must lead outright on one count.
inline constexpr double WeakCallsign = 6;
// Weak, the schedule's callsign counts as leading on the correlation when it is within
// this of the best. The cleanest gaps are the least of five and more noisy readings, so
// the right callsign weak is often not cleanest outright, and then an outright lead on the
// correlation was asked as well: that lost about one weak beacon in twenty at -10 to
// -15 dB (bench/measure_monitor, seeds 3 and 5), most of them behind by under 0.02. With
// 0.02 no more slots sent by another station were credited to the schedule's on
// bench/measure_hf's tuning seeds; with 0.03 and more there were.
inline constexpr double WeakTie = 0.02;
// Weak, with the clock known from the slots heard lately (`clockStartSeconds`), the
// schedule's callsign is named only when it starts within this of where the clock puts it.
// The beacons key at their slots' starts by GPS; what moves the start from one station to
// the next is the path's length (0 to 70 ms around the world) and the fit (a few ms, tens
// at the weakest). Found where another station's keying and the noise leave its gaps
// cleanest, the schedule's callsign starts anywhere within the second searched: on
// bench/measure_hf's tuning seeds five of six such slots were 0.22 to 0.63 s off, and of
// 1,009 slots heard and rightly named below -10 dB 18 were more than 0.1 s off.
inline constexpr double ClockStartTolerance = 0.15;
// Keyers leave 0.1 to 0.5 s between the callsign and the 100-W dash. Weak, the dash found
// after the right callsign starts within these bounds of its end in 94 % and more of the
// slots (bench/measure_hf's tuning seeds: 97 % at -12 to -3 dB, 94 % below -15 dB); after
// the other callsigns compared, in two thirds, and after the schedule's callsign credited
// with a slot another station sent, in a third. The lower bound is just above the
// search's own start (FirstDashGapFrom), where the callsign's last elements fill the
// second tried. Asked of a weak callsign whose only lead is its gaps, it took 4 of the 10
// slots sent by another station off the schedule's on those seeds and lost 4 of 2,380
// weak and strong slots heard; by the readings logged, a tie within 0.01 instead of
// WeakTie when the dash is out of place would have taken 5 and lost 7.
inline constexpr double DashGapFrom = 0.06, DashGapTo = 0.6;
// Strong, the schedule's callsign is named over one that beat it on either count only when
// the envelope follows its own keying where the two differ: where it is keyed and the other
// is up, and where the other is keyed and it is up, each reading taken over the level of
// the stretches both key near it (so a slow fade across the callsign, or a flutter, weighs
// both sides alike). Returns the first side's mean less the second's: about 1 when the
// first callsign was sent, about -1 when the second was, 0 with no such frames on a side.
// Two callsigns that differ in a few elements (VR2B and OH2B, one dit's worth where one is
// keyed alone) are told apart by it where the correlation and the gaps, summed over the
// whole callsign, leave them within the noise of each other under flutter.
struct CallsignAt {
    std::string callsign;
    double offsetSeconds = 0;
    double elementSeconds = BeaconKeying::ElementSeconds;
};
double keyingDifference(const KeyingEnvelope &env, const CallsignAt &first, const CallsignAt &second);
// A reading counts for one side when that callsign keys it at least this much (of a full
// key-down, through the envelope's window) and the other at most DifferenceUp.
inline constexpr double DifferenceKeyed = 0.9, DifferenceUp = 0.1;
// The level the readings are taken over: the stretches both callsigns key within this of
// each reading (a 2.5-Hz flutter changes the path's gain by half in about 0.1 s, a 0.5-Hz
// one in about 0.5 s), wider when fewer than three such readings are near.
inline constexpr double DifferenceReach[] = {0.25, 0.5, 1.0};

// The schedule's callsign, right, leaves its gaps clean but for the noise; another's, at
// its best start, leaves a fifth of its power and more there.
inline constexpr double CleanGaps = 0.12;
// How many stations, by their best correlation, are compared by their keying's gaps.
inline constexpr int NamedCandidates = 5;

// --- The start ------------------------------------------------------------------------

// The transmission's start (the first key-down's leading edge at half amplitude) and the
// keyer's element length, fitted to the envelope near a first guess: the modelled envelope
// of the callsign's keying is slid in steps of a millisecond and stretched in steps of a
// quarter per cent, and the best correlation wins. The correlation alone is late by the
// square-law envelope's asymmetric edges and off by the keying speed's misfit.
struct StartFit {
    double offsetSeconds = 0;
    double elementSeconds = BeaconKeying::ElementSeconds;
};
StartFit fitStart(const KeyingEnvelope &env, const std::string &callsign, double elementSeconds, double guessSeconds);

// --- The dashes ----------------------------------------------------------------------

// The tone's power in 0.1-s Hann windows every 10 ms, for finding the dashes.
struct NarrowEnvelope {
    double fs = 8000, lead = 1.25;
    int step = 80;
    std::vector<double> power;
    double noise = 0; // mean power of noise alone in one reading
    int indexOf(double t) const;
    // Mean power above the noise over [t, t + length).
    double boxMean(double t, double length) const;
};
NarrowEnvelope narrowEnvelope(const ToneBaseband &tone, double lead, double noisePerSample);

struct DashPlaces {
    std::array<double, BeaconKeying::DashCount> starts{};
    double dashLength = BeaconKeying::DashSeconds;
    double period = BeaconKeying::DashSeconds + 3 * BeaconKeying::ElementSeconds; // 100-W dash to 10-W dash
};
// Where the 100-W dash starts after a callsign ending at `callsignEnd`: the strongest second
// of the keying envelope starting between FirstDashGapFrom and FirstDashGapTo after it.
double firstDashStart(const KeyingEnvelope &env, double callsignEnd);
inline constexpr double FirstDashGapFrom = 0.05, FirstDashGapTo = 1.0;

// The dashes after a callsign ending at `callsignEnd`: the 100-W dash as the strongest
// second within a second of it, timed by its edges when strong; the 10-W dash after it,
// near three of the keyer's elements later, which gives the period the keyer keeps for the
// two below.
DashPlaces locateDashes(const NarrowEnvelope &narrow, const KeyingEnvelope &env, double callsignEnd, double elementSeconds);

// --- Heard ---------------------------------------------------------------------------

// How the envelope follows the transmission's keying: `contrast` the power where the key
// is up (inside and around the callsign, the gaps, the 1-W and 0.1-W dashes) as a share of
// the power where it is down at full level (the callsign and the 100-W dash), `strength`
// the latter over the noise's share. Neither asks the strength to stay put while the key
// is down, so a path that flutters fits as well as a steady one.
struct KeyingContrast {
    double contrast = 1; // the larger of the two below
    double callsignContrast = 1; // key-up power around and within the callsign
    double dashContrast = 1;     // key-up power between and after the dashes, the 1-W and 0.1-W dashes
    double strength = 0;
};
KeyingContrast keyingContrast(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys,
                              double offsetSeconds, const DashPlaces &dashes);

// The callsign's part of the contrast alone, for telling callsigns apart: at its best
// start another station's keying leaves power where the one matched has its gaps.
struct ContrastReading {
    double contrast = 1;
    double spread = 1;   // how far noise alone moves it (one standard deviation)
    double strength = 0; // the callsign's key-down power over the noise's share
};
ContrastReading callsignContrast(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys,
                                 double offsetSeconds);

// How well the callsign, the 100-W dash and the drop to the 10-W dash, as one pattern with a
// strength drifting across it, fit the envelope: the multiple correlation. For the log.
double identityScore(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys,
                     double offsetSeconds, const DashPlaces &dashes);

// --- Levels ---------------------------------------------------------------------------

struct DashReading {
    double snrDb = NAN;      // in 2.5 kHz; NaN when it stood no higher than the noise
    double peakOverNoiseDb = -100; // the strongest bin near the tone over the noise per bin
    double peakHz = 0;
    double noisePerBin = 0;
    double noiseDb = NAN;    // the noise in 2.5 kHz, dB relative to full scale
};
// Reads one dash from [from, to) samples: the power within `spreadHz` of the tone (at least
// the transform's own resolution), less the noise the bins around it hold; the strongest
// bin within `searchHz` of the tone tells whether it stood out at all.
// Below this spread (Hz) a dash's power stays in its strongest bin.
inline constexpr double FlutterBandFrom = 0.6;
DashReading readDash(const std::vector<float> &x, double fs, int from, int to, double toneHz, double searchHz,
                     double spreadHz, FftPlans &plans);

// --- Flutter --------------------------------------------------------------------------

// The path's Doppler spread (Hz, twice the standard deviation of a Gaussian spectrum) from
// how fast the tone's complex amplitude loses its likeness to itself over the key-down
// stretches of the callsign and the two strongest dashes; NaN when the tone is too weak to
// tell.
double estimateFlutter(const ToneBaseband &tone, double lead, double noisePerSample,
                       const std::vector<BeaconKeying::KeyDown> &keys);

} // namespace halvion::slotsteps
