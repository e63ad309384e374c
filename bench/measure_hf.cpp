// How well the beacon monitor reads HF as it is, on slots through the project's own
// channel simulator (tests/hf_channel.h): per condition the share of strong slots heard
// (callsign at -3 dB or more in 2.5 kHz after fading: an operator copies every one),
// weak slots heard, slots without a beacon called heard, heard slots credited to a
// station that did not send, the dash readings' error against each dash's mean power,
// the flutter estimate's error against the path's Doppler spread, and the transmission
// start's error against the first key-down's leading edge at half amplitude. Beacons as
// on the air: pitch within 15 Hz of the receiver's, 21-23 wpm, gap before the dashes
// 0.1-0.5 s, start within half a second, SNR -18..+12 dB, a slow swing of a few dB.
// One beacon slot in five is sent by another station than the schedule's. At the end (not
// with --only), the flutter estimate's own scatter on slots without noise or QRM.
//
// measure_hf [--slots N, default 120 beacon slots a row] [--seed N, default 1]
//            [--only SUBSTRING of a condition's name] [--clock-known]
// --clock-known tells the analysis where each slot's transmission starts, as a receiver
// that has heard a few slots lately knows it from the air: the start give or take 35 ms
// (the paths' lengths differ by that much and more). Without it each slot is analysed
// alone, its start anywhere within the second searched.
// MEASURE_HF_MISSES=1 in the environment lists each strong slot missed and each slot
// credited to a station that did not send.

#include "hf_channel.h"
#include "slot_analyzer.h"
#include "slot_steps.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <numbers>
#include <string>

using namespace halvion;
namespace ts = halvion::testsignal;

namespace {

struct Condition {
    std::string name;
    ts::HfPath path;
    std::function<ts::Qrm(ts::Noise &)> qrm;
    bool randomPath = false;
};

double mean(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? NAN : s / double(v.size());
}

double sd(const std::vector<double> &v)
{
    if (v.size() < 2)
        return NAN;
    const double m = mean(v);
    double s = 0;
    for (double x : v)
        s += (x - m) * (x - m);
    return std::sqrt(s / double(v.size() - 1));
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

std::string pct(int part, int whole)
{
    char text[48];
    if (whole == 0)
        return "-";
    std::snprintf(text, sizeof text, "%.1f %% (%d/%d)", 100.0 * part / whole, part, whole);
    return text;
}

// The flutter estimate's own scatter from one slot: the same estimate on the path's tone
// alone, without noise or anything else in the passband, over the same key-down stretches
// (the callsign and the two strongest dashes). A slot holds only a few seconds of key-down,
// so at 0.5 to 1 Hz it sees only a few independent fades, and a slot's reading can be no
// closer than this.
void flutterFloor(std::uint64_t seed)
{
    const double rate = 8000;
    const int slots = 200;
    std::printf("\nFlutter from one slot without noise or QRM (%d slots a row): the estimate's own scatter\n"
                "| Doppler spread | median error | within 30 %% |\n|---|---|---|\n", slots);
    for (const double spread : {0.5, 1.0, 2.5, 10.0}) {
        ts::Noise r(seed * 7919 + std::uint64_t(spread * 10));
        std::vector<double> errors;
        int within = 0;
        for (int i = 0; i < slots; ++i) {
            const BeaconIndex station = BeaconIndex(std::uint64_t(r.uniform() * BeaconCount) % BeaconCount);
            const double start = 0.2, toneHz = 600;
            const auto keys = BeaconKeying::transmission(station);
            std::vector<float> x(std::size_t(SlotWindow::SpanSeconds * rate), 0.0f);
            const auto keyed = ts::keyedAmplitude(x.size(), rate, -SlotWindow::LeadSeconds, keys, start);
            const auto g1 = ts::pathGain(x.size(), rate, spread, 0.5, r), g2 = ts::pathGain(x.size(), rate, spread, 0.5, r);
            for (std::size_t k = 0; k < x.size(); ++k) {
                const double t = -SlotWindow::LeadSeconds + double(k) / rate;
                x[k] = float(keyed[k] * ((g1[k] + g2[k]) * std::polar(1.0, 2 * std::numbers::pi * toneHz * t)).real());
            }
            std::vector<BeaconKeying::KeyDown> analysed;
            for (const auto &k : keys)
                if (k.dash < 2)
                    analysed.push_back({k.start + start + ts::KeyerRampSeconds / 2, k.end + start + ts::KeyerRampSeconds / 2,
                                        k.powerRatio, k.dash});
            const double read = slotsteps::estimateFlutter(slotsteps::ToneBaseband(x, rate, toneHz), SlotWindow::LeadSeconds,
                                                           1e-12, analysed);
            if (!std::isfinite(read))
                continue;
            errors.push_back(read / spread - 1);
            within += std::abs(read / spread - 1) <= 0.3 ? 1 : 0;
        }
        std::printf("| %.1f Hz | %+.0f %% | %.0f %% |\n", spread, 100 * percentile(errors, 0.5),
                    errors.empty() ? NAN : 100.0 * within / double(errors.size()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int slots = 120;
    std::uint64_t seed = 1;
    std::string only;
    bool clockKnown = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slots") == 0 && i + 1 < argc)
            slots = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--clock-known") == 0)
            clockKnown = true;
    }
    const double rate = 8000;
    const auto none = [](ts::Noise &) { return ts::Qrm{}; };
    const auto carrier = [](ts::Noise &r) {
        ts::Qrm q;
        q.carrierOffsetHz = r.uniform() < 0.5 ? 120.0 : -120.0;
        q.carrierDb = 10;
        return q;
    };
    const auto otherCw = [](ts::Noise &r) {
        ts::Qrm q;
        q.otherCwOffsetHz = r.uniform() < 0.5 ? 300.0 : -300.0;
        q.otherCwDb = 15;
        return q;
    };
    const auto both = [&](ts::Noise &r) {
        ts::Qrm q = carrier(r);
        q.otherCwOffsetHz = otherCw(r).otherCwOffsetHz;
        q.otherCwDb = 15;
        return q;
    };
    const auto mix = [](ts::Noise &r) {
        ts::Qrm q;
        const auto side = [&r] { return r.uniform() < 0.5 ? 1.0 : -1.0; };
        if (r.uniform() < 0.5) {
            q.otherCwOffsetHz = side() * (100 + 400 * r.uniform());
            q.otherCwDb = 20 * r.uniform();
        }
        if (r.uniform() < 0.5) {
            q.carrierOffsetHz = side() * (50 + 250 * r.uniform());
            q.carrierDb = 20 * r.uniform();
            q.carrierDriftHzPerSecond = r.uniform() < 0.5 ? 0 : -0.3 + 0.6 * r.uniform();
        }
        q.staticCrashes = r.uniform() < 0.3;
        q.ssb = r.uniform() < 0.2;
        q.ssbDb = 10 * r.uniform();
        return q;
    };
    const std::vector<Condition> conditions = {
        {"no fading, no QRM", ts::NoFading, none},
        {ts::GoodPath.name, ts::GoodPath, none},
        {ts::ModeratePath.name, ts::ModeratePath, none},
        {ts::PoorPath.name, ts::PoorPath, none},
        {ts::AuroralPath.name, ts::AuroralPath, none},
        {ts::FlutterPath.name, ts::FlutterPath, none},
        {"no fading; carrier 120 Hz away +10 dB", ts::NoFading, carrier},
        {"no fading; other CW 300 Hz away +15 dB", ts::NoFading, otherCw},
        {"1 Hz + carrier + other CW", ts::PoorPath, both},
        {"2.5 Hz + carrier + other CW", ts::AuroralPath, both},
        {"1 Hz + static crashes", ts::PoorPath, [](ts::Noise &) { ts::Qrm q; q.staticCrashes = true; return q; }},
        {"1 Hz + SSB +6 dB", ts::PoorPath, [](ts::Noise &) { ts::Qrm q; q.ssb = true; return q; }},
        {"any path, any QRM", ts::NoFading, mix, true},
    };
    const ts::HfPath paths[] = {ts::NoFading, ts::GoodPath, ts::ModeratePath, ts::PoorPath, ts::AuroralPath, ts::FlutterPath};

    std::printf("HF conditions, %d beacon slots (and %d without a beacon) a row, %.0f Hz, seed %llu%s\n", slots, slots / 2, rate,
                (unsigned long long)seed, clockKnown ? ", the clock known" : "");
    std::printf("| condition | strong heard | weak heard | no-beacon heard | wrong station | dash error mean / sd dB |"
                " flutter error median / within 30 %% | start error mean / sd ms | ms a slot |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    SlotAnalyzer analyzer;
    for (std::size_t c = 0; c < conditions.size(); ++c) {
        const Condition &cond = conditions[c];
        if (!only.empty() && cond.name.find(only) == std::string::npos)
            continue;
        ts::Noise r(seed * 1000003 + c);
        int strong = 0, strongHeard = 0, weak = 0, weakHeard = 0, empty = 0, emptyHeard = 0, wrong = 0;
        std::vector<double> dashErrors, flutterErrors, startErrors;
        int flutterWithin = 0;
        double cpu = 0;
        int analysed = 0;
        const int total = slots + slots / 5 + slots / 2;
        for (int i = 0; i < total; ++i) {
            const bool noBeacon = i >= slots + slots / 5;
            const bool otherSender = !noBeacon && i >= slots;
            const BandIndex band = BandIndex(std::uint64_t(r.uniform() * BandCount) % BandCount);
            SlotWindow w = ts::emptySlot(1'800'000'000 / 10 + qint64(r.uniform() * 1e6), band, rate);
            ts::HfBeacon b;
            b.sender = noBeacon ? -1 : otherSender ? BeaconIndex((w.expected + 1 + int(r.uniform() * 17)) % BeaconCount) : w.expected;
            b.snrDb = -18 + 30 * r.uniform();
            b.toneHz = 600 - 15 + 30 * r.uniform();
            b.offsetSeconds = -0.5 + r.uniform();
            b.wpm = 21 + 2 * r.uniform();
            b.wordGapSeconds = 0.1 + 0.4 * r.uniform();
            b.slowDbStart = 2 * r.gaussian();
            b.slowDbEnd = b.slowDbStart + 2 * r.gaussian();
            const ts::HfPath path = cond.randomPath ? paths[std::size_t(r.uniform() * std::size(paths)) % std::size(paths)] : cond.path;
            const ts::Qrm qrm = cond.qrm(r);
            const ts::HfSlotTruth truth = ts::fillHfSlot(w.samples, rate, -SlotWindow::LeadSeconds, b, path, qrm, r);
            // Without drawing on the slots' random numbers, so that the slots are the same either way.
            if (clockKnown)
                w.clockStartSeconds = b.offsetSeconds + ts::KeyerRampSeconds / 2 + 0.035 * std::sin(2.4 * i);
            const std::clock_t t0 = std::clock();
            const SlotMeasurement m = analyzer.analyze(w);
            cpu += double(std::clock() - t0) / CLOCKS_PER_SEC;
            ++analysed;
            if (m.heard() && m.station() != truth.sender) {
                ++wrong;
                if (std::getenv("MEASURE_HF_MISSES"))
                    std::printf("wrong: %s sender %d expected %d credited %d score %.2f fit %.2f strength %.2f callsign %.1f dB"
                                " start off by %+.0f ms\n",
                                cond.name.c_str(), truth.sender, w.expected, m.station(), m.identityScore,
                                analyzer.lastKeyingFit().fit, analyzer.lastKeyingFit().strength, truth.callsignSnrDb,
                                1000 * (m.offsetSeconds - truth.startSeconds));
            }
            if (noBeacon) {
                ++empty;
                emptyHeard += m.heard() ? 1 : 0;
                continue;
            }
            if (otherSender)
                continue;
            const bool isStrong = truth.callsignSnrDb >= -3;
            (isStrong ? strong : weak) += 1;
            const bool heard = m.heard() && m.station() == truth.sender;
            (isStrong ? strongHeard : weakHeard) += heard ? 1 : 0;
            if (std::getenv("MEASURE_HF_MISSES") && isStrong && !heard)
                std::printf("miss: %s callsign %.1f dB tone %.1f read %.1f score %.2f fit %.2f strength %.2f\n",
                            cond.name.c_str(), truth.callsignSnrDb, truth.toneHz, m.toneHz, m.identityScore,
                            analyzer.lastKeyingFit().fit, analyzer.lastKeyingFit().strength);
            if (!heard)
                continue;
            for (int d = 0; d < 2; ++d) {
                const double t = truth.dashSnrDb[std::size_t(d)], read = m.dashSnrDb[std::size_t(d)];
                if (t >= -10 && std::isfinite(read))
                    dashErrors.push_back(read - t);
            }
            if (path.spreadHz > 0 && std::isfinite(m.flutterHz)) {
                const double e = m.flutterHz / path.spreadHz - 1;
                flutterErrors.push_back(e);
                flutterWithin += std::abs(e) <= 0.3 ? 1 : 0;
                if (std::getenv("MEASURE_HF_FLUTTER"))
                    std::printf("flutter: %s callsign %.1f dB read %.2f Hz\n", cond.name.c_str(), truth.callsignSnrDb, m.flutterHz);
            }
            if (isStrong)
                startErrors.push_back(m.offsetSeconds - truth.startSeconds);
            if (std::getenv("MEASURE_HF_STARTS"))
                std::printf("start: %s callsign %.1f dB off by %+.0f ms\n", cond.name.c_str(), truth.callsignSnrDb,
                            1000 * (m.offsetSeconds - truth.startSeconds));
        }
        char dash[48], flutter[48], start[48];
        std::snprintf(dash, sizeof dash, "%+.2f / %.2f (%zu)", mean(dashErrors), sd(dashErrors), dashErrors.size());
        if (flutterErrors.empty())
            std::snprintf(flutter, sizeof flutter, "-");
        else
            std::snprintf(flutter, sizeof flutter, "%+.0f %% / %.0f %%", 100 * percentile(flutterErrors, 0.5),
                          100.0 * flutterWithin / double(flutterErrors.size()));
        std::snprintf(start, sizeof start, "%+.1f / %.1f", 1000 * mean(startErrors), 1000 * sd(startErrors));
        std::printf("| %s | %s | %s | %s | %d | %s | %s | %s | %.1f |\n", cond.name.c_str(), pct(strongHeard, strong).c_str(),
                    pct(weakHeard, weak).c_str(), pct(emptyHeard, empty).c_str(), wrong, dash, flutter, start,
                    1000 * cpu / std::max(analysed, 1));
        std::fflush(stdout);
    }
    if (only.empty())
        flutterFloor(seed);
    return 0;
}
