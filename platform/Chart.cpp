#include "platform/Chart.h"

#include <QPen>
#include <algorithm>

namespace platform {

ChartSeries::ChartSeries(QCPGraph* graph, int maxPoints, std::function<void()> rangeChanged)
    // Whole buckets merge in pairs, so the cap holds an even number of them.
    : graph_(graph), maxPoints_(std::max(4, maxPoints / 4 * 4)), rangeChanged_(std::move(rangeChanged))
{
}

void ChartSeries::clear()
{
    points_.clear();
    stride_ = 2;
    added_ = 0;
    openFill_ = 0;
    graph_->data()->clear();
    rangeChanged_();
}

void ChartSeries::add(double value, const QString& label, const QColor& color)
{
    if (openFill_ == stride_) {
        openFill_ = 0;
        if (points_.size() >= static_cast<size_t>(maxPoints_))
            mergeBuckets();
    }
    putInOpenBucket(Point{added_, value, label, color});
    ++added_;
    // The line takes the colour of its points.
    if (graph_->pen().color() != color) {
        QPen pen = graph_->pen();
        pen.setColor(color);
        graph_->setPen(pen);
    }
    rangeChanged_();
}

void ChartSeries::putInOpenBucket(Point p)
{
    const qint64 openStart = p.index - openFill_;
    if (openFill_ < 2) {
        points_.push_back(std::move(p));
    } else {
        // The open bucket's two points are its lowest and its highest so far.
        Point& a = points_[points_.size() - 2];
        Point& b = points_[points_.size() - 1];
        const bool aIsLow = a.value <= b.value;
        const Point& low = aIsLow ? a : b;
        const Point& high = aIsLow ? b : a;
        const Point* kept = nullptr;
        if (p.value < low.value)
            kept = &high;
        else if (p.value > high.value)
            kept = &low;
        if (kept) {
            Point survivor = *kept;
            a = std::move(survivor);
            b = std::move(p);
        }
    }
    ++openFill_;

    // Only the open bucket's points change: rewrite the graph's tail from its first index.
    QCPGraphDataContainer& data = *graph_->data();
    data.removeAfter(static_cast<double>(openStart) - 0.5);
    const size_t openHeld = std::min<size_t>(2, static_cast<size_t>(openFill_));
    for (size_t i = points_.size() - openHeld; i < points_.size(); ++i)
        data.add(QCPGraphData(static_cast<double>(points_[i].index), points_[i].value));
}

void ChartSeries::mergeBuckets()
{
    // Every bucket is whole here, two points each, and their number is even.
    size_t out = 0;
    for (size_t in = 0; in + 3 < points_.size(); in += 4) {
        auto lowOf = [](const Point& a, const Point& b) -> const Point& { return a.value <= b.value ? a : b; };
        auto highOf = [](const Point& a, const Point& b) -> const Point& { return a.value <= b.value ? b : a; };
        const Point& low1 = lowOf(points_[in], points_[in + 1]);
        const Point& high1 = highOf(points_[in], points_[in + 1]);
        const Point& low2 = lowOf(points_[in + 2], points_[in + 3]);
        const Point& high2 = highOf(points_[in + 2], points_[in + 3]);
        Point low = low1.value <= low2.value ? low1 : low2;
        Point high = high1.value >= high2.value ? high1 : high2;
        if (low.index < high.index) {
            points_[out++] = std::move(low);
            points_[out++] = std::move(high);
        } else {
            points_[out++] = std::move(high);
            points_[out++] = std::move(low);
        }
    }
    points_.resize(out);
    stride_ *= 2;

    QVector<QCPGraphData> plotted;
    plotted.reserve(static_cast<qsizetype>(points_.size()));
    for (const Point& p : points_)
        plotted.append(QCPGraphData(static_cast<double>(p.index), p.value));
    graph_->data()->set(plotted, true);
}

Chart::Chart(const QList<QColor>& seriesColors, QWidget* parent, int maxPoints) : QCustomPlot(parent)
{
    legend->setVisible(false);
    xAxis->setVisible(false);
    yAxis->setRange(kAxisMin, kAxisMax);
    // A line every 15 degrees, from the bottom of the scale: -10, 5, 20, 35.
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(15);
    ticker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    ticker->setTickOrigin(kAxisMin);
    yAxis->setTicker(ticker);
    // Room for the half of the end labels that stands outside the scale; the legend strip
    // lies over the top edge.
    axisRect()->setAutoMargins(QCP::msLeft);
    axisRect()->setMargins(QMargins(0, 30, 10, 10));
    // Thin lines without antialiasing take the raster engine's fast path: measured here, a
    // 1 px line costs the same at 2,000 points as at 1,000, where a 2 px one costs four times
    // more (about three times more with phFastPolylines).
    setNotAntialiasedElements(QCP::aeAll);
    for (const QColor& c : seriesColors) {
        QCPGraph* graph = addGraph(xAxis, yAxis);
        graph->setPen(QPen(c, 1));
        graph->setLineStyle(QCPGraph::lsLine);
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        series_.push_back(std::make_unique<ChartSeries>(graph, maxPoints, [this] { updateRange(); }));
    }
    updateRange();
}

Chart::~Chart() = default;

void Chart::updateRange()
{
    qint64 longest = 0;
    for (const auto& s : series_)
        longest = std::max(longest, s->added());
    xAxis->setRange(0, static_cast<double>(std::max<qint64>(1, longest - 1)));
    // Several adds in one refresh make one replot, at the next turn of the event loop; a
    // hidden chart is drawn when it shows.
    if (isVisible())
        replot(QCustomPlot::rpQueuedReplot);
}

void Chart::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    replot(QCustomPlot::rpQueuedReplot);
}

} // namespace platform
