#pragma once
// The job editor's state: every value the editor shows and edits, and the
// rules that change them, without widgets. The dialog draws it and forwards the
// user's actions to it; tests drive it directly.

#include "controller/tab_config.h"
#include "db/job.h"
#include "model/connection_info.h"
#include "model/file_item.h"
#include "model/job_config.h"
#include "util/filter_tree.h"
#include "view/mount_and_sync/sync_job_dlg_type.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A further destination of the job; `jobId` is the id of the child row it was
// loaded from (editing a saved job).
struct JobDestination {
    QString remote;
    QString path;
    std::optional<qint64> jobId;
    bool operator==(const JobDestination&) const = default;
};

class SyncJobState {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kMaxJobNameLength = 80;
    static inline const QString kOthers = QStringLiteral("Others");

    explicit SyncJobState(SyncJobDlgType dlgType = SyncJobDlgType::add, std::optional<Job> job = std::nullopt,
                          int tabIndex = 0, Clock clock = {});

    // The opening, in order: the number and schedule fields from the starting
    // values, the filter tree, the connection selected now, the step count, the
    // default name and the panels' source and destination (add and standalone
    // modes; `tabs` defaults to the program's), and the three month starts.
    // Loading an edited job is the caller's next step.
    void initState(const TabConfig* tabs = nullptr);

    QDateTime now() const { return m_clock(); }

    // Every value the user enters, as one text: two states hold the same
    // input exactly when their texts are equal (steps, previews and the
    // calendar's month are not input).
    QString inputFingerprint() const;

    // ---- mode and steps ----
    SyncJobDlgType dlgType;
    std::optional<Job> job;
    int tabIndex;
    int currentStep = 1;
    int stepCount = 4;
    QList<bool> visited{true, false, false, false};
    ConnectionInfoPtr connection; // the one selected when the editor opened
    // Why the edited job's stored settings could not be read (empty when they
    // were): the editor shows it and does not save over the stored job.
    QString loadError;

    bool isLastStep() const { return currentStep >= stepCount; }
    // Next: marks the current step visited (leaving step 2 also marks step 3) and goes on.
    void nextStep();
    // Previous: one step back, visited flags unchanged.
    void previousStep();
    // A click on a step's indicator: that step, marked visited, at once.
    void selectStep(int step);

    // ---- texts of the fields ----
    QString jobName;
    QString sourceRemote;
    QString sourcePath;
    QString destinationRemote;
    QString destinationPath;
    QString maxSize;
    QString maxAge;
    QString maxDepth;
    QString othersInput;       // the "Others" pattern being typed
    JobConfigFieldTexts fields; // the four numbers and the five schedule fields
    QList<JobDestination> additionalDestinations;
    JobConfig config;           // options, flags and the stored lists

    // ---- storage step ----
    // "Job_" and the local time as yyyyMMdd_HHmmss.
    void initializeNewJob();
    // Source and destination from the explorer panels.
    void initializeTabInfo(const TabConfig& tabs);
    // Why a job name cannot be saved, in the user's language (empty: it can).
    // A name holds letters a-z A-Z, digits, "_", "-", white space, "(" and ")",
    // at most 80 characters, and not only white space. A typed name is never
    // changed: what is refused is said, and what is saved is what was typed.
    static QString jobNameRefusal(const QString& name);
    // Whether the name may be saved: refused by nothing, or the title the
    // edited job was stored under (kept as it is, whatever it holds).
    QString jobNameRefusalOnSave() const;
    // A remote as a row shows it: a drive root without its ":/".
    static QString displayRemoteName(const QString& remote);
    // A chosen folder as stored: paths on a local file system begin with "/".
    static QString storedPath(const FileItem& folder);
    // Select's result for the source (row -2), the destination (row -1) or a
    // further destination (row 0...).
    void applySelectedFolder(int row, const FileItemPtr& folder);
    // The remote and path of a row (source, destination or further destination).
    std::pair<QString, QString> rowLocation(int row) const;
    // Add Destination's result: appended when it names a remote.
    bool addDestination(const FileItemPtr& folder);
    void removeDestination(int index);
    bool canChooseBidirection() const { return additionalDestinations.isEmpty(); }
    bool canAddDestination() const { return config.syncDirection == 0; }
    void setSyncDirection(int direction);
    static constexpr int kSourceRow = -2;
    static constexpr int kDestinationRow = -1;

    // ---- advanced settings step ----
    // The text plus `delta` when it is a whole number, else unchanged.
    static QString steppedNumber(const QString& text, int delta);
    // Numbers back to 4, 4, 8 and 3 and checksum off (resync and force kept).
    void restoreDefault();

    // ---- filtering step ----
    QList<FilterTreeNodePtr> filterTreeNodes; // a fresh copy of the default groups, then "Others"
    FilterTreeNodePtr othersGroup;
    void initializeFilterTree();
    // Add: the typed text trimmed becomes an unchecked pattern under "Others"
    // unless one of that name is there; the field is cleared either way.
    bool addOthersFilter();
    // Removes that very node from its group.
    bool removeFilterNode(const FilterTreeNode* node);
    void toggleFilterNode(FilterTreeNode& node);
    // After a job's record was loaded into `config`: its patterns under
    // "Others", its checks applied (checkEnabledExcludeRules) and the groups recomputed.
    void applyLoadedFilters();
    // The stored checks: with an enabled-rule list in the record, exactly the
    // nodes named in it are checked (an empty list: none); a record without
    // that list keeps the default checks.
    void checkEnabledExcludeRules();

    // ---- scheduling step ----
    QList<QDateTime> runTimes;
    QList<QDate> runYears;  // January 1 of each year with runs
    QList<QDate> runMonths; // the first day of each month with runs
    int selectedMonthIndex = 0;
    QDateTime focusedDay;
    QList<QString*> scheduleTexts();
    // The five fields through validateInputValue; false (with the alert when
    // `warning`) when all are empty afterwards.
    bool validateSchedulingInputValues(bool warning = false);
    // The run times of the five fields for three months with runs; nothing
    // happens when all five are empty.
    void previewSchedule();
    // The first run month selected.
    void selectMonth();
    // A tap on month tab `index`.
    void monthSelected(int index);
    // "MM", or "yyyy-MM" when the runs span two years or more; 40 or 80 px.
    QString monthTabLabel(int index) const;
    int monthTabWidth() const;
    // The first days of the current month and the two after it.
    void computeMonthStarts();

private:
    Clock m_clock;
};

// Labels and widths of month tabs, shared by the step and the information dialog.
QString scheduleMonthLabel(const QDate& month, int runYearCount);
int scheduleMonthTabWidth(int runYearCount);
// The distinct years (January 1) and months (first day) of the run times, in order.
void scheduleRunYearsAndMonths(const QList<QDateTime>& runTimes, QList<QDate>* years, QList<QDate>* months);
