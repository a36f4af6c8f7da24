#pragma once
// A line chart whose points are placed by their index in their series, with a fixed
// vertical range from -10 to 35, no legend and a hidden bottom axis. Each point keeps a
// text label and a colour beside its value.
//
// A series stays bounded for a whole week of tracking. Points are held in buckets of
// `stride` consecutive points, each bucket kept as its lowest and its highest point (in the
// order they came). The stride starts at 2, so every point is kept until the series holds
// `maxPoints`; then neighbouring buckets are merged pairwise and the stride doubles. New
// points fill buckets of the same stride, so every hour since the clear has the same density
// and no extreme is ever lost.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include <qcustomplot.h>

namespace platform {

class ChartSeries {
public:
    ChartSeries(QCPGraph* graph, int maxPoints, std::function<void()> rangeChanged);
    void clear();
    void add(double value, const QString& label, const QColor& color);

    // The points held, in the order they were added.
    int count() const { return static_cast<int>(points_.size()); }
    double value(int i) const { return at(i).value; }
    QString label(int i) const { return at(i).label; }
    QColor color(int i) const { return at(i).color; }
    // The horizontal place of a held point: its index among all points added since the clear.
    qint64 key(int i) const { return at(i).index; }

    qint64 added() const { return added_; }  // points added since the clear
    qint64 stride() const { return stride_; } // points added per bucket
    int maxPoints() const { return maxPoints_; }

private:
    struct Point {
        qint64 index;
        double value;
        QString label;
        QColor color;
    };
    const Point& at(int i) const { return points_.at(static_cast<size_t>(i)); }
    void putInOpenBucket(Point p);
    void mergeBuckets();
    void syncOpenBucket(size_t heldBefore);

    QCPGraph* graph_;
    int maxPoints_;
    std::function<void()> rangeChanged_;
    // Whole buckets hold two points each; the open bucket, last, holds one or two.
    std::vector<Point> points_;
    qint64 stride_ = 2;
    qint64 added_ = 0;
    qint64 openFill_ = 0; // points added to the open bucket so far
};

class Chart : public QCustomPlot {
    Q_OBJECT
public:
    // Held points per series: between half of it and all of it once a series is full.
    static constexpr int kMaxPoints = 1024;
    static constexpr double kAxisMin = -10;
    static constexpr double kAxisMax = 35;

    explicit Chart(const QList<QColor>& seriesColors, QWidget* parent = nullptr, int maxPoints = kMaxPoints);
    ~Chart() override;

    ChartSeries& series(int index) { return *series_.at(static_cast<size_t>(index)); }
    int seriesCount() const { return static_cast<int>(series_.size()); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateRange();

    std::vector<std::unique_ptr<ChartSeries>> series_;
};

} // namespace platform
