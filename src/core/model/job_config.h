#pragma once
// The settings of a sync job as stored in a job row's `configJson`: one compact
// JSON object with 27 keys in a fixed order. Written by the job editor, read by
// the runners, the scheduler and the job manager, carried unchanged by import
// and export.

#include "util/filter_tree.h"

#include <QString>
#include <QStringList>
#include <optional>

// The texts of the editor fields that are parsed or cleaned when a record is built.
struct JobConfigFieldTexts {
    QString transfers = QStringLiteral("4");
    QString multiThreadStreams = QStringLiteral("4");
    QString numEqualityCheckers = QStringLiteral("8");
    QString retries = QStringLiteral("3");
    QString minutes, hours, daysOfWeek, daysOfMonth, months;
};

struct JobConfig {
    QString source;
    QString sourcePath;
    QString target;
    QString targetPath;
    int syncDirection = 0; // 0 one-way sync, 1 bidirectional
    bool createEmptyDir = true;
    int transfers = 4;
    int multiThreadStreams = 4;
    int numEqualityCheckers = 8;
    bool resyncEnabled = false;
    bool checkSumEnabled = false;
    bool forceSync = false;
    int retries = 3;
    QString maxSize;
    bool maxSizeEnabled = false;
    QString maxAge;
    bool maxAgeEnabled = false;
    QString maxDepth;
    bool maxDepthEnabled = false;
    QStringList excludeRules;        // the user's own patterns ("Others"), checked or not
    QStringList excludeRulesEnabled; // the patterns in force
    // Set by loadJsonText: the record holds an enabled-rule list (possibly
    // empty). A record without one keeps the editor's default checks.
    bool excludeRulesEnabledStored = false;
    bool enableScheduling = false;
    QString minutes;
    QString hours;
    QString daysOfWeek;
    QString daysOfMonth;
    QString months;

    // The record text: compact, the keys in their fixed order.
    QString toJsonText() const;

    enum class LoadResult { Absent, Loaded, Failed };
    // Applies a record text key by key, in order. Absent (nothing changed) for
    // a null text; Failed with the reason in `error` for text that is not a JSON
    // object or a value of the wrong kind (the keys before it stay applied).
    // A missing key or null takes the key's default.
    LoadResult loadJsonText(const QString& text, QString* error = nullptr);

    // Steps before writing a record from the editor: the four number fields
    // parsed as whole numbers, the five schedule fields without spaces, the
    // user's patterns from the "Others" group (may be null) and the patterns in
    // force from the tree. False, with nothing changed, when a number field is
    // not a whole number, or when transfers (1 to 64) or multi-thread streams
    // (0 to 8) are out of their range; `error` then says which.
    bool applyEditorFields(const JobConfigFieldTexts& fields, const QList<FilterTreeNodePtr>& tree,
                           const FilterTreeNode* othersGroup, QString* error = nullptr);

    // Decimal digits with an optional sign; white space around is ignored.
    static std::optional<int> parseWholeNumber(const QString& text);
    // The text without U+0020 characters (nothing else is touched).
    static QString withoutSpaces(const QString& text);

    bool operator==(const JobConfig&) const = default;
};
