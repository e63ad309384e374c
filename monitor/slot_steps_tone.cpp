// The pitch and the tone's envelopes: the steps that turn a slot's audio into the
// strength of one tone over time.

#include "slot_steps.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace halvion::slotsteps {

namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex &plannerMutex()
{
    static std::mutex m;
    return m;
}

int floorPow2(int n)
{
    int p = 1;
    while (p * 2 <= n)
        p *= 2;
    return p;
}

int ceilPow2(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Share of a Hann window of half-length h that lies before u (u from the window's centre).
double hannCovered(double u, double h)
{
    if (u <= -h)
        return 0;
    if (u >= h)
        return 1;
    return (u + h) / (2 * h) + std::sin(std::numbers::pi * u / h) / (2 * std::numbers::pi);
}

} // namespace

struct FftPlans::Plan::Impl {
    float *in = nullptr;
    fftwf_complex *out = nullptr;
    fftwf_plan plan = nullptr;
};

FftPlans::Plan::Plan(int n) : size(n), impl_(std::make_unique<Impl>())
{
    std::lock_guard lock(plannerMutex());
    impl_->in = fftwf_alloc_real(std::size_t(n));
    impl_->out = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    impl_->plan = fftwf_plan_dft_r2c_1d(n, impl_->in, impl_->out, FFTW_ESTIMATE);
}

FftPlans::Plan::~Plan()
{
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(impl_->plan);
    fftwf_free(impl_->in);
    fftwf_free(impl_->out);
}

float *FftPlans::Plan::input() { return impl_->in; }
void FftPlans::Plan::execute() { fftwf_execute(impl_->plan); }
double FftPlans::Plan::power(int k) const
{
    const auto &o = impl_->out[k];
    return double(o[0]) * o[0] + double(o[1]) * o[1];
}
std::complex<double> FftPlans::Plan::bin(int k) const { return {impl_->out[k][0], impl_->out[k][1]}; }

FftPlans::FftPlans() = default;
FftPlans::~FftPlans() = default;

FftPlans::Plan &FftPlans::get(int size)
{
    auto &p = plans_[size];
    if (!p)
        p = std::make_unique<Plan>(size);
    return *p;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double parabolicDelta(double left, double centre, double right)
{
    const double ym1 = std::log(std::max(left, 1e-30)), y0 = std::log(std::max(centre, 1e-30)),
                 yp1 = std::log(std::max(right, 1e-30));
    const double denom = ym1 - 2 * y0 + yp1;
    if (!(denom < 0))
        return 0;
    return std::clamp(0.5 * (ym1 - yp1) / denom, -0.5, 0.5);
}

HannWindow::HannWindow(int length) : w(std::size_t(std::max(length, 1)))
{
    const int n = int(w.size());
    for (int i = 0; i < n; ++i) {
        // Zero at both ends outside the window, so a window of L samples spans L + 1 gaps.
        w[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 1) / (n + 1)));
        sum += w[std::size_t(i)];
        sumSq += double(w[std::size_t(i)]) * w[std::size_t(i)];
    }
}

PitchSearch findPitch(const std::vector<float> &x, double fs, double pitchHz, double rangeHz, FftPlans &plans)
{
    PitchSearch result;
    const int n = int(x.size());
    const int seg = floorPow2(int(0.256 * fs)), hop = seg / 2;
    const int pieces = n >= seg ? (n - seg) / hop + 1 : 0;
    if (pieces < 10)
        return result;
    const double df = fs / seg;
    // The range and three bins beyond, so that a tone at its very edge is a peak too.
    const int lo = std::max(3, int(std::floor((pitchHz - rangeHz) / df)) - 3);
    const int hi = std::min(seg / 2 - 3, int(std::ceil((pitchHz + rangeHz) / df)) + 3);
    if (hi - lo < 10)
        return result;
    const int width = hi - lo + 1;
    const HannWindow hann(seg);
    FftPlans::Plan &plan = plans.get(seg);
    std::vector<double> power(std::size_t(pieces) * std::size_t(width));
    std::vector<double> mean(std::size_t(width), 0.0);
    for (int s = 0; s < pieces; ++s) {
        const float *src = x.data() + std::ptrdiff_t(s) * hop;
        float *in = plan.input();
        for (int i = 0; i < seg; ++i)
            in[i] = src[i] * hann.w[std::size_t(i)];
        plan.execute();
        for (int b = lo; b <= hi; ++b) {
            const double p = plan.power(b);
            power[std::size_t(b - lo) * std::size_t(pieces) + std::size_t(s)] = p;
            mean[std::size_t(b - lo)] += p / pieces;
        }
    }
    const double floorPerBin = median(mean);
    if (!(floorPerBin > 0))
        return result;
    result.noisePerSample = floorPerBin / hann.sumSq;

    // A tone's bins: its own and one either side, where a Hann window leaves most of it.
    const auto around = [&](int i) {
        double s = 0;
        for (int j = std::max(0, i - 1); j <= std::min(width - 1, i + 1); ++j)
            s += mean[std::size_t(j)];
        return s;
    };
    // The quietest and loudest fifth of a bin's pieces, above the floor.
    const auto steadiness = [&](int i) {
        std::vector<double> v(power.begin() + std::ptrdiff_t(i) * pieces, power.begin() + std::ptrdiff_t(i + 1) * pieces);
        std::sort(v.begin(), v.end());
        const std::size_t fifth = v.size() / 5;
        double quiet = 0, loud = 0;
        for (std::size_t k = 0; k < fifth; ++k) {
            quiet += v[k] / double(fifth);
            loud += v[v.size() - 1 - k] / double(fifth);
        }
        return (quiet - floorPerBin) / std::max(loud - floorPerBin, 1e-30 * floorPerBin);
    };
    struct Peak {
        int bin;
        double strength;
    };
    std::vector<Peak> peaks;
    for (int i = 2; i < width - 2; ++i) {
        const double p = mean[std::size_t(i)];
        if (std::abs((lo + i) * df - pitchHz) > rangeHz + df / 2)
            continue;
        if (p > mean[std::size_t(i - 1)] && p >= mean[std::size_t(i + 1)] && p > mean[std::size_t(i - 2)] && p >= mean[std::size_t(i + 2)])
            peaks.push_back({i, around(i)});
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak &a, const Peak &b) { return a.strength > b.strength; });
    std::vector<int> chosen;
    for (const Peak &p : peaks) {
        if (int(chosen.size()) >= MaxPitchCandidates)
            break;
        const double over = mean[std::size_t(p.bin)] / floorPerBin;
        if (over > 2.0 && steadiness(p.bin) >= CarrierSteadiness) {
            result.carriersHz.push_back((lo + p.bin) * df);
            continue;
        }
        // Only the strongest keyed peak when the others hardly stand out: noise has peaks too.
        if (!chosen.empty() && over < CandidateOverFloor)
            continue;
        // Keying spreads a strong tone's sidebands some tens of hertz either side, 20 dB down
        // and more: they carry its keying, not another signal's.
        if (std::any_of(chosen.begin(), chosen.end(), [&](int c) {
                return std::abs(c - p.bin) * df <= SidebandReachHz && mean[std::size_t(p.bin)] < mean[std::size_t(c)] / 30;
            }))
            continue;
        // A fluttering tone's spectrum is rough: its bumps are one tone.
        if (std::any_of(chosen.begin(), chosen.end(), [&](int c) { return std::abs(c - p.bin) <= 3; }))
            continue;
        chosen.push_back(p.bin);
    }
    if (chosen.empty()) {
        // Nothing but carriers: the strongest bin that is not one of them.
        int best = 0;
        for (int i = 0; i < width; ++i) {
            const bool nearCarrier = std::any_of(result.carriersHz.begin(), result.carriersHz.end(),
                                                 [&](double hz) { return std::abs(hz - (lo + i) * df) <= 3 * df; });
            if (!nearCarrier && mean[std::size_t(i)] > mean[std::size_t(best)])
                best = i;
        }
        chosen.push_back(std::clamp(best, 1, width - 2));
    }
    for (int i : chosen) {
        const double d = parabolicDelta(mean[std::size_t(i - 1)], mean[std::size_t(i)], mean[std::size_t(i + 1)]);
        result.candidates.push_back({(lo + i + d) * df, mean[std::size_t(i)]});
    }
    return result;
}

double refinePitch(const std::vector<float> &x, double fs, double nearHz, double reachHz, FftPlans &plans)
{
    const int n = int(x.size());
    FftPlans::Plan &whole = plans.get(ceilPow2(n));
    std::copy(x.begin(), x.end(), whole.input());
    std::fill(whole.input() + n, whole.input() + whole.size, 0.0f);
    whole.execute();
    const double binHz = fs / whole.size;
    const int from = std::max(2, int((nearHz - reachHz) / binHz)), to = std::min(whole.size / 2 - 2, int((nearHz + reachHz) / binHz));
    if (to <= from)
        return nearHz;
    int peak = from;
    for (int k = from; k <= to; ++k)
        if (whole.power(k) > whole.power(peak))
            peak = k;
    return (peak + parabolicDelta(whole.power(peak - 1), whole.power(peak), whole.power(peak + 1))) * binHz;
}

ToneBaseband::ToneBaseband(const std::vector<float> &x, double fs, double toneHz) : u_(x.size()), fs_(fs)
{
    const std::complex<double> rotate = std::polar(1.0, -2 * std::numbers::pi * toneHz / fs);
    std::complex<double> phasor = 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        u_[i] = std::complex<float>(phasor * double(x[i]));
        phasor *= rotate;
        if ((i & 1023) == 1023)
            phasor /= std::abs(phasor);
    }
}

std::complex<double> ToneBaseband::sum(int centre, const std::vector<float> &window) const
{
    const int length = int(window.size());
    const int start = centre - length / 2;
    const int from = std::max(0, -start), to = std::min(length, size() - start);
    std::complex<float> s = 0;
    for (int j = from; j < to; ++j)
        s += window[std::size_t(j)] * u_[std::size_t(start + j)];
    return std::complex<double>(s);
}

KeyingEnvelope keyingEnvelope(const ToneBaseband &tone, double lead, double noisePerSample)
{
    KeyingEnvelope env;
    const double fs = tone.rate();
    const int frameLen = floorPow2(int(0.035 * fs));
    env.grid.fs = fs;
    env.grid.lead = lead;
    env.grid.hop = frameLen / 2;
    env.grid.first = frameLen / 2;
    env.grid.frames = std::max(0, (tone.size() - frameLen) / env.grid.hop + 1);
    const HannWindow hann(int(std::lround(0.04 * fs)));
    env.halfSeconds = 0.5 * double(hann.w.size() + 1) / fs;
    env.noise = noisePerSample * hann.sumSq;
    env.power.resize(std::size_t(env.grid.frames));
    for (int k = 0; k < env.grid.frames; ++k)
        env.power[std::size_t(k)] = std::norm(tone.sum(env.grid.first + k * env.grid.hop, hann.w)) - env.noise;
    // Static crashes stand 30-50 dB over the noise in this bandwidth for tens of
    // milliseconds: left as they are, one outweighs a callsign. A beacon keeps its key down
    // for well over a sixth of the window, so its level is below the loudest sixth of the
    // readings; a fade's peaks seldom pass three times that (a Rayleigh path's power exceeds
    // three times its mean one time in twenty), and readings above are cut there.
    if (!env.power.empty()) {
        std::vector<double> sorted = env.power;
        const auto at = sorted.begin() + std::ptrdiff_t(sorted.size() * 5 / 6);
        std::nth_element(sorted.begin(), at, sorted.end());
        const double ceiling = 3 * std::max(*at, env.noise);
        for (double &p : env.power)
            p = std::min(p, ceiling);
    }
    return env;
}

std::vector<BeaconKeying::KeyDown> callsignKeysAt(const std::vector<BeaconKeying::KeyDown> &callsignKeys, double offsetSeconds)
{
    std::vector<BeaconKeying::KeyDown> keys;
    keys.reserve(callsignKeys.size());
    for (const auto &k : callsignKeys)
        keys.push_back({k.start + offsetSeconds, k.end + offsetSeconds, 1.0, -1});
    return keys;
}

double keyedAmplitudeAt(const std::vector<BeaconKeying::KeyDown> &keys, double t, double halfSeconds)
{
    // Keys are in time order: only those reaching into the window count.
    auto it = std::lower_bound(keys.begin(), keys.end(), t - halfSeconds,
                               [](const BeaconKeying::KeyDown &k, double at) { return k.end < at; });
    double a = 0;
    for (; it != keys.end() && it->start < t + halfSeconds; ++it)
        a += std::sqrt(it->powerRatio) * (hannCovered(it->end - t, halfSeconds) - hannCovered(it->start - t, halfSeconds));
    return a;
}

int NarrowEnvelope::indexOf(double t) const { return int(std::lround((t + lead) * fs / step)); }

double NarrowEnvelope::boxMean(double t, double length) const
{
    const int from = std::max(0, indexOf(t)), to = std::min(int(power.size()), indexOf(t + length));
    if (to - from < 10)
        return 0.0;
    double s = 0;
    for (int k = from; k < to; ++k)
        s += power[std::size_t(k)];
    return s / (to - from) - noise;
}

NarrowEnvelope narrowEnvelope(const ToneBaseband &tone, double lead, double noisePerSample)
{
    NarrowEnvelope narrow;
    narrow.fs = tone.rate();
    narrow.lead = lead;
    narrow.step = std::max(1, int(std::lround(narrow.fs / 100)));
    const HannWindow hann(int(std::lround(0.1 * narrow.fs)));
    narrow.noise = noisePerSample * hann.sumSq;
    narrow.power.resize(std::size_t(tone.size() / narrow.step + 1));
    for (std::size_t k = 0; k < narrow.power.size(); ++k)
        narrow.power[k] = std::norm(tone.sum(int(k) * narrow.step, hann.w));
    return narrow;
}

} // namespace halvion::slotsteps
