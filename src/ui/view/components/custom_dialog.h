#pragma once
// The frame of the program's dialogs: a title, the content and a row of actions
// on a rounded panel. It does not open itself: hand it to DialogHost.

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

class CustomDialog : public QWidget {
    Q_OBJECT
public:
    // How the panel is drawn.
    enum class Frame {
        Custom,  // surface background, 1-pixel border in the primary colour
        Alert,   // the theme's dialog background, no border
    };

    CustomDialog(QWidget* title, QWidget* content, QList<QWidget*> actions = {},
                 std::optional<double> contentVerticalPadding = std::nullopt, QWidget* parent = nullptr);
    // Convenience: a plain-text title in the on-secondary colour at size 25.
    CustomDialog(const QString& title, QWidget* content, QList<QWidget*> actions = {},
                 std::optional<double> contentVerticalPadding = std::nullopt, QWidget* parent = nullptr);

    void setFrame(Frame frame);
    Frame frame() const { return m_frame; }
    // Horizontal content padding (28 unless changed).
    void setContentHorizontalPadding(int px);
    int contentVerticalPadding() const { return m_contentVerticalPadding; }
    QWidget* titleWidget() const { return m_title; }
    QWidget* contentWidget() const { return m_content; }
    QList<QWidget*> actions() const { return m_actions; }

    // A label styled as a dialog title / dialog text (plain text).
    static QLabel* titleLabel(const QString& text);
    static QLabel* contentLabel(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void build(QWidget* title, QWidget* content, QList<QWidget*> actions, std::optional<double> vpad);
    void applyTheme();

    Frame m_frame = Frame::Custom;
    QWidget* m_title = nullptr;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_actions;
    int m_contentVerticalPadding = 25;
    QVBoxLayout* m_contentBox = nullptr;
};

// A flat text button as dialogs use for their actions: the label in the primary
// colour, a light highlight on hover and press.
class CustomTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CustomTextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The label's colour (the theme's primary colour unless set).
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_hovered = false;
    std::optional<QColor> m_color;
};
