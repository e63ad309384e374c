// The keying steps: which callsign was keyed and when, where the dashes are, and whether
// the keying is a beacon's.

#include "slot_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace halvion::slotsteps {

namespace {

// Beacon keyers are not all set to the same speed: over a two-second callsign 5 % is a
// whole element, enough to halve the correlation. Each callsign is tried at these speeds
// relative to 22 wpm.
constexpr double KeyingSpeeds[] = {0.94, 0.97, 1.0, 1.03, 1.06};

// Running sums of the envelope, and their reading over whole and partial frames. Frame k
// stands for the stretch of time around its centre, [k - 0.5, k + 0.5) in frames; a key's
// edges fall anywhere within a frame, so the sums over a key take the part of the edge
// frames it covers. Rounding the edges to whole frames would move every start found by up
// to half a frame.
struct Edge {
    int whole;   // frames before it counted in full
    double part; // share of frame `whole` counted
};

Edge edgeOf(double pos)
{
    const double cell = pos + 0.5;
    const int whole = int(std::floor(cell));
    return Edge{whole, cell - whole};
}

struct RunningSums {
    explicit RunningSums(const std::vector<double> &e) : values(e), sum(e.size() + 1, 0.0), sumSq(e.size() + 1, 0.0)
    {
        for (std::size_t k = 0; k < e.size(); ++k) {
            sum[k + 1] = sum[k] + e[k];
            sumSq[k + 1] = sumSq[k] + e[k] * e[k];
        }
    }
    double at(Edge e, int shift) const
    {
        const int k = e.whole + shift;
        return sum[std::size_t(k)] + e.part * values[std::size_t(k)];
    }
    double squaresAt(Edge e, int shift) const
    {
        const int k = e.whole + shift;
        return sumSq[std::size_t(k)] + e.part * values[std::size_t(k)] * values[std::size_t(k)];
    }
    const std::vector<double> &values;
    std::vector<double> sum, sumSq;
};

} // namespace

KeyingMatch matchKeying(const KeyingEnvelope &env, const BeaconCallsigns &callsigns, BeaconIndex expected,
                        double maxOffsetSeconds, double otherStationMargin)
{
    KeyingMatch match;
    const FrameGrid &grid = env.grid;
    const int frames = grid.frames;
    if (frames < 10)
        return match;
    const RunningSums sums(env.power);
    const double framesPerSecond = grid.fs / grid.hop;
    match.maxShift = int(std::ceil(maxOffsetSeconds * framesPerSecond));
    for (const BeaconCallsigns::Entry &entry : callsigns.entries()) {
        for (double speed : KeyingSpeeds) {
            const auto keys = BeaconKeying::callsignKeying(entry.callsign, BeaconKeying::ElementSeconds / speed);
            if (keys.empty())
                continue;
            CallsignMatch cand;
            cand.station = entry.station;
            cand.callsign = entry.callsign;
            cand.callsignSeconds = keys.back().end;
            cand.speed = speed;
            struct Run {
                Edge from, to;
            };
            std::vector<Run> runs;
            double sumP = 0;
            for (const auto &key : keys) {
                runs.push_back({edgeOf(grid.framePos(key.start)), edgeOf(grid.framePos(key.end))});
                sumP += grid.framePos(key.end) - grid.framePos(key.start);
            }
            const Edge spanFrom = edgeOf(grid.framePos(-0.25)), spanTo = edgeOf(grid.framePos(keys.back().end + 0.25));
            const double spanLen = grid.framePos(keys.back().end + 0.25) - grid.framePos(-0.25);
            const double meanP = sumP / spanLen;
            const double normT = std::sqrt(std::max(sumP - sumP * meanP, 1e-30));
            cand.scores.assign(std::size_t(2 * match.maxShift + 1), -2.0);
            const int firstShift = -spanFrom.whole;
            const int lastShift = frames - 1 - spanTo.whole;
            for (int j = firstShift; j <= lastShift; ++j) {
                const double se = sums.at(spanTo, j) - sums.at(spanFrom, j);
                const double see = sums.squaresAt(spanTo, j) - sums.squaresAt(spanFrom, j);
                const double normE = std::sqrt(std::max(see - se * se / spanLen, 1e-30));
                double dot = -meanP * se;
                for (const Run &run : runs)
                    dot += sums.at(run.to, j) - sums.at(run.from, j);
                const double r = dot / (normT * normE);
                if (r > cand.scoreAnywhere) {
                    cand.scoreAnywhere = r;
                    cand.shiftAnywhere = j;
                }
                if (std::abs(j) <= match.maxShift) {
                    cand.scores[std::size_t(j + match.maxShift)] = r;
                    if (r > cand.score) {
                        cand.score = r;
                        cand.shift = j;
                    }
                }
            }
            match.all.push_back(std::move(cand));
        }
    }
    if (match.all.empty())
        return match;
    for (int i = 0; i < int(match.all.size()); ++i) {
        const CallsignMatch &c = match.all[std::size_t(i)];
        if (match.overall < 0 || c.score > match.all[std::size_t(match.overall)].score)
            match.overall = i;
        if (c.station == expected && (match.scheduled < 0 || c.score > match.all[std::size_t(match.scheduled)].score))
            match.scheduled = i;
    }
    // The schedule's station unless another one's callsign matched clearly better.
    match.chosen = match.scheduled >= 0 &&
                           match.all[std::size_t(match.scheduled)].score >= match.all[std::size_t(match.overall)].score - otherStationMargin
                       ? match.scheduled
                       : match.overall;
    return match;
}

double offsetAt(const CallsignMatch &match, int maxShift, const FrameGrid &grid, int shift)
{
    double delta = 0;
    const std::size_t at = std::size_t(shift + maxShift);
    const auto &s = match.scores;
    if (at > 0 && at + 1 < s.size() && s[at - 1] > -2 && s[at + 1] > -2) {
        const double denom = s[at - 1] - 2 * s[at] + s[at + 1];
        if (denom < 0)
            delta = std::clamp(0.5 * (s[at - 1] - s[at + 1]) / denom, -0.5, 0.5);
    }
    return (shift + delta) * grid.hop / grid.fs;
}

StartFit fitStart(const KeyingEnvelope &env, const std::string &callsign, double elementSeconds, double guessSeconds)
{
    StartFit best{guessSeconds, elementSeconds};
    const FrameGrid &grid = env.grid;
    const auto nominal = BeaconKeying::callsignKeying(callsign, elementSeconds);
    if (nominal.empty())
        return best;
    // The stretch compared: the callsign and a little either side, fixed while the model
    // moves, so that correlations compare alike.
    constexpr double Reach = 0.03;   // how far the start may move, s
    constexpr double Stretch = 0.02; // how far the element may stretch, either way
    const int kFrom = std::max(0, int(std::floor(grid.framePos(guessSeconds - Reach - 2 * env.halfSeconds))));
    const int kTo = std::min(grid.frames - 1, int(std::ceil(grid.framePos(guessSeconds + nominal.back().end * (1 + Stretch) + Reach +
                                                                              2 * env.halfSeconds))));
    if (kTo - kFrom < 10)
        return best;
    double eMean = 0;
    for (int k = kFrom; k <= kTo; ++k)
        eMean += env.power[std::size_t(k)] / (kTo - kFrom + 1);
    double bestR = -std::numeric_limits<double>::infinity();
    const auto tryAt = [&](double offset, double element) {
        const auto keys = BeaconKeying::callsignKeying(callsign, element);
        double sp = 0, spp = 0, sep = 0;
        for (int k = kFrom; k <= kTo; ++k) {
            const double a = keyedAmplitudeAt(keys, grid.timeOf(k) - offset, env.halfSeconds);
            const double p = a * a;
            sp += p;
            spp += p * p;
            sep += (env.power[std::size_t(k)] - eMean) * p;
        }
        const double count = kTo - kFrom + 1;
        const double norm = std::sqrt(std::max(spp - sp * sp / count, 1e-30));
        const double r = sep / norm;
        if (r > bestR) {
            bestR = r;
            best = {offset, element};
        }
    };
    // A keyer's speed stretches the callsign about its middle, where a misfit of the speed
    // does not move the start found: the speed is tried with the middle held, then the
    // start at that speed, then both again finely.
    const auto lengthAt = [&](double element) { return nominal.back().end / elementSeconds * element; };
    const auto speeds = [&](double middle, double element, double step, int steps) {
        for (int s = -steps; s <= steps; ++s) {
            const double e = element * (1 + s * step);
            tryAt(middle - lengthAt(e) / 2, e);
        }
    };
    speeds(guessSeconds + lengthAt(elementSeconds) / 2, elementSeconds, Stretch / 8, 8);
    double element = best.elementSeconds, start = best.offsetSeconds;
    for (int o = -30; o <= 30; ++o)
        tryAt(start + o * Reach / 30, element);
    element = best.elementSeconds;
    start = best.offsetSeconds;
    speeds(start + lengthAt(element) / 2, element, Stretch / 32, 4);
    element = best.elementSeconds;
    start = best.offsetSeconds;
    for (int o = -4; o <= 4; ++o)
        tryAt(start + o * 0.0005, element);
    return best;
}

double firstDashStart(const KeyingEnvelope &env, double callsignEnd)
{
    const FrameGrid &grid = env.grid;
    const RunningSums sums(env.power);
    double best = callsignEnd + FirstDashGapFrom, bestPower = -1e300;
    for (double t = callsignEnd + FirstDashGapFrom; t <= callsignEnd + FirstDashGapTo; t += grid.hop / grid.fs) {
        const Edge a = edgeOf(grid.framePos(t)), b = edgeOf(grid.framePos(t + BeaconKeying::DashSeconds));
        if (a.whole < 0 || b.whole >= grid.frames)
            break;
        const double p = sums.at(b, 0) - sums.at(a, 0);
        if (p > bestPower) {
            bestPower = p;
            best = t;
        }
    }
    return best;
}

DashPlaces locateDashes(const NarrowEnvelope &narrow, const KeyingEnvelope &env, double callsignEnd, double elementSeconds)
{
    DashPlaces found;
    auto &starts = found.starts;
    // A dash this far above the noise in the narrow envelope (20 dB in its 15 Hz) has edges
    // sharp enough to time it by them.
    constexpr double SharpFactor = 100.0;
    // The 10-W dash is taken where the narrow envelope shows it, and sets the dashes'
    // period, when its box (1 s of 0.1-s readings: about ten independent ones) holds this
    // many times the noise's power above the noise. Noise alone spreads the box's mean by a
    // third of the noise power; the strongest of the ~50 starts tried reaches about +0.45
    // and hardly ever +1: a dash found this way stands at least 0 dB in 15 Hz (-22 dB in
    // 2.5 kHz).
    constexpr double LocatedFactor = 1.0;
    constexpr double MinDashGap = 0.08, MaxDashGap = 0.35;

    // The start in [from, to] whose box holds the most power, and that power.
    const auto strongestStart = [&](double from, double to, double length) {
        double best = from, bestPower = -1e300;
        for (double t = from; t <= to + 1e-9; t += double(narrow.step) / narrow.fs) {
            const double p = narrow.boxMean(t, length);
            if (p > bestPower) {
                bestPower = p;
                best = t;
            }
        }
        return std::pair{best, bestPower};
    };
    // Where a strong dash's amplitude crosses half its level, nearest to `near` within
    // `reach` seconds: a windowed sum's amplitude rises through a key's edge symmetrically
    // about it and is half way up at the edge itself. `rising` for its start.
    const auto edgeNear = [&](double near, double reach, double level, bool rising) {
        const double half = 0.5 * std::sqrt(std::max(level, 0.0));
        const auto amp = [&](int k) { return std::sqrt(std::max(narrow.power[std::size_t(k)] - narrow.noise, 0.0)); };
        const int from = std::max(1, narrow.indexOf(near - reach)),
                  to = std::min(int(narrow.power.size()) - 1, narrow.indexOf(near + reach));
        double best = near, bestDistance = 1e300;
        for (int k = from; k <= to; ++k) {
            const double a = amp(k - 1), b = amp(k);
            if (rising ? (a < half && b >= half) : (a >= half && b < half)) {
                const double t = (k - 1 + (half - a) / (b - a)) * narrow.step / narrow.fs - narrow.lead;
                if (std::abs(t - near) < bestDistance) {
                    bestDistance = std::abs(t - near);
                    best = t;
                }
            }
        }
        return best;
    };

    // The 100-W dash first in the keying envelope, which holds the tone wherever it is in
    // its band; the narrow envelope waits for the dash to tell the tone.
    starts[0] = firstDashStart(env, callsignEnd);
    // The 100-W dash's edges when it is strong give its start and length; the 10-W dash
    // gives the period of the dashes, which a keyer keeps: the 1-W and 0.1-W dashes, often
    // in the noise, are measured a period and two after it.
    const double level = narrow.boxMean(starts[0] + 0.1, found.dashLength - 0.2);
    if (level > SharpFactor * narrow.noise) {
        const double rise = edgeNear(starts[0], 0.1, level, true);
        const double fall = edgeNear(starts[0] + found.dashLength, 0.15, level, false);
        starts[0] = rise;
        found.dashLength = std::clamp(fall - rise, 0.85, 1.15);
    }
    const double after = starts[0] + found.dashLength;
    // Keyers leave three elements between dashes: at -16 dB and below the 10-W dash's box
    // moves by a tenth of a second with the noise, so it is sought only near there.
    const double gap = 3 * elementSeconds;
    auto [t, power] = strongestStart(after + std::max(MinDashGap, gap - 0.08), after + std::min(MaxDashGap, gap + 0.15), found.dashLength);
    if (power > LocatedFactor * narrow.noise) {
        if (power > SharpFactor * narrow.noise)
            t = edgeNear(t, 0.08, power, true);
        found.period = t - starts[0];
    }
    for (int d = 1; d < BeaconKeying::DashCount; ++d)
        starts[std::size_t(d)] = starts[0] + d * found.period;
    return found;
}

namespace {

std::vector<BeaconKeying::KeyDown> dashKeys(const DashPlaces &dashes)
{
    std::vector<BeaconKeying::KeyDown> keys;
    for (int d = 0; d < BeaconKeying::DashCount; ++d)
        keys.push_back({dashes.starts[std::size_t(d)], dashes.starts[std::size_t(d)] + dashes.dashLength,
                        BeaconKeying::DashPowerRatio[std::size_t(d)], d});
    return keys;
}

} // namespace

KeyingContrast keyingContrast(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys,
                              double offsetSeconds, const DashPlaces &dashes)
{
    KeyingContrast result;
    const FrameGrid &grid = env.grid;
    std::vector<BeaconKeying::KeyDown> full = callsignKeysAt(callsignKeys, offsetSeconds); // at the callsign's level
    const auto all = dashKeys(dashes);
    full.push_back(all[0]);
    const std::vector<BeaconKeying::KeyDown> tenWatt{all[1]};
    // Where the key is down at full level, a frame counts when its window lies (almost)
    // wholly within the key; where it is up (or down at 1 W and below, 20 dB down and more),
    // when its window holds (almost) nothing of a key at 10 W or more.
    constexpr double Inside = 0.95, Outside = 0.02;
    // The callsign and the dashes each on their own: another station's callsign leaves its
    // own keying where the one matched has gaps, and other CW or a carrier fill the 1-W and
    // 0.1-W dashes' seconds.
    const double spanStart = offsetSeconds - 0.3, spanEnd = dashes.starts[3] + dashes.dashLength + 0.3;
    const double callsignEnd = callsignKeys.empty() ? offsetSeconds : offsetSeconds + callsignKeys.back().end;
    const int kFrom = std::max(0, int(std::ceil(grid.framePos(spanStart)))),
              kTo = std::min(grid.frames - 1, int(std::floor(grid.framePos(spanEnd))));
    double on[2] = {0, 0}, off[2] = {0, 0};
    int onCount[2] = {0, 0}, offCount[2] = {0, 0};
    for (int k = kFrom; k <= kTo; ++k) {
        const double t = grid.timeOf(k);
        const int part = t < callsignEnd + env.halfSeconds ? 0 : 1;
        const double a = keyedAmplitudeAt(full, t, env.halfSeconds);
        const double a10 = keyedAmplitudeAt(tenWatt, t, env.halfSeconds);
        const double e = env.power[std::size_t(k)];
        if (a >= Inside) {
            on[part] += e;
            ++onCount[part];
        } else if (a + a10 <= Outside) {
            off[part] += e;
            ++offCount[part];
        }
    }
    if (onCount[0] < 5 || onCount[1] < 5 || offCount[0] < 5 || offCount[1] < 5 || !(env.noise > 0))
        return result;
    const double onMean = (on[0] + on[1]) / (onCount[0] + onCount[1]);
    result.strength = onMean / env.noise;
    const double callsignOn = on[0] / onCount[0], dashOn = on[1] / onCount[1];
    if (!(callsignOn > 0 && dashOn > 0))
        return result;
    result.callsignContrast = off[0] / offCount[0] / callsignOn;
    result.dashContrast = off[1] / offCount[1] / dashOn;
    result.contrast = std::max(result.callsignContrast, result.dashContrast);
    return result;
}

ContrastReading callsignContrast(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys,
                                 double offsetSeconds)
{
    ContrastReading r;
    if (callsignKeys.empty())
        return r;
    const FrameGrid &grid = env.grid;
    const auto keys = callsignKeysAt(callsignKeys, offsetSeconds);
    const int kFrom = std::max(0, int(std::ceil(grid.framePos(offsetSeconds - 0.3)))),
              kTo = std::min(grid.frames - 1, int(std::floor(grid.framePos(keys.back().end))));
    double on = 0, off = 0;
    int onCount = 0, offCount = 0;
    for (int k = kFrom; k <= kTo; ++k) {
        const double a = keyedAmplitudeAt(keys, grid.timeOf(k), env.halfSeconds);
        if (a >= 0.95) {
            on += env.power[std::size_t(k)];
            ++onCount;
        } else if (a <= 0.02) {
            off += env.power[std::size_t(k)];
            ++offCount;
        }
    }
    if (onCount < 5 || offCount < 5 || !(on > 0))
        return r;
    on /= onCount;
    off /= offCount;
    r.contrast = off / on;
    r.strength = on / env.noise;
    // Noise alone spreads each reading by its own power; readings overlap by 2.5 frames.
    const double offSpread = env.noise / std::sqrt(offCount / 2.5), onSpread = env.noise / std::sqrt(onCount / 2.5);
    r.spread = std::sqrt(offSpread * offSpread + r.contrast * r.contrast * onSpread * onSpread) / on;
    return r;
}

double keyingDifference(const KeyingEnvelope &env, const CallsignAt &first, const CallsignAt &second)
{
    const auto keysOf = [](const CallsignAt &c) {
        return callsignKeysAt(BeaconKeying::callsignKeying(c.callsign, c.elementSeconds), c.offsetSeconds);
    };
    const auto keys1 = keysOf(first), keys2 = keysOf(second);
    if (keys1.empty() || keys2.empty())
        return 0;
    // From before the earlier start to just past the earlier end: beyond it the keyer's gap
    // before the 100-W dash is silent whichever callsign was sent, and then the dash is not.
    const FrameGrid &grid = env.grid;
    const int kFrom = std::max(0, int(std::ceil(grid.framePos(std::min(first.offsetSeconds, second.offsetSeconds) - 0.3))));
    const int kTo = std::min(grid.frames - 1, int(std::floor(grid.framePos(std::min(keys1.back().end, keys2.back().end) + DashGapFrom))));
    if (kTo < kFrom)
        return 0;
    const std::size_t n = std::size_t(kTo - kFrom + 1);
    std::vector<double> a1(n), a2(n), bothSum(n + 1, 0.0), bothCount(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = grid.timeOf(double(kFrom) + double(i));
        a1[i] = keyedAmplitudeAt(keys1, t, env.halfSeconds);
        a2[i] = keyedAmplitudeAt(keys2, t, env.halfSeconds);
        const bool both = a1[i] >= DifferenceKeyed && a2[i] >= DifferenceKeyed;
        bothSum[i + 1] = bothSum[i] + (both ? env.power[std::size_t(kFrom) + i] : 0.0);
        bothCount[i + 1] = bothCount[i] + (both ? 1 : 0);
    }
    const auto level = [&](std::size_t i) {
        for (const double reach : DifferenceReach) {
            const std::size_t frames = std::size_t(reach * grid.fs / grid.hop);
            const std::size_t lo = i > frames ? i - frames : 0, hi = std::min(n, i + frames + 1);
            if (bothCount[hi] - bothCount[lo] >= 3)
                return (bothSum[hi] - bothSum[lo]) / (bothCount[hi] - bothCount[lo]);
        }
        return 0.0;
    };
    // Each reading over the level, at most twice it, so that a static crash in one reading
    // does not outweigh the rest; where the level is near the noise, the reading tells
    // little and counts for less.
    double sum1 = 0, sum2 = 0, count1 = 0, count2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool own1 = a1[i] >= DifferenceKeyed && a2[i] <= DifferenceUp, own2 = a2[i] >= DifferenceKeyed && a1[i] <= DifferenceUp;
        if (!own1 && !own2)
            continue;
        const double l = level(i);
        if (!(l > 0))
            continue;
        const double r = std::clamp(env.power[std::size_t(kFrom) + i] / l, -2.0, 2.0), weight = l / (l + env.noise);
        (own1 ? sum1 : sum2) += weight * r;
        (own1 ? count1 : count2) += weight;
    }
    if (!(count1 > 0 && count2 > 0))
        return 0;
    return sum1 / count1 - sum2 / count2;
}

Naming nameStation(const KeyingEnvelope &env, const KeyingMatch &match, BeaconIndex expected, double clockScore,
                   double scheduledLead, std::optional<double> clockStartSeconds)
{
    Naming result;
    if (match.all.empty())
        return result;
    // Each station's best entry (callsign and speed), the stations by score.
    std::vector<int> best;
    for (int i = 0; i < int(match.all.size()); ++i) {
        const CallsignMatch &c = match.all[std::size_t(i)];
        auto same = std::find_if(best.begin(), best.end(), [&](int j) { return match.all[std::size_t(j)].station == c.station; });
        if (same == best.end())
            best.push_back(i);
        else if (c.score > match.all[std::size_t(*same)].score)
            *same = i;
    }
    std::sort(best.begin(), best.end(), [&](int a, int b) { return match.all[std::size_t(a)].score > match.all[std::size_t(b)].score; });
    std::vector<int> compared(best.begin(), best.begin() + std::min<std::ptrdiff_t>(NamedCandidates, std::ptrdiff_t(best.size())));
    if (match.scheduled >= 0 && std::find_if(compared.begin(), compared.end(), [&](int j) {
                                    return match.all[std::size_t(j)].station == expected;
                                }) == compared.end())
        compared.push_back(*std::find_if(best.begin(), best.end(), [&](int j) { return match.all[std::size_t(j)].station == expected; }));
    struct Compared {
        int index;
        StartFit start;
        ContrastReading contrast;
        double end; // the callsign's last key-up, seconds into the slot
    };
    std::vector<Compared> fits;
    for (int i : compared) {
        const CallsignMatch &c = match.all[std::size_t(i)];
        const StartFit start = fitStart(env, c.callsign, BeaconKeying::ElementSeconds / c.speed, offsetAt(c, match.maxShift, env.grid, c.shift));
        const auto keys = BeaconKeying::callsignKeying(c.callsign, start.elementSeconds);
        fits.push_back({i, start, callsignContrast(env, keys, start.offsetSeconds),
                        start.offsetSeconds + (keys.empty() ? 0.0 : keys.back().end)});
    }
    const auto lowest = std::min_element(fits.begin(), fits.end(),
                                         [](const Compared &a, const Compared &b) { return a.contrast.contrast < b.contrast.contrast; });
    const auto scheduled = std::find_if(fits.begin(), fits.end(), [&](const Compared &f) { return match.all[std::size_t(f.index)].station == expected; });
    const Compared *named = &*lowest;
    const double overall = match.all[std::size_t(match.overall)].score;
    if (scheduled != fits.end()) {
        // Two readings' difference that noise alone could make, at two spreads.
        const double noise = 2 * std::hypot(scheduled->contrast.spread, lowest->contrast.spread);
        const double behind = scheduled->contrast.contrast - lowest->contrast.contrast;
        const double scheduledScore = match.all[std::size_t(scheduled->index)].score;
        const double lowestScore = match.all[std::size_t(lowest->index)].score;
        const double lead = overall - scheduledScore;
        if (behind > noise && lowestScore >= clockScore && lowestScore - scheduledScore >= OtherStationLead) {
            result.confident = true; // another's callsign, clearly by its correlation, and its gaps agree
        } else if (behind <= NameMargin + noise) {
            named = &*scheduled;
            // Behind on both counts, if only within the noise, it is not named; strong, behind on
            // the gaps by more than the noise could make and on the correlation at all, neither.
            // Weak, it must lead on one count (the correlation within WeakTie), and the cleanest
            // gaps count only when the 100-W dash follows the callsign where a keyer leaves it:
            // matched where another's keying and the noise happen to leave its gaps cleanest, the
            // dash found after it is most often out of place. Its own gaps must be clean within
            // the noise.
            const ContrastReading &own = scheduled->contrast;
            const bool weak = own.strength < WeakCallsign;
            const double dashGap = weak ? firstDashStart(env, scheduled->end) - scheduled->end : 0;
            const bool dashInPlace = !weak || (dashGap > DashGapFrom && dashGap < DashGapTo);
            const bool startInPlace =
                !weak || !clockStartSeconds || std::abs(scheduled->start.offsetSeconds - *clockStartSeconds) <= ClockStartTolerance;
            bool leads = weak ? ((behind <= 0 && dashInPlace) || lead <= WeakTie) && startInPlace
                              : behind <= 0 || lead <= 0 || (lead <= ScheduledCloseLead && behind <= noise);
            // Strong, it must also show where it differs from each callsign that beat it on
            // either count.
            const CallsignAt scheduledAt{match.all[std::size_t(scheduled->index)].callsign, scheduled->start.offsetSeconds,
                                         scheduled->start.elementSeconds};
            for (auto f = fits.begin(); !weak && leads && f != fits.end(); ++f) {
                const CallsignMatch &other = match.all[std::size_t(f->index)];
                if (f != scheduled && (other.score > scheduledScore || f->contrast.contrast < own.contrast))
                    leads = keyingDifference(env, scheduledAt, {other.callsign, f->start.offsetSeconds, f->start.elementSeconds}) >= 0;
            }
            result.confident = lead <= scheduledLead && leads && own.contrast <= CleanGaps + 2 * own.spread;
        } else {
            result.confident = lowestScore >= clockScore;
        }
    } else {
        result.confident = match.all[std::size_t(lowest->index)].score >= clockScore;
    }
    result.index = named->index;
    result.contrast = named->contrast.contrast;
    result.elementSeconds = named->start.elementSeconds;
    result.offsetSeconds = named->start.offsetSeconds;
    return result;
}

double identityScore(const KeyingEnvelope &env, const std::vector<BeaconKeying::KeyDown> &callsignKeys, double offsetSeconds,
                     const DashPlaces &dashes)
{
    // The pattern's strength may drift across it (a fade of 10 dB in a few seconds is
    // common), so the fit is envelope = a + (b + c t) pattern, and the score is its multiple
    // correlation. Noise lowers it: a beacon scores 0.91 in the median at +6 dB and 0.52 at
    // -15 dB.
    const FrameGrid &grid = env.grid;
    const double dashStart = dashes.starts[0], dashEnd = dashStart + dashes.dashLength;
    const double spanStart = offsetSeconds - 0.25, spanEnd = dashEnd + 0.6;
    const auto pattern = [&](double t) {
        if (t >= dashStart && t < dashEnd)
            return 1.0;
        if (t >= dashEnd + 3 * BeaconKeying::ElementSeconds)
            return BeaconKeying::DashPowerRatio[1];
        for (const auto &key : callsignKeys)
            if (t >= key.start + offsetSeconds && t < key.end + offsetSeconds)
                return 1.0;
        return 0.0;
    };
    const int kFrom = std::max(0, int(std::ceil(grid.framePos(spanStart)))),
              kTo = std::min(grid.frames - 1, int(std::floor(grid.framePos(spanEnd))));
    const double mid = 0.5 * (spanStart + spanEnd), halfSpan = 0.5 * (spanEnd - spanStart);
    // Normal equations of e = a + b p + c p tau, tau = -1..1 across the span.
    double n0 = 0, sp = 0, spt = 0, spp = 0, sppt = 0, spptt = 0, se = 0, sep = 0, sept = 0, see = 0;
    for (int k = kFrom; k <= kTo; ++k) {
        const double t = grid.timeOf(k);
        const double p = pattern(t), tau = (t - mid) / halfSpan, e = env.power[std::size_t(k)];
        n0 += 1;
        sp += p;
        spt += p * tau;
        spp += p * p;
        sppt += p * p * tau;
        spptt += p * p * tau * tau;
        se += e;
        sep += e * p;
        sept += e * p * tau;
        see += e * e;
    }
    const double sst = see - se * se / std::max(n0, 1.0);
    if (!(n0 > 10 && sst > 0))
        return 0;
    // Centre the two regressors on their means and solve the 2x2 system.
    const double x11 = spp - sp * sp / n0, x12 = sppt - sp * spt / n0, x22 = spptt - spt * spt / n0;
    const double y1 = sep - se * sp / n0, y2 = sept - se * spt / n0;
    const double det = x11 * x22 - x12 * x12;
    if (!(det > 0))
        return 0;
    const double b1 = (y1 * x22 - y2 * x12) / det, c1 = (x11 * y2 - x12 * y1) / det;
    const double explained = b1 * y1 + c1 * y2;
    // The pattern's mean strength over the span must be positive: a + b p with b > 0 where
    // tau = 0.
    if (b1 > 0 && explained > 0)
        return std::sqrt(std::min(1.0, explained / sst));
    return 0;
}

} // namespace halvion::slotsteps
