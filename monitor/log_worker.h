#pragma once
// Where the results window's questions to the monitor's log are answered: a thread of
// its own with a connection of its own to the log file, so that nothing the user does
// waits on a log that has grown for a year. Questions are answered in the order asked;
// each answer comes back on the asking thread, and is dropped when the object that
// asked is gone. The log's upkeep runs here too (maintain()): the hourly summaries of a
// log written by an earlier version, then the folding of old readings into them, in
// small transactions that a measurement written meanwhile waits a moment for at most.
// The monitor writes its measurements through one of its own (MonitorEngine), so the
// user-interface thread never waits for the file either.

#include "monitor_log.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace halvion {

class LogWorker : public QObject {
    Q_OBJECT
public:
    // The thread runs at `priority`: low for questions and upkeep, which may wait for
    // anything else the computer does; normal for the measurements' writer.
    explicit LogWorker(QString path, QObject *parent = nullptr, QThread::Priority priority = QThread::LowPriority,
                       const QString &threadName = QStringLiteral("monitor log reader"));
    ~LogWorker() override;
    LogWorker(const LogWorker &) = delete;
    LogWorker &operator=(const LogWorker &) = delete;

    // Runs `query` on the worker's thread with its own log (open, or not open with its
    // errorText()), then `answer` with the result on this object's thread, if `context`
    // still exists.
    template <typename Result>
    void ask(QObject *context, std::function<Result(MonitorLog &)> query, std::function<void(Result)> answer)
    {
        ++pending_;
        post([this, guard = QPointer<QObject>(context), query = std::move(query), answer = std::move(answer)](MonitorLog &log) {
            auto result = std::make_shared<Result>(query(log));
            QMetaObject::invokeMethod(
                this,
                [this, guard, answer, result] {
                    --pending_;
                    if (guard)
                        answer(std::move(*result));
                    if (pending_ == 0)
                        Q_EMIT idle();
                },
                Qt::QueuedConnection);
        });
    }
    // Makes the summaries a log of an earlier version lacks, folds the single readings
    // older than `foldBeforeUtcMs` into them and gives the freed space back; maintained()
    // tells how it went. Stops between two transactions when the worker is destroyed.
    void maintain(qint64 foldBeforeUtcMs);
    // Questions asked and not answered yet.
    int pending() const { return pending_; }
    QString path() const { return path_; }

Q_SIGNALS:
    // Every question asked has its answer.
    void idle();
    // The upkeep asked for by maintain() is done: how many readings were folded, and
    // what went wrong if it did not finish.
    void maintained(bool ok, qint64 folded, const QString &error);

private:
    void post(std::function<void(MonitorLog &)> job);

    QString path_;
    QThread thread_;
    QObject *home_ = nullptr; // lives on thread_: jobs are queued to it
    std::unique_ptr<MonitorLog> log_; // made, used and destroyed on thread_ only
    std::atomic<bool> stopping_{false};
    int pending_ = 0;
};

} // namespace halvion
