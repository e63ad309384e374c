#pragma once

// The receivers of the tests that hear several bands at once through a PulseAudio server
// of their own: three mono pipe sources, halvion_band0 to halvion_band2 (20, 17 and 15 m)
// at 8 kHz, and a two-channel one, halvion_stereo, at a sound card's 48 kHz (which the
// program brings down before the analysis) with 10 m on the left and 12 m on the right.

#include "beacon_feeder.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

namespace halvion::test::five {

constexpr int Rate = 8000;
constexpr int StereoRate = 48000;

// The server's line for a pipe source `name` read from `fifo`.
inline QString pipeSource(const QString &name, const QString &fifo, int rate, int channels = 1)
{
    return QStringLiteral("load-module module-pipe-source source_name=%1 file=%2 format=s16le rate=%3 channels=%4\n")
        .arg(name, fifo)
        .arg(rate)
        .arg(channels);
}

inline QString bandFifo(const QTemporaryDir &dir, BandIndex band)
{
    return dir.filePath(QStringLiteral("band%1.fifo").arg(band));
}

// The last source the configuration makes: the server is ready once its fifo is there.
inline QString stereoFifo(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("stereo.fifo")); }

// The server's lines for the four sources, their fifos in `dir`; `more` goes before the
// two-channel source's line.
inline QString configuration(const QTemporaryDir &dir, const QString &more = {})
{
    QString lines;
    for (BandIndex b = 0; b < 3; ++b)
        lines += pipeSource(QStringLiteral("halvion_band%1").arg(b), bandFifo(dir, b), Rate);
    return lines + more + pipeSource(QStringLiteral("halvion_stereo"), stereoFifo(dir), StereoRate, 2);
}

// A feeder for each source, the bands' noise from seed, seed + 1 and seed + 2, the
// two-channel source's from seed + 100.
inline std::vector<std::unique_ptr<BeaconFeeder>> feeders(const QTemporaryDir &dir, std::uint64_t seed)
{
    std::vector<std::unique_ptr<BeaconFeeder>> all;
    for (BandIndex b = 0; b < 3; ++b)
        all.push_back(std::make_unique<BeaconFeeder>(bandFifo(dir, b), std::vector<BandIndex>{b}, seed + std::uint64_t(b), Rate));
    all.push_back(std::make_unique<BeaconFeeder>(stereoFifo(dir), std::vector<BandIndex>{4, 3}, seed + 100, StereoRate));
    return all;
}

} // namespace halvion::test::five
