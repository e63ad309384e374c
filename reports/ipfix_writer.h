#pragma once
// Writes PSK Reporter's messages: IPFIX (version 10) with the receiver's options template
// and the senders' template, both of PSK Reporter's enterprise fields, then one data
// record for the receiver and one per station heard. A few hundred bytes every five
// minutes, written here in a page of code rather than through a general IPFIX library.

#include "reception.h"

#include <QByteArray>

#include <cstddef>
#include <vector>

namespace halvion {

namespace PskIpfix {
inline constexpr quint16 Version = 10;
inline constexpr quint32 EnterpriseNumber = 30351;
inline constexpr quint16 TemplateSetId = 2;
inline constexpr quint16 OptionsTemplateSetId = 3;
inline constexpr quint16 ReceiverTemplateId = 0x9992;
inline constexpr quint16 SenderTemplateId = 0x9993;
// The enterprise's information elements.
inline constexpr quint16 SenderCallsign = 1;
inline constexpr quint16 ReceiverCallsign = 2;
inline constexpr quint16 ReceiverLocator = 4;
inline constexpr quint16 Frequency = 5;
inline constexpr quint16 Snr = 6;
inline constexpr quint16 DecoderSoftware = 8;
inline constexpr quint16 AntennaInformation = 9;
inline constexpr quint16 Mode = 10;
inline constexpr quint16 InformationSource = 11;
// IANA's own: the flow's start, seconds since 1970.
inline constexpr quint16 FlowStartSeconds = 150;
inline constexpr quint8 AutomaticallyExtracted = 1;
inline constexpr const char *ModeText = "CW";
inline constexpr std::size_t HeaderSize = 16;
} // namespace PskIpfix

class IpfixWriter {
public:
    // One message. `sequence` counts the data records sent before it in this session,
    // as IPFIX wants; `domain` is the session's observation domain.
    static QByteArray message(const ReceiverInfo &receiver, const std::vector<Reception> &senders, bool withTemplates,
                              quint32 exportSeconds, quint32 sequence, quint32 domain);

    // The size message() gives, without writing it.
    static std::size_t messageSize(const ReceiverInfo &receiver, std::size_t sendersSize, bool withTemplates);
    // The bytes one sender's record adds to the senders' set (before the set's padding).
    static std::size_t senderRecordSize(const Reception &sender);
    // The data records a message holds, for the next message's sequence number.
    static quint32 recordCount(std::size_t senders) { return quint32(senders) + 1; }
};

} // namespace halvion
