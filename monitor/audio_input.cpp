#include "audio_input.h"

#include "decimator.h"
#include "pulse_loop_lock.h"

#include <QTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>

namespace halvion {

namespace {

double utcNowMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

// The sound server's description of a stream's samples: format, rate and channels.
using PulseSampleFormat = pa_sample_spec;

} // namespace

// One opening of a source: the connection, its thread and the record stream, and what
// the stream's thread keeps between reads. After open() only that thread touches it,
// with the loop's lock held; the input's thread again once the loop has stopped.
struct AudioInput::Capture {
    // Blocks are handed over once they hold this much: every block crossing to the
    // listening thread wakes it.
    static constexpr double HandOverMs = 200;

    AudioInput *owner = nullptr;
    int generation = 0;
    QByteArray name;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    PulseSampleFormat sampleFormat{};
    bool ready = false;
    bool faulted = false;
    Decimator decimator;
    std::vector<float> out;
    std::vector<float> held; // not yet handed over, the first frame taken at heldStartMs
    double heldStartMs = 0;
    double latencyMs = 0;
    // The stream's clock: frame n was taken at originMs + n / rate. Each read gives an
    // estimate of originMs that is late by however long the block waited on its way here,
    // never early, except while the stream starts (a source hands over what it held before
    // we came, in one go, not in step with what follows). So the origin follows the
    // earliest estimate of the last WindowMs, which forgets a start that did not fit and
    // follows a sound card's clock that is a little off the PC's; it moves towards it by at
    // most SlewPerMs of the sound read meanwhile, so blocks never overlap or part. A
    // reading off by more than RestartMs starts afresh.
    static constexpr double RestartMs = 500;
    static constexpr double WindowMs = 4000;
    static constexpr double SlewPerMs = 0.02;
    bool clockSet = false;
    double originMs = 0;
    std::uint64_t framesTaken = 0; // frames since the origin, holes included
    struct Estimate {
        double atMs;
        double originMs;
    };
    std::deque<Estimate> earliest; // of the last WindowMs, origins rising from the front

    // The time of the first frame still unread, from a reading that it was taken at
    // readingMs (late, as above), `frames` frames coming in this read.
    double dateRead(double nowMs, double readingMs, std::size_t frames, double rate)
    {
        const double sinceOriginMs = double(framesTaken) * 1000.0 / rate;
        if (clockSet && std::abs(readingMs - (originMs + sinceOriginMs)) >= RestartMs)
            clockSet = false;
        if (!clockSet) {
            clockSet = true;
            framesTaken = 0;
            originMs = readingMs;
            earliest.clear();
            earliest.push_back({nowMs, originMs});
            return originMs;
        }
        const double estimate = readingMs - sinceOriginMs;
        while (!earliest.empty() && earliest.back().originMs >= estimate)
            earliest.pop_back();
        earliest.push_back({nowMs, estimate});
        while (earliest.front().atMs < nowMs - WindowMs)
            earliest.pop_front();
        const double step = SlewPerMs * double(frames) * 1000.0 / rate;
        originMs += std::clamp(earliest.front().originMs - originMs, -step, step);
        return originMs + sinceOriginMs;
    }

    void fault(const QString &message)
    {
        if (faulted)
            return;
        faulted = true;
        AudioInput *input = owner;
        const int g = generation;
        QMetaObject::invokeMethod(input, [input, g, message] { input->takeFault(g, message); }, Qt::QueuedConnection);
    }

    QString serverError() const { return QString::fromUtf8(pa_strerror(pa_context_errno(context))); }

    static void contextState(pa_context *c, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            pa_operation *op = pa_context_get_source_info_by_name(c, self->name.constData(), &Capture::sourceFound, self);
            if (op)
                pa_operation_unref(op);
            else
                self->fault(QStringLiteral("The sound server refused the input: %1.").arg(self->serverError()));
            break;
        }
        case PA_CONTEXT_FAILED:
            self->fault(QStringLiteral("The sound server stopped answering (%1).").arg(self->serverError()));
            break;
        case PA_CONTEXT_TERMINATED:
            self->fault(QStringLiteral("The sound server ended the connection."));
            break;
        default:
            break;
        }
    }

    static void sourceFound(pa_context *c, const pa_source_info *info, int eol, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        if (eol < 0 || (eol > 0 && !self->stream)) {
            self->fault(QStringLiteral("Gone from the sound server."));
            return;
        }
        if (!info || self->stream)
            return;
        // The source's own rate and channels, as floats (the server converts the
        // samples, not the rate or the channels).
        self->sampleFormat = info->sample_spec; // the source's own rate and channels, as floats
        self->sampleFormat.format = PA_SAMPLE_FLOAT32NE;
        self->stream = pa_stream_new(c, "Beacon monitor", &self->sampleFormat, &info->channel_map);
        if (!self->stream) {
            self->fault(QStringLiteral("The sound server refused the input: %1.").arg(self->serverError()));
            return;
        }
        self->decimator.setup(self->sampleFormat.rate, self->sampleFormat.channels);
        pa_stream_set_state_callback(self->stream, &Capture::streamState, self);
        pa_stream_set_read_callback(self->stream, &Capture::readable, self);
        // A quarter second per send: four reads a second, whatever the server would choose.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(ReadIntervalMs) * 1000, &self->sampleFormat));
        // Never moved to another source when this one goes: it ends instead.
        // The source (a sink's monitor: the sink) is asked to work in blocks no longer than
        // that, or a sink left to itself fills its monitor two seconds at a time.
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(self->stream, info->name, &attr, flags) < 0)
            self->fault(QStringLiteral("The sound server refused the input: %1.").arg(self->serverError()));
    }

    static void streamState(pa_stream *s, void *data)
    {
        auto *self = static_cast<Capture *>(data);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            if (!self->ready) {
                self->ready = true;
                AudioInput *input = self->owner;
                const int g = self->generation;
                QMetaObject::invokeMethod(input, [input, g] { input->takeOpened(g); }, Qt::QueuedConnection);
            }
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // The source went (the stream is never moved), or the server ended it.
            self->fault(pa_context_get_state(self->context) == PA_CONTEXT_READY
                            ? QStringLiteral("Gone from the sound server.")
                            : QStringLiteral("The sound server stopped answering."));
            break;
        default:
            break;
        }
    }

    static void readable(pa_stream *s, size_t, void *data) { static_cast<Capture *>(data)->read(s); }

    void read(pa_stream *s)
    {
        const double rate = sampleFormat.rate;
        const std::size_t frameBytes = pa_frame_size(&sampleFormat);
        // When the first frame still unread was taken, at the latest: what waits here
        // counted back from now (dateRead() makes it the stream's time). The latest timing
        // report is no help here. Its source latency is what the source held when the
        // report was made, and most of that has reached us since: counting it again dated
        // a pipe source's blocks 50 ms early for as long as the report stood. For a sink's
        // monitor, the sink's latency swings across the sink's whole block from report to
        // report. So a monitor is dated when the sink hands the block over, a steady
        // while before it is heard (about 20 ms with a player asking for 80 ms), which the
        // Audio delay setting takes up.
        const double nowMs = utcNowMs();
        const std::size_t readable = pa_stream_readable_size(s) / frameBytes;
        const double readingMs = nowMs - double(readable) * 1000.0 / rate;
        double startMs = dateRead(nowMs, readingMs, readable, rate);
        latencyMs = nowMs - startMs;
        // Each piece goes to the decimator straight from the server's memory, no copy.
        for (;;) {
            const void *data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                break;
            const std::size_t frames = bytes / frameBytes;
            // A hole (no data) moves what follows on by its length.
            if (data)
                handBlock(static_cast<const float *>(data), qsizetype(frames), startMs);
            startMs += double(frames) * 1000.0 / rate;
            framesTaken += frames;
            pa_stream_drop(s);
        }
    }

    // `frames` frames, the first taken at startMs, brought down and handed over.
    void handBlock(const float *interleaved, qsizetype frames, double startMs)
    {
        const int channels = int(sampleFormat.channels);
        if (frames <= 0)
            return;
        const double firstMs = decimator.process(interleaved, frames, startMs, out);
        if (out.empty())
            return;
        const double rateOut = decimator.outputRate();
        const auto heldMs = [&] { return double(held.size() / std::size_t(channels)) * 1000.0 / rateOut; };
        if (!held.empty() && std::abs(firstMs - (heldStartMs + heldMs())) > 250.0)
            handOver(); // not the same stretch of sound: each goes with its own time
        if (held.empty())
            heldStartMs = firstMs;
        held.insert(held.end(), out.begin(), out.end());
        if (heldMs() >= HandOverMs)
            handOver();
    }

    void handOver()
    {
        if (held.empty())
            return;
        AudioInput *input = owner;
        const int g = generation;
        const int c = int(sampleFormat.channels);
        const double r = decimator.outputRate();
        const double at = heldStartMs;
        const double latency = latencyMs;
        QMetaObject::invokeMethod(
            input, [input, g, block = std::move(held), c, r, at, latency] { input->takeBlock(g, block, c, r, at, latency); },
            Qt::QueuedConnection);
        held.clear();
    }
};

AudioInput::AudioInput(QObject *parent) : QObject(parent)
{
    openTimeout_ = new QTimer(this);
    openTimeout_->setSingleShot(true);
    openTimeout_->setInterval(OpenTimeoutMs);
    connect(openTimeout_, &QTimer::timeout, this, [this] {
        takeFault(generation_, QStringLiteral("The sound input %1 does not answer.").arg(deviceName_));
    });
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(RetryMs);
    connect(retry_, &QTimer::timeout, this, [this] {
        if (running_ && !capture_ && !open()) {
            close();
            retry_->start();
        }
    });
}

AudioInput::~AudioInput() { stop(); }

QString AudioInput::noDeviceMessage()
{
    if (SoundServer::instance().state() == SoundServer::State::Absent)
        return SoundServer::noServerMessage();
    return QStringLiteral("No sound input was found on this computer. Connect the receiver's audio output "
                          "to a sound card input, or record the receiver with another program and use "
                          "\"Analyze Recording...\".");
}

bool AudioInput::start(const QByteArray &sourceName, bool allChannels)
{
    stop();
    SoundServer &server = SoundServer::instance();
    sourceName_ = sourceName.isEmpty() ? QByteArray(SoundServer::DefaultSource) : sourceName;
    allChannels_ = allChannels;
    if (server.state() == SoundServer::State::Absent) {
        error_ = SoundServer::noServerMessage();
        return false;
    }
    const SoundSource *source = server.find(sourceName_);
    if (server.state() == SoundServer::State::Connected && !source) {
        error_ = sourceName_ == SoundServer::DefaultSource && server.sources().isEmpty()
                     ? noDeviceMessage()
                     : QStringLiteral("The sound input chosen before is not connected now. Choose another one.");
        return false;
    }
    deviceName_ = source ? source->description : QString::fromUtf8(sourceName_);
    if (!open()) {
        close();
        return false;
    }
    running_ = true;
    error_.clear();
    problem_.clear();
    return true;
}

bool AudioInput::open()
{
    auto *c = new Capture;
    capture_ = c;
    c->owner = this;
    c->generation = ++generation_;
    c->name = sourceName_;
    c->loop = pa_threaded_mainloop_new();
    if (!c->loop) {
        error_ = QStringLiteral("The sound server cannot be reached.");
        return false;
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Halvion");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "halvion");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
    c->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(c->loop), "Halvion", props);
    pa_proplist_free(props);
    if (!c->context) {
        error_ = QStringLiteral("The sound server cannot be reached.");
        return false;
    }
    pa_context_set_state_callback(c->context, &Capture::contextState, c);
    if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c->loop) < 0) {
        error_ = QStringLiteral("The sound server cannot be reached: %1.").arg(QString::fromUtf8(pa_strerror(pa_context_errno(c->context))));
        return false;
    }
    openTimeout_->start();
    return true;
}

// Ends the opening in hand: the stream and the connection are let go on the loop's
// thread's terms (with its lock), then the thread is stopped and joined. Nothing here
// waits for the server.
void AudioInput::close()
{
    openTimeout_->stop();
    Capture *c = capture_;
    capture_ = nullptr;
    ++generation_; // blocks and news already on their way are dropped
    if (!c)
        return;
    if (c->loop) {
        {
            PulseLoopLock lock(c->loop);
            if (c->stream) {
                pa_stream_set_state_callback(c->stream, nullptr, nullptr);
                pa_stream_set_read_callback(c->stream, nullptr, nullptr);
                pa_stream_disconnect(c->stream);
                pa_stream_unref(c->stream);
                c->stream = nullptr;
            }
            if (c->context) {
                pa_context_set_state_callback(c->context, nullptr, nullptr);
                pa_context_disconnect(c->context);
                pa_context_unref(c->context);
                c->context = nullptr;
            }
        }
        pa_threaded_mainloop_stop(c->loop);
        pa_threaded_mainloop_free(c->loop);
    } else if (c->context) {
        pa_context_unref(c->context);
    }
    delete c;
}

void AudioInput::stop()
{
    retry_->stop();
    close();
    running_ = false;
    problem_.clear();
}

void AudioInput::takeOpened(int generation)
{
    if (generation != generation_)
        return;
    openTimeout_->stop();
}

void AudioInput::takeFault(int generation, const QString &message)
{
    if (generation != generation_ || !running_)
        return;
    close();
    const QString text = message.startsWith(QLatin1String("The sound input"))
                             ? message
                             : QStringLiteral("The sound input %1: %2").arg(deviceName_, message);
    error_ = text;
    const bool wasDelivering = problem_.isEmpty();
    problem_ = text;
    if (keepTrying_)
        retry_->start();
    else
        running_ = false;
    if (wasDelivering || !keepTrying_)
        Q_EMIT failed(text);
}

void AudioInput::takeBlock(int generation, const std::vector<float> &interleaved, int channels, double sampleRate,
                           double startUtcMs, double latencyMs)
{
    if (generation != generation_ || channels <= 0)
        return;
    latencyMs_ = latencyMs;
    if (!problem_.isEmpty()) {
        problem_.clear();
        Q_EMIT resumed();
    }
    const qint64 start = std::llround(startUtcMs);
    if (allChannels_) {
        Q_EMIT framesReady(interleaved, channels, sampleRate, start);
        return;
    }
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    mono_.resize(frames);
    float peak = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        float acc = 0;
        for (int c = 0; c < channels; ++c)
            acc += interleaved[f * std::size_t(channels) + std::size_t(c)];
        mono_[f] = acc / float(channels);
        peak = std::max(peak, std::abs(mono_[f]));
    }
    Q_EMIT levelChanged(peak > 0 ? 20 * std::log10(double(peak)) : -120.0);
    Q_EMIT samplesReady(mono_, sampleRate, start);
}

} // namespace halvion
