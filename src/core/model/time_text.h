#pragma once
// A modification time as rclone writes it ("2026-12-14T23:10:05.123456789Z",
// "2026-12-14T23:10:05+01:00"), read and assigned like a QString. A listing
// holds one per entry, so a text in that form is kept as the moment it names
// (12 bytes, written back character for character); any other text is kept
// as it is.

#include <QAtomicInt>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <type_traits>
#include <utility>

class alignas(4) TimeText {
public:
    TimeText() = default;
    TimeText(const QString& text) { set(text); }
    // Anything a QString is made from ("text", QLatin1String, QStringView...).
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<QString, U&&>
                                          && !std::is_same_v<std::remove_cvref_t<U>, QString>
                                          && !std::is_same_v<std::remove_cvref_t<U>, TimeText>>>
    TimeText(U&& text) : TimeText(QString(std::forward<U>(text))) {}
    // From the UTF-8 bytes of a listing, without making a QString first when
    // the text has rclone's form.
    static TimeText fromUtf8(QByteArrayView utf8);

    TimeText(const TimeText& other);
    TimeText(TimeText&& other) noexcept;
    TimeText& operator=(const TimeText& other);
    TimeText& operator=(TimeText&& other) noexcept;
    ~TimeText();

    QString toString() const;
    operator QString() const { return toString(); }

    bool isNull() const { return kind() == Kind::Null; }
    bool isEmpty() const { return kind() == Kind::Null || kind() == Kind::Empty; }
    // True when the text was kept as a moment rather than as text.
    bool isCompact() const { return kind() == Kind::Moment; }

    // Same text (a null text equals an empty one, as for QString).
    friend bool operator==(const TimeText& a, const TimeText& b);
    friend bool operator==(const TimeText& a, const QString& b) { return a.toString() == b; }
    // The order of the texts (code units), as for QString.
    friend bool operator<(const TimeText& a, const TimeText& b);

private:
    enum class Kind : quint32 { Null = 0, Empty = 1, Moment = 2, Text = 3 };
    struct Holder {
        QAtomicInt ref;
        QString text;
    };

    // A moment: m_w[0] the low 32 bits of the seconds since 1970 (UTC),
    // m_w[1] the nanoseconds, m_w[2] the high 8 bits of the seconds (signed),
    // the fraction digits written (4 bits), the zone offset in minutes + 2048
    // (12 bits), whether the zone was written "Z" (1 bit) and the kind
    // (2 bits). A text: m_w[0..1] a Holder pointer, m_w[2] the kind.
    quint32 m_w[3] = {0, 0, 0};

    Kind kind() const { return Kind(m_w[2] >> 30); }
    Holder* holder() const;
    void setHolder(Holder* h);
    void release();
    void set(const QString& text);
    void setEmpty(bool null);
    // Keeps the text as its moment when it has rclone's form; false otherwise.
    template <typename Chars> bool parse(const Chars& text);
    qint64 seconds() const;
    int offsetMinutes() const;
    // Writes the moment as text into out (at least 40 units); returns its length.
    template <typename Char> int format(Char* out) const;
};

static_assert(sizeof(TimeText) == 12);
