#pragma once
// What an HF path does to a beacon between its transmitter and the receiver's audio, for
// the monitor's tests and measurements: two-path Rayleigh fading whose paths each have a
// Gaussian Doppler spectrum (the Watterson model), a path delay, a slow log-normal swing
// over the slot, and what else shares the passband: other CW, a steady or drifting
// carrier, static crashes and a talking SSB station. The transmitter is keyed by a keyer
// of its own (linear 5-ms rise and fall), not by the analysis' model of the keying, so the
// start it reports is the first key-down's leading edge at half amplitude.

#include "monitor_signal.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace halvion::testsignal {

// A fading condition: the Doppler spread (twice the Gaussian spectrum's standard
// deviation, Hz) and the second path's delay. Spread 0: no fading.
struct HfPath {
    const char *name = "no fading";
    double spreadHz = 0;
    double delayMs = 0;
};

inline constexpr HfPath NoFading{"no fading", 0, 0};
inline constexpr HfPath GoodPath{"good 0.1 Hz / 0.5 ms", 0.1, 0.5};
inline constexpr HfPath ModeratePath{"moderate 0.5 Hz / 1 ms", 0.5, 1.0};
inline constexpr HfPath PoorPath{"poor 1 Hz / 2 ms", 1.0, 2.0};
inline constexpr HfPath AuroralPath{"flutter 2.5 Hz / 2 ms", 2.5, 2.0};
inline constexpr HfPath FlutterPath{"flutter 10 Hz / 2 ms", 10.0, 2.0};

// One path's complex gain over `count` samples at `rate`, mean power `power`: complex white
// noise through a Gaussian filter at a low rate (twenty times the spread or more), then
// interpolated. A Gaussian impulse response exp(-t^2 / 2 s^2) has the power spectrum
// exp(-f^2 / 2 sf^2) with sf = 1 / (2 pi sqrt(2) s).
inline std::vector<std::complex<double>> pathGain(std::size_t count, double rate, double spreadHz, double power, Noise &random)
{
    std::vector<std::complex<double>> out(count);
    if (spreadHz <= 0) {
        const double phase = 2 * std::numbers::pi * random.uniform();
        std::fill(out.begin(), out.end(), std::polar(std::sqrt(power), phase));
        return out;
    }
    const double sigmaF = spreadHz / 2;
    const double sigmaT = 1 / (2 * std::numbers::pi * std::sqrt(2.0) * sigmaF);
    const double lowRate = std::max(20.0, 20 * spreadHz);
    const int half = int(std::ceil(4 * sigmaT * lowRate));
    std::vector<double> taps(std::size_t(2 * half + 1));
    double energy = 0;
    for (int i = -half; i <= half; ++i) {
        const double t = i / lowRate;
        taps[std::size_t(i + half)] = std::exp(-t * t / (2 * sigmaT * sigmaT));
        energy += taps[std::size_t(i + half)] * taps[std::size_t(i + half)];
    }
    for (double &t : taps)
        t *= std::sqrt(power / energy);
    const std::size_t lowCount = std::size_t(double(count) / rate * lowRate) + 3;
    std::vector<std::complex<double>> white(lowCount + taps.size());
    for (auto &w : white)
        w = {random.gaussian() / std::sqrt(2.0), random.gaussian() / std::sqrt(2.0)};
    std::vector<std::complex<double>> low(lowCount);
    for (std::size_t k = 0; k < lowCount; ++k) {
        std::complex<double> s = 0;
        for (std::size_t j = 0; j < taps.size(); ++j)
            s += taps[j] * white[k + j];
        low[k] = s;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double at = double(i) / rate * lowRate;
        const std::size_t k = std::min(std::size_t(at), lowCount - 2);
        const double u = at - double(k);
        out[i] = (1 - u) * low[k] + u * low[k + 1];
    }
    return out;
}

// The keyer: each key-down rises linearly over 5 ms from its start and falls over 5 ms
// from its end, so it stands at half amplitude 2.5 ms after each.
inline constexpr double KeyerRampSeconds = 0.005;

inline std::vector<double> keyedAmplitude(std::size_t count, double rate, double firstSampleSeconds,
                                          const std::vector<BeaconKeying::KeyDown> &keys, double offsetSeconds)
{
    std::vector<double> a(count, 0.0);
    for (const auto &key : keys) {
        const double t0 = key.start + offsetSeconds, t1 = key.end + offsetSeconds;
        const long from = std::max(0L, long(std::floor((t0 - firstSampleSeconds) * rate)));
        const long to = std::min(long(count), long(std::ceil((t1 + KeyerRampSeconds - firstSampleSeconds) * rate)) + 1);
        const double level = std::sqrt(key.powerRatio);
        for (long i = from; i < to; ++i) {
            const double t = firstSampleSeconds + double(i) / rate;
            const double up = std::clamp((t - t0) / KeyerRampSeconds, 0.0, 1.0);
            const double down = std::clamp(1 - (t - t1) / KeyerRampSeconds, 0.0, 1.0);
            a[std::size_t(i)] = std::max(a[std::size_t(i)], level * std::min(up, down));
        }
    }
    return a;
}

// A keyed tone through a faded path, added to `out`: the two paths' gains (half the power
// each) and the slow swing in dB as a straight line over the window. Returns the complex
// envelope actually received (its |.|^2 / 2 is the tone's power at each sample, with the
// amplitude `amplitude`).
struct FadedTone {
    std::vector<double> power; // received power of the tone at each sample
};

inline FadedTone addFadedTone(std::vector<float> &out, double rate, double firstSampleSeconds, const std::vector<double> &keyed,
                              double amplitude, double toneHz, double driftHzPerSecond, const HfPath &path, double slowDbStart,
                              double slowDbEnd, Noise &random)
{
    const std::size_t n = out.size();
    FadedTone result;
    result.power.assign(n, 0.0);
    const int delay = int(std::lround(path.delayMs / 1000 * rate));
    std::vector<std::complex<double>> g1, g2;
    if (path.spreadHz > 0) {
        g1 = pathGain(n, rate, path.spreadHz, 0.5, random);
        g2 = pathGain(n, rate, path.spreadHz, 0.5, random);
    }
    const double phase0 = 2 * std::numbers::pi * random.uniform();
    for (std::size_t i = 0; i < n; ++i) {
        const double t = firstSampleSeconds + double(i) / rate;
        const double a1 = keyed[i];
        const double a2 = i >= std::size_t(delay) ? keyed[i - std::size_t(delay)] : 0.0;
        if (a1 == 0 && a2 == 0)
            continue;
        std::complex<double> b = a1;
        if (path.spreadHz > 0) {
            const double delayPhase = -2 * std::numbers::pi * toneHz * delay / rate;
            b = g1[i] * a1 + g2[i] * a2 * std::polar(1.0, delayPhase);
        }
        const double u = double(i) / double(n);
        const double slow = std::pow(10, (slowDbStart + (slowDbEnd - slowDbStart) * u) / 20);
        b *= amplitude * slow;
        const double phase = phase0 + 2 * std::numbers::pi * (toneHz * t + 0.5 * driftHzPerSecond * t * t);
        out[i] += float((b * std::polar(1.0, phase)).real());
        result.power[i] = std::norm(b) / 2;
    }
    return result;
}

// What shares the passband with the beacon, each relative to the beacon's own mean
// strength (the callsign's SNR before fading) or to the noise.
struct Qrm {
    std::optional<double> otherCwOffsetHz;   // from the beacon's pitch, either side
    double otherCwDb = 15;                   // over the beacon
    std::optional<double> carrierOffsetHz;
    double carrierDb = 10;                   // over the beacon
    double carrierDriftHzPerSecond = 0;
    bool staticCrashes = false;
    bool ssb = false;
    double ssbDb = 6;                        // over the noise in 2.5 kHz while talking
};

// A slot as the receiver hears it, with what was really sent and received.
struct HfSlotTruth {
    BeaconIndex sender = -1;    // -1: no beacon
    double sentSnrDb = 0;       // the beacon's mean SNR before fading, 2.5 kHz
    double callsignSnrDb = NAN; // mean power over the callsign's key-downs after fading
    std::array<double, BeaconKeying::DashCount> dashSnrDb{NAN, NAN, NAN, NAN}; // over each dash, after fading
    double startSeconds = NAN;  // first key-down's leading edge at half amplitude
    double toneHz = 0;
    double spreadHz = 0;
};

struct HfBeacon {
    BeaconIndex sender = -1;
    double snrDb = 0;
    double toneHz = 600;
    double offsetSeconds = 0;   // where the keyer starts its first key-down's rise
    double wpm = 22;
    double wordGapSeconds = 7 * BeaconKeying::ElementSeconds;
    double slowDbStart = 0, slowDbEnd = 0;
};

// Static crashes: an impulse every second or so, rising at once and decaying over a few
// to a few tens of milliseconds, 15-35 dB above the noise in 2.5 kHz at their peak.
inline void addStaticCrashes(std::vector<float> &out, double rate, Noise &random)
{
    const double sigma = std::sqrt(NoiseIn2500 * rate / 5000.0);
    double t = random.uniform();
    const double seconds = double(out.size()) / rate;
    while (t < seconds) {
        const double peak = sigma * std::pow(10, (15 + 20 * random.uniform()) / 20);
        const double decay = 0.003 + 0.03 * random.uniform();
        const long from = long(t * rate), to = std::min(long(out.size()), long((t + 6 * decay) * rate));
        for (long i = from; i < to; ++i)
            out[std::size_t(i)] += float(peak * std::exp(-(double(i) / rate - t) / decay) * random.gaussian());
        t += -std::log(std::max(random.uniform(), 1e-9)) * 1.0;
    }
}

// A talking SSB station on or near the frequency: noise shaped by syllables (bursts of a
// tenth to a third of a second with short pauses, and longer pauses between phrases).
inline void addSsb(std::vector<float> &out, double rate, double levelDb, Noise &random)
{
    const double sigma = std::sqrt(NoiseIn2500 * rate / 5000.0 * std::pow(10, levelDb / 10));
    double t = -0.2 * random.uniform();
    const double seconds = double(out.size()) / rate;
    // A gentle low-pass so the voice is not white: one pole near 1.5 kHz.
    const double a = std::exp(-2 * std::numbers::pi * 1500 / rate);
    double state = 0;
    while (t < seconds) {
        const double syllable = 0.1 + 0.25 * random.uniform();
        const double loud = std::pow(10, (-6 + 8 * random.uniform()) / 20);
        const long from = std::max(0L, long(t * rate)), to = std::min(long(out.size()), long((t + syllable) * rate));
        for (long i = from; i < to; ++i) {
            const double u = (double(i) / rate - t) / syllable;
            state = a * state + (1 - a) * random.gaussian() * 2.2;
            out[std::size_t(i)] += float(sigma * loud * std::sin(std::numbers::pi * u) * state);
        }
        t += syllable + (random.uniform() < 0.15 ? 0.4 + 0.8 * random.uniform() : 0.03 + 0.1 * random.uniform());
    }
}

// Fills a window of a slot (its first sample `firstSampleSeconds` from the slot's start)
// with the beacon through the path, the QRM and white noise; returns the truth.
inline HfSlotTruth fillHfSlot(std::vector<float> &out, double rate, double firstSampleSeconds, const HfBeacon &beacon,
                              const HfPath &path, const Qrm &qrm, Noise &random)
{
    HfSlotTruth truth;
    truth.sender = beacon.sender;
    truth.sentSnrDb = beacon.snrDb;
    truth.toneHz = beacon.toneHz;
    truth.spreadHz = path.spreadHz;
    const std::size_t n = out.size();
    if (beacon.sender >= 0) {
        BeaconKeying::Timing timing;
        timing.elementSeconds = 1.2 / beacon.wpm;
        timing.wordGapSeconds = beacon.wordGapSeconds;
        timing.dashGapSeconds = 3 * timing.elementSeconds;
        const auto keys = BeaconKeying::transmission(BeaconCatalogue::beacon(beacon.sender).callsign, timing);
        const auto keyed = keyedAmplitude(n, rate, firstSampleSeconds, keys, beacon.offsetSeconds);
        const FadedTone tone = addFadedTone(out, rate, firstSampleSeconds, keyed, amplitudeFor(beacon.snrDb), beacon.toneHz, 0,
                                            path, beacon.slowDbStart, beacon.slowDbEnd, random);
        truth.startSeconds = keys.front().start + beacon.offsetSeconds + KeyerRampSeconds / 2;
        // Mean power over a stretch between its half-amplitude points, as SNR in 2.5 kHz.
        const auto meanDb = [&](double from, double to) {
            const long i0 = std::max(0L, long(std::lround((from - firstSampleSeconds) * rate)));
            const long i1 = std::min(long(n), long(std::lround((to - firstSampleSeconds) * rate)));
            double s = 0;
            for (long i = i0; i < i1; ++i)
                s += tone.power[std::size_t(i)];
            return 10 * std::log10(std::max(s / double(std::max(1L, i1 - i0)), 1e-30) / NoiseIn2500);
        };
        double callsignPower = 0, callsignLength = 0;
        for (const auto &key : keys) {
            const double from = key.start + beacon.offsetSeconds + KeyerRampSeconds / 2,
                         to = key.end + beacon.offsetSeconds + KeyerRampSeconds / 2;
            if (key.dash >= 0) {
                truth.dashSnrDb[std::size_t(key.dash)] = meanDb(from, to);
            } else {
                callsignPower += std::pow(10, meanDb(from, to) / 10) * (to - from);
                callsignLength += to - from;
            }
        }
        truth.callsignSnrDb = 10 * std::log10(callsignPower / callsignLength);
    }
    const double beaconAmplitude = amplitudeFor(beacon.snrDb);
    if (qrm.otherCwOffsetHz) {
        static constexpr std::string_view Texts[] = {"CQ CQ DE DL1ABC DL1ABC K", "UR RST 599 599 NAME HANS QTH BERLIN",
                                                     "CQ TEST EA8XYZ TEST", "TNX FER QSO 73 ES GL", "QRZ DE JA1XYZ K"};
        std::string text;
        while (text.size() < 80) {
            text += Texts[std::size_t(random.uniform() * std::size(Texts)) % std::size(Texts)];
            text += ' ';
        }
        const double wpm = 15 + 15 * random.uniform();
        const auto sent = textKeying(text, wpm);
        const double shift = -random.uniform() * std::max(0.0, sent.back().end - double(n) / rate) + firstSampleSeconds;
        const auto keyed = keyedAmplitude(n, rate, firstSampleSeconds, sent, shift);
        addFadedTone(out, rate, firstSampleSeconds, keyed, beaconAmplitude * std::pow(10, qrm.otherCwDb / 20),
                     beacon.toneHz + *qrm.otherCwOffsetHz, 0, path, 0, 0, random);
    }
    if (qrm.carrierOffsetHz) {
        const std::vector<double> on(n, 1.0);
        addFadedTone(out, rate, firstSampleSeconds, on, beaconAmplitude * std::pow(10, qrm.carrierDb / 20),
                     beacon.toneHz + *qrm.carrierOffsetHz, qrm.carrierDriftHzPerSecond, NoFading, 0, 0, random);
    }
    if (qrm.staticCrashes)
        addStaticCrashes(out, rate, random);
    if (qrm.ssb)
        addSsb(out, rate, qrm.ssbDb, random);
    addNoise(out, rate, random);
    return truth;
}

} // namespace halvion::testsignal
