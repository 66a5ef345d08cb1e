#pragma once
// rclone-style filter rules: "+ glob" (include) and "- glob" (exclude) lines,
// each glob compiled into a regular expression the way rclone compiles it, and
// the decision whether a file is excluded.
//
// Glob syntax (as rclone's):
//   *        any run of characters within one path segment
//   **       any run of characters across segments
//   ?        one character other than "/"
//   [...]    a character class, copied as written
//   {a,b}    alternatives
//   {{re}}   a raw regular expression (".*" inside it stays within one segment)
//   \c       the character c itself; \d \D \s \S \w \W are character classes
//   /x       anchored at the top of the compared tree; x/ matches all below x
//
// Rules are applied in order and the first rule that matches a file decides.
// A file that no rule matches is included, unless the filter holds include
// rules, in which case it is excluded.

#include <nlohmann/json_fwd.hpp> // the whole library where a record is turned into JSON

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

struct FilterRule {
    QString pattern;           // the glob, without its prefix, trimmed
    QRegularExpression regex;  // the compiled glob
    bool isInclude = false;
    // The glob began with "/": its expression is matched against the relative
    // path with its leading "/"; other rules see the path without it.
    bool anchored = false;

    // "+ pattern" or "- pattern".
    QString toString() const;
};

class RcloneFilter {
public:
    // Adds each line in order. Stops at the first malformed glob and returns
    // false with its message in `error`; the rules added before it stay.
    // Prefer it to a loop of addRule: the combined expressions are built once.
    bool addRules(const QStringList& lines, QString* error = nullptr);
    // Parses one rule line and appends it. Blank lines and lines starting with
    // "#" are ignored (true). A malformed glob adds nothing and returns false
    // with the message in `error`.
    bool addRule(const QString& line, QString* error = nullptr);
    void clearRules();

    const QList<FilterRule>& rules() const { return m_rules; }
    bool hasIncludeRules() const { return m_hasIncludeRules; }

    // The text of the regular expression for a glob; a null string and the
    // message in `error` when the glob is malformed. Not compiled.
    static QString globToRegExpText(const QString& glob, QString* error = nullptr);
    // The compiled regular expression; none and the message in `error` when the
    // glob is malformed or its expression does not compile.
    static std::optional<QRegularExpression> globToRegExp(const QString& glob, QString* error = nullptr);

    // True when the file at `fullPath` is excluded. The path is taken relative
    // to `basePath` when it starts with it (a plain prefix), else as it is.
    // A folder is never excluded. Safe to call from several threads at once.
    bool shouldExclude(const QString& fullPath, const QString& basePath, bool isFolder) const;

    // The relative path that rules are matched against: "/" followed by the
    // path below the base, with "." and ".." segments resolved and repeated or
    // trailing separators removed. Backslashes are characters of a name.
    static QString relativePath(const QString& fullPath, const QString& basePath);

private:
    // Consecutive rules with the same decision, matched as one expression per
    // kind (anchored or not): the first rule to match decides, so within such
    // a run it does not matter which one matched. A rule holding a raw regular
    // expression or an escape stays alone, as its group numbers or back
    // references would change meaning inside a combined expression.
    struct EndingHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const noexcept { return std::hash<std::u16string_view>{}(text); }
    };
    struct MatchGroup {
        bool isInclude = false;
        bool alone = false;
        // Unanchored rules of a star and plain text ("*.mp3", the common
        // form): a file's name ends with one of these texts. Looked up by
        // each length instead of run through the expression.
        std::unordered_set<std::u16string, EndingHash, std::equal_to<>> nameEndings;
        std::vector<qsizetype> nameEndingLengths; // ascending, each once
        bool nameEndsWithOneOf(QStringView name) const;
        bool mayMatchAnchored(QStringView path) const;
        QStringList anchoredTexts;
        QStringList unanchoredTexts;
        // The plain text each anchored rule's path begins with ("/photos/"
        // for "/photos/*.jpg"): a path that begins with none of them cannot
        // match, and the expression is not run.
        QStringList anchoredStarts;
        QRegularExpression anchored;    // empty pattern: no anchored rule in the run
        QRegularExpression unanchored;  // empty pattern: no unanchored rule in the run
        bool compiled = false;
    };
    void appendRule(FilterRule rule);
    void compileGroups();

    QList<FilterRule> m_rules;
    QList<MatchGroup> m_groups;
    bool m_hasIncludeRules = false;
};

// Saved filter settings of the compare window.
enum class ExcludeRuleType { customRule, existRule, maxSize };

QString excludeRuleTypeName(ExcludeRuleType type);
std::optional<ExcludeRuleType> excludeRuleTypeFromName(const QString& name);

struct ExcludeRule {
    ExcludeRuleType type = ExcludeRuleType::customRule;
    QString rule;
    bool isChecked = false;
    qint64 size = 0;  // megabytes for maxSize; 0 for pattern rules

    ExcludeRule() = default;
    ExcludeRule(ExcludeRuleType type, QString rule, bool isChecked, qint64 size)
        : type(type), rule(std::move(rule)), isChecked(isChecked), size(size) {}

    // {"type": ..., "rule": ..., "isChecked": ..., "size": ...} in this order.
    nlohmann::ordered_json toJson() const;
    // None, with the reason in `error`, when a key is missing, has the wrong
    // kind, or "type" names no known type.
    static std::optional<ExcludeRule> fromJson(const nlohmann::ordered_json& json, QString* error = nullptr);

    // ExcludeRule(type: customRule, rule: "*.tmp", isChecked: "true", size: "0")
    QString toString() const;

    bool operator==(const ExcludeRule&) const = default;
};
