#include "snr_chart.h"

#include "pc_time_text.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QScatterSeries>
#include <QValueAxis>

#include <array>
#include <cmath>

namespace halvion {

namespace {

QString latin(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

constexpr qint64 DayMs = 24 * 3600 * 1000;

const std::array<QColor, BandCount> BandColours{QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                                QColor(0x94, 0x67, 0xbd), QColor(0xd6, 0x27, 0x28)};
// Six colours far apart in hue and lightness, for the stations (with three shapes).
const std::array<QColor, 6> StationColours{QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00), QColor(0x00, 0x9e, 0x73),
                                           QColor(0xcc, 0x33, 0x11), QColor(0x8e, 0x44, 0xad), QColor(0x33, 0x33, 0x33)};
constexpr QScatterSeries::MarkerShape Shapes[] = {
    QScatterSeries::MarkerShapeCircle, QScatterSeries::MarkerShapeRectangle, QScatterSeries::MarkerShapeTriangle,
    QScatterSeries::MarkerShapeRotatedRectangle, QScatterSeries::MarkerShapeStar};

// The time axis labels its points in local time. With times in UTC each point goes
// where the local clock would show that UTC time of day, so the axis reads UTC.
QDateTime axisTime(qint64 utcMs)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    if (!timesInUtc())
        return utc.toLocalTime();
    return QDateTime(utc.date(), utc.time(), Qt::LocalTime);
}

} // namespace

SnrChart::SnrChart(Scale scale, const QString &snrTitle, QWidget *parent)
    : QChartView(new QChart, parent), scale_(scale), snrTitle_(snrTitle)
{
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(520, 380);
}

QString SnrChart::timeFormat(qint64 spanMs)
{
    // Beyond three days the hours would not fit under seven ticks.
    return spanMs > 3 * DayMs      ? QStringLiteral("MM-dd")
           : spanMs > DayMs         ? QStringLiteral("MM-dd HH:mm")
           : spanMs < 6 * 60 * 1000 ? QStringLiteral("HH:mm:ss")
                                    : QStringLiteral("HH:mm");
}

void SnrChart::draw(const QString &title, bool byStation, qint64 fromUtcMs, qint64 toUtcMs,
                    const std::vector<Series> &series, const QString &emptyNote)
{
    QChart *c = chart();
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes())
        c->removeAxis(axis);
    series_.assign(std::size_t(byStation ? BandCount : BeaconCount), nullptr);
    byStation_ = byStation;
    title_ = title;
    fromUtcMs_ = fromUtcMs;
    toUtcMs_ = toUtcMs;
    lowest_ = scale_ == Scale::AroundZero ? -30 : 0;
    highest_ = scale_ == Scale::AroundZero ? 30 : 0;

    time_ = new QDateTimeAxis;
    time_->setFormat(timeFormat(toUtcMs - fromUtcMs));
    time_->setTitleText(timesInUtc() ? QStringLiteral("UTC") : QStringLiteral("Local time"));
    time_->setTickCount(7);
    time_->setRange(axisTime(fromUtcMs), axisTime(toUtcMs));
    snr_ = new QValueAxis;
    snr_->setTitleText(snrTitle_);
    snr_->setTickCount(scale_ == Scale::AroundZero ? 7 : 6);
    snr_->setLabelFormat(QStringLiteral("%d"));
    c->addAxis(time_, Qt::AlignBottom);
    c->addAxis(snr_, Qt::AlignLeft);

    bool any = false;
    for (const Series &s : series) {
        if (s.points.empty() || s.key < 0 || std::size_t(s.key) >= series_.size())
            continue;
        QList<QPointF> points;
        points.reserve(qsizetype(s.points.size()));
        for (const ChartPoint &p : s.points) {
            points.append(QPointF(double(axisTime(p.utcMs).toMSecsSinceEpoch()), p.snrDb));
            lowest_ = std::min(lowest_, p.snrDb);
            highest_ = std::max(highest_, p.snrDb);
        }
        seriesFor(s.key)->replace(points);
        any = true;
    }
    fitSnr();
    c->legend()->setVisible(any);
    QFont legendFont = c->legend()->font();
    legendFont.setPointSizeF(byStation ? 9 : 7.5); // eighteen callsigns fit the chart's height
    c->legend()->setFont(legendFont);
    c->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    c->legend()->setAlignment(byStation ? Qt::AlignBottom : Qt::AlignRight); // up to 18 callsigns need a column
    c->setTitle(any ? title : title + emptyNote);
}

QScatterSeries *SnrChart::seriesFor(int key)
{
    QScatterSeries *&s = series_[std::size_t(key)];
    if (s)
        return s;
    s = new QScatterSeries;
    s->setName(byStation_ ? latin(BeaconCatalogue::band(key).bandLabel) + QStringLiteral(" m")
                          : latin(BeaconCatalogue::beacon(key).callsign));
    s->setColor(byStation_ ? BandColours[std::size_t(key)] : StationColours[std::size_t(key % 6)]);
    s->setMarkerShape(byStation_ ? Shapes[key % 5] : Shapes[key / 6]);
    s->setMarkerSize(byStation_ ? 8 : 9);
    s->setBorderColor(Qt::transparent);
    chart()->addSeries(s);
    s->attachAxis(time_);
    s->attachAxis(snr_);
    return s;
}

void SnrChart::fitSnr()
{
    if (scale_ == Scale::AroundZero)
        snr_->setRange(10 * std::floor(lowest_ / 10), 10 * std::ceil(highest_ / 10));
    else
        snr_->setRange(0, 10 * (int(highest_) / 10 + 1)); // room above the best, whose marker would be cut in half
}

void SnrChart::addPoint(int key, qint64 utcMs, double snrDb)
{
    if (!time_ || key < 0 || std::size_t(key) >= series_.size() || !std::isfinite(snrDb))
        return;
    const bool first = chart()->series().isEmpty();
    if (utcMs > toUtcMs_) {
        toUtcMs_ = utcMs + std::max<qint64>(60 * 1000, (toUtcMs_ - fromUtcMs_) / 20);
        time_->setFormat(timeFormat(toUtcMs_ - fromUtcMs_));
        time_->setRange(axisTime(fromUtcMs_), axisTime(toUtcMs_));
    }
    seriesFor(key)->append(double(axisTime(utcMs).toMSecsSinceEpoch()), snrDb);
    if (snrDb < lowest_ || snrDb > highest_) {
        lowest_ = std::min(lowest_, snrDb);
        highest_ = std::max(highest_, snrDb);
        fitSnr();
    }
    if (first) {
        chart()->legend()->setVisible(true);
        chart()->setTitle(title_);
    }
}

} // namespace halvion
