#pragma once
// A PSK Reporter collector of the tests' own: a UDP socket on 127.0.0.1 that keeps every
// datagram, a decoder that reads them by the IPFIX rules alone (message header, set
// lengths, templates and options templates with enterprise numbers, variable-length
// fields, padding) and refuses whatever breaks them, and a pcap file of the datagrams
// for tshark, the independent decoder.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUdpSocket>
#include <QtEndian>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace halvion::test {

// One field specifier: enterprise number (0: IANA), element id, length (0xffff variable).
struct FieldSpec {
    quint32 enterprise = 0;
    quint16 id = 0;
    quint16 length = 0;
    bool operator==(const FieldSpec &) const = default;
};

struct IpfixTemplate {
    quint16 id = 0;
    bool options = false;
    int scopeCount = 0;
    std::vector<FieldSpec> fields;
};

// One data record: its template and each field's bytes by (enterprise, id).
struct IpfixRecord {
    quint16 templateId = 0;
    std::map<std::pair<quint32, quint16>, QByteArray> fields;

    QByteArray field(quint32 enterprise, quint16 id) const
    {
        const auto it = fields.find({enterprise, id});
        return it == fields.end() ? QByteArray() : it->second;
    }
    bool has(quint32 enterprise, quint16 id) const { return fields.count({enterprise, id}) > 0; }
    quint64 number(quint32 enterprise, quint16 id) const
    {
        quint64 v = 0;
        for (const char c : field(enterprise, id))
            v = (v << 8) | quint8(c);
        return v;
    }
    QString text(quint32 enterprise, quint16 id) const { return QString::fromUtf8(field(enterprise, id)); }
};

struct IpfixMessage {
    quint32 exportSeconds = 0;
    quint32 sequence = 0;
    quint32 domain = 0;
    std::vector<IpfixTemplate> templates; // those this message carried
    std::vector<IpfixRecord> records;
};

// Decodes messages of one session in turn, keeping the templates seen; a message that
// breaks the format, or a data set whose template was never sent, is refused with the
// reason.
class IpfixDecoder {
public:
    std::optional<IpfixMessage> decode(const QByteArray &bytes, QString *why)
    {
        const auto bad = [&](const QString &reason) {
            *why = reason;
            return std::nullopt;
        };
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const qsizetype n = bytes.size();
        if (n < 16)
            return bad(QStringLiteral("shorter than a message header"));
        if (qFromBigEndian<quint16>(p) != 10)
            return bad(QStringLiteral("version %1, not 10").arg(qFromBigEndian<quint16>(p)));
        if (qFromBigEndian<quint16>(p + 2) != n)
            return bad(QStringLiteral("header length %1, datagram %2").arg(qFromBigEndian<quint16>(p + 2)).arg(n));
        IpfixMessage m;
        m.exportSeconds = qFromBigEndian<quint32>(p + 4);
        m.sequence = qFromBigEndian<quint32>(p + 8);
        m.domain = qFromBigEndian<quint32>(p + 12);
        qsizetype at = 16;
        while (at < n) {
            if (n - at < 4)
                return bad(QStringLiteral("%1 bytes after the last set").arg(n - at));
            const quint16 setId = qFromBigEndian<quint16>(p + at);
            const quint16 setLength = qFromBigEndian<quint16>(p + at + 2);
            if (setLength < 4 || at + setLength > n)
                return bad(QStringLiteral("set %1 of length %2 at %3 in %4 bytes").arg(setId).arg(setLength).arg(at).arg(n));
            const uchar *s = p + at + 4;
            const qsizetype len = setLength - 4;
            QString inner;
            if (setId == 2 || setId == 3) {
                if (!templates(s, len, setId == 3, m, &inner))
                    return bad(QStringLiteral("template set: ") + inner);
            } else if (setId >= 256) {
                const auto t = known_.find(setId);
                if (t == known_.end())
                    return bad(QStringLiteral("data set %1 with no template").arg(setId));
                if (!records(s, len, t->second, m, &inner))
                    return bad(QStringLiteral("data set %1: ").arg(setId) + inner);
            } else {
                return bad(QStringLiteral("set id %1 is reserved").arg(setId));
            }
            at += setLength;
        }
        return m;
    }

private:
    bool templates(const uchar *s, qsizetype len, bool options, IpfixMessage &m, QString *why)
    {
        qsizetype at = 0;
        const qsizetype header = options ? 6 : 4;
        while (len - at >= header) {
            IpfixTemplate t;
            t.options = options;
            t.id = qFromBigEndian<quint16>(s + at);
            const int count = qFromBigEndian<quint16>(s + at + 2);
            if (t.id == 0 && count == 0 && !options)
                break; // padding
            if (t.id < 256) {
                *why = QStringLiteral("template id %1 below 256").arg(t.id);
                return false;
            }
            if (options) {
                t.scopeCount = qFromBigEndian<quint16>(s + at + 4);
                if (t.scopeCount == 0 || t.scopeCount > count) {
                    *why = QStringLiteral("scope count %1 of %2 fields").arg(t.scopeCount).arg(count);
                    return false;
                }
            }
            at += header;
            for (int i = 0; i < count; ++i) {
                if (len - at < 4) {
                    *why = QStringLiteral("field %1 cut off").arg(i);
                    return false;
                }
                FieldSpec f;
                const quint16 raw = qFromBigEndian<quint16>(s + at);
                f.id = raw & 0x7fff;
                f.length = qFromBigEndian<quint16>(s + at + 2);
                at += 4;
                if (raw & 0x8000) {
                    if (len - at < 4) {
                        *why = QStringLiteral("enterprise number of field %1 cut off").arg(i);
                        return false;
                    }
                    f.enterprise = qFromBigEndian<quint32>(s + at);
                    at += 4;
                }
                t.fields.push_back(f);
            }
            known_[t.id] = t;
            m.templates.push_back(t);
        }
        return padding(s + at, len - at, why);
    }

    static bool padding(const uchar *s, qsizetype len, QString *why)
    {
        if (len > 3) {
            *why = QStringLiteral("%1 bytes left over").arg(len);
            return false;
        }
        for (qsizetype i = 0; i < len; ++i)
            if (s[i] != 0) {
                *why = QStringLiteral("padding is not zero");
                return false;
            }
        return true;
    }

    static qsizetype minimumSize(const IpfixTemplate &t)
    {
        qsizetype n = 0;
        for (const FieldSpec &f : t.fields)
            n += f.length == 0xffff ? 1 : f.length;
        return n;
    }

    static bool records(const uchar *s, qsizetype len, const IpfixTemplate &t, IpfixMessage &m, QString *why)
    {
        qsizetype at = 0;
        const qsizetype least = minimumSize(t);
        while (len - at >= least && len - at > 3) {
            IpfixRecord r;
            r.templateId = t.id;
            for (const FieldSpec &f : t.fields) {
                qsizetype size = f.length;
                if (f.length == 0xffff) {
                    if (len - at < 1)
                        return *why = QStringLiteral("length of a variable field cut off"), false;
                    size = s[at++];
                    if (size == 255) {
                        if (len - at < 2)
                            return *why = QStringLiteral("long length cut off"), false;
                        size = qFromBigEndian<quint16>(s + at);
                        at += 2;
                    }
                }
                if (len - at < size)
                    return *why = QStringLiteral("field %1.%2 runs past the set").arg(f.enterprise).arg(f.id), false;
                r.fields[{f.enterprise, f.id}] = QByteArray(reinterpret_cast<const char *>(s + at), size);
                at += size;
            }
            m.records.push_back(std::move(r));
        }
        return padding(s + at, len - at, why);
    }

    std::map<quint16, IpfixTemplate> known_;
};

// The collector: every datagram that reaches it, with the port it came from.
class IpfixCollector {
public:
    IpfixCollector() { ok_ = socket_.bind(QHostAddress::LocalHost, 0); }
    bool ok() const { return ok_; }
    quint16 port() const { return socket_.localPort(); }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // Takes what arrived; the count so far.
    int poll()
    {
        while (socket_.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket_.receiveDatagram();
            datagrams.push_back(d.data());
            senderPorts.push_back(quint16(d.senderPort()));
        }
        return int(datagrams.size());
    }
    std::vector<QByteArray> datagrams;
    std::vector<quint16> senderPorts;

private:
    QUdpSocket socket_;
    bool ok_ = false;
};

// The datagrams as a pcap file of raw IPv4 packets from 127.0.0.1:sourcePort to
// 127.0.0.1:4739, IPFIX's own port, so that a capture tool decodes them as it would off
// the wire.
inline bool writePcap(const QString &path, const std::vector<QByteArray> &datagrams, quint16 sourcePort)
{
    QByteArray out;
    const auto le32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto le16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    le32(0xa1b2c3d4);
    le16(2);
    le16(4);
    le32(0);
    le32(0);
    le32(65535);
    le32(101); // raw IP
    quint32 seconds = 1700000000;
    for (const QByteArray &d : datagrams) {
        QByteArray ip(28, '\0');
        auto *h = reinterpret_cast<uchar *>(ip.data());
        h[0] = 0x45;
        qToBigEndian(quint16(28 + d.size()), h + 2);
        h[8] = 64;
        h[9] = 17; // UDP
        qToBigEndian(quint32(0x7f000001), h + 12);
        qToBigEndian(quint32(0x7f000001), h + 16);
        quint32 sum = 0;
        for (int i = 0; i < 20; i += 2)
            sum += qFromBigEndian<quint16>(h + i);
        while (sum >> 16)
            sum = (sum & 0xffff) + (sum >> 16);
        qToBigEndian(quint16(~sum), h + 10);
        qToBigEndian(sourcePort, h + 20);
        qToBigEndian(quint16(4739), h + 22);
        qToBigEndian(quint16(8 + d.size()), h + 24); // checksum 0: none, as IPv4 allows
        ip += d;
        le32(seconds++);
        le32(0);
        le32(quint32(ip.size()));
        le32(quint32(ip.size()));
        out += ip;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// tshark's reading of a pcap file: its full text, with "why" set when it cannot run.
inline QString tsharkText(const QString &pcap, const QStringList &extra, QString *why)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (program.isEmpty()) {
        *why = QStringLiteral("tshark is not installed");
        return {};
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), pcap, QStringLiteral("-d"), QStringLiteral("udp.port==4739,cflow")};
    args += extra;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *why = QStringLiteral("tshark failed: ") + QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace halvion::test
