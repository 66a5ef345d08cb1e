#pragma once
// Text with ANSI colour sequences (ESC "[" numbers separated by ";" "m") turned
// into coloured runs. Any other sequence shows as plain characters; a sequence
// cut off by the end of the text is dropped. The numbers of a sequence are
// bounded, so no run of digits from outside can overflow.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

struct AnsiSpan {
    QString text;
    quint32 foreground = 0;   // 32-bit ARGB
    quint32 background = 0;   // 32-bit ARGB

    bool operator==(const AnsiSpan&) const = default;
};

class AnsiParser {
public:
    static constexpr quint32 kBlack = 0xFF000000u;
    static constexpr quint32 kTransparent = 0x00000000u;
    // The largest number a sequence keeps; longer digit runs stay at this value.
    static constexpr int kMaxCode = 9999;

    // `defaultForeground`: the colour of text without a colour of its own and of
    // the resets 0 and 39 (the dialog's own text colour, so that plain text stays
    // readable on a dark background).
    explicit AnsiParser(bool isDark, quint32 defaultForeground = kBlack);

    void parse(const QString& text);
    AnsiSpan createSpan(const QString& text) const;
    void addText(const QString& text, std::optional<quint32> color = std::nullopt);
    void handleCodes(QList<int> codes);

    bool isDark() const { return m_isDark; }
    quint32 foreground() const { return m_foreground; }
    quint32 background() const { return m_background; }
    const QList<AnsiSpan>& spans() const { return m_spans; }

private:
    quint32 colorFor(int code) const;   // 0..7 of the 30/40 series

    bool m_isDark;
    quint32 m_defaultForeground;
    quint32 m_foreground;
    quint32 m_background = kTransparent;
    QList<AnsiSpan> m_spans;
};
