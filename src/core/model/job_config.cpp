/*
 * Turns a job's settings into compact JSON text and back, and fills them from the raw texts of the
 * editor. Writing uses a JSON object that keeps insertion order, so the order of the assignments
 * is the order of the stored keys. Loading first checks the text as a whole, then takes the keys
 * one by one and stops at the first value of a wrong kind, with the earlier fields already
 * changed. Editor input works the other way round: parsing and range checks come before the first
 * assignment, so a refusal changes nothing.
 */
#include "model/job_config.h"

#include "l10n/app_localizations.h"
#include "util/log.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <climits>

using ordered_json = nlohmann::ordered_json;

namespace {

// The conversion yields valid UTF-8 even for a lone surrogate, which it replaces; dump() throws on
// invalid UTF-8.
std::string stdUtf8(const QString& s) { return s.toStdString(); }

ordered_json stringArray(const QStringList& list) {
    ordered_json a = ordered_json::array();
    for (const QString& s : list)
        a.push_back(stdUtf8(s));
    return a;
}

// Reads the keys of one record in order; the first value of a wrong kind stops it.
class JobConfigReader {
public:
    // Keeps a reference to the object and the bare error pointer, so both must outlive the reader.
    // The error pointer may be null.
    JobConfigReader(const ordered_json& obj, QString* error) : m_obj(obj), m_error(error) {}

    // A missing key overwrites `out` with the fallback, so a record that is loaded again keeps no
    // old value. A value of a wrong kind leaves `out` as it was. The integer and boolean readers
    // follow the same rule.
    bool string(const char* key, QString& out, const QString& fallback = {}) {
        const ordered_json* v = find(key);
        if (!v) {
            out = fallback;
            return true;
        }
        if (!v->is_string())
            return wrong(key, "a string");
        out = QString::fromStdString(v->get<std::string>());
        return true;
    }
    bool integer(const char* key, int& out, int fallback) {
        const ordered_json* v = find(key);
        if (!v) {
            out = fallback;
            return true;
        }
        // Large unsigned values are tested first, because reading them as qint64 would wrap:
        // 18446744073709551615 would become -1 and pass the range check. A number written as 4.0
        // is a float to the parser and is refused.
        if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<quint64>() > quint64(INT_MAX)) ||
            v->get<qint64>() < INT_MIN || v->get<qint64>() > INT_MAX)
            return wrong(key, "an integer");
        out = int(v->get<qint64>());
        return true;
    }
    bool boolean(const char* key, bool& out, bool fallback) {
        const ordered_json* v = find(key);
        if (!v) {
            out = fallback;
            return true;
        }
        if (!v->is_boolean())
            return wrong(key, "a boolean");
        out = v->get<bool>();
        return true;
    }
    // The list is emptied before anything is checked. If an element is not a string, the elements
    // before it stay in `out`.
    bool list(const char* key, QStringList& out) {
        out.clear();
        const ordered_json* v = find(key);
        if (!v)
            return true;
        if (!v->is_array())
            return wrong(key, "an array of strings");
        for (const ordered_json& e : *v) {
            if (!e.is_string())
                return wrong(key, "an array of strings");
            out.append(QString::fromStdString(e.get<std::string>()));
        }
        return true;
    }

private:
    // A JSON null counts as missing, which is how it comes to take the default. The pointer
    // returned leads into m_obj.
    const ordered_json* find(const char* key) const {
        auto it = m_obj.find(key);
        if (it == m_obj.end() || it->is_null())
            return nullptr;
        return &*it;
    }
    // Returns false in every case, so a reader can report and fail in one statement. The message
    // names the key alone; the expected kind is not used.
    bool wrong(const char* key, const char* /*expected, as the call reads*/) {
        if (m_error)
            *m_error = AppLocalizations::current().reasonSettingWrongKind(QLatin1String(key));
        return false;
    }
    const ordered_json& m_obj;
    QString* m_error;
};

} // namespace

QString JobConfig::toJsonText() const {
    ordered_json j = ordered_json::object();
    j["source"] = stdUtf8(source);
    j["sourcePath"] = stdUtf8(sourcePath);
    j["target"] = stdUtf8(target);
    j["targetPath"] = stdUtf8(targetPath);
    j["syncDirection"] = syncDirection;
    j["createEmptyDir"] = createEmptyDir;
    j["transfers"] = transfers;
    j["multiThreadStreams"] = multiThreadStreams;
    j["numEqualityCheckers"] = numEqualityCheckers;
    j["resyncEnabled"] = resyncEnabled;
    j["checkSumEnabled"] = checkSumEnabled;
    j["forceSync"] = forceSync;
    j["retries"] = retries;
    j["maxSize"] = stdUtf8(maxSize);
    j["maxSizeEnabled"] = maxSizeEnabled;
    j["maxAge"] = stdUtf8(maxAge);
    j["maxAgeEnabled"] = maxAgeEnabled;
    j["maxDepth"] = stdUtf8(maxDepth);
    j["maxDepthEnabled"] = maxDepthEnabled;
    j["excludeRules"] = stringArray(excludeRules);
    j["excludeRulesEnabled"] = stringArray(excludeRulesEnabled);
    j["enableScheduling"] = enableScheduling;
    j["minutes"] = stdUtf8(minutes);
    j["hours"] = stdUtf8(hours);
    j["daysOfWeek"] = stdUtf8(daysOfWeek);
    j["daysOfMonth"] = stdUtf8(daysOfMonth);
    j["months"] = stdUtf8(months);
    return QString::fromStdString(j.dump());
}

JobConfig::LoadResult JobConfig::loadJsonText(const QString& text, QString* error) {
    appLogInfo(QStringLiteral("configJson: ") + logExcerpt(text));
    // Only a null text means that there is no record. An empty text that is not null goes on to
    // the parser and fails as not being JSON.
    if (text.isNull())
        return LoadResult::Absent;
    // The last argument turns exceptions off: a text that does not parse comes back as a discarded
    // value, tested next.
    ordered_json j = ordered_json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded()) {
        if (error)
            *error = AppLocalizations::current().reasonSettingsNotJson();
        return LoadResult::Failed;
    }
    if (!j.is_object()) {
        if (error)
            *error = AppLocalizations::current().reasonSettingsNotObject();
        return LoadResult::Failed;
    }
    JobConfigReader r(j, error);
    // Looked up separately because list() gives an empty list both for a missing key and for a
    // stored []. Only the second is a choice of no rules, and the flag keeps the two apart.
    const auto rules = j.find("excludeRulesEnabled");
    const bool rulesPresent = rules != j.end() && !rules->is_null();
    excludeRulesEnabledStored = false; // set once the list itself was read
    // The && chain runs left to right and ends at the first failure, so the order of the calls
    // decides what is applied. With "transfers" stored as the text "4", the six fields before it
    // are new, while transfers and those after it keep their former values. The comma expression
    // sets the flag only after the list was read and always yields true, so a record without the
    // list does not break the chain.
    const bool ok = r.string("source", source) && r.string("sourcePath", sourcePath) &&
                    r.string("target", target) && r.string("targetPath", targetPath) &&
                    r.integer("syncDirection", syncDirection, 0) &&
                    r.boolean("createEmptyDir", createEmptyDir, true) && r.integer("transfers", transfers, 4) &&
                    r.integer("multiThreadStreams", multiThreadStreams, 4) &&
                    r.integer("numEqualityCheckers", numEqualityCheckers, 8) &&
                    r.boolean("resyncEnabled", resyncEnabled, false) &&
                    r.boolean("checkSumEnabled", checkSumEnabled, false) &&
                    r.boolean("forceSync", forceSync, false) && r.integer("retries", retries, 3) &&
                    r.string("maxSize", maxSize) && r.boolean("maxSizeEnabled", maxSizeEnabled, false) &&
                    r.string("maxAge", maxAge) && r.boolean("maxAgeEnabled", maxAgeEnabled, false) &&
                    r.string("maxDepth", maxDepth) && r.boolean("maxDepthEnabled", maxDepthEnabled, false) &&
                    r.list("excludeRules", excludeRules) && r.list("excludeRulesEnabled", excludeRulesEnabled) &&
                    (excludeRulesEnabledStored = rulesPresent, true) &&
                    r.boolean("enableScheduling", enableScheduling, false) && r.string("minutes", minutes) &&
                    r.string("hours", hours) && r.string("daysOfWeek", daysOfWeek) &&
                    r.string("daysOfMonth", daysOfMonth) && r.string("months", months);
    return ok ? LoadResult::Loaded : LoadResult::Failed;
}

bool JobConfig::applyEditorFields(const JobConfigFieldTexts& fields, const QList<FilterTreeNodePtr>& tree,
                                  const FilterTreeNode* othersGroup, QString* error) {
    const std::optional<int> t = parseWholeNumber(fields.transfers);
    const std::optional<int> m = parseWholeNumber(fields.multiThreadStreams);
    const std::optional<int> c = parseWholeNumber(fields.numEqualityCheckers);
    const std::optional<int> r = parseWholeNumber(fields.retries);
    // One message covers the four fields, so it does not say which of them was wrong.
    if (!t || !m || !c || !r) {
        if (error)
            *error = AppLocalizations::current().advancedNumberNotWhole();
        return false;
    }
    // The ranges the step's titles give are rclone's sensible ones: a value
    // outside is refused with the reason, not taken as it is.
    if (*t < 1 || *t > 64) {
        if (error)
            *error = AppLocalizations::current().transfersOutOfRange(fields.transfers.trimmed());
        return false;
    }
    if (*m < 0 || *m > 8) {
        if (error)
            *error = AppLocalizations::current().multiThreadStreamsOutOfRange(fields.multiThreadStreams.trimmed());
        return false;
    }
    // Nothing below can refuse the input any more; a new check belongs above this line to keep a
    // refusal free of changes.
    transfers = *t;
    multiThreadStreams = *m;
    numEqualityCheckers = *c;
    retries = *r;

    // Spaces inside a field go too, not only those around it: "1, 15" is stored as "1,15".
    minutes = withoutSpaces(fields.minutes);
    hours = withoutSpaces(fields.hours);
    daysOfWeek = withoutSpaces(fields.daysOfWeek);
    daysOfMonth = withoutSpaces(fields.daysOfMonth);
    months = withoutSpaces(fields.months);

    // Without the group the user's patterns are emptied, not kept from before. The patterns in
    // force come from the whole tree, independently of this list.
    excludeRules = othersGroup ? othersGroup->childNames() : QStringList();
    excludeRulesEnabled = enabledFilterRules(tree);
    appLogInfo(QStringLiteral("checkedRules: [") + excludeRulesEnabled.join(QStringLiteral(", ")) + u']');
    return true;
}

std::optional<int> JobConfig::parseWholeNumber(const QString& text) {
    // Compiled once and shared by later calls. It needs at least one digit, so an empty field is
    // refused here.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    const QString s = text.trimmed();
    if (!re.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    // The pattern lets through digits of any length, so overflow is caught here: "2147483648", one
    // above the largest int, gives nothing.
    if (!ok)
        return std::nullopt;
    return v;
}

QString JobConfig::withoutSpaces(const QString& text) {
    QString s = text;
    s.remove(u' ');
    return s;
}
