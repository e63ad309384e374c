// The reading steps: each dash's level, and how fast the path flutters.

#include "slot_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvion::slotsteps {

namespace {

int ceilPow2(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

DashReading readDash(const std::vector<float> &x, double fs, int from, int to, double toneHz, double searchHz, double spreadHz,
                     FftPlans &plans)
{
    DashReading r;
    const int len = to - from;
    if (len < fs / 4 || from < 0 || to > int(x.size()))
        return r;
    FftPlans::Plan &dft = plans.get(ceilPow2(2 * len));
    const double binHz = fs / dft.size;
    const int half = dft.size / 2;
    const auto binOf = [&](double hz) { return std::clamp(int(std::lround(hz / binHz)), 1, half - 1); };

    // The noise per bin: the median bin within 250 Hz, the dash's own 40 Hz either side left
    // out (an exponential's mean is its median over ln 2), read through a Hann window: the
    // plain transform's sidelobes fall only as 1 / f, and a carrier or other CW +10 dB over
    // the dash 120 Hz away lifted half the bins there by a dB or two. Noise of variance s2
    // holds s2 * sum(w^2) in a windowed bin and s2 * len in a plain one.
    // The window's cosine by a turning phasor: a dash is tens of thousands of samples at
    // 48 kHz, read four times a slot.
    double hannSumSq = 0;
    const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi / (len + 1));
    std::complex<double> phasor = turn;
    for (int i = 0; i < len; ++i, phasor *= turn) {
        const double w = 0.5 - 0.5 * phasor.real();
        dft.input()[i] = float(w * x[std::size_t(from + i)]);
        hannSumSq += w * w;
    }
    std::fill(dft.input() + len, dft.input() + dft.size, 0.0f);
    dft.execute();
    std::vector<double> noise;
    for (int k = binOf(toneHz - 250); k <= binOf(toneHz + 250); ++k)
        if (std::abs(k * binHz - toneHz) >= 40)
            noise.push_back(dft.power(k));
    r.noisePerBin = median(noise) / std::numbers::ln2 * len / hannSumSq;

    std::copy(x.begin() + from, x.begin() + to, dft.input());
    std::fill(dft.input() + len, dft.input() + dft.size, 0.0f);
    dft.execute();
    // Whether the dash stood out at all is still judged against the plain transform's own
    // bins, as the threshold was set on them: the windowed floor lies lower beside a strong
    // tone, and would let noise near a weak dash pass for it.
    noise.clear();
    for (int k = binOf(toneHz - 250); k <= binOf(toneHz + 250); ++k)
        if (std::abs(k * binHz - toneHz) >= 40)
            noise.push_back(dft.power(k));
    const double plainNoisePerBin = median(noise) / std::numbers::ln2;
    if (!(r.noisePerBin > 0) || !(plainNoisePerBin > 0))
        return r;
    r.noiseDb = 10 * std::log10(r.noisePerBin / len * 5000.0 / fs);
    int peak = binOf(toneHz - searchHz);
    for (int k = peak; k <= binOf(toneHz + searchHz); ++k)
        if (dft.power(k) > dft.power(peak))
            peak = k;
    r.peakOverNoiseDb = 10 * std::log10(dft.power(peak) / plainNoisePerBin);
    const double dd = parabolicDelta(dft.power(peak - 1), dft.power(peak), dft.power(peak + 1));
    r.peakHz = (peak + dd) * binHz;

    // The dash's power. Steady, the strongest bin tells it best, a parabola through the
    // log powers either side giving the peak between bins. Under flutter the dash's power
    // spreads over its Doppler spectrum and the strongest bin holds only part of it: then
    // all the dash brings within a band around its peak is taken, its noise taken out. The
    // band reaches two of the transform's resolutions (1/len) beyond the peak and 1.25
    // spreads further (a Gaussian Doppler spectrum holds 99 % within that); the share of a
    // steady tone a plain transform leaks beyond x resolutions either side, 1 / (pi^2 x),
    // is given back. With zero padding to `size` the positive bins hold size / 2 times the
    // signal's energy and noise of variance s2 holds s2 * len per bin, so the power in
    // 2.5 kHz over the noise's is (band excess / noise per bin) * fs / (2500 * size).
    double excess = 0;
    if (std::isfinite(spreadHz) && spreadHz >= FlutterBandFrom) {
        const double resolution = fs / len;
        const double reach = 2 * resolution + 1.25 * spreadHz;
        double band = 0;
        int bins = 0;
        for (int k = binOf(r.peakHz - reach); k <= binOf(r.peakHz + reach); ++k) {
            band += dft.power(k);
            ++bins;
        }
        const double captured = 1 - 1 / (std::numbers::pi * std::numbers::pi * reach / resolution);
        excess = (band - bins * r.noisePerBin) / r.noisePerBin / captured * fs / (2500.0 * dft.size);
    } else {
        const double y0 = std::log(dft.power(peak)), ym1 = std::log(std::max(dft.power(peak - 1), 1e-30)),
                     yp1 = std::log(std::max(dft.power(peak + 1), 1e-30));
        const double peakPower = std::exp(y0 - 0.25 * (ym1 - yp1) * dd);
        excess = (peakPower / r.noisePerBin - 1) * (fs / len) / 2500.0;
    }
    r.snrDb = excess > 0 ? 10 * std::log10(excess) : NAN;
    return r;
}

double estimateFlutter(const ToneBaseband &tone, double lead, double noisePerSample, const std::vector<BeaconKeying::KeyDown> &keys)
{
    const double fs = tone.rate();
    // The tone's complex amplitude every 5 ms through a 40-ms Hann window: wide enough for a
    // 10-Hz flutter (the window passes +-18 Hz at half power; the fit below allows for it),
    // narrow enough to keep a carrier 50 Hz away out.
    const int step = std::max(1, int(std::lround(0.005 * fs)));
    const HannWindow hann(int(std::lround(0.04 * fs)));
    const int windowLength = int(hann.w.size());
    const double windowSeconds = double(windowLength + 1) / fs;
    const double noise = noisePerSample * hann.sumSq;
    const double halfWindow = 0.5 * windowSeconds;
    struct Reading {
        std::complex<double> s; // as read: the key's amplitude times the path's gain, and noise
        double a = 1;           // the key's amplitude
        int at = 0;             // its index in steps
    };
    std::vector<Reading> readings;
    double signal = 0, level = 0;
    for (const auto &key : keys) {
        const double a = std::sqrt(key.powerRatio);
        for (double t = key.start + halfWindow; t <= key.end - halfWindow; t += double(step) / fs) {
            const int index = int(std::lround((t + lead) * fs / step));
            const int centre = index * step;
            if (centre < 0 || centre >= tone.size())
                continue;
            const std::complex<double> s = tone.sum(centre, hann.w);
            readings.push_back({s, a, index});
            signal += std::norm(s) - noise;
            level += a * a;
        }
    }
    if (readings.size() < 50 || !(level > 0))
        return NAN;
    // Too weak to tell: under 3 dB over the noise in the readings' 37 Hz (-15 dB in 2.5 kHz).
    if (!(signal / level > 2 * noise))
        return NAN;

    // The likeness at lags from half a window to 2 s, each lag's sum of products over the
    // power of the very readings it pairs (so a fade that happens to fall on the callsign
    // and not on the dashes does not read as a loss of likeness), the noise taken out of
    // both: two readings half a window apart and more share under a fifth of their noise,
    // known from the window's own overlap.
    const int minLag = std::max(1, int(std::lround(0.5 * windowLength / step)));
    const int maxLag = int(std::lround(2.0 * fs / step));
    std::vector<double> sharedNoise(std::size_t(maxLag + 1), 0.0);
    for (int m = minLag; m <= maxLag && m * step < windowLength; ++m) {
        double overlap = 0;
        for (int k = 0; k + m * step < windowLength; ++k)
            overlap += double(hann.w[std::size_t(k)]) * hann.w[std::size_t(k + m * step)];
        sharedNoise[std::size_t(m)] = noisePerSample * overlap;
    }
    std::vector<std::complex<double>> products(std::size_t(maxLag + 1));
    std::vector<double> earlier(std::size_t(maxLag + 1), 0.0), later(std::size_t(maxLag + 1), 0.0),
        pairs(std::size_t(maxLag + 1), 0.0), worth(std::size_t(maxLag + 1), 0.0);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading &ri = readings[i];
        const double pi = std::norm(ri.s) - noise;
        for (std::size_t j = i + 1; j < readings.size(); ++j) {
            const Reading &rj = readings[j];
            const int lag = rj.at - ri.at;
            if (lag > maxLag)
                break;
            if (lag < minLag)
                continue;
            const std::size_t m = std::size_t(lag);
            products[m] += rj.s * std::conj(ri.s);
            earlier[m] += rj.a / ri.a * pi;
            later[m] += ri.a / rj.a * (std::norm(rj.s) - noise);
            pairs[m] += 1;
            worth[m] += ri.a * rj.a;
        }
    }
    for (int m = minLag; m <= maxLag; ++m)
        products[std::size_t(m)] -= pairs[std::size_t(m)] * sharedNoise[std::size_t(m)];
    // A pitch off by a fraction of a hertz turns the likeness's phase steadily with the lag:
    // taken out, its real part is read. Its magnitude would be lifted by the noise in it.
    std::complex<double> turn = 0;
    for (int m = minLag; m < maxLag; ++m)
        turn += products[std::size_t(m + 1)] * std::conj(products[std::size_t(m)]);
    const double perLag = std::arg(turn);
    std::vector<double> lags, likeness, weights;
    for (int m = minLag; m <= maxLag; ++m) {
        const std::size_t mi = std::size_t(m);
        if (!(pairs[mi] > 0 && earlier[mi] > 0 && later[mi] > 0))
            continue;
        lags.push_back(double(m) * step / fs);
        likeness.push_back((products[mi] * std::polar(1.0, -perLag * m)).real() / std::sqrt(earlier[mi] * later[mi]));
        weights.push_back(worth[mi]);
    }
    if (lags.size() < 10)
        return NAN;
    // A Gaussian Doppler spectrum of standard deviation s loses its likeness as
    // exp(-lag^2 / 2 tg^2), tg = 1 / (2 pi s); through the window, whose own likeness spreads
    // over tw^2 = 2 L^2 (1/12 - 1/(2 pi^2)), the two add. The spread is 2 s: the best of a
    // coarse grid of spreads, then of a fine one around it.
    const double tw2 = 2 * windowSeconds * windowSeconds * (1.0 / 12 - 1 / (2 * std::numbers::pi * std::numbers::pi));
    const auto cost = [&](double spread) {
        const double tg = 1 / (std::numbers::pi * spread);
        const double t2 = tg * tg + tw2;
        double c = 0;
        for (std::size_t i = 0; i < lags.size(); ++i) {
            const double d = likeness[i] - std::exp(-lags[i] * lags[i] / (2 * t2));
            c += weights[i] * d * d;
        }
        return c;
    };
    double best = NAN, bestCost = 1e300;
    for (double spread = 0.02; spread <= 40; spread *= 1.2)
        if (const double c = cost(spread); c < bestCost) {
            bestCost = c;
            best = spread;
        }
    const double coarse = best;
    for (double spread = coarse / 1.2; spread <= coarse * 1.2; spread *= 1.01)
        if (const double c = cost(spread); c < bestCost) {
            bestCost = c;
            best = spread;
        }
    // The turn taken out above is not only the pitch's error but the mean Doppler of these
    // few seconds, and it takes a share of the spread with it: the wander of a mean over T
    // seconds, about MeanWander s / T in s^2 (s the spectrum's standard deviation; found on
    // simulated paths from 0.5 to 10 Hz, where leaving it in read 25 % low at 0.5 Hz and
    // 5 % at 2.5 Hz). Given back: s^2 = read^2 + MeanWander read / T, T the readings' span
    // (with the reading, not s, on the right, a steady tone still reads nought).
    constexpr double MeanWander = 0.55;
    const double spanSeconds = double(readings.back().at - readings.front().at) * step / fs;
    const double read = best / 2, wander = MeanWander / std::max(spanSeconds, 1.0);
    return 2 * std::sqrt(read * read + wander * read);
}

} // namespace halvion::slotsteps
