/*
 * Splits text with ANSI colour sequences into spans that carry a foreground and a background
 * colour. parse() runs a three-state machine over the characters and gathers plain text in a
 * buffer; when a sequence ends, the buffer becomes a span in the colours valid so far, and
 * handleCodes() then sets the colours for what follows. parse() resets neither the colours nor the
 * spans, so a later call continues from where the previous one ended.
 */
#include "util/ansi_parser.h"

namespace {
constexpr quint32 kRed = 0xFFF44336u;
constexpr quint32 kGreen = 0xFF4CAF50u;
constexpr quint32 kYellow = 0xFFFFEB3Bu;
constexpr quint32 kOrange = 0xFFFF9800u;
constexpr quint32 kBlue = 0xFF2196F3u;
constexpr quint32 kPurple = 0xFF9C27B0u;
constexpr quint32 kCyan = 0xFF00BCD4u;
constexpr quint32 kMagenta = 0xFFFF00FFu;
constexpr quint32 kWhite = 0xFFFFFFFFu;
constexpr QChar kEsc(27);
} // namespace

AnsiParser::AnsiParser(bool isDark, quint32 defaultForeground)
    : m_isDark(isDark), m_defaultForeground(defaultForeground), m_foreground(defaultForeground) {}

AnsiSpan AnsiParser::createSpan(const QString& text) const { return AnsiSpan{text, m_foreground, m_background}; }

void AnsiParser::addText(const QString& text, std::optional<quint32> color) {
    // A given colour becomes the current foreground and is not put back, so later text without its
    // own colour keeps it.
    if (color)
        m_foreground = *color;
    m_spans.append(createSpan(text));
}

quint32 AnsiParser::colorFor(int n) const {
    switch (n) {
    case 0: return kBlack;
    case 1: return kRed;
    case 2: return kGreen;
    case 3: return m_isDark ? kYellow : kOrange;
    case 4: return kBlue;
    case 5: return m_isDark ? kMagenta : kPurple;
    case 6: return kCyan;
    case 7: return m_isDark ? kWhite : kBlack;
    default: return m_foreground;
    }
}

void AnsiParser::handleCodes(QList<int> codes) {
    if (codes.isEmpty())
        codes.append(0);
    for (int code : codes) {
        if (code == 0) {
            m_foreground = m_defaultForeground;
            m_background = kTransparent;
        } else if (code >= 30 && code <= 37) {
            m_foreground = colorFor(code - 30);
        } else if (code == 39) {
            m_foreground = m_defaultForeground;
        } else if (code == 40 || code == 49) {
            // Code 40, the black background, is treated like 49, the default one: both leave the
            // background transparent.
            m_background = kTransparent;
        } else if (code >= 41 && code <= 47) {
            m_background = colorFor(code - 40);
        }
        // Every other number (bold, 256-colour and RGB parts, ...) changes nothing.
    }
}

void AnsiParser::parse(const QString& text) {
    enum class State { Normal, EscapeSeen, InSequence };
    State state = State::Normal;
    QString buffer;
    QString sequence;
    QList<int> numbers;
    int number = 0;
    const auto flush = [&] {
        if (!buffer.isEmpty()) {
            m_spans.append(createSpan(buffer));
            buffer.clear();
        }
    };
    for (const QChar c : text) {
        switch (state) {
        case State::Normal:
            if (c == kEsc) {
                sequence = QString(c);
                numbers.clear();
                number = 0;
                state = State::EscapeSeen;
            } else {
                buffer.append(c);
            }
            break;
        case State::EscapeSeen:
            sequence.append(c);
            if (c == QLatin1Char('[')) {
                state = State::InSequence;
            } else {
                // An escape character without "[" after it starts no sequence, so both characters
                // go into the text.
                buffer.append(sequence);
                state = State::Normal;
            }
            break;
        case State::InSequence:
            sequence.append(c);
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                // Capping at each digit keeps a long run of digits from overflowing the int. For
                // "31", the value goes from 3 to 31.
                number = std::min(kMaxCode, number * 10 + (c.unicode() - '0'));
            } else if (c == QLatin1Char(';')) {
                numbers.append(number);
                number = 0;
            } else {
                // Must come before handleCodes(), because createSpan() reads the current colours
                // and the buffered text belongs to the old ones.
                flush();
                if (c == QLatin1Char('m')) {
                    // The last number has no ";" after it, so it is added here. "ESC[1;31m" gives
                    // 1 and 31, of which only 31 has an effect; "ESC[m" gives a single 0, which
                    // resets both colours.
                    numbers.append(number);
                    handleCodes(numbers);
                } else {
                    buffer.append(sequence); // not a colour sequence: shown as it is
                }
                state = State::Normal;
            }
            break;
        }
    }
    flush(); // a sequence cut off by the end is dropped
}
