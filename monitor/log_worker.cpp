#include "log_worker.h"

namespace halvion {

LogWorker::LogWorker(QString path, QObject *parent, QThread::Priority priority, const QString &threadName)
    : QObject(parent), path_(std::move(path))
{
    thread_.setObjectName(threadName);
    home_ = new QObject;
    home_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, home_, &QObject::deleteLater);
    thread_.start(priority);
}

LogWorker::~LogWorker()
{
    stopping_ = true;
    // The log's connection is closed on the thread that opened it, after what was asked
    // before (an export stops at once when its Cancel is set).
    QMetaObject::invokeMethod(home_, [this] { log_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void LogWorker::post(std::function<void(MonitorLog &)> job)
{
    QMetaObject::invokeMethod(
        home_,
        [this, job = std::move(job)] {
            if (!log_) {
                log_ = std::make_unique<MonitorLog>();
                log_->open(path_);
            }
            job(*log_);
        },
        Qt::QueuedConnection);
}

void LogWorker::maintain(qint64 foldBeforeUtcMs)
{
    ++pending_;
    post([this, foldBeforeUtcMs](MonitorLog &log) {
        qint64 folded = 0;
        bool ok = log.isOpen();
        if (ok && !log.summariesComplete())
            ok = log.summariseOldRows(&stopping_);
        if (ok)
            ok = log.fold(foldBeforeUtcMs, &stopping_, &folded);
        const QString error = ok ? QString() : log.errorText();
        QMetaObject::invokeMethod(
            this,
            [this, ok, folded, error] {
                --pending_;
                Q_EMIT maintained(ok, folded, error);
                if (pending_ == 0)
                    Q_EMIT idle();
            },
            Qt::QueuedConnection);
    });
}

} // namespace halvion
