#pragma once
// The reception reports' datagrams read by two decoders that are not ours: tshark (from
// a pcap file) and libfixbuf's ipfixDump. Each must read what our decoder read and find
// nothing wrong. For Qt Test functions; a missing tool skips the test.

#include "ipfix_collector.h"
#include "ipfix_writer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace halvion::test {

inline void checkWithTshark(const QTemporaryDir &dir, const std::vector<QByteArray> &datagrams, const std::vector<IpfixMessage> &decoded)
{
    static int n = 0;
    const QString pcap = dir.filePath(QStringLiteral("reports%1.pcap").arg(++n));
    QVERIFY(writePcap(pcap, datagrams, 40000));
    QString why;
    QString text = tsharkText(pcap, {QStringLiteral("-V")}, &why);
    if (!why.isEmpty()) {
        if (why.contains(QStringLiteral("not installed")))
            QSKIP("tshark is not installed (scripts/setup.sh installs it)");
        QFAIL(qPrintable(why));
    }
    // tshark 4.0 keeps no template whose every field has a variable length (RFC 7011 allows
    // one), so it cannot read the receiver's set: that alone is let pass, ipfixDump reads it.
    // Not having read that record, it expects each message's sequence number one short
    // (the previous number and the sender records it read): ours count every record.
    static const QRegularExpression sequenceNote(
        QStringLiteral("^.*Unexpected flow sequence for domain ID \\d+ \\(expected (\\d+), got (\\d+)\\).*$"),
        QRegularExpression::MultilineOption);
    for (auto it = sequenceNote.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const auto at = std::find_if(decoded.begin(), decoded.end(),
                                     [&](const IpfixMessage &message) { return message.sequence == m.captured(2).toUInt(); });
        QVERIFY2(at != decoded.begin() && at != decoded.end(), qPrintable(m.captured(0)));
        const IpfixMessage &before = *(at - 1);
        QVERIFY2(m.captured(1).toUInt() == before.sequence + quint32(before.records.size()) - 1, qPrintable(m.captured(0)));
    }
    text.remove(sequenceNote);
    const QStringList sets = text.split(QStringLiteral("\n    Set "));
    for (const QString &set : sets) {
        const bool receiverSet = set.contains(QStringLiteral("FlowSet Id: (Data) (%1)").arg(PskIpfix::ReceiverTemplateId));
        QString rest = set;
        if (receiverSet) {
            static const QRegularExpression unread(QStringLiteral(
                "^.*(no template found|\\[Severity level: Warning\\]|\\[Group: Malformed\\]).*$"), QRegularExpression::MultilineOption);
            rest.remove(unread);
        }
        for (const QString &fault : {QStringLiteral("Malformed"), QStringLiteral("Expert Info"), QStringLiteral("no template found"),
                                     QStringLiteral("Trailing")})
            QVERIFY2(!rest.contains(fault), qPrintable(fault + QStringLiteral(" in tshark's reading:\n") + rest.mid(std::max<qsizetype>(0, rest.indexOf(fault) - 2000), 2500)));
    }
    // Frame by frame, tshark's sequence numbers, domains and sets are ours.
    const QString fields = tsharkText(pcap,
                                      {QStringLiteral("-T"), QStringLiteral("fields"), QStringLiteral("-e"), QStringLiteral("cflow.version"),
                                       QStringLiteral("-e"), QStringLiteral("cflow.sequence"), QStringLiteral("-e"),
                                       QStringLiteral("cflow.od_id"), QStringLiteral("-e"), QStringLiteral("cflow.flowset_id"),
                                       QStringLiteral("-e"), QStringLiteral("cflow.template_id")},
                                      &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QStringList lines = fields.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), qsizetype(decoded.size()));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const QStringList f = lines[qsizetype(i)].split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 5);
        QCOMPARE(f[0], QStringLiteral("10"));
        QCOMPARE(f[1].toUInt(), decoded[i].sequence);
        QCOMPARE(f[2].toUInt(), decoded[i].domain);
        // Templates first (options 3, plain 2), then the receiver's set and the senders'.
        QStringList sets;
        if (!decoded[i].templates.empty())
            sets << QStringLiteral("3") << QStringLiteral("2");
        sets << QString::number(PskIpfix::ReceiverTemplateId);
        if (decoded[i].records.size() > 1)
            sets << QString::number(PskIpfix::SenderTemplateId);
        QCOMPARE(f[3], sets.join(QLatin1Char(',')));
    }
}

inline void checkWithIpfixDump(const QTemporaryDir &dir, const std::vector<QByteArray> &datagrams, const std::vector<IpfixMessage> &decoded)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ipfixDump"));
    if (program.isEmpty())
        QSKIP("ipfixDump is not installed (scripts/setup.sh installs libfixbuf-tools)");
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("reports%1.ipfix").arg(++n));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (const QByteArray &d : datagrams)
            QCOMPARE(f.write(d), d.size());
    }
    QProcess p;
    p.start(program, {QStringLiteral("--in"), path, QStringLiteral("--hexdump=400")});
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0 && err.trimmed().isEmpty(), qPrintable(err)); // it warns of a sequence number out of step
    // Record by record, in order: every field's value as ipfixDump read it.
    static const QRegularExpression fieldLine(QStringLiteral("^\\s*\\((?:(\\d+)/)?(\\d+)\\)[^:]*: (.*)$"));
    std::vector<std::map<std::pair<quint32, quint16>, QString>> records;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("--- data record")))
            records.emplace_back();
        else if (const auto m = fieldLine.match(line); m.hasMatch() && !records.empty())
            records.back()[{m.captured(1).toUInt(), quint16(m.captured(2).toUInt())}] = m.captured(3).trimmed();
    }
    std::vector<const IpfixRecord *> ours;
    for (const IpfixMessage &m : decoded)
        for (const IpfixRecord &r : m.records)
            ours.push_back(&r);
    QCOMPARE(records.size(), ours.size());
    QCOMPARE(out.count(QStringLiteral("--- Message Header ---")), qsizetype(datagrams.size()));
    for (std::size_t i = 0; i < ours.size(); ++i) {
        QCOMPARE(records[i].size(), ours[i]->fields.size());
        for (const auto &[key, bytes] : ours[i]->fields) {
            const QString theirs = records[i][key];
            const bool text = key.first == PskIpfix::EnterpriseNumber
                           && (key.second == PskIpfix::SenderCallsign || key.second == PskIpfix::Mode || key.second < PskIpfix::Frequency
                               || key.second == PskIpfix::DecoderSoftware || key.second == PskIpfix::AntennaInformation);
            if (text) {
                const QString expected = bytes.isEmpty() ? QStringLiteral("(len: 0)")
                                                         : QStringLiteral("(len: %1) 0x%2").arg(bytes.size()).arg(QString::fromLatin1(bytes.toHex()));
                QVERIFY2(theirs.startsWith(expected), qPrintable(QStringLiteral("%1 / %2").arg(theirs, expected)));
            } else if (key.first == PskIpfix::EnterpriseNumber) {
                // A number of an element it does not know it reads in the machine's byte order.
                QCOMPARE(theirs.toULongLong(), bytes.size() == 4 ? quint64(qFromLittleEndian<quint32>(bytes.constData()))
                                                                 : ours[i]->number(key.first, key.second));
            }
        }
    }
}

} // namespace halvion::test
