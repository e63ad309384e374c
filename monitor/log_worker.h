#pragma once
// Where the results window's questions to the monitor's log are answered: a thread of
// its own with a connection of its own to the log file, so that nothing the user does
// waits on a log that has grown for a year. Questions are answered in the order asked;
// each answer comes back on the asking thread, and is dropped when the object that
// asked is gone. A log written by an earlier version has its hourly summaries made here
// first, in small transactions.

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
    explicit LogWorker(QString path, QObject *parent = nullptr);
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
    // Questions asked and not answered yet.
    int pending() const { return pending_; }
    QString path() const { return path_; }

Q_SIGNALS:
    // Every question asked has its answer.
    void idle();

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
