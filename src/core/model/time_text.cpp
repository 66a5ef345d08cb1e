/*
 * Packs a timestamp text into three 32-bit words, or keeps it in a reference-counted holder when
 * it cannot be packed. Both ways in, set and fromUtf8, try parse first, and parse accepts a text
 * only if format reproduces it exactly. The top two bits of the last word tell which form is held,
 * so copying, releasing, comparing and writing all look at the kind first.
 */
#include "model/time_text.h"

#include <cstring>

namespace {
static_assert(sizeof(void*) <= 2 * sizeof(quint32), "a text's holder is kept in two words");

constexpr qint64 kSecondsPerDay = 86400;
// The years 0000 to 9999 lie well inside this range.
constexpr qint64 kSecondsLimit = qint64(1) << 39;  // 40 bits, signed
// Must agree with the shift in kind(), which reads the top two bits.
constexpr quint32 kKindShift = 30;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Years are counted from March, so a leap day comes last and month lengths follow one formula.
    // 1970-01-01 becomes year 1969, era 4, day 135080 of the era, and 584388 + 135080 - 719468 =
    // 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil, also for days before 1970: the era is rounded down, so the day within
// it is never negative.
void civilFromDays(qint64 z, qint64* y, int* m, int* d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// A QChar or QLatin1Char as a number.
template <typename Char> int unit(Char c) { return c.unicode(); }

// The number written by `count` digits at `at`, or -1.
template <typename Chars> int digits(const Chars& text, qsizetype at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const int c = unit(text[at + i]);
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Fills from the right, pads with zeros and returns the position after the last digit; 7 in two
// digits gives "07".
template <typename Char> Char* put(Char* out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = Char(char('0' + value % 10));
        value /= 10;
    }
    return out + count;
}
} // namespace

TimeText TimeText::fromUtf8(QByteArrayView utf8) {
    TimeText t;
    if (utf8.isEmpty()) {
        t.setEmpty(utf8.isNull());
        return t;
    }
    // Bytes beyond ASCII never match the form, so they may be read as Latin-1 here.
    if (t.parse(QLatin1StringView(utf8.data(), utf8.size())))
        return t;
    t.setHolder(new Holder{1, QString::fromUtf8(utf8)});
    return t;
}

// Copying the words is enough for a moment; a text now has one more owner of the same holder, so
// its count goes up.
TimeText::TimeText(const TimeText& other) {
    std::memcpy(m_w, other.m_w, sizeof m_w);
    if (Holder* h = holder())
        h->ref.ref();
}

TimeText::TimeText(TimeText&& other) noexcept {
    std::memcpy(m_w, other.m_w, sizeof m_w);
    // Zero words mean a null text, so the source no longer owns the holder and its destructor
    // leaves it alone.
    std::memset(other.m_w, 0, sizeof other.m_w);
}

TimeText& TimeText::operator=(const TimeText& other) {
    if (this != &other) {
        // The copy takes its reference before the old value is released, and the move then hands
        // it over.
        TimeText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

TimeText& TimeText::operator=(TimeText&& other) noexcept {
    if (this != &other) {
        // Must come before the words are overwritten, or the old holder's reference would be lost.
        release();
        std::memcpy(m_w, other.m_w, sizeof m_w);
        std::memset(other.m_w, 0, sizeof other.m_w);
    }
    return *this;
}

TimeText::~TimeText() { release(); }

TimeText::Holder* TimeText::holder() const {
    if (kind() != Kind::Text)
        return nullptr;
    Holder* h = nullptr;
    // Copied bytewise because the words are only 4-byte aligned, which may be too little for a
    // pointer.
    std::memcpy(&h, m_w, sizeof h);
    return h;
}

// Takes over the caller's reference. An earlier holder is not released here, so the object must
// not have one.
void TimeText::setHolder(Holder* h) {
    std::memset(m_w, 0, sizeof m_w);
    std::memcpy(m_w, &h, sizeof h);
    m_w[2] = quint32(Kind::Text) << kKindShift;
}

void TimeText::release() {
    if (Holder* h = holder(); h && !h->ref.deref())
        delete h;
    std::memset(m_w, 0, sizeof m_w);
}

void TimeText::setEmpty(bool null) { m_w[2] = quint32(null ? Kind::Null : Kind::Empty) << kKindShift; }

void TimeText::set(const QString& text) {
    if (text.isEmpty())
        setEmpty(text.isNull());
    else if (!parse(QStringView(text)))
        setHolder(new Holder{1, text});
}

// "YYYY-MM-DDThh:mm:ss[.f…](Z|±hh:mm)", kept only when writing the moment
// back gives the same text (so a 30th of February or a lower-case "t" stays
// text).
template <typename Chars> bool TimeText::parse(const Chars& text) {
    const qsizetype n = text.size();
    // The shortest form, "2026-12-14T23:10:05Z", has 20 characters; nine fraction digits and a
    // numeric offset make 35. The lower bound also keeps the fixed positions read below inside the
    // text.
    if (n < 20 || n > 35)
        return false;
    const auto at = [&](qsizetype i) { return unit(text[i]); };
    // The separators between these numbers are not checked here; the comparison at the end rejects
    // wrong ones.
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0
        || minute > 59 || second < 0 || second > 59)
        return false;
    qsizetype i = 19;
    int fraction = 0, nanos = 0;
    if (at(i) == '.') {
        ++i;
        while (i < n && fraction < 10 && at(i) >= '0' && at(i) <= '9') {
            nanos = nanos * 10 + (at(i) - '0');
            ++fraction;
            ++i;
        }
        if (fraction == 0 || fraction > 9)
            return false;
        // Scales to nanoseconds: ".5" becomes 500000000. The digit count is stored as well, so
        // ".5" and ".500" are each written back as they came.
        for (int k = fraction; k < 9; ++k)
            nanos *= 10;
    }
    if (i >= n)
        return false;
    int offset = 0;
    bool zulu = false;
    if (at(i) == 'Z') {
        zulu = true;
        ++i;
    } else {
        // Exactly six characters must remain, which keeps the digit reads below within the text.
        if (n - i != 6 || (at(i) != '+' && at(i) != '-'))
            return false;
        const int oh = digits(text, i + 1, 2), om = digits(text, i + 4, 2);
        if (oh < 0 || oh > 23 || om < 0 || om > 59)
            return false;
        // "-05:30" gives -330. "-00:00" gives 0, would be written back as "+00:00", and so stays
        // text.
        offset = (oh * 60 + om) * (at(i) == '-' ? -1 : 1);
        i += 6;
    }
    if (i != n)
        return false;
    // The offset is subtracted to reach UTC: 23:10:05+01:00 is stored as 22:10:05.
    const qint64 seconds =
        daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second - qint64(offset) * 60;
    if (seconds >= kSecondsLimit || seconds < -kSecondsLimit)
        return false;
    // Built aside so that a failed parse leaves this object unchanged for the caller to set a
    // holder.
    TimeText t;
    t.m_w[0] = quint32(quint64(seconds) & 0xffffffffu);
    t.m_w[1] = quint32(nanos);
    // Offsets run from -1439 to 1439, so adding 2048 gives 609 to 3487, which is positive and fits
    // 12 bits.
    t.m_w[2] = (quint32(quint64(seconds) >> 32) & 0xffu) | (quint32(fraction) << 8) | (quint32(offset + 2048) << 12)
               | (quint32(zulu) << 24) | (quint32(Kind::Moment) << kKindShift);
    // Only a text the moment writes back exactly is kept as the moment.
    char16_t out[40];
    const int length = t.format(out);
    if (length != n)
        return false;
    for (int k = 0; k < length; ++k) {
        if (out[k] != at(k))
            return false;
    }
    std::memcpy(m_w, t.m_w, sizeof m_w);
    return true;
}

int TimeText::offsetMinutes() const { return int((m_w[2] >> 12) & 0xfffu) - 2048; }

qint64 TimeText::seconds() const {
    // The cast to qint8 restores the sign. One second before 1970 has high byte 0xff and low word
    // 0xffffffff: -4294967296 + 4294967295 = -1.
    const qint64 high = qint64(qint8(quint8(m_w[2] & 0xffu)));
    return high * (qint64(1) << 32) + qint64(m_w[0]);
}

template <typename Char> int TimeText::format(Char* out) const {
    const int fraction = int((m_w[2] >> 8) & 0xfu);
    const int offset = offsetMinutes();
    const bool zulu = (m_w[2] >> 24) & 1u;
    const qint64 local = seconds() + qint64(offset) * 60;
    qint64 days = local / kSecondsPerDay;
    qint64 rest = local % kSecondsPerDay;
    // Division truncates towards zero, so times before 1970 need a step back: -1 becomes day -1,
    // second 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    if (year < 0 || year > 9999)
        return 0;
    Char* p = out;
    p = put(p, int(year), 4);
    *p++ = Char('-');
    p = put(p, month, 2);
    *p++ = Char('-');
    p = put(p, day, 2);
    *p++ = Char('T');
    p = put(p, int(rest / 3600), 2);
    *p++ = Char(':');
    p = put(p, int(rest / 60 % 60), 2);
    *p++ = Char(':');
    p = put(p, int(rest % 60), 2);
    if (fraction > 0) {
        *p++ = Char('.');
        int nanos = int(m_w[1]);
        // Drops the padding that parse added: 500000000 with three digits becomes 500.
        for (int k = fraction; k < 9; ++k)
            nanos /= 10;
        p = put(p, nanos, fraction);
    }
    if (zulu) {
        *p++ = Char('Z');
    } else {
        const int a = offset < 0 ? -offset : offset;
        *p++ = Char(offset < 0 ? '-' : '+');
        p = put(p, a / 60, 2);
        *p++ = Char(':');
        p = put(p, a % 60, 2);
    }
    return int(p - out);
}

QString TimeText::toString() const {
    switch (kind()) {
    case Kind::Null:
        return QString();
    case Kind::Empty:
        return QStringLiteral("");
    case Kind::Text:
        return holder()->text;
    case Kind::Moment:
        break;
    }
    char16_t out[40];
    const int length = format(out);
    return QString(reinterpret_cast<const QChar*>(out), length);
}

bool operator==(const TimeText& a, const TimeText& b) {
    using K = TimeText::Kind;
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    // Texts of rclone's form are always packed, so a moment and a held text cannot be the same
    // text.
    if (a.kind() != b.kind())
        return false;
    if (a.kind() == K::Text)
        return a.holder()->text == b.holder()->text;
    // Zone and fraction digits are part of the words, so the same instant written with another
    // offset is unequal.
    return std::memcmp(a.m_w, b.m_w, sizeof a.m_w) == 0;
}

bool operator<(const TimeText& a, const TimeText& b) {
    using K = TimeText::Kind;
    // Two moments whose wall clocks differ order as those clocks: the texts
    // begin with them in fixed-width digits. Anything else compares the texts.
    if (a.kind() == K::Moment && b.kind() == K::Moment) {
        // Local time is compared, not UTC, because the text starts with it. On a tie the rest of
        // the text decides: "05.5Z" sorts before "05Z", as '.' comes before 'Z'.
        const qint64 wa = a.seconds() + a.offsetMinutes() * 60, wb = b.seconds() + b.offsetMinutes() * 60;
        if (wa != wb)
            return wa < wb;
    }
    return a.toString() < b.toString();
}
