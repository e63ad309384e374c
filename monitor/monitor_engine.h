#pragma once
// The monitor at work: samples come in (live from the receiver or from a recording),
// are cut into slot windows for the band being heard, measured one slot at a time on
// a worker thread, and written to the log on a thread of its own (the file may be busy
// folding old readings, or held by another program, for longer than a window may wait).
// A measurement is told (measured()) once it is in the log. Nothing here runs in a timer
// tick.

#include "clock_offset_tracker.h"
#include "log_worker.h"
#include "monitor_log.h"
#include "sample_stream.h"
#include "slot_analyzer.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace halvion {

class MonitorEngine : public QObject {
    Q_OBJECT
public:
    explicit MonitorEngine(MonitorLog &log, QObject *parent = nullptr);
    ~MonitorEngine() override;

    // The tone search of every input and of recordings; the second form one input's alone.
    void setToneSearch(ToneSearch search);
    void setToneSearch(int input, ToneSearch search);
    // The callsigns each station may send (the catalogue's and the known others).
    void setCallsigns(BeaconCallsigns callsigns);
    const BeaconCallsigns &callsigns() const { return callsigns_; }
    ToneSearch toneSearch() const { return search_; }

    // Live listening: which band the receiver is on in a slot (-1: do not measure it).
    void setBandForSlot(SlotAssembler::BandForSlot bandForSlot) { setBandForSlot(0, std::move(bandForSlot)); }
    // Live samples, their first one taken at startUtcMs.
    void pushSamples(const float *samples, qsizetype count, double sampleRate, qint64 startUtcMs)
    {
        pushSamples(0, samples, count, sampleRate, startUtcMs);
    }
    void resetStream() { resetStream(0); }

    // Several receivers at once, one band each: every input (0 .. MaxInputs - 1) is a
    // stream of its own, cut into slots against its own clock anchor and started afresh
    // on its own gaps, so one input stalling or failing never holds up the others. The
    // calls above are input 0's. Its slots are measured on the same worker as the rest.
    static constexpr int MaxInputs = 5;
    void setBandForSlot(int input, SlotAssembler::BandForSlot bandForSlot);
    void pushSamples(int input, const float *samples, qsizetype count, double sampleRate, qint64 startUtcMs);
    void resetStream(int input);

    // Measures a WAV recording made on one band that started at startUtcMs; false with
    // the reason when the file cannot be used or another recording is still running.
    bool analyzeRecording(const QString &path, qint64 startUtcMs, BandIndex band, QString &error);
    void cancelRecording() { cancel_ = true; }
    bool recordingBusy() const { return recordingBusy_; }

    const ClockOffsetTracker &clockOffset() const { return clockOffset_; }
    // The last recording's clock error as its slots tell it (see
    // ClockOffsetTracker::recordingClockError), set before recordingFinished.
    std::optional<double> recordingClockError() const { return recordingClockError_; }
    MonitorLog &log() { return log_; }
    // A slot measured live: it counts for the PC clock's offset, is written to the log on
    // the writer's thread and told (measured()) once it is there.
    void logLive(const SlotMeasurement &m);
    // Measurements the log could not take yet (kept and written with the next that it
    // can take).
    std::size_t waitingRows() const { return log_.waitingRows() + waitingRows_; }

    // Waits until every slot handed to the worker has been measured, written and told.
    void waitForIdle();

Q_SIGNALS:
    void measured(const halvion::SlotMeasurement &m);
    void recordingProgress(int percent);
    void recordingFinished(int slotsMeasured, int slotsHeard, const QString &error);
    // A live measurement could not be written (the file is locked, full, read-only; the
    // message counts what is kept for later); an empty message says the log takes
    // measurements again.
    void logError(const QString &message);

private:
    void deliver(const SlotMeasurement &m, bool live);
    void finishRecording(int slots, int heard, const QString &error);
    // Writes rows to the log on the writer's thread, then calls `done` here with whether
    // they were written and, if not, why.
    void write(std::vector<SlotMeasurement> rows, const QString &source,
               std::function<void(bool written, const QString &error)> done);

    MonitorLog &log_;
    ToneSearch search_;
    BeaconCallsigns callsigns_ = BeaconCallsigns::standard();
    std::optional<double> recordingClockError_;
    struct Stream {
        SlotAssembler::BandForSlot bandForSlot;
        SlotAssembler assembler;
        // Where the transmissions heard through this input started lately: weak slots are
        // named for the schedule only where the clock the air tells puts them. Read and
        // added to by the workers that analyse the input's slots.
        std::mutex startsLock;
        ClockOffsetTracker starts;
        // The assembler asks through the stream, so a band plan set later is the one used
        // (streams are held by pointer: `this` stays put).
        Stream() : assembler([this](qint64 slot) { return bandForSlot ? bandForSlot(slot) : BandIndex(-1); }) {}
    };
    std::vector<std::unique_ptr<Stream>> streams_;
    void rebuildAnalyzers();
    std::unique_ptr<SlotAnalyzer> analyzer_; // recordings'; used on the worker thread only
    std::vector<ToneSearch> inputSearch_;    // each live input's
    std::vector<std::unique_ptr<SlotAnalyzer>> inputAnalyzers_; // worker thread only
    QThreadPool pool_;                        // one thread: slots are measured in turn
    ClockOffsetTracker clockOffset_;
    std::atomic<bool> cancel_ = false;
    bool recordingBusy_ = false;
    std::vector<SlotMeasurement> recordingRows_;
    bool logFailing_ = false;
    std::size_t waitingRows_ = 0; // the writer's, as its last answer told
    std::unique_ptr<LogWorker> writer_; // made with the first row to write to an open log
};

} // namespace halvion
