#pragma once
// A line chart whose points are placed by their index in their series, with a fixed
// vertical range from -10 to 35, no legend and a hidden bottom axis. Each point keeps a
// text label and a colour. A series never holds more than kMaxPoints: at the cap it is
// thinned to every other point, so the curve still spans everything since it was cleared.
#include <QChartView>
#include <QColor>
#include <QLineSeries>
#include <QString>
#include <QValueAxis>
#include <vector>

namespace platform {

class ChartSeries {
public:
    ChartSeries(QLineSeries* line, int maxPoints, std::function<void()> rangeChanged);
    void clear();
    void add(double value, const QString& label, const QColor& color);

    int count() const { return static_cast<int>(values_.size()); }
    double value(int i) const { return values_[static_cast<size_t>(i)]; }
    QString label(int i) const { return labels_[static_cast<size_t>(i)]; }
    QColor color(int i) const { return colors_[static_cast<size_t>(i)]; }
    QLineSeries* line() const { return line_; }

private:
    void thin();

    QLineSeries* line_;
    int maxPoints_;
    std::function<void()> rangeChanged_;
    std::vector<double> values_;
    std::vector<QString> labels_;
    std::vector<QColor> colors_;
};

class Chart : public QChartView {
    Q_OBJECT
public:
    static constexpr int kMaxPoints = 4000;
    static constexpr double kAxisMin = -10;
    static constexpr double kAxisMax = 35;

    explicit Chart(const QList<QColor>& seriesColors, QWidget* parent = nullptr, int maxPoints = kMaxPoints);
    ~Chart() override;

    ChartSeries& series(int index) { return *series_[static_cast<size_t>(index)]; }
    int seriesCount() const { return static_cast<int>(series_.size()); }
    QValueAxis* bottomAxis() const { return axisX_; }
    QValueAxis* leftAxis() const { return axisY_; }

private:
    void updateRange();

    std::vector<std::unique_ptr<ChartSeries>> series_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
};

} // namespace platform
