#include "ipfix_writer.h"

#include <QtEndian>

#include <algorithm>

#include <string>

namespace halvion {

namespace {

using namespace PskIpfix;

class Bytes {
public:
    explicit Bytes(QByteArray &out) : out_(out) {}
    void u8(quint8 v) { out_.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void u32(quint32 v)
    {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    // A variable-length string: one length byte below 255, else 255 and two bytes.
    void text(const std::string &s)
    {
        if (s.size() < 255) {
            u8(quint8(s.size()));
        } else {
            u8(255);
            u16(quint16(std::min<std::size_t>(s.size(), 0xffff)));
        }
        out_.append(s.data(), qsizetype(std::min<std::size_t>(s.size(), 0xffff)));
    }
    // An enterprise field specifier.
    void field(quint16 id, quint16 length)
    {
        u16(quint16(0x8000 | id));
        u16(length);
        u32(EnterpriseNumber);
    }
    qsizetype size() const { return out_.size(); }
    // Pads the set begun at `start` to four bytes and writes its length.
    void closeSet(qsizetype start)
    {
        while ((out_.size() - start) % 4 != 0)
            u8(0);
        qToBigEndian(quint16(out_.size() - start), out_.data() + start + 2);
    }

private:
    QByteArray &out_;
};

constexpr quint16 Variable = 0xffff;

std::size_t textSize(const std::string &s)
{
    const std::size_t n = std::min<std::size_t>(s.size(), 0xffff);
    return (n < 255 ? 1 : 3) + n;
}

std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

// Set header 4, template header 6 (with the scope count), four enterprise fields.
constexpr std::size_t ReceiverTemplateSetSize = (4 + 6 + 4 * 8 + 3) / 4 * 4;
// Set header 4, template header 4, five enterprise fields and one of IANA's.
constexpr std::size_t SenderTemplateSetSize = (4 + 4 + 5 * 8 + 4 + 3) / 4 * 4;

std::size_t receiverSetSize(const ReceiverInfo &r)
{
    return padded(4 + textSize(r.callsign) + textSize(r.locator) + textSize(r.software) + textSize(r.antenna));
}

} // namespace

std::size_t IpfixWriter::senderRecordSize(const Reception &sender)
{
    return textSize(sender.callsign) + 4 + 1 + textSize(ModeText) + 1 + 4;
}

std::size_t IpfixWriter::messageSize(const ReceiverInfo &receiver, std::size_t sendersSize, bool withTemplates)
{
    std::size_t n = HeaderSize + receiverSetSize(receiver);
    if (withTemplates)
        n += ReceiverTemplateSetSize + SenderTemplateSetSize;
    if (sendersSize > 0)
        n += padded(4 + sendersSize);
    return n;
}

QByteArray IpfixWriter::message(const ReceiverInfo &receiver, const std::vector<Reception> &senders, bool withTemplates,
                                quint32 exportSeconds, quint32 sequence, quint32 domain)
{
    QByteArray out;
    Bytes b(out);
    b.u16(Version);
    b.u16(0); // the length, below
    b.u32(exportSeconds);
    b.u32(sequence);
    b.u32(domain);

    if (withTemplates) {
        qsizetype set = b.size();
        b.u16(OptionsTemplateSetId);
        b.u16(0);
        b.u16(ReceiverTemplateId);
        b.u16(4); // fields
        b.u16(1); // of which the first is the scope
        b.field(ReceiverCallsign, Variable);
        b.field(ReceiverLocator, Variable);
        b.field(DecoderSoftware, Variable);
        b.field(AntennaInformation, Variable);
        b.closeSet(set);

        set = b.size();
        b.u16(TemplateSetId);
        b.u16(0);
        b.u16(SenderTemplateId);
        b.u16(6);
        b.field(SenderCallsign, Variable);
        b.field(Frequency, 4);
        b.field(Snr, 1);
        b.field(Mode, Variable);
        b.field(InformationSource, 1);
        b.u16(FlowStartSeconds);
        b.u16(4);
        b.closeSet(set);
    }

    qsizetype set = b.size();
    b.u16(ReceiverTemplateId);
    b.u16(0);
    b.text(receiver.callsign);
    b.text(receiver.locator);
    b.text(receiver.software);
    b.text(receiver.antenna);
    b.closeSet(set);

    if (!senders.empty()) {
        set = b.size();
        b.u16(SenderTemplateId);
        b.u16(0);
        for (const Reception &r : senders) {
            b.text(r.callsign);
            b.u32(r.frequencyHz);
            b.u8(quint8(qint8(std::clamp(r.snrDb, -128, 127))));
            b.text(ModeText);
            b.u8(AutomaticallyExtracted);
            b.u32(quint32(r.slotStartUtcMs / 1000));
        }
        b.closeSet(set);
    }
    qToBigEndian(quint16(out.size()), out.data() + 2);
    return out;
}

} // namespace halvion
