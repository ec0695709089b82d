// varnel-repaint-control: the cost of a bare Qt window as a yardstick for the application's own. A
// window of the given size repaints itself on a timer: a background, a line of text with the tick
// number, and bars whose heights change each tick. It runs until it is ended.
//   varnel-repaint-control <width> <height> <milliseconds between repaints>
// Benchmarks/dropdown-cost runs it beside the application.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

class RepaintingWidget final : public QWidget {
public:
    explicit RepaintingWidget(int interval) {
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            ++tick_;
            update();
        });
        timer_.start(interval);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int bars = 30;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(236, 236, 236));
        painter.setPen(Qt::black);
        painter.drawText(QRect(4, 0, width() - 8, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("tick %1").arg(tick_));
        const int barWidth = std::max(width() / bars, 1);
        const int room = std::max(height() - 20, 1);
        for (int i = 0; i < bars; ++i) {
            const int level = static_cast<int>((tick_ * 7 + i * 13) % 100);
            const int barHeight = room * level / 100;
            painter.fillRect(QRect(i * barWidth, height() - barHeight, barWidth - 1, barHeight),
                             QColor(40, 110, 200));
        }
    }

private:
    QTimer timer_;
    long tick_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: varnel-repaint-control <width> <height> <milliseconds>\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int interval = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || interval <= 0) {
        std::fprintf(stderr, "varnel-repaint-control: width, height and interval must be positive\n");
        return 2;
    }
    QApplication application(argc, argv);
    RepaintingWidget widget(interval);
    widget.setWindowTitle(QStringLiteral("repaint control"));
    widget.resize(width, height);
    widget.show();
    return QApplication::exec();
}
