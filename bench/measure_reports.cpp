// What reporting to PSK Reporter costs and sends, over a simulated day of a five-receiver
// monitor: every station on every band in its slot, heard with a chance that depends on
// the station and the band, its SNR wandering a few dB from cycle to cycle with now and
// then a deep fade. Prints, per seed, the slots heard, the reports and datagrams sent, and
// the datagrams' sizes. No sockets: the schedule alone, on a clock of its own.
// Usage: measure_reports [seed ...]

#include "beacon_catalogue.h"
#include "radio_settings.h"
#include "report_schedule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace halvion;

int main(int argc, char **argv)
{
    std::vector<unsigned> seeds;
    for (int i = 1; i < argc; ++i)
        seeds.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
    if (seeds.empty())
        seeds = {11, 12, 13};
    std::printf("seed  heard slots  reports  datagrams  reports/h  bytes/datagram (mean, max)  with templates\n");
    for (const unsigned seed : seeds) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        std::normal_distribution<double> wander(0, 2.5);
        const qint64 start = 1767225600000LL + 7 * 60 * 1000 + 3000;
        ReportSchedule schedule(start, [&rng] { return quint32(rng()); });
        schedule.setReceiver({"DL1ABC", "JO62qm", "Halvion 4.0.0", "vertical"});
        double chance[BeaconCount][BandCount];
        double snr[BeaconCount][BandCount];
        for (int s = 0; s < BeaconCount; ++s)
            for (int b = 0; b < BandCount; ++b) {
                chance[s][b] = unit(rng);
                snr[s][b] = -10 + 30 * unit(rng);
            }
        long heard = 0, reports = 0, datagrams = 0, templates = 0;
        std::size_t bytes = 0, largest = 0;
        const qint64 day = 24LL * 3600 * 1000;
        for (qint64 slot = start / 10000 + 1; slot * 10000 < start + day; ++slot) {
            const qint64 now = slot * 10000 + 9000;
            for (BandIndex b = 0; b < BandCount; ++b) {
                const int s = int(((slot - b) % BeaconCount + BeaconCount) % BeaconCount);
                snr[s][b] = std::clamp(snr[s][b] + wander(rng), -20.0, 30.0);
                const bool fade = unit(rng) < 0.05;
                if (unit(rng) > chance[s][b] || fade)
                    continue;
                ++heard;
                schedule.add({std::string(BeaconCatalogue::beacon(s).callsign), quint32(beaconFrequencyHz(b)),
                              int(std::lround(snr[s][b])), slot * 10000},
                             now);
            }
            while (const auto d = schedule.due(now)) {
                schedule.sent(*d, now);
                ++datagrams;
                reports += long(d->stations.size());
                templates += d->templates;
                bytes += std::size_t(d->bytes.size());
                largest = std::max(largest, std::size_t(d->bytes.size()));
            }
            schedule.skip(now);
        }
        std::printf("%4u  %11ld  %7ld  %9ld  %9.1f  %14.0f, %4zu  %14ld\n", seed, heard, reports, datagrams, reports / 24.0,
                    datagrams ? double(bytes) / double(datagrams) : 0.0, largest, templates);
    }
    return 0;
}
