/*
 * Reads the JSON answer of a folder listing into file items in one forward pass over the bytes,
 * without building a document tree first. The entry points at the end choose the item type and
 * hand over to readEntries, which walks the top-level object and has a Reader parse the "list"
 * array entry by entry. Name and Path are not set as an entry is read: they wait as raw bytes and
 * are decoded in batches into shared blocks, so a list is complete only after its last flush. The
 * raw bytes may point straight into the answer's body, which therefore has to stay alive and
 * unchanged during the whole read. Input that this reader leaves to a more general one is reported
 * through the `unsupported` flag, apart from the error text.
 */
#include "controller/listing_parser.h"

#include <QHash>
#include <type_traits>
#include <cstring>
#include <vector>

namespace {
// True when the text has as many UTF-16 units as bytes, so that its length is known without
// decoding it. A zero byte counts as not ASCII because '\0' separates the texts of a block. An
// empty text is ASCII.
bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0)
            return false;
    }
    return true;
}

// A part of `whole` that shares its block of memory (one more reference to
// it) instead of a copy. Qt's strings may begin anywhere inside their block,
// and a change to either string copies it first, as for any shared string.
// The text must be followed by a '\0' in the block so that it reads as a
// terminated string.
QString sharedPart(const QString& whole, qsizetype from, qsizetype length) {
    // Copying the data pointer takes the extra reference that keeps the block alive; the two
    // changes below move only this copy's view, so `whole` is untouched. `from` and `length` count
    // UTF-16 units and must lie inside `whole`, as nothing here checks them.
    QString::DataPointer part = whole.data_ptr();
    part.setBegin(part.data() + from);
    part.size = length;
    return QString(std::move(part));
}

// The raw UTF-8 texts of one entry, waiting for their shared block.
struct PendingTexts {
    // The two targets are fields of an item that must still exist when the batch is flushed. The
    // byte arrays may be views into the body rather than copies.
    QString* itemName;
    QString* itemPath;
    QByteArray name;
    QByteArray path;
};

// The match must begin at a path component: "b.txt" ends "a/b.txt" (the byte before it is '/'),
// but not "a/xb.txt". When it is false, Name gets a string of its own.
bool nameEndsPath(const QByteArray& name, const QByteArray& path) {
    return path.endsWith(name) && (path.size() == name.size() || path.at(path.size() - name.size() - 1) == '/');
}

// Sets Path and Name of several entries from their UTF-8 bytes. A listing
// holds thousands of entries, so their texts share blocks of memory (a
// block's header and allocation cost more than a short text): "<Path>\0" per
// entry, Name the end of Path when Path ends in it. Each text is followed by
// a '\0' in the block.
void setSharedTexts(const std::vector<PendingTexts>& entries) {
    // All paths are joined first and decoded by one call, so the batch needs a single QString
    // allocation for them. The byte count includes one separator per entry, which makes the
    // reservation exact.
    QByteArray joined;
    qsizetype bytes = 0;
    for (const auto& e : entries)
        bytes += e.path.size() + 1;
    joined.reserve(bytes);
    for (const auto& e : entries)
        joined.append(e.path).append('\0');
    const QString block = QString::fromUtf8(joined);
    // `at` counts UTF-16 units in the decoded block, not bytes. "dir/é.txt" takes 10 bytes but 9
    // units, so if it comes first the next path starts at 9 + 1 = 10.
    qsizetype at = 0;
    for (const auto& e : entries) {
        const qsizetype pathStart = at;
        // For a path that is not ASCII the end is found by its separator, which works only because
        // setTexts keeps paths with a zero byte out of the batch.
        const qsizetype pathLength =
            isAscii(e.path) ? e.path.size() : block.indexOf(QChar(u'\0'), pathStart) - pathStart;
        *e.itemPath = sharedPart(block, pathStart, pathLength);
        at = pathStart + pathLength + 1;
        if (!nameEndsPath(e.name, e.path)) {
            *e.itemName = QString::fromUtf8(e.name);
            continue;
        }
        // Name is measured in decoded units, as it is cut from the end of the decoded path. For
        // "dir/é.txt" the name has 6 bytes but 5 units, so it begins at 9 - 5 = 4, just after the
        // slash.
        const qsizetype nameLength = isAscii(e.name) ? e.name.size() : QString::fromUtf8(e.name).size();
        *e.itemName = sharedPart(block, pathStart + pathLength - nameLength, nameLength);
    }
}

// A cursor over the JSON bytes: `p` moves from the start of the body to `end`, and the methods
// consume what they recognise. It owns no copy of the body. A method that fails may leave `p` in
// the middle of a value, so a caller gives up on failure; skipValue is the exception, as it
// rewinds a number and tries again. Waiting texts are not flushed on destruction, which lets a
// failed read drop its items without writing to them.
class Reader {
public:
    Reader(const QByteArray& body) : p(body.constData()), end(body.constData() + body.size()) {}

    const char* p;
    const char* end;
    QString error;
    // Set when the input may be valid but holds something this reader does not interpret: a Size
    // with a fraction, or a Parent that is not null.
    bool unsupported = false;
    bool requireMimeType = true;

    // Keeps the first message, which comes from the innermost method and is the most precise; the
    // vaguer ones added on the way out are ignored. The result is always false, so that callers
    // can return it directly.
    bool fail(const char* what) {
        if (error.isEmpty())
            error = QString::fromLatin1(what);
        return false;
    }

    void ws() {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    // Skips white space even when the character does not match, which is harmless between tokens.
    // No error is recorded, since callers also use it to test for optional commas and closing
    // brackets.
    bool eat(char c) {
        ws();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    bool peek(char c) {
        ws();
        return p < end && *p == c;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Moves `p` and sets `*out` only when all four digits are valid.
    bool hex4(uint* out) {
        if (end - p < 4)
            return false;
        uint v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p[i]);
            if (h < 0)
                return false;
            v = v * 16 + uint(h);
        }
        p += 4;
        *out = v;
        return true;
    }

    // A string value; the raw bytes when it has no escapes, decoded otherwise.
    bool string(QString* out, QByteArray* rawKey = nullptr) {
        // Callers ask for `out`, for `rawKey`, or for neither to just pass over the string.
        // Without escapes `rawKey` becomes a view into the body with no allocation, so it must not
        // outlive the body; with escapes it owns its decoded bytes.
        ws();
        if (p >= end || *p != '"')
            return fail("expected a string");
        ++p;
        const char* start = p;
        while (p < end && *p != '"' && *p != '\\') {
            if (static_cast<unsigned char>(*p) < 0x20)
                return fail("control character in a string");
            ++p;
        }
        if (p < end && *p == '"') {
            if (rawKey)
                *rawKey = QByteArray::fromRawData(start, p - start);
            else if (out)
                *out = QString::fromUtf8(start, p - start);
            ++p;
            return true;
        }
        // Escapes: decode into UTF-8 bytes, then convert once.
        QByteArray bytes(start, p - start);
        while (p < end && *p != '"') {
            const char c = *p++;
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in a string");
            if (c != '\\') {
                bytes.append(c);
                continue;
            }
            if (p >= end)
                return fail("unfinished escape");
            const char e = *p++;
            switch (e) {
            case '"': bytes.append('"'); break;
            case '\\': bytes.append('\\'); break;
            case '/': bytes.append('/'); break;
            case 'b': bytes.append('\b'); break;
            case 'f': bytes.append('\f'); break;
            case 'n': bytes.append('\n'); break;
            case 'r': bytes.append('\r'); break;
            case 't': bytes.append('\t'); break;
            case 'u': {
                uint cp = 0;
                if (!hex4(&cp))
                    return fail("bad \\u escape");
                if (cp >= 0xD800 && cp <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    p += 2;
                    uint low = 0;
                    if (!hex4(&low))
                        return fail("bad \\u escape");
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        cp = 0xFFFD;
                } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                    // Half of a surrogate pair on its own is no character and has no valid UTF-8
                    // form, so the replacement character U+FFFD stands in for it.
                    cp = 0xFFFD;
                }
                const char32_t c32 = cp;
                bytes.append(QString::fromUcs4(&c32, 1).toUtf8());
                break;
            }
            default: return fail("bad escape");
            }
        }
        if (p >= end)
            return fail("unfinished string");
        ++p;
        if (out)
            *out = QString::fromUtf8(bytes);
        if (rawKey)
            *rawKey = bytes;
        return true;
    }

    // Compares at `p` exactly, without skipping white space first; callers do that. On a mismatch
    // `p` stays put, so that another word can be tried.
    bool literal(const char* word) {
        const size_t n = std::strlen(word);
        if (size_t(end - p) < n || std::memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    bool boolean(bool* out) {
        ws();
        if (literal("true")) {
            *out = true;
            return true;
        }
        if (literal("false")) {
            *out = false;
            return true;
        }
        return fail("expected true or false");
    }

    // A whole number (a fraction or exponent is refused, as the record reader does).
    bool integer(qint64* out) {
        ws();
        const char* s = p;
        if (p < end && *p == '-')
            ++p;
        const char* digits = p;
        qint64 v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Checked before the multiplication so that `v * 10 + 9` cannot overflow. The limit is
            // 922337203685477579, which makes 9223372036854775799 the largest value accepted,
            // slightly below the maximum of qint64.
            if (v > (std::numeric_limits<qint64>::max() - 9) / 10)
                return fail("number out of range");
            v = v * 10 + (*p - '0');
            ++p;
        }
        if (p == digits)
            return fail("expected a number");
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) {
            // "3.0" reads as 3 when it is whole; anything else is not an integer.
            const char* numEnd = p;
            while (numEnd < end && (std::strchr("0123456789.eE+-", *numEnd) != nullptr))
                ++numEnd;
            bool ok = false;
            // Converted again from `s`, so that the sign and the digits already passed are
            // included: "-3.0" gives -3 and "1e3" gives 1000, while "1.5" is refused below.
            const double d = QByteArray(s, numEnd - s).toDouble(&ok);
            if (!ok)
                return fail("expected a whole number");
            if (d != double(qint64(d))) {
                // A fraction: the general reader decides what it means.
                unsupported = true;
                return fail("expected a whole number");
            }
            p = numEnd;
            *out = qint64(d);
            return true;
        }
        *out = *s == '-' ? -v : v;
        return true;
    }

    // Checks and passes over a value of any kind, so that unknown keys do not stop the read.
    // Objects and arrays recurse.
    bool skipValue(int depth = 0) {
        ws();
        if (p >= end)
            return fail("unexpected end");
        // Bounds the recursion, so that deeply nested input ends in an error and not in an
        // exhausted stack.
        if (depth > 64)
            return fail("nested too deeply");
        switch (*p) {
        case '"': return string(nullptr);
        case '{': {
            ++p;
            if (eat('}'))
                return true;
            do {
                QByteArray key;
                if (!string(nullptr, &key) || !eat(':') || !skipValue(depth + 1))
                    return fail("bad object");
            } while (eat(','));
            return eat('}') || fail("expected }");
        }
        case '[': {
            ++p;
            if (eat(']'))
                return true;
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (eat(','));
            return eat(']') || fail("expected ]");
        }
        case 't': return literal("true") || fail("bad literal");
        case 'f': return literal("false") || fail("bad literal");
        case 'n': return literal("null") || fail("bad literal");
        default: {
            qint64 ignored;
            const char* s = p;
            // integer() may set `unsupported` and an error for a number such as 0.5. Both are
            // undone below, because a value that is thrown away must not send the whole answer to
            // another reader or leave a message that hides a later one.
            const bool wasUnsupported = unsupported;
            if (integer(&ignored))
                return true;
            // A fraction that is not whole is still a valid value to skip.
            p = s;
            error.clear();
            unsupported = wasUnsupported;
            bool any = false;
            while (p < end && std::strchr("0123456789.eE+-", *p) != nullptr) {
                ++p;
                any = true;
            }
            return any || fail("bad value");
        }
        }
    }

    // Consumes the word when it is there. Otherwise `p` is at the first byte of the value, ready
    // for the method that reads it.
    bool isNull() {
        ws();
        if (literal("null"))
            return true;
        return false;
    }

    // One listing entry, as a FileItem or as the comparison's slim entry
    // (which keeps no MIME type, remote, display name or dirty mark; without
    // an ID its ID is its Path, set once the texts are).
    template <typename Item>
    QSharedPointer<Item> entry(bool* hasId = nullptr) {
        // The branches on kFull are resolved at compile time, so the slim type need not have the
        // fields they name.
        constexpr bool kFull = std::is_same_v<Item, FileItem>;
        if (!eat('{')) {
            fail("A \"list\" entry is not an object");
            return {};
        }
        auto item = QSharedPointer<Item>::create();
        if (hasId)
            *hasId = false;
        QByteArray modTime, name, path;  // raw UTF-8, read into the item at the end
        bool hasIsDir = false, hasMime = false, hasMod = false, hasName = false, hasPath = false, hasSize = false;
        if (!eat('}')) {
            do {
                QByteArray key;
                if (!string(nullptr, &key) || !eat(':'))
                    return {};
                bool ok = true;
                if (key == "ID") {
                    // A null ID counts as no ID: `hasId` stays false, and readEntries later gives
                    // a slim entry its Path instead.
                    if (!isNull()) {
                        QString v;
                        ok = string(&v);
                        item->ID = v;
                        if (hasId)
                            *hasId = true;
                    }
                } else if (key == "IsDir") {
                    ok = boolean(&item->IsDir);
                    hasIsDir = true;
                } else if (key == "MimeType") {
                    if constexpr (kFull)
                        ok = mime(&item->MimeType);
                    else
                        ok = string(nullptr);
                    hasMime = true;
                } else if (key == "ModTime") {
                    ok = string(nullptr, &modTime);
                    hasMod = true;
                } else if (key == "Name") {
                    ok = string(nullptr, &name);
                    hasName = true;
                } else if (key == "Path") {
                    ok = string(nullptr, &path);
                    hasPath = true;
                } else if (key == "Size") {
                    ok = integer(&item->Size);
                    hasSize = true;
                    // Leaves before the error is prefixed with the key; what matters to the caller
                    // here is the flag, which readEntries passes on.
                    if (!ok && unsupported)
                        return {};
                } else if (key == "Remote" || key == "DisplayName") {
                    if (!isNull()) {
                        QString v;
                        ok = string(&v);
                        if constexpr (kFull)
                            (key == "Remote" ? item->Remote : item->DisplayName) = v;
                    }
                } else if (key == "Dirty") {
                    if (!isNull()) {
                        bool v = false;
                        ok = boolean(&v);
                        if constexpr (kFull)
                            item->Dirty = v;
                    }
                } else if (key == "Parent") {
                    // Null is the same as absent. Any other value is not interpreted here, so the
                    // entry is given up and marked as unsupported.
                    if (!isNull()) {
                        unsupported = true;
                        return {};
                    }
                } else {
                    ok = skipValue();
                }
                if (!ok) {
                    // Gives a message only when the failed method left none, as literal mismatches
                    // elsewhere do not record one. The key is then put in front, so a Size of
                    // "abc" reads: "Size": expected a number.
                    fail("bad value");
                    error = QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(key), error);
                    return {};
                }
            } while (eat(','));
            if (!eat('}')) {
                fail("expected } after an entry");
                return {};
            }
        }
        // The keys may come in any order and unknown ones are skipped, so completeness can be
        // judged only once the object is closed.
        if (!(hasIsDir && (hasMime || !requireMimeType) && hasMod && hasName && hasPath && hasSize)) {
            fail("an entry lacks one of IsDir, MimeType, ModTime, Name, Path, Size");
            return {};
        }
        item->ModTime = TimeText::fromUtf8(modTime);
        // Must stay the last step: it stores pointers to the item's fields, and an item rejected
        // by a check above would be destroyed while still waiting in the batch.
        setTexts(&item->Name, &item->Path, name, path);
        return item;
    }

    // MIME types repeat across a folder: share one text per distinct value.
    bool mime(SharedText* out) {
        ws();
        const char* s = p;
        QByteArray raw;
        if (!string(nullptr, &raw))
            return false;
        Q_UNUSED(s);
        // The lookup uses the raw bytes, so a type already seen costs no decoding and no new text.
        const auto it = mimes.constFind(raw);
        if (it != mimes.constEnd()) {
            *out = *it;
            return true;
        }
        const SharedText text = QString::fromUtf8(raw);
        // The key is copied into bytes of its own, because `raw` may only point into the body.
        mimes.insert(QByteArray(raw.constData(), raw.size()), text);
        *out = text;
        return true;
    }

    QHash<QByteArray, SharedText> mimes;

    // Texts of entries read but not yet set; a block holds about this many
    // bytes of them, so that an entry kept alone keeps little else alive.
    static constexpr qsizetype kBlockBytes = 1024;
    // Items whose texts wait here must be kept alive by the caller until flushTexts has run.
    std::vector<PendingTexts> pending;
    qsizetype pendingBytes = 0;

    void setTexts(QString* itemName, QString* itemPath, const QByteArray& name, const QByteArray& path) {
        // A zero byte inside a path would be taken for the separator between two texts of a block,
        // so such an entry is decoded on its own at once.
        if (path.contains('\0')) {
            *itemPath = QString::fromUtf8(path);
            *itemName = QString::fromUtf8(name);
            return;
        }
        pending.push_back({itemName, itemPath, name, path});
        pendingBytes += path.size() + 1;
        // The entry that reaches the limit still goes into the block. With paths of 60 bytes each
        // entry counts 61, so the 17th brings the sum to 1037 and triggers the flush.
        if (pendingBytes >= kBlockBytes)
            flushTexts();
    }
    // Has to be called once more after the last entry, as a batch below the limit is not written
    // by itself. With nothing waiting it does nothing.
    void flushTexts() {
        if (!pending.empty())
            setSharedTexts(pending);
        pending.clear();
        pendingBytes = 0;
    }
};
} // namespace

namespace {
// Returns the entries, or nullopt with `*error` set. `error` and `unsupported` must both be valid
// pointers; `*unsupported` is reset at the start, while `*error` is left alone on success. Other
// top-level keys are skipped, and when "list" occurs more than once the last one counts.
template <typename Item>
std::optional<QList<QSharedPointer<Item>>> readEntries(const QByteArray& body, QString* error, bool* unsupported,
                                                      bool requireMimeType) {
    Reader r(body);
    r.requireMimeType = requireMimeType;
    *unsupported = false;
    std::optional<QList<QSharedPointer<Item>>> items;
    // Slim entries without an ID, by position: their ID is their Path.
    std::vector<qsizetype> withoutId;
    if (!r.eat('{')) {
        *error = QStringLiteral("The answer is not a JSON object");
        return std::nullopt;
    }
    if (!r.eat('}')) {
        do {
            QByteArray key;
            if (!r.string(nullptr, &key) || !r.eat(':')) {
                *error = QStringLiteral("The answer is not a JSON object");
                return std::nullopt;
            }
            // Only an array is read as entries; a "list" of another type falls through to
            // skipValue and then clears the result.
            if (key == "list" && r.peek('[')) {
                r.eat('[');
                QList<QSharedPointer<Item>> list;
                // Entries take well over 100 bytes each: one allocation for the list.
                list.reserve(body.size() / 100 + 1);
                if (!r.eat(']')) {
                    do {
                        bool hasId = true;
                        QSharedPointer<Item> item = r.template entry<Item>(&hasId);
                        if (!item) {
                            *unsupported = r.unsupported;
                            *error = QStringLiteral("A \"list\" entry cannot be read: ") + r.error;
                            return std::nullopt;
                        }
                        if constexpr (!std::is_same_v<Item, FileItem>) {
                            // Taken before the append, so the current size is the position this
                            // entry is about to get.
                            if (!hasId)
                                withoutId.push_back(list.size());
                        }
                        list.append(std::move(item));
                    } while (r.eat(','));
                    if (!r.eat(']')) {
                        *error = QStringLiteral("The answer is not valid JSON");
                        return std::nullopt;
                    }
                }
                // Writes the last, partly filled batch. It must come before the IDs are filled in
                // below, since they copy Path, and before the list is handed on.
                r.flushTexts();
                if constexpr (!std::is_same_v<Item, FileItem>) {
                    for (const qsizetype at : withoutId)
                        list[at]->ID = list[at]->Path;
                }
                // The positions belong to this list alone and would point at the wrong entries of
                // a second "list".
                withoutId.clear();
                // The reservation was a guess: give back what the entries did not use.
                list.squeeze();
                items = std::move(list);
            } else if (!r.skipValue()) {
                *error = QStringLiteral("The answer is not valid JSON");
                return std::nullopt;
            } else if (key == "list") {
                items.reset();  // a later "list" that is not an array replaces an earlier one
            }
        } while (r.eat(','));
        if (!r.eat('}')) {
            *error = QStringLiteral("The answer is not valid JSON");
            return std::nullopt;
        }
    }
    // Only white space may follow the closing brace; anything else makes the whole answer invalid,
    // even though the entries were read.
    r.ws();
    if (r.p != r.end) {
        *error = QStringLiteral("The answer is not valid JSON");
        return std::nullopt;
    }
    // Reached for a valid object without a "list", or whose last "list" was not an array. An empty
    // array is not an error and gives an empty list.
    if (!items) {
        *error = QStringLiteral("The answer has no \"list\" array");
        return std::nullopt;
    }
    return items;
}
} // namespace

// Reads full items. With `requireMimeType` false, an entry without a MimeType key is accepted
// instead of failing the whole listing.
std::optional<QList<FileItemPtr>> readListingEntries(const QByteArray& body, QString* error, bool* unsupported,
                                                     bool requireMimeType) {
    return readEntries<FileItem>(body, error, unsupported, requireMimeType);
}

// Reads slim items by the same rules, except that MimeType may be missing because it would not be
// kept anyway.
std::optional<QList<CompactFileItemPtr>> readCompactListingEntries(const QByteArray& body, QString* error,
                                                                   bool* unsupported) {
    return readEntries<CompactFileItem>(body, error, unsupported, false);
}
