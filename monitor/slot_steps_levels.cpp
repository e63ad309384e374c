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
    std::copy(x.begin() + from, x.begin() + to, dft.input());
    std::fill(dft.input() + len, dft.input() + dft.size, 0.0f);
    dft.execute();
    const double binHz = fs / dft.size;
    const int half = dft.size / 2;
    const auto binOf = [&](double hz) { return std::clamp(int(std::lround(hz / binHz)), 1, half - 1); };

    // The noise per bin: the median bin within 250 Hz, the dash's own 40 Hz either side left
    // out (an exponential's mean is its median over ln 2).
    std::vector<double> noise;
    for (int k = binOf(toneHz - 250); k <= binOf(toneHz + 250); ++k)
        if (std::abs(k * binHz - toneHz) >= 40)
            noise.push_back(dft.power(k));
    r.noisePerBin = median(noise) / std::numbers::ln2;
    if (!(r.noisePerBin > 0))
        return r;
    r.noiseDb = 10 * std::log10(r.noisePerBin / len * 5000.0 / fs);
    int peak = binOf(toneHz - searchHz);
    for (int k = peak; k <= binOf(toneHz + searchHz); ++k)
        if (dft.power(k) > dft.power(peak))
            peak = k;
    r.peakOverNoiseDb = 10 * std::log10(dft.power(peak) / r.noisePerBin);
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
    // narrow enough to keep a carrier 50 Hz away out. Noise in two readings a window apart
    // is unrelated.
    const int step = std::max(1, int(std::lround(0.005 * fs)));
    const HannWindow hann(int(std::lround(0.04 * fs)));
    const double windowSeconds = double(hann.w.size() + 1) / fs;
    const double noise = noisePerSample * hann.sumSq;
    const double halfWindow = 0.5 * windowSeconds;
    std::vector<std::complex<double>> z; // the reading over the key's level
    std::vector<double> weight;          // the key's power: the reading's worth
    std::vector<int> at;                 // its index in steps
    double signal = 0, level = 0;
    for (const auto &key : keys) {
        const double a = std::sqrt(key.powerRatio);
        for (double t = key.start + halfWindow; t <= key.end - halfWindow; t += double(step) / fs) {
            const int index = int(std::lround((t + lead) * fs / step));
            const int centre = index * step;
            if (centre < 0 || centre >= tone.size())
                continue;
            const std::complex<double> s = tone.sum(centre, hann.w) / a;
            z.push_back(s);
            weight.push_back(a * a);
            at.push_back(index);
            signal += std::norm(s) * a * a - noise;
            level += a * a;
        }
    }
    if (z.size() < 50 || !(level > 0))
        return NAN;
    const double power = signal / level; // the tone's mean power in a reading, at full level
    // Too weak to tell: under 3 dB over the noise in the readings' 37 Hz (-15 dB in 2.5 kHz).
    if (!(power > 2 * noise))
        return NAN;
    // The likeness at lags from a window to 1.5 s: sum z[k + m] z*[k] over the weights.
    const int maxLag = int(std::lround(1.5 * fs / step)), minLag = int(std::ceil(windowSeconds * fs / step));
    std::vector<std::complex<double>> sums(std::size_t(maxLag + 1));
    std::vector<double> weights(std::size_t(maxLag + 1), 0.0);
    for (std::size_t i = 0; i < z.size(); ++i)
        for (std::size_t j = i + 1; j < z.size(); ++j) {
            const int lag = at[j] - at[i];
            if (lag > maxLag)
                break;
            if (lag < minLag)
                continue;
            const double w = std::sqrt(weight[i] * weight[j]);
            sums[std::size_t(lag)] += w * z[j] * std::conj(z[i]);
            weights[std::size_t(lag)] += w;
        }
    // A pitch off by a fraction of a hertz turns the likeness's phase steadily with the lag:
    // taken out, its real part is read. Its magnitude would be lifted by the noise in it.
    std::complex<double> turn = 0;
    for (int m = minLag; m < maxLag; ++m)
        if (weights[std::size_t(m)] > 0 && weights[std::size_t(m + 1)] > 0)
            turn += sums[std::size_t(m + 1)] * std::conj(sums[std::size_t(m)]);
    const double perLag = std::arg(turn);
    std::vector<double> lags, likeness, worth;
    for (int m = minLag; m <= maxLag; ++m)
        if (weights[std::size_t(m)] > 0) {
            lags.push_back(double(m) * step / fs);
            likeness.push_back((sums[std::size_t(m)] * std::polar(1.0, -perLag * m)).real() / weights[std::size_t(m)] / power);
            worth.push_back(weights[std::size_t(m)]);
        }
    if (lags.size() < 10)
        return NAN;
    // A Gaussian Doppler spectrum of standard deviation s loses its likeness as
    // exp(-lag^2 / 2 tg^2), tg = 1 / (2 pi s); through the window, whose own likeness spreads
    // over tw^2 = 2 L^2 (1/12 - 1/(2 pi^2)), the two add. The spread is 2 s; the best of a
    // fine grid of spreads.
    const double tw2 = 2 * windowSeconds * windowSeconds * (1.0 / 12 - 1 / (2 * std::numbers::pi * std::numbers::pi));
    double best = NAN, bestCost = 1e300;
    for (double spread = 0.02; spread <= 40; spread *= 1.03) {
        const double tg = 1 / (2 * std::numbers::pi * spread / 2);
        const double t2 = tg * tg + tw2;
        double cost = 0;
        for (std::size_t i = 0; i < lags.size(); ++i) {
            const double model = std::exp(-lags[i] * lags[i] / (2 * t2));
            cost += worth[i] * (likeness[i] - model) * (likeness[i] - model);
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = spread;
        }
    }
    return best;
}

} // namespace halvion::slotsteps
