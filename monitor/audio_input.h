#pragma once
// The receiver's audio from one source of the sound server (PulseAudio, or PipeWire
// through pipewire-pulse; a monitor of an output as well as a capture device), handed on
// as float samples stamped with the PC clock, brought down to a rate the analysis can
// work at (see Decimator), with the level of each block for a meter.
//
// Each input has its own connection and thread: the source is recorded at its own rate
// and channel count, in pieces as the server sends them, and each block is dated by the
// stream's own frame count from the earliest arrival of the last few seconds, not from
// when it happened to arrive. Nothing waits for the server: opening answers at once and
// the outcome comes as a signal, a source that goes away ends its stream (it is never
// moved to another one), and an input that does not open within OpenTimeoutMs has
// failed.

#include "sound_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QTimer;

namespace halvion {

class AudioInput : public QObject {
    Q_OBJECT
public:
    // How long an input may take to open before it counts as not answering.
    static constexpr int OpenTimeoutMs = 4000;
    // How often an input that keeps trying is opened again after a fault.
    static constexpr int RetryMs = 2000;
    // The server sends what it has this often.
    static constexpr int ReadIntervalMs = 250;

    explicit AudioInput(QObject *parent = nullptr);
    ~AudioInput() override;

    // Every source the sound server offers, as it last said.
    static QList<SoundSource> devices() { return SoundServer::instance().sources(); }
    static QString noDeviceMessage();

    // Starts listening to the source of this name (the default source when empty);
    // false with errorText() when the server does not offer it or no server answers.
    // Whether it opens is told later: failed() if it does not (within OpenTimeoutMs).
    // With allChannels each block comes as framesReady alone (a multi-channel card, one
    // band per channel); otherwise the channels are mixed and come as samplesReady with
    // levelChanged.
    bool start(const QByteArray &sourceName, bool allChannels = false);
    void stop();
    // Listening, or (keeping on) waiting to listen again.
    bool isRunning() const { return running_; }
    // After a fault the input opens the same source again every RetryMs, however often it
    // fails, until stopped; without it a fault ends the input.
    void setKeepTrying(bool on) { keepTrying_ = on; }
    QString errorText() const { return error_; }
    // What is wrong while the input keeps trying; empty while sound arrives.
    QString problem() const { return problem_; }
    QString deviceName() const { return deviceName_; }
    QByteArray sourceName() const { return sourceName_; }
    // The stream's latency when its last block was read, in ms.
    double latencyMs() const { return latencyMs_; }

Q_SIGNALS:
    // Mono samples in -1..1, the first of them taken at startUtcMs.
    void samplesReady(const std::vector<float> &samples, double sampleRate, qint64 startUtcMs);
    // Peak level of the latest block, dB relative to full scale.
    void levelChanged(double peakDb);
    // Every channel, interleaved (frame by frame), the first frame taken at startUtcMs.
    void framesReady(const std::vector<float> &interleaved, int channels, double sampleRate, qint64 startUtcMs);
    void failed(const QString &message);
    // Sound arrives again after a fault.
    void resumed();

private:
    struct Capture;
    bool open();
    void close();
    void takeBlock(int generation, const std::vector<float> &interleaved, int channels, double sampleRate,
                   double startUtcMs, double latencyMs);
    void takeOpened(int generation);
    void takeFault(int generation, const QString &message);

    Capture *capture_ = nullptr;
    int generation_ = 0;
    bool running_ = false;
    bool keepTrying_ = false;
    bool allChannels_ = false;
    QByteArray sourceName_;
    QString error_;
    QString problem_;
    QString deviceName_;
    double latencyMs_ = 0;
    QTimer *openTimeout_ = nullptr;
    QTimer *retry_ = nullptr;
    std::vector<float> mono_;
};

} // namespace halvion
