/*
 * Turns rclone-style filter lines into regular expressions and answers whether a file is left out
 * by them; it also converts saved exclude rules to and from JSON. Adding lines runs each through
 * parsing, glob translation and appending to the last run of rules with the same decision, then
 * builds the combined expressions for the runs that changed. A query normalises the path and tries
 * the runs in order until one matches. Queries read the combined expressions without building
 * them, so every path that appends rules must finish with the compile step. Failures are reported
 * through an optional message string.
 */
#include "util/rclone_filter.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace {

bool isClassEscapeLetter(QChar c) {
    return c == u'd' || c == u'D' || c == u's' || c == u'S' || c == u'w' || c == u'W';
}

// Covers only the characters without a branch of their own in globToRegExpText; stars, question
// marks, brackets, braces and backslashes are dealt with before this test is reached.
bool isRegexMeta(QChar c) {
    return c == u'.' || c == u'+' || c == u'(' || c == u')' || c == u'|' || c == u'^' || c == u'$' || c == u'-';
}

// Inside a raw regular expression, ".*" would cross folders: it is kept within
// one segment, as a glob's single star is.
void confineDotStars(QString& out) {
    // A dot after a backslash is a literal dot, so "\.*" is copied unchanged, while "a.*b" becomes
    // "a[^/]*b".
    QString result;
    result.reserve(out.size() + 8);
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == u'.' && i + 1 < out.size() && out[i + 1] == u'*' && (i == 0 || out[i - 1] != u'\\')) {
            result += QStringLiteral("[^/]*");
            ++i;
        } else {
            result += out[i];
        }
    }
    out = result;
}

// A character with a meaning of its own in a glob (a star, a question mark,
// a class, braces or an escape); any other stands for itself.
bool isGlobSyntax(QChar c) {
    return c == u'*' || c == u'?' || c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'\\';
}

// The plain text an anchored glob's paths begin with: its leading "/" and
// the characters up to the first one with a meaning in a glob.
QString anchoredStart(const QString& glob) {
    // For "/docs/{a,b}.txt" this gives "/docs/". Without any glob syntax the whole text is
    // returned, so the result is a prefix every matching path must have, not proof of a match.
    const auto syntax = std::find_if(glob.cbegin(), glob.cend(), isGlobSyntax);
    return glob.left(syntax - glob.cbegin());
}

// The text after a leading star when a glob is a star and plain text alone
// ("*.mp3"): it matches a path whose last segment ends with that text.
std::optional<QString> plainNameEnding(const QString& glob) {
    // A lone "*" has no text to look up and goes through the regular expression instead. So does
    // "**x", because its remaining "*x" still holds glob syntax.
    if (glob.size() < 2 || glob.front() != u'*')
        return std::nullopt;
    const QStringView ending = QStringView(glob).mid(1);
    if (std::any_of(ending.begin(), ending.end(), [](QChar c) { return isGlobSyntax(c) || c == u'/'; }))
        return std::nullopt;
    return ending.toString();
}

// Callers may pass null when they don't want the message. The target is written on failure only,
// so a success leaves its earlier text in place.
void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

// One non-blank, non-comment rule line; none (and the message) when its glob is malformed.
std::optional<FilterRule> parseRule(const QString& trimmed, QString* error) {
    // Expects a line that is already trimmed and not empty. Only the first character is read as a
    // prefix, and a line without one is an include: "*.mp3" equals "+ *.mp3", and a name that
    // begins with "-" has to be written as "+ -name".
    FilterRule rule;
    if (trimmed.startsWith(u'-')) {
        rule.isInclude = false;
        rule.pattern = trimmed.mid(1).trimmed();
    } else {
        rule.isInclude = true;
        rule.pattern = trimmed.startsWith(u'+') ? trimmed.mid(1).trimmed() : trimmed;
    }
    std::optional<QRegularExpression> re = RcloneFilter::globToRegExp(rule.pattern, error);
    if (!re)
        return std::nullopt;
    rule.regex = *re;
    rule.anchored = rule.pattern.startsWith(u'/');
    return rule;
}

// Whether a relative path ("/" then segments) needs no normalising: no empty,
// "." or ".." segment and no trailing separator.
bool isNormalPath(QStringView rel) {
    if (!rel.startsWith(u'/') || rel.size() == 1)
        return false;
    qsizetype start = 1;
    // The bound includes rel.size() so that a trailing separator is noticed: for "/a/" the last
    // round starts at 3, the end of the text, finds an empty segment and returns false. For "/a"
    // the next start is 3, past the size of 2, and the loop ends.
    while (start <= rel.size()) {
        qsizetype end = rel.indexOf(u'/', start);
        if (end < 0)
            end = rel.size();
        const QStringView segment = rel.sliced(start, end - start);
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

QString FilterRule::toString() const {
    return (isInclude ? QStringLiteral("+ ") : QStringLiteral("- ")) + pattern;
}

// An error stops the loop but not the compile step: the rules accepted before the bad line stay in
// force, and their groups need their expressions built. Blank and "#" lines are skipped after
// trimming, so they may be indented.
bool RcloneFilter::addRules(const QStringList& lines, QString* error) {
    bool ok = true;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        std::optional<FilterRule> rule = parseRule(trimmed, error);
        if (!rule) {
            ok = false;
            break;
        }
        appendRule(std::move(*rule));
    }
    compileGroups();
    return ok;
}

bool RcloneFilter::addRule(const QString& line, QString* error) {
    return addRules(QStringList{line}, error);
}

// The include flag has to be reset with the lists; left set, an empty filter would exclude every
// file.
void RcloneFilter::clearRules() {
    m_rules.clear();
    m_groups.clear();
    m_hasIncludeRules = false;
}

// Extends the last group or opens a new one, which keeps the order of decisions. "- *.tmp", "-
// *.log", "+ *.mp3", "- *.bak" give three groups, the first holding two endings. The caller must
// run compileGroups afterwards, since the texts gathered here take no part in matching until then.
void RcloneFilter::appendRule(FilterRule rule) {
    const bool alone = rule.pattern.contains(u'\\') || rule.pattern.contains(QLatin1String("{{"));
    // The last group's own flag is tested as well, so that a plain rule following a raw expression
    // or an escape isn't merged into that rule's group.
    if (m_groups.isEmpty() || alone || m_groups.last().alone || m_groups.last().isInclude != rule.isInclude) {
        MatchGroup group;
        group.isInclude = rule.isInclude;
        group.alone = alone;
        m_groups.append(group);
    }
    MatchGroup& group = m_groups.last();
    const std::optional<QString> ending = rule.anchored ? std::nullopt : plainNameEnding(rule.pattern);
    if (ending) {
        group.nameEndings.insert(ending->toStdU16String());
        // Keeps the lengths sorted and free of duplicates; nameEndsWithOneOf relies on the order
        // to stop early.
        const auto at = std::lower_bound(group.nameEndingLengths.begin(), group.nameEndingLengths.end(), ending->size());
        if (at == group.nameEndingLengths.end() || *at != ending->size())
            group.nameEndingLengths.insert(at, ending->size());
    } else {
        (rule.anchored ? group.anchoredTexts : group.unanchoredTexts).append(rule.regex.pattern());
        if (rule.anchored)
            group.anchoredStarts.append(anchoredStart(rule.pattern));
    }
    // A group that was compiled by an earlier call may just have grown, so its expressions must be
    // built again.
    group.compiled = false;
    if (rule.isInclude)
        m_hasIncludeRules = true;
    m_rules.append(std::move(rule));
}

namespace {

// One expression for several glob expressions of the same kind. Each begins
// with the same anchor ("^/" or "(^|/)") and ends with "$"; their bodies hold
// no alternation at the top level (braces become groups), so they can share
// the anchor and the end. Bodies that start with a star ("[^/]*", the common
// "*.ext" form) also share it, so the engine runs over a name once for all of
// them instead of once per rule.
QRegularExpression combineExpressions(const QStringList& texts) {
    // The empty pattern marks "no rule of this kind". As an expression it would match every path,
    // which is why the matching code checks the pattern before running it.
    if (texts.isEmpty())
        return {};
    // A single text is used as it stands, with its capturing groups. This is what keeps group
    // numbers and back references right for a rule that sits alone in its group.
    if (texts.size() == 1) {
        QRegularExpression re(texts.first());
        re.optimize();
        return re;
    }
    // The first text decides the anchor for all of them, so a list must not mix anchored and
    // unanchored expressions.
    const QString anchor = texts.first().startsWith(QLatin1String("^/")) ? QStringLiteral("^/") : QStringLiteral("(^|/)");
    const QString star = QStringLiteral("[^/]*");
    QStringList starred;
    QStringList others;
    for (const QString& text : texts) {
        QString body = text.mid(anchor.size());
        body.chop(1); // "$"
        // The globs "*.mp?" and "a*.txt" have the bodies "[^/]*\.mp[^/]" and "a[^/]*\.txt". The
        // first gives up its star to the shared one, the second stays whole, and the result is
        // "(?:^|/)(?:[^/]*(?:\.mp[^/])|a[^/]*\.txt)$".
        if (body.startsWith(star) && body.size() > star.size() && !body.mid(star.size()).startsWith(u'*'))
            starred.append(body.mid(star.size()));
        else
            others.append(body);
    }
    QStringList parts;
    if (!starred.isEmpty())
        parts.append(star + QStringLiteral("(?:") + starred.join(u'|') + u')');
    parts += others;
    QRegularExpression re((anchor == QLatin1String("^/") ? QStringLiteral("^/") : QStringLiteral("(?:^|/)")) +
                          QStringLiteral("(?:") + parts.join(u'|') + QStringLiteral(")$"));
    // Compiles the pattern now instead of during a later match.
    re.optimize();
    return re;
}

} // namespace

void RcloneFilter::compileGroups() {
    for (MatchGroup& group : m_groups) {
        if (group.compiled)
            continue;
        group.anchored = combineExpressions(group.anchoredTexts);
        group.unanchored = combineExpressions(group.unanchoredTexts);
        group.compiled = true;
    }
}

// Walks the glob once, character by character, appending to the output. An unanchored glob may
// start at any segment: "cache.db" becomes "(^|/)cache\.db$", which matches "a/cache.db" but not
// "mycache.db". Success always yields at least the anchor and "$", so a null result can only mean
// failure.
QString RcloneFilter::globToRegExpText(const QString& globIn, QString* error) {
    QString glob = globIn;
    QString out;
    if (glob.startsWith(u'/')) {
        glob.remove(0, 1);
        out = QStringLiteral("^/");
    } else {
        out = QStringLiteral("(^|/)");
    }
    if (glob.endsWith(u'/'))
        glob += QStringLiteral("**");

    bool escapeNext = false;
    int stars = 0;
    int bracketDepth = 0;
    bool inBraces = false;
    bool inRegexp = false;
    bool regexpJustClosed = false;

    // Stars are counted first and written when the run ends, as one and two of them translate
    // differently. It is called before each character that isn't a star and once more after the
    // loop, for a glob that ends in stars.
    auto writeStars = [&]() -> bool {
        if (stars == 1)
            out += QStringLiteral("[^/]*");
        else if (stars == 2)
            out += QStringLiteral(".*");
        else if (stars > 2) {
            setError(error, QStringLiteral("Too many stars in glob: ") + glob);
            return false;
        }
        stars = 0;
        return true;
    };

    for (qsizetype i = 0; i < glob.size(); ++i) {
        const QChar c = glob[i];
        const QChar before = i > 0 ? glob[i - 1] : QChar();
        if (escapeNext) {
            out += c;
            escapeNext = false;
            continue;
        }
        // A third brace means that the raw expression itself ended in "}". For "{{a{2}}}" the
        // second closing brace left "(a{2)"; this step takes the ")" off and appends "})", giving
        // "(a{2})".
        if (regexpJustClosed && c == u'}') {
            out.chop(1);
            out += QStringLiteral("})");
            regexpJustClosed = false;
            continue;
        }
        if (inRegexp) {
            // The first of the two closing braces was already copied as part of the expression, so
            // it is chopped off before the group is closed.
            if (c == u'}' && before == u'}') {
                confineDotStars(out);
                out.chop(1);
                out += u')';
                inRegexp = false;
                regexpJustClosed = true;
            } else {
                out += c;
            }
            continue;
        }
        regexpJustClosed = false;
        if (c != u'*' && !writeStars())
            return {};
        // Everything within a class is copied unescaped, and nested brackets are counted so that
        // "[[:alpha:]]" ends at its second "]".
        if (bracketDepth > 0) {
            out += c;
            if (c == u'[')
                ++bracketDepth;
            else if (c == u']')
                --bracketDepth;
            continue;
        }
        if (c == u'\\') {
            // The next character stands for itself (\* is a star in the name);
            // \d \D \s \S \w \W keep their meaning as character classes.
            if (i + 1 < glob.size()) {
                out += u'\\';
                if (isClassEscapeLetter(glob[i + 1])) {
                    out += glob[i + 1];
                    ++i;
                } else {
                    escapeNext = true;
                }
            } else {
                out += QStringLiteral("\\\\"); // a trailing backslash is itself
            }
        } else if (c == u'*') {
            ++stars;
        } else if (c == u'?') {
            out += QStringLiteral("[^/]");
        } else if (c == u'[') {
            out += u'[';
            bracketDepth = 1;
        } else if (c == u']') {
            setError(error, QStringLiteral("Mismatched ']' in glob ") + glob);
            return {};
        } else if (c == u'{') {
            // The first brace already wrote "(", which now serves as the group around the raw
            // expression. Clearing inBraces hands the closing over to the "}}" branch.
            if (inBraces && before == u'{') {
                inRegexp = true;
                inBraces = false;
            } else if (inBraces) {
                setError(error, QStringLiteral("Can't nest '{' '}' in glob ") + glob);
                return {};
            } else {
                out += u'(';
                inBraces = true;
            }
        } else if (c == u'}') {
            if (!inBraces) {
                setError(error, QStringLiteral("Mismatched '{' and '}' in glob ") + glob);
                return {};
            }
            out += u')';
            inBraces = false;
        } else if (c == u',') {
            // A comma separates alternatives only between braces: "{a,b}" becomes "(a|b)", while
            // "a,b" keeps its comma.
            out += inBraces ? u'|' : u',';
        } else if (isRegexMeta(c)) {
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    if (!writeStars())
        return {};
    if (bracketDepth > 0) {
        setError(error, QStringLiteral("Mismatched '[' and ']' in glob ") + glob);
        return {};
    }
    if (inBraces) {
        setError(error, QStringLiteral("Mismatched '{' and '}' in glob ") + glob);
        return {};
    }
    if (inRegexp) {
        setError(error, QStringLiteral("Mismatched '{{' and '}}' in glob ") + glob);
        return {};
    }
    out += u'$';
    return out;
}

std::optional<QRegularExpression> RcloneFilter::globToRegExp(const QString& glob, QString* error) {
    const QString text = globToRegExpText(glob, error);
    if (text.isNull())
        return std::nullopt;
    QRegularExpression re(text);
    if (!re.isValid()) {
        // Repeats the changes globToRegExpText makes to its own copy, so that the messages of both
        // methods quote a glob in the same form.
        QString quoted = glob;
        if (quoted.startsWith(u'/'))
            quoted.remove(0, 1);
        if (quoted.endsWith(u'/'))
            quoted += QStringLiteral("**");
        setError(error, QStringLiteral("Bad glob pattern '") + quoted + QStringLiteral("' (regexp '") + text +
                            QStringLiteral("'): ") + re.errorString());
        return std::nullopt;
    }
    re.optimize();
    return re;
}

// A cheap test ahead of the expression. With the rule "/foo", the path "/foobar" passes here and
// is then refused by the expression's "$"; the path "/bar" is refused at once.
bool RcloneFilter::MatchGroup::mayMatchAnchored(QStringView path) const {
    if (anchored.pattern().isEmpty())
        return false;
    for (const QString& start : anchoredStarts) {
        if (path.startsWith(start))
            return true;
    }
    return false;
}

bool RcloneFilter::MatchGroup::nameEndsWithOneOf(QStringView name) const {
    // Lengths ascend, so the first one longer than the name ends the search. An ending as long as
    // the name still counts: "*.mp3" matches a file called ".mp3". The lookup uses a view and
    // copies no text.
    for (const qsizetype length : nameEndingLengths) {
        if (length > name.size())
            break;
        const QStringView ending = name.last(length);
        if (nameEndings.contains(std::u16string_view(ending.utf16(), size_t(length))))
            return true;
    }
    return false;
}

QString RcloneFilter::relativePath(const QString& fullPath, const QString& basePath) {
    QString rel = fullPath;
    if (fullPath.startsWith(basePath)) {
        rel = fullPath.mid(basePath.size());
        if (rel.isEmpty())
            rel = QStringLiteral("/");
    }
    if (isNormalPath(rel))
        return rel;
    // Handles a base given with its trailing separator: "/data/a.txt" below "/data/" leaves
    // "a.txt", which becomes "/a.txt", the same as for the base "/data".
    if (!rel.startsWith(u'/') && isNormalPath(QString(u'/' + rel)))
        return u'/' + rel;
    // Lexical normalisation: "." dropped, ".." resolved, empty segments gone.
    QStringList kept;
    const QStringList parts = rel.split(u'/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // "/a/./b/../c/" comes out as "/a/c". A ".." with no earlier segment to cancel is kept, so
        // "/../x" stays "/../x".
        if (part == QLatin1String("..") && !kept.isEmpty() && kept.last() != QLatin1String(".."))
            kept.removeLast();
        else
            kept.append(part);
    }
    return u'/' + kept.join(u'/');
}

// With "- *.tmp" and "+ *.mp3", "a.tmp" is excluded by the first group, "b.mp3" is included by the
// second, and "c.txt" matches neither and is excluded because an include rule exists. With no
// rules at all nothing is excluded.
bool RcloneFilter::shouldExclude(const QString& fullPath, const QString& basePath, bool isFolder) const {
    if (isFolder)
        return false;
    // The common case, a path below the base with nothing to normalise, is
    // tested where it lies, without a copy.
    QString normalised;
    // May point into `normalised`, which therefore has to be declared outside the branch and
    // outlive every use of the view.
    QStringView path;
    if (fullPath.startsWith(basePath) && isNormalPath(QStringView(fullPath).sliced(basePath.size()))) {
        path = QStringView(fullPath).sliced(basePath.size());
    } else {
        normalised = relativePath(fullPath, basePath);
        path = normalised;
    }
    const QStringView unanchored = path.mid(1);
    const QStringView name = unanchored.mid(unanchored.lastIndexOf(u'/') + 1);
    bool included = !m_hasIncludeRules;
    for (const MatchGroup& group : m_groups) {
        // The cheapest test comes first: the lookup of endings, then the prefix check that guards
        // the anchored expression, and the unanchored expression last. Their order doesn't affect
        // the answer, as all three lead to the group's one decision.
        if (group.nameEndsWithOneOf(name) || (group.mayMatchAnchored(path) && group.anchored.match(path).hasMatch()) ||
            (!group.unanchored.pattern().isEmpty() && group.unanchored.match(unanchored).hasMatch())) {
            included = group.isInclude;
            break;
        }
    }
    return !included;
}

// ---------------------------------------------------------------------------

QString excludeRuleTypeName(ExcludeRuleType type) {
    switch (type) {
    case ExcludeRuleType::customRule:
        return QStringLiteral("customRule");
    case ExcludeRuleType::existRule:
        return QStringLiteral("existRule");
    case ExcludeRuleType::maxSize:
        return QStringLiteral("maxSize");
    }
    return {};
}

// Compares against excludeRuleTypeName, so the two directions can't drift apart. The match is
// exact, including case, and a new type must be added to this list to be recognised.
std::optional<ExcludeRuleType> excludeRuleTypeFromName(const QString& name) {
    for (ExcludeRuleType t : {ExcludeRuleType::customRule, ExcludeRuleType::existRule, ExcludeRuleType::maxSize}) {
        if (excludeRuleTypeName(t) == name)
            return t;
    }
    return std::nullopt;
}

// An ordered_json object keeps the order of insertion, so the order of these assignments is the
// order of the keys in the output.
nlohmann::ordered_json ExcludeRule::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["type"] = excludeRuleTypeName(type).toStdString();
    j["rule"] = rule.toStdString();
    j["isChecked"] = isChecked;
    j["size"] = size;
    return j;
}

// Checks the keys one at a time and stops at the first problem, so the message names only that
// one. Keys other than the four are ignored.
std::optional<ExcludeRule> ExcludeRule::fromJson(const nlohmann::ordered_json& json, QString* error) {
    if (!json.is_object()) {
        setError(error, QStringLiteral("An exclude rule must be a JSON object"));
        return std::nullopt;
    }
    auto field = [&](const char* key) -> const nlohmann::ordered_json* {
        auto it = json.find(key);
        if (it == json.end()) {
            setError(error, QStringLiteral("Missing key \"%1\" in exclude rule").arg(QLatin1String(key)));
            return nullptr;
        }
        return &*it;
    };
    auto wrongKind = [&](const char* key) {
        setError(error, QStringLiteral("Wrong kind of value for \"%1\" in exclude rule").arg(QLatin1String(key)));
        return std::nullopt;
    };
    const auto* type = field("type");
    if (!type)
        return std::nullopt;
    if (!type->is_string())
        return wrongKind("type");
    const QString typeName = QString::fromStdString(type->get<std::string>());
    const std::optional<ExcludeRuleType> t = excludeRuleTypeFromName(typeName);
    if (!t) {
        setError(error, QStringLiteral("Unknown exclude rule type: ") + typeName);
        return std::nullopt;
    }
    const auto* rule = field("rule");
    if (!rule)
        return std::nullopt;
    if (!rule->is_string())
        return wrongKind("rule");
    const auto* checked = field("isChecked");
    if (!checked)
        return std::nullopt;
    if (!checked->is_boolean())
        return wrongKind("isChecked");
    const auto* size = field("size");
    if (!size)
        return std::nullopt;
    // Accepts whole numbers only; a value written as 5.0 is a floating-point number in JSON terms
    // here and is refused.
    if (!size->is_number_integer())
        return wrongKind("size");
    return ExcludeRule(*t, QString::fromStdString(rule->get<std::string>()), checked->get<bool>(),
                       size->get<qint64>());
}

QString ExcludeRule::toString() const {
    return QStringLiteral("ExcludeRule(type: ") + excludeRuleTypeName(type) + QStringLiteral(", rule: \"") + rule +
           QStringLiteral("\", isChecked: \"") + (isChecked ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("\", size: \"") + QString::number(size) + QStringLiteral("\")");
}
