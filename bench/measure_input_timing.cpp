// How well a sound input dates its samples: listens to the sources named on the command
// line (on the server PULSE_SERVER names) for a number of seconds, finds the start of
// every tone burst in what each delivers, and prints, per source, how each start was
// dated against when it was played. A pipe source is fed by scripts/measure_input_timing.sh
// with bursts that begin on every whole second of the PC clock. A sink's monitor
// ("NAME.monitor") is fed by this program itself, playing bursts to the sink NAME with
// the sink's own word on when each is played (the playback stream's latency): a player's
// buffer is the player's affair, not the input's.
//
// measure_input_timing SECONDS SOURCE...
// Prints one line per burst ("source offset_ms") and, per source, the median, the
// spread and the count, skipping the first SkipSeconds (the stream settling).

#include "audio_input.h"
#include "sound_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

using namespace halvion;

namespace {

constexpr double Threshold = 0.1;     // a burst's amplitude is 0.5
constexpr double QuietBeforeMs = 300; // a start follows at least this much silence
constexpr double SkipSeconds = 3;

struct Onsets {
    double quietSinceMs = -1e18; // when the signal last went above the threshold
    bool inBurst = false;
    std::vector<double> offsets; // ms, against the nearest whole second
    double firstMs = 0;
};

constexpr int PlayRate = 8000;

// Bursts played to a sink, a second apart, and when the sink played each one's start.
class Player {
public:
    explicit Player(const QByteArray &sink) : thread_([this, sink] { run(sink); }) {}
    ~Player()
    {
        stop_ = true;
        thread_.join();
    }
    // When the burst nearest atMs was played, or NaN.
    double playedNear(double atMs) const
    {
        std::lock_guard lock(mutex_);
        double best = std::nan("");
        for (double p : played_)
            if (std::isnan(best) || std::abs(p - atMs) < std::abs(best - atMs))
                best = p;
        return std::abs(best - atMs) < 400 ? best : std::nan("");
    }

private:
    void run(const QByteArray &sink)
    {
        const pa_sample_spec playFormat{PA_SAMPLE_S16LE, PlayRate, 1};
        pa_buffer_attr attr{uint32_t(-1), uint32_t(PlayRate / 5 * 2), uint32_t(-1), uint32_t(-1), uint32_t(-1)};
        int error = 0;
        pa_simple *s = pa_simple_new(nullptr, "measure_input_timing", PA_STREAM_PLAYBACK, sink.constData(), "bursts",
                                     &playFormat, nullptr, &attr, &error);
        if (!s) {
            std::fprintf(stderr, "cannot play to %s: %d\n", sink.constData(), error);
            return;
        }
        const int chunk = PlayRate / 50; // 20 ms
        std::vector<qint16> pcm(std::size_t(chunk), 0);
        for (std::uint64_t written = 0; !stop_; written += std::uint64_t(chunk)) {
            std::vector<std::uint64_t> starts;
            for (int i = 0; i < chunk; ++i) {
                const std::uint64_t n = written + std::uint64_t(i);
                const std::uint64_t inSecond = n % PlayRate;
                if (inSecond == 0)
                    starts.push_back(n);
                pcm[std::size_t(i)] = inSecond < PlayRate / 10
                                          ? qint16(16384 * std::sin(2 * M_PI * 1000.0 * double(inSecond) / PlayRate))
                                          : qint16(0);
            }
            if (pa_simple_write(s, pcm.data(), pcm.size() * 2, &error) < 0)
                break;
            const double nowMs = double(QDateTime::currentMSecsSinceEpoch());
            const pa_usec_t latency = pa_simple_get_latency(s, &error);
            const std::uint64_t end = written + std::uint64_t(chunk);
            std::lock_guard lock(mutex_);
            for (std::uint64_t n : starts)
                played_.push_back(nowMs + double(latency) / 1000.0 - double(end - n) * 1000.0 / PlayRate);
        }
        pa_simple_free(s);
    }

    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    std::vector<double> played_;
    std::thread thread_;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure_input_timing SECONDS SOURCE...\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    std::vector<QByteArray> names;
    for (int i = 2; i < argc; ++i)
        names.emplace_back(argv[i]);

    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 &&
           !std::all_of(names.begin(), names.end(), [](const QByteArray &n) { return SoundServer::instance().find(n); }))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<std::unique_ptr<Player>> players;
    std::map<QByteArray, Player *> playerOf;
    for (const QByteArray &name : names)
        if (name.endsWith(".monitor")) {
            players.push_back(std::make_unique<Player>(name.left(name.size() - 8)));
            playerOf[name] = players.back().get();
        }

    std::map<QByteArray, Onsets> found;
    std::vector<std::unique_ptr<AudioInput>> inputs;
    for (const QByteArray &name : names) {
        auto input = std::make_unique<AudioInput>();
        Onsets *o = &found[name];
        Player *player = playerOf.count(name) ? playerOf[name] : nullptr;
        QObject::connect(input.get(), &AudioInput::samplesReady, [o, name, player](const std::vector<float> &s, double rate, qint64 startMs) {
            if (o->firstMs == 0)
                o->firstMs = double(startMs);
            for (std::size_t i = 0; i < s.size(); ++i) {
                const double at = double(startMs) + double(i) * 1000.0 / rate;
                if (std::abs(s[i]) < Threshold) {
                    if (o->inBurst)
                        o->quietSinceMs = at;
                    o->inBurst = false;
                    continue;
                }
                if (!o->inBurst && at - o->quietSinceMs >= QuietBeforeMs && at - o->firstMs >= SkipSeconds * 1000) {
                    const double offset = player ? at - player->playedNear(at) : at - 1000.0 * std::round(at / 1000.0);
                    if (!std::isnan(offset)) {
                        o->offsets.push_back(offset);
                        std::printf("%s %.2f\n", name.constData(), offset);
                    }
                }
                o->inBurst = true;
            }
        });
        QObject::connect(input.get(), &AudioInput::failed, [name](const QString &m) {
            std::fprintf(stderr, "%s: %s\n", name.constData(), qPrintable(m));
        });
        if (!input->start(name))
            std::fprintf(stderr, "%s: %s\n", name.constData(), qPrintable(input->errorText()));
        inputs.push_back(std::move(input));
    }
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    inputs.clear();
    players.clear();

    for (auto &[name, o] : found) {
        std::vector<double> v = o.offsets;
        if (v.empty()) {
            std::printf("summary %s: no bursts heard\n", name.constData());
            continue;
        }
        std::sort(v.begin(), v.end());
        std::printf("summary %s: median %+.1f ms, min %+.1f, max %+.1f, %zu bursts\n", name.constData(), v[v.size() / 2],
                    v.front(), v.back(), v.size());
    }
    return 0;
}
