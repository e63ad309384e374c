#pragma once
// When reception reports go and which stations they hold, by PSK Reporter's rules: one
// datagram at most every five minutes unless one is full (1,400 bytes), timed from the
// program's start with a random part so that reporters do not all send at once, each
// callsign at most once in five minutes and, while nothing changes on a band, once an
// hour; a station whose strength moved by more than a few dB counts as changed. The
// templates ride in the first three datagrams and then once an hour. What waits while
// nothing can be sent is kept for an hour at most. No sockets, no timers: the sender
// asks with the time.

#include "ipfix_writer.h"
#include "reception.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvion {

class ReportSchedule {
public:
    static constexpr qint64 IntervalMs = 5 * 60 * 1000;
    // The random part added to every interval, so that sends drift off any clock.
    static constexpr qint64 JitterMs = 30 * 1000;
    static constexpr qint64 RepeatMs = 60 * 60 * 1000;
    static constexpr qint64 TemplateRepeatMs = 60 * 60 * 1000;
    static constexpr int TemplatePackets = 3;
    static constexpr int SnrChangeDb = 5; // more than this is a change
    static constexpr qint64 KeepMs = 60 * 60 * 1000;
    static constexpr std::size_t MaxDatagramBytes = 1400;

    // random() gives a number in [0, 2^32): the random part of each interval and the
    // session's observation domain.
    ReportSchedule(qint64 startUtcMs, std::function<quint32()> random);

    void setReceiver(const ReceiverInfo &receiver) { receiver_ = receiver; }
    const ReceiverInfo &receiver() const { return receiver_; }
    // A new collector: it has seen no templates yet.
    void restartTemplates() { templatesSent_ = 0; }

    // A station heard: kept for the next datagram when its band's report is due.
    void add(const Reception &r, qint64 nowUtcMs);

    // The next datagram, when one is due at nowUtcMs (the interval is over, or the
    // stations waiting fill one); nothing when it is not or nobody waits. The datagram
    // counts as sent only once sent() is called: one that could not go is made again.
    struct Datagram {
        QByteArray bytes;
        std::vector<Reception> stations;
        bool templates = false;
    };
    std::optional<Datagram> due(qint64 nowUtcMs);
    void sent(const Datagram &d, qint64 nowUtcMs);
    // The interval ends without a send (nothing waited, or the send failed).
    void skip(qint64 nowUtcMs);

    // When due() may next give a datagram on time.
    qint64 nextDueUtcMs() const { return nextDueMs_; }
    std::size_t waiting() const { return pending_.size(); }
    quint32 sequence() const { return sequence_; }
    quint32 domain() const { return domain_; }

private:
    using Key = std::pair<std::string, quint32>; // callsign, frequency
    struct Reported {
        qint64 atMs = 0;
        int snrDb = 0;
    };
    void dropOld(qint64 nowUtcMs);
    // The stations for one datagram, oldest first, one band per callsign, up to the cap.
    std::vector<Reception> pick(qint64 nowUtcMs, bool withTemplates, bool *more) const;
    bool withTemplates(qint64 nowUtcMs) const;
    qint64 interval();

    std::function<quint32()> random_;
    ReceiverInfo receiver_;
    quint32 domain_ = 0;
    quint32 sequence_ = 0;
    qint64 nextDueMs_ = 0;
    int templatesSent_ = 0;
    qint64 lastTemplatesMs_ = 0;
    std::map<Key, Reception> pending_;
    std::map<Key, Reported> reported_;
    std::map<std::string, qint64> callsignSentMs_;
};

} // namespace halvion
