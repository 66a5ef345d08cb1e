#pragma once
// The compare window's filter settings (filterSettingsProvider): the exclude
// rules stored under "excludedFilters", one JSON text per rule, and the pure
// steps the filter dialog takes to show and save them.

#include "util/filter_tree.h"
#include "util/rclone_filter.h"

#include <QList>
#include <QObject>
#include <optional>

class Preferences;

class FilterSettingsNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kPreferenceKey = QStringLiteral("excludedFilters");

    // `prefs`: the store to use (the program's by default). The stored list is read at once.
    explicit FilterSettingsNotifier(Preferences* prefs = nullptr, QObject* parent = nullptr);

    // The program's settings, made on first use.
    static FilterSettingsNotifier& instance();

    const QList<ExcludeRule>& state() const { return m_state; }

    // Reads the stored list. When any entry cannot be read the state stays as it was.
    QList<ExcludeRule> loadFilters();
    // Writes the state under "excludedFilters".
    void saveFilters();
    // Appends the rule unless one of the same type and text is there.
    void addFilter(const ExcludeRule& rule);
    // Empties the state and removes the stored list.
    void clearFilters();

    // One existRule for every checked node of the trees, depth first.
    static QList<ExcludeRule> extractCheckedFilters(const QList<FilterTreeNodePtr>& roots);

signals:
    void changed();

private:
    void setState(QList<ExcludeRule> state);
    Preferences& prefs() const;

    Preferences* m_prefs;
    QList<ExcludeRule> m_state;
};

FilterSettingsNotifier& filterSettingsProvider();

// What the filter dialog edits.
struct FilterSettingsForm {
    bool maxSizeEnabled = false;
    QString maxSizeText;              // megabytes, digits only
    QList<FilterTreeNodePtr> roots;   // the predefined groups, then "Others"
    FilterTreeNodePtr others;         // the user's patterns
};

// The largest megabyte value whose byte count fits a 64-bit integer.
constexpr qint64 kMaxFilterMegabytes = std::numeric_limits<qint64>::max() / 1048576;

// The dialog's form for a stored list: the size row, the predefined groups
// checked from the stored patterns, and the user's patterns under "Others".
FilterSettingsForm buildFilterSettingsForm(const QList<ExcludeRule>& rules);
// The list OK saves: the user's patterns, the checked patterns, then the size
// rule when the field holds a value. Nothing (and the reason) when the
// megabyte value is too large.
std::optional<QList<ExcludeRule>> buildExcludeRules(const FilterSettingsForm& form, QString* error = nullptr);

// What a comparison takes from the stored rules: the rclone filter lines
// ("-" and the pattern, each once) and the size limit in bytes.
struct CompareExclusions {
    QStringList ruleTexts;
    std::optional<qint64> sizeLimit;
};
CompareExclusions compareExclusionsFrom(const QList<ExcludeRule>& rules);
