#pragma once
// Optional values that take no more room than the value itself, and texts
// shared by one pointer, for records held by the hundred thousand (listing
// entries). They read and assign like QString / std::optional<QString> /
// std::optional<bool> and convert to them.

#include <QSharedData>
#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

// An optional text stored as one QString: a null QString means "absent".
// A present text that is null (QString()) is kept as an empty, non-null one,
// so it stays present; it compares equal to QString() as Qt's texts do.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(const QString& text) : m_text(present(text)) {}
    OptionalText(QString&& text) : m_text(present(std::move(text))) {}
    OptionalText(const std::optional<QString>& text) {
        if (text)
            m_text = present(*text);
    }
    OptionalText(std::optional<QString>&& text) {
        if (text)
            m_text = present(std::move(*text));
    }
    // Anything a QString is made from ("text", QLatin1String, QStringView...).
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<QString, U&&>
                                          && !std::is_same_v<std::remove_cvref_t<U>, QString>
                                          && !std::is_same_v<std::remove_cvref_t<U>, OptionalText>>>
    OptionalText(U&& text) : OptionalText(QString(std::forward<U>(text))) {}

    bool has_value() const { return !m_text.isNull(); }
    explicit operator bool() const { return has_value(); }

    const QString& value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return m_text;
    }
    const QString& operator*() const { return m_text; }
    const QString* operator->() const { return &m_text; }
    template <typename U> QString value_or(U&& fallback) const {
        return has_value() ? m_text : QString(std::forward<U>(fallback));
    }
    void reset() { m_text = QString(); }

    operator std::optional<QString>() const {
        return has_value() ? std::optional<QString>(m_text) : std::nullopt;
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) {
        return a.has_value() == b.has_value() && (!b || a.m_text == *b);
    }
    friend bool operator==(const OptionalText& a, const QString& b) { return a.has_value() && a.m_text == b; }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }

private:
    static QString present(QString text) { return text.isNull() ? QStringLiteral("") : std::move(text); }

    QString m_text;
};

// An optional flag in one byte.
class OptionalFlag {
public:
    OptionalFlag() = default;
    OptionalFlag(std::nullopt_t) {}
    OptionalFlag(bool value) : m_state(value ? kTrue : kFalse) {}
    OptionalFlag(const std::optional<bool>& value) : m_state(value ? (*value ? kTrue : kFalse) : kAbsent) {}

    bool has_value() const { return m_state != kAbsent; }
    // No conversion to bool, even an explicit one: std::optional<bool>(flag)
    // would take it for the flag's value. `if (!flag)` still reads as usual.
    bool operator!() const { return !has_value(); }
    bool value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return m_state == kTrue;
    }
    bool operator*() const { return m_state == kTrue; }
    bool value_or(bool fallback) const { return has_value() ? m_state == kTrue : fallback; }
    void reset() { m_state = kAbsent; }

    operator std::optional<bool>() const { return has_value() ? std::optional<bool>(**this) : std::nullopt; }

    friend bool operator==(OptionalFlag a, OptionalFlag b) { return a.m_state == b.m_state; }
    friend bool operator==(OptionalFlag a, const std::optional<bool>& b) { return a == OptionalFlag(b); }
    friend bool operator==(OptionalFlag a, std::nullopt_t) { return !a.has_value(); }

private:
    enum State : unsigned char { kAbsent, kFalse, kTrue };
    State m_state = kAbsent;
};

// A text held by one pointer to a shared, unchangeable copy: for values that
// repeat across many records (a listing's remote, a MIME type). Copies share
// the pointer; assigning a QString makes a new shared copy.
class SharedText {
public:
    SharedText() = default;
    SharedText(const QString& text) : m_d(new Holder(text)) {}
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<QString, U&&>
                                          && !std::is_same_v<std::remove_cvref_t<U>, QString>
                                          && !std::is_same_v<std::remove_cvref_t<U>, SharedText>>>
    SharedText(U&& text) : SharedText(QString(std::forward<U>(text))) {}

    operator const QString&() const { return text(); }
    const QString& text() const { return m_d ? m_d->text : empty(); }

    bool isEmpty() const { return text().isEmpty(); }
    bool isNull() const { return text().isNull(); }
    qsizetype size() const { return text().size(); }
    bool startsWith(const QString& s, Qt::CaseSensitivity cs = Qt::CaseSensitive) const {
        return text().startsWith(s, cs);
    }
    // True when both hold the same shared copy.
    bool isSharedWith(const SharedText& other) const {
        return m_d == other.m_d || text().isSharedWith(other.text());
    }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.text() == b.text(); }
    friend bool operator==(const SharedText& a, const QString& b) { return a.text() == b; }
    friend bool operator<(const SharedText& a, const SharedText& b) { return a.text() < b.text(); }

private:
    friend class SharedOptionalText;
    struct Holder : QSharedData {
        explicit Holder(QString t) : text(std::move(t)) {}
        QString text;
    };
    static const QString& empty() {
        static const QString e;
        return e;
    }
    QExplicitlySharedDataPointer<const Holder> m_d;
};

// OptionalText's interface held as a SharedText: absent when it holds nothing.
class SharedOptionalText {
public:
    SharedOptionalText() = default;
    SharedOptionalText(std::nullopt_t) {}
    SharedOptionalText(const SharedText& text) : m_text(text) {}
    SharedOptionalText(const QString& text) : m_text(text) {}
    SharedOptionalText(const OptionalText& text) {
        if (text)
            m_text = *text;
    }
    SharedOptionalText(const std::optional<QString>& text) {
        if (text)
            m_text = *text;
    }
    template <typename U,
              typename = std::enable_if_t<std::is_constructible_v<QString, U&&>
                                          && !std::is_same_v<std::remove_cvref_t<U>, QString>
                                          && !std::is_same_v<std::remove_cvref_t<U>, SharedText>
                                          && !std::is_same_v<std::remove_cvref_t<U>, SharedOptionalText>>>
    SharedOptionalText(U&& text) : SharedOptionalText(QString(std::forward<U>(text))) {}

    bool has_value() const { return bool(m_text.m_d); }
    explicit operator bool() const { return has_value(); }
    const QString& value() const {
        if (!has_value())
            throw std::bad_optional_access();
        return m_text.text();
    }
    const QString& operator*() const { return m_text.text(); }
    const QString* operator->() const { return &m_text.text(); }
    template <typename U> QString value_or(U&& fallback) const {
        return has_value() ? m_text.text() : QString(std::forward<U>(fallback));
    }
    void reset() { m_text = SharedText(); }

    operator std::optional<QString>() const {
        return has_value() ? std::optional<QString>(m_text.text()) : std::nullopt;
    }
    operator OptionalText() const { return has_value() ? OptionalText(m_text.text()) : OptionalText(); }

    friend bool operator==(const SharedOptionalText& a, const SharedOptionalText& b) {
        return a.has_value() == b.has_value() && *a == *b;
    }
    friend bool operator==(const SharedOptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && *a == *b;
    }
    friend bool operator==(const SharedOptionalText& a, const std::optional<QString>& b) {
        return a.has_value() == b.has_value() && (!b || *a == *b);
    }
    friend bool operator==(const SharedOptionalText& a, const QString& b) { return a.has_value() && *a == b; }
    friend bool operator==(const SharedOptionalText& a, std::nullopt_t) { return !a.has_value(); }

private:
    SharedText m_text;
};
