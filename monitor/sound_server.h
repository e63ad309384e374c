#pragma once
// The sound server (PulseAudio, or PipeWire through pipewire-pulse) as the monitor's
// input lists see it: every source it has - capture devices and the monitors of its
// outputs alike - by name and description, and the default source, kept up to date from
// the server's own change events. It talks to the server on a thread of its own, so
// nothing here waits for the server: the list is what the server last said, a server
// that goes away leaves it empty, and the connection is tried again every second until
// a server answers.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
struct pa_threaded_mainloop;
struct pa_context;
struct pa_source_info;

namespace halvion {

struct SoundSource {
    QByteArray name;     // the server's own, stable across restarts: what the settings keep
    QString description; // what the user sees ("Monitor of Beacons")
    bool monitor = false; // it carries what one of the server's outputs plays
    int rate = 0;
    int channels = 0;
    bool operator==(const SoundSource &) const = default;
};

class SoundServer : public QObject {
    Q_OBJECT
public:
    // The name that stands for whichever source is the server's default at the time.
    static constexpr const char *DefaultSource = "@DEFAULT_SOURCE@";
    static constexpr int RetryMs = 1000;
    static constexpr int ConnectTimeoutMs = 3000;

    enum class State { Connecting, Connected, Absent };

    // The program's one connection, made on first use (from the user-interface thread).
    static SoundServer &instance();

    State state() const { return state_; }
    // Capture devices first, then monitors, each group by description.
    const QList<SoundSource> &sources() const { return sources_; }
    // The default source's name; empty while there is no server.
    QByteArray defaultSource() const { return default_; }
    // The source of that name (DefaultSource: the default one), or null.
    const SoundSource *find(const QByteArray &name) const;
    // "PulseAudio 16.1" or "PulseAudio (on PipeWire 0.3.65)": what answered.
    QString serverName() const { return serverName_; }

    // Lines of the message for when no server answers.
    static QString noServerMessage();

Q_SIGNALS:
    // The list, the default source or the state changed.
    void sourcesChanged();

private:
    explicit SoundServer(QObject *parent);
    ~SoundServer() override;

    void connectNow();
    void dropContext(); // the loop's lock held
    void fetch();       // on the loop's thread
    void takeList(int generation, const QList<SoundSource> &list, const QByteArray &defaultSource,
                  const QString &serverName);
    void lost(int generation);

    static void contextState(pa_context *c, void *self);
    static void sourceListed(pa_context *c, const pa_source_info *info, int eol, void *self);

    pa_threaded_mainloop *loop_ = nullptr;
    // Below: the loop's thread's own, or touched with its lock held.
    pa_context *context_ = nullptr;
    int generation_ = 0;
    bool fetching_ = false;
    bool fetchAgain_ = false;
    QList<SoundSource> pending_;
    QByteArray pendingDefault_;
    QString pendingServer_;
    // The user-interface thread's.
    State state_ = State::Connecting;
    QList<SoundSource> sources_;
    QByteArray default_;
    QString serverName_;
    QTimer *retry_ = nullptr;
    QTimer *connectTimeout_ = nullptr;
};

} // namespace halvion
