#pragma once
// A PulseAudio server of a test's own: started in a temporary folder with its socket
// there and the pipe sources the test asks for, reached by the program and by pactl
// through PULSE_SERVER, stopped (or killed and started again) by the test. The user's
// own sound server is not touched. With HALVION_TEST_SOUND_SERVER=pipewire the server
// is PipeWire instead (pipewire, wireplumber and pipewire-pulse, the configuration's
// lines given to it through pactl), the same tests on the other server; WirePlumber
// needs a session bus, so such a run goes under dbus-run-session.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <optional>

namespace halvion::test {

class PulseServer {
public:
    PulseServer() = default;
    PulseServer(const PulseServer &) = delete;
    PulseServer &operator=(const PulseServer &) = delete;
    ~PulseServer() { stop(); }

    static bool pipeWire() { return qgetenv("HALVION_TEST_SOUND_SERVER") == "pipewire"; }

    // The server program, empty when it is not installed.
    static QString program()
    {
        if (!pipeWire())
            return QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        for (const char *p : {"pipewire", "wireplumber", "pipewire-pulse"})
            if (QStandardPaths::findExecutable(QLatin1String(p)).isEmpty())
                return {};
        return QStandardPaths::findExecutable(QStringLiteral("pipewire"));
    }

    // Starts the server in `folder` with the native protocol on a socket there and the
    // further lines of configuration given (pipe sources and the like), and waits until
    // the socket and the file `ready` (say, the last source's pipe) exist; then points
    // PULSE_SERVER at it, so the program reaches it the first time it looks. False
    // with the reason in *why when it cannot.
    bool start(const QString &folder, const QString &configuration, const QString &ready, QString *why)
    {
        folder_ = folder;
        configuration_ = configuration;
        ready_ = ready;
        if (pipeWire())
            return startPipeWire(why);
        const QDir dir(folder);
        dir.mkpath(QStringLiteral("runtime"));
        const QString socket = dir.filePath(QStringLiteral("native"));
        QFile config(dir.filePath(QStringLiteral("server.pa")));
        if (!config.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write %1").arg(config.fileName());
            return false;
        }
        config.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n").arg(socket).toUtf8());
        config.write(configuration.toUtf8());
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        server_.setProcessEnvironment(env);
        server_.setWorkingDirectory(folder);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(program(), {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                                  QStringLiteral("-F"), config.fileName()});
        if (!server_.waitForStarted()) {
            *why = QStringLiteral("pulseaudio did not start: %1").arg(server_.errorString());
            return false;
        }
        if (!QTest::qWaitFor([&] { return QFile::exists(socket) && QFile::exists(ready); }, 20000)) {
            *why = QStringLiteral("pulseaudio made no %1 and %2 within 20 s").arg(socket, ready);
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return true;
    }

    // The server as it was started, again (after stop() or kill()).
    bool restart(QString *why) { return start(folder_, configuration_, ready_, why); }

    // Ends the server at once, as a crash would: no goodbye to its clients.
    void kill()
    {
        for (QProcess *p : {&server_, &manager_, &pulse_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->kill();
            p->waitForFinished(10000);
        }
        QFile::remove(QDir(folder_).filePath(QStringLiteral("native")));
        QFile::remove(QDir(folder_).filePath(QStringLiteral("runtime/pulse/native")));
        // A server that is killed leaves its pipes behind, and the next will not take them.
        static const QRegularExpression pipe(QStringLiteral("\\bfile=(\\S+)"));
        for (auto it = pipe.globalMatch(configuration_); it.hasNext();)
            QFile::remove(it.next().captured(1));
    }

    // Runs pactl with these arguments against the server PULSE_SERVER names; its
    // output, or nullopt when it fails.
    static std::optional<QString> pactl(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), arguments);
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Runs a command line as a user would type it (words split at blanks, no quoting).
    static std::optional<QString> run(const QString &commandLine)
    {
        QStringList words = commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.takeFirst() != QLatin1String("pactl"))
            return std::nullopt;
        return pactl(words);
    }

    void stop()
    {
        for (QProcess *p : {&pulse_, &manager_, &server_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
        }
    }

    // Removes the source of that name from the server PULSE_SERVER names, by unloading
    // the module that made it; false when there is none or it cannot be.
    static bool unloadSource(const QString &name) { return unloadModuleWith(QStringLiteral("source_name=%1 ").arg(name)); }
    // The same for a sink (its monitor goes with it).
    static bool unloadSink(const QString &name) { return unloadModuleWith(QStringLiteral("sink_name=%1 ").arg(name)); }

private:
    // PipeWire, its session manager and its PulseAudio server, each with the folder as
    // its home and runtime folder; then the configuration's lines through pactl.
    bool startPipeWire(QString *why)
    {
        const QDir dir(folder_);
        dir.mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), folder_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_);
        // WirePlumber quits without a session bus: run the test under dbus-run-session.
        env.remove(QStringLiteral("PULSE_SERVER"));
        const QString socket = dir.filePath(QStringLiteral("runtime/pulse/native"));
        QFile::remove(socket);
        for (auto [p, name] : {std::pair{&server_, "pipewire"}, std::pair{&manager_, "wireplumber"}, std::pair{&pulse_, "pipewire-pulse"}}) {
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(folder_);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QLatin1String(name), {});
            if (!p->waitForStarted()) {
                *why = QStringLiteral("%1 did not start: %2").arg(QLatin1String(name), p->errorString());
                return false;
            }
            if (p == &server_ && !QTest::qWaitFor([&] { return QFile::exists(dir.filePath(QStringLiteral("runtime/pipewire-0"))); }, 20000)) {
                *why = QStringLiteral("pipewire made no socket within 20 s");
                return false;
            }
        }
        if (!QTest::qWaitFor([&] { return QFile::exists(socket); }, 20000)) {
            *why = QStringLiteral("pipewire-pulse made no %1 within 20 s").arg(socket);
            return false;
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        // A source just loaded is not always known yet to the line after it: each line is
        // given a few seconds.
        for (const QString &line : configuration_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!QTest::qWaitFor([&] { return pactl(line.split(QLatin1Char(' '), Qt::SkipEmptyParts)).has_value(); }, 5000)) {
                *why = QStringLiteral("pipewire-pulse refused: %1").arg(line);
                return false;
            }
        if (!QTest::qWaitFor([&] { return QFile::exists(ready_); }, 20000)) {
            *why = QStringLiteral("no %1 within 20 s").arg(ready_);
            return false;
        }
        return true;
    }

    static bool unloadModuleWith(const QString &argument)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        if (!pactl.waitForFinished(20000))
            return false;
        QString module;
        for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n')))
            if ((line + QLatin1Char(' ')).contains(argument))
                module = line.section(QLatin1Char('\t'), 0, 0);
        if (module.isEmpty())
            return false;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
        return pactl.waitForFinished(20000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    QProcess server_;
    QProcess manager_, pulse_; // PipeWire's session manager and PulseAudio server
    QString folder_, configuration_, ready_;
};

} // namespace halvion::test
