#include "report_schedule.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace halvion {

ReportSchedule::ReportSchedule(qint64 startUtcMs, std::function<quint32()> random) : random_(std::move(random))
{
    domain_ = random_();
    nextDueMs_ = startUtcMs + interval();
}

qint64 ReportSchedule::interval() { return IntervalMs + qint64(random_() % quint32(JitterMs)); }

void ReportSchedule::dropOld(qint64 nowUtcMs)
{
    std::erase_if(pending_, [&](const auto &p) { return nowUtcMs - p.second.slotStartUtcMs > KeepMs; });
    std::erase_if(reported_, [&](const auto &p) { return nowUtcMs - p.second.atMs >= RepeatMs; });
    std::erase_if(callsignSentMs_, [&](const auto &p) { return nowUtcMs - p.second >= IntervalMs; });
}

void ReportSchedule::add(const Reception &r, qint64 nowUtcMs)
{
    dropOld(nowUtcMs);
    if (r.callsign.empty() || nowUtcMs - r.slotStartUtcMs > KeepMs)
        return;
    const Key key{r.callsign, r.frequencyHz};
    if (const auto waiting = pending_.find(key); waiting != pending_.end()) {
        waiting->second = r; // the latest reading goes
        return;
    }
    // Reported within the hour (older ones were dropped above): due again only when
    // its strength moved.
    if (const auto last = reported_.find(key); last != reported_.end() && std::abs(r.snrDb - last->second.snrDb) <= SnrChangeDb)
        return;
    pending_.emplace(key, r);
}

bool ReportSchedule::withTemplates(qint64 nowUtcMs) const
{
    return templatesSent_ < TemplatePackets || nowUtcMs - lastTemplatesMs_ >= TemplateRepeatMs;
}

std::vector<Reception> ReportSchedule::pick(qint64 nowUtcMs, bool templates, bool *more) const
{
    std::vector<const Reception *> ready;
    for (const auto &[key, r] : pending_) {
        const auto sent = callsignSentMs_.find(key.first);
        if (sent == callsignSentMs_.end() || nowUtcMs - sent->second >= IntervalMs)
            ready.push_back(&r);
    }
    std::stable_sort(ready.begin(), ready.end(),
                     [](const Reception *a, const Reception *b) { return a->slotStartUtcMs < b->slotStartUtcMs; });
    std::vector<Reception> out;
    std::set<std::string> callsigns;
    std::size_t size = 0;
    *more = false;
    for (const Reception *r : ready) {
        if (callsigns.count(r->callsign))
            continue;
        const std::size_t next = size + IpfixWriter::senderRecordSize(*r);
        if (IpfixWriter::messageSize(receiver_, next, templates) > MaxDatagramBytes) {
            *more = true;
            break;
        }
        size = next;
        callsigns.insert(r->callsign);
        out.push_back(*r);
    }
    return out;
}

std::optional<ReportSchedule::Datagram> ReportSchedule::due(qint64 nowUtcMs)
{
    dropOld(nowUtcMs);
    if (pending_.empty())
        return std::nullopt;
    Datagram d;
    d.templates = withTemplates(nowUtcMs);
    bool full = false;
    d.stations = pick(nowUtcMs, d.templates, &full);
    if (d.stations.empty() || (nowUtcMs < nextDueMs_ && !full))
        return std::nullopt;
    d.bytes = IpfixWriter::message(receiver_, d.stations, d.templates, quint32(nowUtcMs / 1000), sequence_, domain_);
    return d;
}

void ReportSchedule::sent(const Datagram &d, qint64 nowUtcMs)
{
    sequence_ += IpfixWriter::recordCount(d.stations.size());
    if (d.templates) {
        ++templatesSent_;
        lastTemplatesMs_ = nowUtcMs;
    }
    for (const Reception &r : d.stations) {
        const Key key{r.callsign, r.frequencyHz};
        pending_.erase(key);
        reported_[key] = {nowUtcMs, r.snrDb};
        callsignSentMs_[r.callsign] = nowUtcMs;
    }
    if (nowUtcMs >= nextDueMs_)
        nextDueMs_ = nowUtcMs + interval();
}

void ReportSchedule::skip(qint64 nowUtcMs)
{
    if (nowUtcMs >= nextDueMs_)
        nextDueMs_ = nowUtcMs + interval();
}

} // namespace halvion
