#pragma once
// Sends the monitor's receptions to PSK Reporter: one UDP socket for the whole run, the
// server's name looked up without blocking, a datagram whenever the schedule says one
// is due. What went and what went wrong is told in words; nothing here ever holds up
// listening. It exists only while the user has reporting turned on.

#include "report_schedule.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QHostInfo;
class QTimer;
class QUdpSocket;

namespace halvion {

class PskReporter : public QObject {
    Q_OBJECT
public:
    // nowUtcMs: ms since 1970, UTC; random: a number in [0, 2^32). The run's schedule
    // starts now.
    PskReporter(std::function<qint64()> nowUtcMs, std::function<quint32()> random, QObject *parent = nullptr);
    ~PskReporter() override;

    // The receiving station and the server as "host:port". A server that changed is
    // looked up again and sent the templates afresh.
    void apply(const ReceiverInfo &receiver, const QString &server);

    // A station heard live; a datagram that is full goes at once.
    void add(const Reception &r);

    // The send timer's wake; tests call it after moving their clock.
    void SendTimer_Timer();
    QTimer *SendTimer = nullptr;

    // "Reported 14 stations to PSK Reporter 2 min ago", or what went wrong.
    QString statusText() const;
    // For the dialog: the last report's time and size ("2026-12-11 11:08:43 UTC, 14
    // stations."), or that none went yet.
    QString lastReportText() const;
    // The last problem in words; empty when the last send went.
    QString errorText() const { return error_; }

    quint16 localPort() const;
    // The server's name is being looked up; the report that is due goes once it is found.
    bool lookingUp() const { return lookupId_ >= 0; }
    const ReportSchedule &schedule() const { return schedule_; }

Q_SIGNALS:
    void statusChanged();
    // A datagram went, with this many stations.
    void reported(int stations);

private:
    void trySend();
    void hostFound(const QHostInfo &info);
    void lookUp();
    void arm();
    void fail(const QString &why);

    std::function<qint64()> now_;
    ReportSchedule schedule_;
    QUdpSocket *socket_ = nullptr;
    QString server_;
    QString host_;
    quint16 port_ = 0;
    QHostAddress address_;
    int lookupId_ = -1;
    QString error_;
    std::optional<qint64> lastSentMs_;
    int lastCount_ = 0;
};

} // namespace halvion
