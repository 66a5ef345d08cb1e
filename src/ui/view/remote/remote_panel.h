#pragma once
// The card of one remote: icon, name and type, its storage usage as a pie with
// a legend, and Edit, Delete and Open. The remote manager shows full cards; the
// explorer's remote overview shows compact ones (Open only, no pie). A card asks
// rclone for the usage once, when it is made: a holder that wants fresh numbers
// makes new cards (after the remote list changed, or a refresh); resizing asks nothing.

#include "model/remote_about.h"
#include "model/remote_item.h"

#include <QCoroTask>
#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

// One section of the usage pie: its share in percent and its colour.
struct UsageSection {
    double value = 0;  // 0..100
    QColor color;
    QString title;     // the share with one decimal and "%"
};

// The pie's sections for a usage answer: used and free (each 0 below 1 byte),
// then other when reported. Shares of a total of 0 are all 0.
QList<UsageSection> usageSections(const RemoteAbout& about);

// The ring of sections (radius 15 around a hole of radius 25), 2 pixels apart
// for two sections and 3 for three; a total of 0 draws an empty ring.
class UsagePie : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChangeMs = 150;

    explicit UsagePie(QList<UsageSection> sections, QWidget* parent = nullptr);
    // The sections as drawn now (in between while a change runs).
    const QList<UsageSection>& sections() const { return m_sections; }
    // Moves the sections to new values over kChangeMs, evenly; a section that
    // comes or goes grows from or shrinks to nothing.
    void changeSections(QList<UsageSection> target);
    // The running change (tests step through it).
    QVariantAnimation* change() const { return m_change; }
    // The gap between sections in pixels.
    int gap() const;
    // The outlines of the sections' percent titles as they are painted, in the
    // widget's coordinates, one per titled section (sections of 0 have none).
    QList<QPainterPath> titleOutlines() const;
    QSize sizeHint() const override { return {100, 100}; }
    QSize minimumSizeHint() const override { return {84, 84}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // A title as painted: its letters, the plate behind them, their colours.
    struct TitleLabel {
        QPainterPath glyphs;
        QRectF plate;
        QColor fill;
        QColor ink;
    };
    QList<TitleLabel> titleLabels() const;
    void stepChange(double progress);

    QList<UsageSection> m_sections;
    QList<UsageSection> m_from;
    QList<UsageSection> m_to;
    QVariantAnimation* m_change = nullptr;
};

class RemotePanel : public QWidget {
    Q_OBJECT
public:
    RemotePanel(RemoteItemPtr remote, std::function<void()> onChanged, bool compact, int panelIndex,
                QWidget* parent = nullptr);

    // Base font size, spacing and scale for the width the card has.
    struct Metrics {
        int baseFont = 14;
        int spacing = 4;
        double scale = 1.0;
    };
    static Metrics metricsForWidth(int width);

    static inline const QColor kUsedColor{0x80, 0xB9, 0xE2};
    static inline const QColor kFreeColor{0xAC, 0xAC, 0xAC};
    static inline const QColor kOtherColor{0xAF, 0xCF, 0x3C};

    enum class UsageState { loading, shown, notMeasured, failed };
    UsageState usageState() const { return m_usageState; }
    // The text shown instead of the chart ("Not measured", or the failure).
    QString usageMessage() const;
    // The legend's labels in order; the pie (null when compact or not shown).
    QStringList legendLabels() const;
    UsagePie* pie() const { return m_pie; }
    RemoteItemPtr remote() const { return m_remote; }
    bool isCompact() const { return m_compact; }
    Metrics metrics() const { return m_metrics; }

    // The same remote as listed again (its settings may have changed): the
    // header follows it and the usage is asked again, the chart staying until
    // the answer comes, when its sections move to the new numbers.
    void setRemote(RemoteItemPtr remote);

    // A compact card for the explorer's remote overview of panel `panelIndex`
    // (the explorer's ExplorerServices::remoteCard).
    static QWidget* explorerCard(RemoteItemPtr remote, int panelIndex, std::function<void()> onChanged);

    // The buttons.
    void open();
    void edit();
    void remove();

signals:
    // The usage answer has been shown.
    void usageShown();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void applyMetrics();
    void applyRemote();
    void showUsage(const RemoteAbout& about);
    void showUsageText(const QString& text, UsageState state);
    void clearChart();
    void showDeleteConfirmation();
    static QCoro::Task<void> fetchUsage(QPointer<RemotePanel> self);
    static QCoro::Task<void> deleteConfirmed(QPointer<RemotePanel> self);

    RemoteItemPtr m_remote;
    std::function<void()> m_onChanged;
    bool m_compact;
    int m_panelIndex;
    Metrics m_metrics;
    UsageState m_usageState = UsageState::loading;
    RemoteAbout m_lastAbout;
    int m_fetchSerial = 0;  // answers of an earlier request are dropped

    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_type = nullptr;
    QWidget* m_chart = nullptr;
    QVBoxLayout* m_chartLayout = nullptr;
    QLabel* m_message = nullptr;
    UsagePie* m_pie = nullptr;
    QList<QWidget*> m_legend;
    QList<QWidget*> m_buttons;
};
