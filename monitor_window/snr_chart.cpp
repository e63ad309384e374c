#include "snr_chart.h"

#include "pc_time_text.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QPainter>
#include <QPixmap>
#include <QScatterSeries>
#include <QValueAxis>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace halvion {

// The points of every series, painted over the plot area in one go. Each point is kept
// as the axes take it (x the axis time in ms, y the SNR) and placed by the axes' ranges
// at paint time, so a range widened by a new point moves every point with it.
class ChartPointLayer : public QGraphicsItem {
public:
    explicit ChartPointLayer(QChart *chart) : QGraphicsItem(chart)
    {
        setZValue(100); // over the plot area's grid and background
        setAcceptedMouseButtons(Qt::NoButton);
    }

    struct Layer {
        QPixmap marker;
        std::vector<QPointF> points;
    };

    void reset(std::size_t keys, QDateTimeAxis *time, QValueAxis *snr)
    {
        layers_.assign(keys, {});
        time_ = time;
        snr_ = snr;
        update();
    }
    Layer &layer(int key) { return layers_[std::size_t(key)]; }
    const std::vector<Layer> &layers() const { return layers_; }
    void setArea(const QRectF &area)
    {
        prepareGeometryChange();
        area_ = area;
    }

    QRectF boundingRect() const override { return area_; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (!time_ || !snr_ || area_.isEmpty())
            return;
        const double x0 = double(time_->min().toMSecsSinceEpoch()), x1 = double(time_->max().toMSecsSinceEpoch());
        const double y0 = snr_->min(), y1 = snr_->max();
        if (!(x1 > x0) || !(y1 > y0))
            return;
        const double sx = area_.width() / (x1 - x0), sy = area_.height() / (y1 - y0);
        painter->save();
        painter->setClipRect(area_);
        for (const Layer &l : layers_) {
            if (l.points.empty())
                continue;
            const QPointF half(l.marker.width() / l.marker.devicePixelRatio() / 2,
                               l.marker.height() / l.marker.devicePixelRatio() / 2);
            for (const QPointF &p : l.points)
                painter->drawPixmap(QPointF(area_.left() + (p.x() - x0) * sx, area_.bottom() - (p.y() - y0) * sy) - half,
                                    l.marker);
        }
        painter->restore();
    }

private:
    std::vector<Layer> layers_;
    QRectF area_;
    QDateTimeAxis *time_ = nullptr;
    QValueAxis *snr_ = nullptr;
};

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

// The axis times of many points in time order, the zone's shift worked out once a quarter
// hour (no zone changes its offset at a finer step) instead of once a point.
class AxisTimes {
public:
    double operator()(qint64 utcMs)
    {
        constexpr qint64 QuarterMs = 15 * 60 * 1000;
        const qint64 quarter = utcMs >= 0 ? utcMs / QuarterMs : (utcMs - QuarterMs + 1) / QuarterMs;
        if (quarter != quarter_) {
            quarter_ = quarter;
            shiftMs_ = axisTime(quarter * QuarterMs).toMSecsSinceEpoch() - quarter * QuarterMs;
        }
        return double(utcMs + shiftMs_);
    }

private:
    qint64 quarter_ = std::numeric_limits<qint64>::min();
    qint64 shiftMs_ = 0;
};

// A marker drawn once, as Qt Charts draws the shape in the legend beside it.
QPixmap markerImage(QScatterSeries::MarkerShape shape, const QColor &colour, double size, double dpr)
{
    const int side = int(std::ceil(size)) + 2;
    QPixmap image(int(std::ceil(side * dpr)), int(std::ceil(side * dpr)));
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.translate((side - size) / 2, (side - size) / 2);
    const double h = size / 2;
    switch (shape) {
    case QScatterSeries::MarkerShapeRectangle: p.drawRect(QRectF(0, 0, size, size)); break;
    case QScatterSeries::MarkerShapeTriangle: p.drawPolygon(QPolygonF{{h, 0}, {size, size}, {0, size}}); break;
    case QScatterSeries::MarkerShapeRotatedRectangle: p.drawPolygon(QPolygonF{{h, 0}, {size, h}, {h, size}, {0, h}}); break;
    case QScatterSeries::MarkerShapeStar: {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 0.4 * h : h, a = std::numbers::pi * (i / 5.0 - 0.5);
            star << QPointF(h + r * std::cos(a), h + r * std::sin(a));
        }
        p.drawPolygon(star);
        break;
    }
    default: p.drawEllipse(QRectF(0, 0, size, size)); break;
    }
    return image;
}

} // namespace

SnrChart::SnrChart(Scale scale, const QString &snrTitle, QWidget *parent)
    : QChartView(new QChart, parent), scale_(scale), snrTitle_(snrTitle)
{
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(520, 380);
    points_ = new ChartPointLayer(chart());
    points_->setArea(chart()->plotArea());
    connect(chart(), &QChart::plotAreaChanged, this, [this](const QRectF &area) { points_->setArea(area); });
}

int SnrChart::pointCount(int key) const
{
    const auto &layers = points_->layers();
    return key >= 0 && std::size_t(key) < layers.size() ? int(layers[std::size_t(key)].points.size()) : 0;
}

int SnrChart::pointCount() const
{
    int n = 0;
    for (const auto &l : points_->layers())
        n += int(l.points.size());
    return n;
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
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis); // which gives it back to us
        delete axis;
    }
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
    points_->reset(series_.size(), time_, snr_);

    bool any = false;
    AxisTimes axisTimes;
    for (const Series &s : series) {
        if (s.points.empty() || s.key < 0 || std::size_t(s.key) >= series_.size())
            continue;
        seriesFor(s.key);
        std::vector<QPointF> &points = points_->layer(s.key).points;
        points.reserve(s.points.size());
        for (const ChartPoint &p : s.points) {
            points.emplace_back(axisTimes(p.utcMs), p.snrDb);
            lowest_ = std::min(lowest_, p.snrDb);
            highest_ = std::max(highest_, p.snrDb);
        }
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
    points_->layer(key).marker = markerImage(s->markerShape(), s->color(), s->markerSize(), devicePixelRatioF());
    return s;
}

void SnrChart::fitSnr()
{
    if (scale_ == Scale::AroundZero)
        snr_->setRange(10 * std::floor(lowest_ / 10), 10 * std::ceil(highest_ / 10));
    else
        snr_->setRange(0, 10 * (int(highest_) / 10 + 1)); // room above the best, whose marker would be cut in half
    points_->update();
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
    seriesFor(key);
    points_->layer(key).points.emplace_back(double(axisTime(utcMs).toMSecsSinceEpoch()), snrDb);
    lowest_ = std::min(lowest_, snrDb);
    highest_ = std::max(highest_, snrDb);
    fitSnr();
    if (first) {
        chart()->legend()->setVisible(true);
        chart()->setTitle(title_);
    }
}

} // namespace halvion
