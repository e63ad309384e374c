#include "monitor_engine.h"

#include "wav_reader.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace halvion {

MonitorEngine::MonitorEngine(MonitorLog &log, QObject *parent)
    : QObject(parent), log_(log), analyzer_(std::make_unique<SlotAnalyzer>())
{
    for (int i = 0; i < MaxInputs; ++i) {
        streams_.push_back(std::make_unique<Stream>());
        inputSearch_.push_back(search_);
        inputAnalyzers_.push_back(std::make_unique<SlotAnalyzer>());
    }
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("MonitorWorker"));
}

MonitorEngine::~MonitorEngine()
{
    cancel_ = true;
    pool_.waitForDone();
}

void MonitorEngine::setToneSearch(ToneSearch search)
{
    search_ = search;
    std::fill(inputSearch_.begin(), inputSearch_.end(), search);
    rebuildAnalyzers();
}

void MonitorEngine::setToneSearch(int input, ToneSearch search)
{
    if (input < 0 || input >= MaxInputs)
        return;
    inputSearch_[std::size_t(input)] = search;
    pool_.start([this, input, search, callsigns = callsigns_] {
        inputAnalyzers_[std::size_t(input)] = std::make_unique<SlotAnalyzer>(search, callsigns);
    });
}

void MonitorEngine::setCallsigns(BeaconCallsigns callsigns)
{
    callsigns_ = std::move(callsigns);
    rebuildAnalyzers();
}

// The analyzers are replaced on the worker, between two slots, never under one.
void MonitorEngine::rebuildAnalyzers()
{
    pool_.start([this, search = search_, searches = inputSearch_, callsigns = callsigns_] {
        analyzer_ = std::make_unique<SlotAnalyzer>(search, callsigns);
        for (std::size_t i = 0; i < searches.size(); ++i)
            inputAnalyzers_[i] = std::make_unique<SlotAnalyzer>(searches[i], callsigns);
    });
}

void MonitorEngine::setBandForSlot(int input, SlotAssembler::BandForSlot bandForSlot)
{
    if (input >= 0 && input < MaxInputs)
        streams_[std::size_t(input)]->bandForSlot = std::move(bandForSlot);
}

void MonitorEngine::resetStream(int input)
{
    if (input < 0 || input >= MaxInputs)
        return;
    Stream &stream = *streams_[std::size_t(input)];
    stream.assembler.reset();
    // Another device or another server's buffering may date the samples differently.
    const std::lock_guard lock(stream.startsLock);
    stream.starts.clear();
}

void MonitorEngine::pushSamples(int input, const float *samples, qsizetype count, double sampleRate, qint64 startUtcMs)
{
    if (input < 0 || input >= MaxInputs)
        return;
    Stream *stream = streams_[std::size_t(input)].get();
    for (SlotWindow &w : stream->assembler.push(samples, count, sampleRate, startUtcMs)) {
        pool_.start([this, input, stream, w = std::move(w)]() mutable {
            {
                const std::lock_guard lock(stream->startsLock);
                w.clockStartSeconds = stream->starts.agreedOffsetSeconds();
            }
            SlotMeasurement m = inputAnalyzers_[std::size_t(input)]->analyze(w);
            {
                const std::lock_guard lock(stream->startsLock);
                stream->starts.add(m);
            }
            m.input = input;
            if (m.hasSound())
                QMetaObject::invokeMethod(this, [this, m] { deliver(m, true); }, Qt::QueuedConnection);
        });
    }
}

void MonitorEngine::deliver(const SlotMeasurement &m, bool live)
{
    if (!live) {
        recordingRows_.push_back(m); // written in one go when the recording is done
        Q_EMIT measured(m);
        return;
    }
    logLive(m);
}

void MonitorEngine::logLive(const SlotMeasurement &m)
{
    clockOffset_.add(m);
    write({m}, QStringLiteral("live"), [this, m](bool written, const QString &error) {
        if (!written || logFailing_)
            Q_EMIT logError(error); // empty once the log takes measurements again
        logFailing_ = !written;
        Q_EMIT measured(m);
    });
}

namespace {
struct WriteAnswer {
    bool written = false;
    QString error;
    std::size_t waiting = 0;
};
} // namespace

void MonitorEngine::write(std::vector<SlotMeasurement> rows, const QString &source,
                          std::function<void(bool, const QString &)> done)
{
    if (!log_.isOpen()) { // no file to wait for: the log keeps them and says why
        const bool written = log_.append(rows, source);
        done(written, written ? QString() : log_.errorText());
        return;
    }
    if (!writer_ || writer_->path() != log_.path())
        writer_ = std::make_unique<LogWorker>(log_.path(), nullptr, QThread::NormalPriority,
                                              QStringLiteral("monitor log writer"));
    writer_->ask<WriteAnswer>(
        this,
        [rows = std::move(rows), source](MonitorLog &log) {
            const bool written = log.append(rows, source);
            return WriteAnswer{written, written ? QString() : log.errorText(), log.waitingRows()};
        },
        [this, done = std::move(done)](WriteAnswer a) {
            waitingRows_ = a.waiting;
            done(a.written, a.error);
        });
}

bool MonitorEngine::analyzeRecording(const QString &path, qint64 startUtcMs, BandIndex band, QString &error)
{
    if (recordingBusy_) {
        error = QStringLiteral("A recording is being analysed already.");
        return false;
    }
    auto reader = std::make_shared<WavReader>();
    if (!reader->open(path)) {
        error = reader->errorText();
        return false;
    }
    if (reader->durationSeconds() < SlotWindow::SpanSeconds + SlotWindow::LeadSeconds) {
        error = QStringLiteral("The recording is %1 s long: too short to hold a whole beacon slot (at least 13 s).")
                    .arg(reader->durationSeconds(), 0, 'f', 1);
        return false;
    }
    recordingBusy_ = true;
    recordingClockError_.reset();
    cancel_ = false;
    recordingRows_.clear();
    pool_.start([this, reader, startUtcMs, band] {
        SlotAssembler assembler([band](qint64) { return band; });
        ClockOffsetTracker starts; // the recording's own clock, from its slots heard so far
        const double rate = reader->sampleRate();
        const qint64 total = reader->frameCount();
        qint64 done = 0;
        int slots = 0, heard = 0, lastPercent = -1;
        while (!cancel_) {
            const std::vector<float> block = reader->read(qint64(rate)); // one second at a time
            if (block.empty())
                break;
            const qint64 blockStart = startUtcMs + qint64(double(done) * 1000.0 / rate);
            done += qint64(block.size());
            for (SlotWindow &w : assembler.push(block.data(), qsizetype(block.size()), rate, blockStart)) {
                w.clockStartSeconds = starts.agreedOffsetSeconds();
                const SlotMeasurement m = analyzer_->analyze(w);
                starts.add(m);
                if (!m.hasSound())
                    continue;
                ++slots;
                heard += m.heard() ? 1 : 0;
                QMetaObject::invokeMethod(this, [this, m] { deliver(m, false); }, Qt::QueuedConnection);
            }
            const int percent = int(100 * done / std::max<qint64>(total, 1));
            if (percent != lastPercent) {
                lastPercent = percent;
                QMetaObject::invokeMethod(this, [this, percent] { Q_EMIT recordingProgress(percent); },
                                          Qt::QueuedConnection);
            }
        }
        const QString error = cancel_ ? QStringLiteral("The analysis was cancelled.") : reader->errorText();
        QMetaObject::invokeMethod(this, [this, slots, heard, error] { finishRecording(slots, heard, error); },
                                  Qt::QueuedConnection);
    });
    return true;
}

void MonitorEngine::finishRecording(int slots, int heard, const QString &error)
{
    recordingClockError_ = ClockOffsetTracker::recordingClockError(recordingRows_);
    std::vector<SlotMeasurement> rows = std::move(recordingRows_);
    recordingRows_.clear();
    auto finished = [this, slots, heard, error](bool written, const QString &writeError) {
        recordingBusy_ = false;
        Q_EMIT recordingFinished(slots, heard, written ? error : writeError);
    };
    if (rows.empty())
        finished(true, {});
    else
        write(std::move(rows), QStringLiteral("recording"), finished);
}

void MonitorEngine::waitForIdle()
{
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents(this);
    if (writer_ && writer_->pending() > 0) {
        QEventLoop written;
        connect(writer_.get(), &LogWorker::idle, &written, &QEventLoop::quit);
        written.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace halvion
