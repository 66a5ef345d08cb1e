#pragma once
// A wrapper that tells, after layout, the size its child took: once after the
// first layout and once after each layout that changes the size, never during
// layout. Its unmount callback runs when it is destroyed. The size callback is
// the one it was made with.

#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

class MeasurableWidget : public QWidget {
    Q_OBJECT
public:
    MeasurableWidget(QWidget* child, std::function<void(QSize)> onSize, std::function<void()> onUnmount = {},
                     QWidget* parent = nullptr);
    ~MeasurableWidget() override;

    QWidget* child() const { return m_child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sizeChanged(QSize size);

    QWidget* m_child;
    const std::function<void(QSize)> m_onSize;
    std::function<void()> m_onUnmount;
    std::optional<QSize> m_lastReported;
};
