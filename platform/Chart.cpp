#include "platform/Chart.h"

#include <QChart>
#include <QPen>

namespace platform {

ChartSeries::ChartSeries(QLineSeries* line, int maxPoints, std::function<void()> rangeChanged)
    : line_(line), maxPoints_(qMax(2, maxPoints)), rangeChanged_(std::move(rangeChanged))
{
}

void ChartSeries::clear()
{
    values_.clear();
    labels_.clear();
    colors_.clear();
    line_->clear();
    rangeChanged_();
}

void ChartSeries::add(double value, const QString& label, const QColor& color)
{
    if (count() >= maxPoints_)
        thin();
    values_.push_back(value);
    labels_.push_back(label);
    colors_.push_back(color);
    // The line takes the colour of its points.
    if (line_->color() != color) {
        QPen pen = line_->pen();
        pen.setColor(color);
        line_->setPen(pen);
    }
    line_->append(count() - 1, value);
    rangeChanged_();
}

void ChartSeries::thin()
{
    size_t kept = 0;
    for (size_t i = 0; i < values_.size(); i += 2, ++kept) {
        values_[kept] = values_[i];
        labels_[kept] = std::move(labels_[i]);
        colors_[kept] = colors_[i];
    }
    values_.resize(kept);
    labels_.resize(kept);
    colors_.resize(kept);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(kept));
    for (size_t i = 0; i < kept; ++i)
        points.append(QPointF(static_cast<qreal>(i), values_[i]));
    line_->replace(points);
}

Chart::Chart(const QList<QColor>& seriesColors, QWidget* parent, int maxPoints) : QChartView(parent)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    axisX_->setVisible(false);
    axisY_->setRange(kAxisMin, kAxisMax);
    axisY_->setTickCount(4); // a line every 15 degrees
    axisY_->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    for (const QColor& c : seriesColors) {
        auto* line = new QLineSeries;
        line->setColor(c);
        line->setPointsVisible(false);
        chart->addSeries(line);
        line->attachAxis(axisX_);
        line->attachAxis(axisY_);
        series_.push_back(std::make_unique<ChartSeries>(line, maxPoints, [this] { updateRange(); }));
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing, false);
    updateRange();
}

Chart::~Chart() = default;

void Chart::updateRange()
{
    int longest = 0;
    for (const auto& s : series_)
        longest = qMax(longest, s->count());
    axisX_->setRange(0, qMax(1, longest - 1));
}

} // namespace platform
