#include "psk_reporter.h"

#include "rbn_settings.h"

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace halvion {

PskReporter::PskReporter(std::function<qint64()> nowUtcMs, std::function<quint32()> random, QObject *parent)
    : QObject(parent), now_(std::move(nowUtcMs)), schedule_(now_(), std::move(random))
{
    socket_ = new QUdpSocket(this);
    // One source port for the whole run.
    if (!socket_->bind(QHostAddress::Any, 0))
        socket_->bind(QHostAddress::AnyIPv4, 0);
    connect(socket_, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A server that is down answers with "port unreachable", seen on a later send.
        fail(QStringLiteral("PSK Reporter's server %1 did not take the reports (%2); they wait, listening goes on.")
                 .arg(server_, socket_->errorString()));
    });
    connect(socket_, &QUdpSocket::readyRead, this, [this] {
        while (socket_->hasPendingDatagrams())
            socket_->receiveDatagram(0); // nothing is expected back
    });
    SendTimer = new QTimer(this);
    SendTimer->setObjectName(QStringLiteral("SendTimer"));
    SendTimer->setSingleShot(true);
    connect(SendTimer, &QTimer::timeout, this, &PskReporter::SendTimer_Timer);
    arm();
}

PskReporter::~PskReporter()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
}

void PskReporter::apply(const ReceiverInfo &receiver, const QString &server)
{
    schedule_.setReceiver(receiver);
    if (server == server_)
        return;
    server_ = server;
    schedule_.restartTemplates();
    address_.clear();
    error_.clear();
    std::string host;
    int port = 0;
    if (!splitServer(server.toStdString(), host, port)) {
        host_.clear();
        fail(QStringLiteral("\"%1\" is not a server (host:port).").arg(server));
        return;
    }
    host_ = QString::fromStdString(host);
    port_ = quint16(port);
    lookUp();
}

void PskReporter::lookUp()
{
    if (host_.isEmpty() || lookupId_ >= 0)
        return;
    if (QHostAddress literal; literal.setAddress(host_)) {
        address_ = literal;
        return;
    }
    lookupId_ = QHostInfo::lookupHost(host_, this, &PskReporter::hostFound);
}

void PskReporter::hostFound(const QHostInfo &info)
{
    if (info.lookupId() != lookupId_)
        return;
    lookupId_ = -1;
    address_.clear();
    for (const QHostAddress &a : info.addresses())
        if (address_.isNull() || (a.protocol() == QAbstractSocket::IPv4Protocol && address_.protocol() != a.protocol()))
            address_ = a;
    if (address_.isNull()) {
        fail(QStringLiteral("PSK Reporter's server %1 could not be found (%2); the reports wait, listening goes on.")
                 .arg(host_, info.errorString()));
        schedule_.skip(now_());
        arm();
        return;
    }
    if (!error_.isEmpty()) {
        error_.clear();
        Q_EMIT statusChanged();
    }
    trySend();
}

void PskReporter::add(const Reception &r)
{
    schedule_.add(r, now_());
    trySend();
}

void PskReporter::SendTimer_Timer() { trySend(); }

void PskReporter::fail(const QString &why)
{
    error_ = why;
    Q_EMIT statusChanged();
}

void PskReporter::trySend()
{
    const qint64 now = now_();
    // A datagram that is full goes at once, and the one after it too when that is full.
    for (std::size_t left = schedule_.waiting() + 1; left > 0; --left) {
        const std::optional<ReportSchedule::Datagram> d = schedule_.due(now);
        if (!d)
            break;
        if (address_.isNull()) {
            // Sent once the name is found; a name that is not found waits for the next turn.
            lookUp();
            if (address_.isNull()) {
                if (lookupId_ >= 0)
                    return; // hostFound() comes back here
                break;
            }
        }
        const qint64 written = socket_->writeDatagram(d->bytes, address_, port_);
        if (written != d->bytes.size()) {
            schedule_.skip(now);
            fail(QStringLiteral("The reports could not be sent to %1 (%2); they wait, listening goes on.")
                     .arg(server_, socket_->errorString()));
            break;
        }
        schedule_.sent(*d, now);
        lastSentMs_ = now;
        lastCount_ = int(d->stations.size());
        error_.clear();
        Q_EMIT reported(lastCount_);
        Q_EMIT statusChanged();
    }
    schedule_.skip(now); // an interval with nobody waiting passes without a send
    arm();
}

void PskReporter::arm()
{
    const qint64 wait = schedule_.nextDueUtcMs() - now_();
    SendTimer->start(int(std::clamp<qint64>(wait, 1000, ReportSchedule::IntervalMs + ReportSchedule::JitterMs)));
}

quint16 PskReporter::localPort() const { return socket_->localPort(); }

namespace {

QString stationsText(int n) { return n == 1 ? QStringLiteral("1 station") : QStringLiteral("%1 stations").arg(n); }

QString agoText(qint64 ms)
{
    const qint64 minutes = ms / 60000;
    if (minutes < 1)
        return QStringLiteral("less than a minute ago");
    if (minutes < 120)
        return QStringLiteral("%1 min ago").arg(minutes);
    return QStringLiteral("%1 h ago").arg(minutes / 60);
}

} // namespace

QString PskReporter::statusText() const
{
    if (!error_.isEmpty())
        return error_;
    if (!lastSentMs_)
        return QStringLiteral("Reporting to PSK Reporter: the first report goes within %1 min of the start.")
            .arg((ReportSchedule::IntervalMs + ReportSchedule::JitterMs + 59999) / 60000);
    return QStringLiteral("Reported %1 to PSK Reporter %2").arg(stationsText(lastCount_), agoText(now_() - *lastSentMs_));
}

QString PskReporter::lastReportText() const
{
    if (!lastSentMs_)
        return QStringLiteral("No report sent yet.");
    return QStringLiteral("%1 UTC, %2.")
        .arg(QDateTime::fromMSecsSinceEpoch(*lastSentMs_, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
             stationsText(lastCount_));
}

} // namespace halvion
