/*
 * Holds what the job editor works on, without any widgets: the current step, the source and
 * destinations, the option texts, the filter tree and the schedule preview. initState must run
 * before anything else, as it creates the filter tree and sets the number of steps; for an edited
 * job the loaded values are then laid over it. Numbers and schedule fields stay as typed text in
 * fields until they are applied to a JobConfig. Times come from one replaceable clock, so the
 * default job name and the preview can be computed for a fixed moment.
 */
#include "view/mount_and_sync/sync_job_state.h"

#include "controller/connection_controller.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/rclone_path.h"
#include "util/schedule.h"
#include "view/mount_and_sync/schedule_input.h"

SyncJobState::SyncJobState(SyncJobDlgType type, std::optional<Job> j, int tab, Clock clock)
    : dlgType(type), job(std::move(j)), tabIndex(tab), m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    focusedDay = m_clock();
}

// Condenses the input into one string for comparison. The current step and the visited marks are
// left out, so merely moving between steps does not count as input.
QString SyncJobState::inputFingerprint() const {
    JobConfig entered = config;
    QString ignored; // a number that is not one stays as typed in the field texts below
    // Applied to a copy, so taking the fingerprint never changes the real config.
    entered.applyEditorFields(fields, filterTreeNodes, othersGroup.get(), &ignored);
    QStringList parts{jobName,       sourceRemote, sourcePath,        destinationRemote,
                      destinationPath, maxSize,    maxAge,            maxDepth,
                      othersInput,   fields.transfers, fields.multiThreadStreams, fields.numEqualityCheckers,
                      fields.retries, fields.minutes,  fields.hours,      fields.daysOfWeek,
                      fields.daysOfMonth, fields.months, entered.toJsonText()};
    for (const JobDestination& d : additionalDestinations)
        parts << d.remote << d.path;
    // A control character separates the parts, so that text moved from one field to the next still
    // makes a difference: "ab", "c" and "a", "bc" do not join to the same string.
    return parts.join(QChar(0x1f));
}

void SyncJobState::initState(const TabConfig* tabs) {
    fields = JobConfigFieldTexts{};
    fields.minutes = config.minutes;
    fields.hours = config.hours;
    fields.daysOfWeek = config.daysOfWeek;
    fields.daysOfMonth = config.daysOfMonth;
    fields.months = config.months;
    initializeFilterTree();
    connection = ConnectionController::instance().selectedConnection();
    stepCount = dlgType == SyncJobDlgType::standalone ? 3 : 4;
    // An edited job gets neither a generated name nor the panels' folders; those values are left
    // for the loader.
    if (dlgType != SyncJobDlgType::edit) {
        initializeNewJob();
        initializeTabInfo(tabs ? *tabs : TabConfig::instance());
    }
    computeMonthStarts();
}

// ---- steps ----

void SyncJobState::nextStep() {
    if (currentStep >= stepCount)
        return;
    // Leaving a step marks it as visited. Leaving step 2 also marks step 3 at once, whereas step 2
    // is not marked merely by arriving from step 1 with Next.
    visited[currentStep - 1] = true;
    if (currentStep == 2)
        visited[2] = true;
    ++currentStep;
}

void SyncJobState::previousStep() {
    if (currentStep > 1)
        --currentStep;
}

// A number out of range is ignored. Unlike nextStep, this marks the step arrived at, not the one
// left.
void SyncJobState::selectStep(int step) {
    if (step < 1 || step > stepCount)
        return;
    currentStep = step;
    visited[step - 1] = true;
}

// ---- storage ----

void SyncJobState::initializeNewJob() {
    jobName = QStringLiteral("Job_") + m_clock().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// Takes the source from the panel at tabIndex and the destination from the next one, wrapping
// round: with 2 panels, index 1 leads to 0. With 3 panels, a next panel without a remote is passed
// over for the third: from index 1, slot 2 is tried and then slot 0.
void SyncJobState::initializeTabInfo(const TabConfig& tabs) {
    const int n = tabs.panelCount;
    // An index outside the slots gives an empty TabInfo instead of reading past the array.
    const auto slot = [&](int i) { return i >= 0 && i < TabConfig::kPanelSlots ? tabs.tabInfos()[i] : TabInfo(); };
    const TabInfo current = slot(tabIndex);
    TabInfo other = n > 0 ? slot((tabIndex + 1) % n) : TabInfo();
    if (n == 3 && other.remoteName.isEmpty())
        other = slot((tabIndex + 2) % 3);
    appLogDebug(QStringLiteral("currentTab.remoteName = ") + current.remoteName);
    appLogDebug(QStringLiteral("currentTab.path = ") + current.path);
    appLogDebug(QStringLiteral("otherTab.remoteName = ") + other.remoteName);
    appLogDebug(QStringLiteral("otherTab.path = ") + other.path);
    sourceRemote = deleteColonInString(current.remoteName);
    // Without a remote in the other panel the destination falls back to the source's remote, while
    // its path still comes from the other panel.
    destinationRemote = other.remoteName.isEmpty() ? sourceRemote : deleteColonInString(other.remoteName);
    const auto local = [](const TabInfo& t) {
        return isLocalFs(t.remoteName) && !t.path.startsWith(u'/') ? addLeadingSlash(t.path) : t.path;
    };
    sourcePath = local(current);
    destinationPath = local(other);
}

namespace {
// Only ASCII letters and digits pass, so an accented letter is refused; any kind of white space is
// admitted.
bool admittedInJobName(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_' ||
           c == U'-' || c == U'(' || c == U')' || QChar::isSpace(c);
}

// A refused character as the message names it: visible ones quoted, the others
// (direction marks, joiners, control characters) by their code, so that the
// message itself is not turned around by them.
QString shownCharacter(char32_t c) {
    const QChar::Category category = QChar::category(c);
    const bool invisible = !QChar::isPrint(c) || category == QChar::Other_Format || category == QChar::Other_Control ||
                           category == QChar::Separator_Space || category == QChar::Separator_Line ||
                           category == QChar::Separator_Paragraph;
    // Padded to at least four hexadecimal digits: a bell character gives U+0007, a zero width
    // joiner U+200D.
    if (invisible)
        return QStringLiteral("U+") + QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0');
    return u'"' + QString::fromUcs4(&c, 1) + u'"';
}
} // namespace

// Returns the message for the first rule broken, or an empty string when the name is accepted.
// Characters are checked before length, so a long name with a slash is told about the slash.
QString SyncJobState::jobNameRefusal(const QString& name) {
    const AppLocalizations& l = AppLocalizations::current();
    if (name.isEmpty())
        return l.jobNameCannotBeEmpty();
    if (name.trimmed().isEmpty())
        return l.jobNameOnlySpaces();
    QStringList refused;
    // Works on whole code points, so a character outside the basic plane is one entry and not two
    // surrogates, and counts once towards the length limit below.
    const QList<uint> codes = name.toUcs4();
    for (uint code : codes) {
        const auto c = char32_t(code);
        if (admittedInJobName(c))
            continue;
        const QString shown = shownCharacter(c);
        // Each refused character is named once, in order of appearance: "a/b/c:d" lists "/" and
        // ":".
        if (!refused.contains(shown))
            refused << shown;
    }
    if (!refused.isEmpty())
        return l.jobNameHasCharacters(refused.join(QStringLiteral(", ")));
    if (codes.size() > kMaxJobNameLength)
        return l.jobNameTooLong(kMaxJobNameLength);
    return {};
}

// A title the job already has may stay even if it breaks the present rules, so an old job can be
// saved without renaming it. A blank name gets no such exception.
QString SyncJobState::jobNameRefusalOnSave() const {
    const bool storedTitle = job && job->title() && *job->title() == jobName && !jobName.trimmed().isEmpty();
    return storedTitle ? QString() : jobNameRefusal(jobName);
}

// Drops both characters of a trailing ":/", so "docs:/" shows as "docs"; "docs:" is left as it is.
QString SyncJobState::displayRemoteName(const QString& remote) {
    return remote.endsWith(QStringLiteral(":/")) ? remote.chopped(2) : remote;
}

QString SyncJobState::storedPath(const FileItem& folder) {
    const QString path = folder.Path;
    return isLocalFs(folder.Remote) && !path.startsWith(u'/') ? addLeadingSlash(path) : path;
}

// A null folder means nothing was chosen and leaves the row alone. Rows from 0 are indexes into
// additionalDestinations; the source and the main destination have their own constants, and a
// stale index is ignored.
void SyncJobState::applySelectedFolder(int row, const FileItemPtr& folder) {
    if (!folder)
        return;
    const QString remote = folder->Remote.value_or(QString());
    const QString path = storedPath(*folder);
    if (row == kSourceRow) {
        sourceRemote = remote;
        sourcePath = path;
    } else if (row == kDestinationRow) {
        destinationRemote = remote;
        destinationPath = path;
    } else if (row >= 0 && row < additionalDestinations.size()) {
        additionalDestinations[row].remote = remote;
        additionalDestinations[row].path = path;
    }
}

std::pair<QString, QString> SyncJobState::rowLocation(int row) const {
    if (row == kSourceRow)
        return {sourceRemote, sourcePath};
    if (row == kDestinationRow)
        return {destinationRemote, destinationPath};
    if (row >= 0 && row < additionalDestinations.size())
        return {additionalDestinations[row].remote, additionalDestinations[row].path};
    return {};
}

// An additional destination needs a remote, which applySelectedFolder does not insist on. False
// means that nothing was added.
bool SyncJobState::addDestination(const FileItemPtr& folder) {
    if (!folder || folder->Remote.value_or(QString()).isEmpty())
        return false;
    additionalDestinations.append({*folder->Remote, storedPath(*folder), std::nullopt});
    return true;
}

void SyncJobState::removeDestination(int index) {
    if (index >= 0 && index < additionalDestinations.size())
        additionalDestinations.removeAt(index);
}

void SyncJobState::setSyncDirection(int direction) {
    if (direction == 1 && !canChooseBidirection())
        return;
    // Anything other than 1 is stored as 0, so the config never holds a third value.
    config.syncDirection = direction == 1 ? 1 : 0;
}

// ---- advanced settings ----

QString SyncJobState::steppedNumber(const QString& text, int delta) {
    const std::optional<int> v = JobConfig::parseWholeNumber(text);
    // The limit is moved by delta so that the test itself cannot overflow: for a step of 1, only
    // INT_MAX is refused.
    if (!v || (delta > 0 && *v > INT_MAX - delta) || (delta < 0 && *v < INT_MIN - delta))
        return text;
    return QString::number(*v + delta);
}

// Resets just these four texts and the checksum option; the schedule texts in the same struct are
// kept.
void SyncJobState::restoreDefault() {
    const JobConfigFieldTexts defaults;
    fields.transfers = defaults.transfers;
    fields.multiThreadStreams = defaults.multiThreadStreams;
    fields.numEqualityCheckers = defaults.numEqualityCheckers;
    fields.retries = defaults.retries;
    config.checkSumEnabled = false;
}

// ---- filtering ----

void SyncJobState::initializeFilterTree() {
    filterTreeNodes = clonedFilters();
    othersGroup = FilterTreeNode::create(kOthers);
    filterTreeNodes.append(othersGroup);
}

// The input is cleared even when the name is already there, in which case nothing is added and
// false is returned.
bool SyncJobState::addOthersFilter() {
    const QString name = othersInput.trimmed();
    othersInput.clear();
    if (othersGroup->childNames().contains(name))
        return false;
    othersGroup->children.append(FilterTreeNode::create(name, false, true));
    return true;
}

// Searches for the node's parent, since a node is removed from its parent's children; a top-level
// node is therefore not removed here.
bool SyncJobState::removeFilterNode(const FilterTreeNode* node) {
    for (const FilterTreeNodePtr& n : breadthFirst(filterTreeNodes))
        if (n->removeChild(node))
            return true;
    return false;
}

void SyncJobState::toggleFilterNode(FilterTreeNode& node) { ::toggleFilterNode(node, filterTreeNodes); }

// Needs the tree from initializeFilterTree. The stored rules are added first so that the enabled
// ones can be found among them, and the partly checked state of groups comes last because it
// follows from the checks. A second call would add the rules again.
void SyncJobState::applyLoadedFilters() {
    for (const QString& name : config.excludeRules)
        othersGroup->children.append(FilterTreeNode::create(name, false, true));
    checkEnabledExcludeRules();
    updateIndeterminateState(filterTreeNodes);
}

void SyncJobState::checkEnabledExcludeRules() {
    // Without a stored list of enabled rules the tree keeps its default checks; a stored but empty
    // list unchecks everything.
    if (!config.excludeRulesEnabledStored)
        return;
    const QList<FilterTreeNodePtr> all = breadthFirst(filterTreeNodes);
    for (const FilterTreeNodePtr& n : all)
        n->isChecked = false;
    // Matched by name alone, so each node of that name is checked, wherever it is in the tree.
    for (const QString& name : config.excludeRulesEnabled)
        for (const FilterTreeNodePtr& n : all)
            if (n->name == name)
                n->isChecked = true;
}

// ---- scheduling ----

QList<QString*> SyncJobState::scheduleTexts() {
    return {&fields.minutes, &fields.hours, &fields.daysOfWeek, &fields.daysOfMonth, &fields.months};
}

bool SyncJobState::validateSchedulingInputValues(bool warning) {
    return ::validateSchedulingInputValues(scheduleTexts(), warning);
}

void SyncJobState::previewSchedule() {
    const ScheduleFields f{fields.minutes, fields.hours, fields.daysOfWeek, fields.daysOfMonth, fields.months};
    // With no schedule entered the previous preview is left as it is.
    if (f.allEmpty())
        return;
    QString error;
    const std::optional<QList<QDateTime>> times = getNextRunTimes(f, 3, 0, m_clock(), &error);
    if (!times)
        appLogWarning(QStringLiteral("previewSchedule - Error: ") + error);
    // A schedule that cannot be evaluated empties the preview. There are then no months either, so
    // selectMonth changes nothing.
    runTimes = times.value_or(QList<QDateTime>{});
    scheduleRunYearsAndMonths(runTimes, &runYears, &runMonths);
    selectMonth();
}

void SyncJobState::selectMonth() { monthSelected(0); }

void SyncJobState::monthSelected(int index) {
    if (index < 0 || index >= runMonths.size())
        return;
    selectedMonthIndex = index;
    focusedDay = QDateTime(runMonths[index], QTime(0, 0));
}

QString SyncJobState::monthTabLabel(int index) const { return scheduleMonthLabel(runMonths.value(index), runYears.size()); }
int SyncJobState::monthTabWidth() const { return scheduleMonthTabWidth(runYears.size()); }

// The months shown before any preview: on 15 November 2024 they start on 1 November, 1 December
// and 1 January 2025. No run years are set, so the tabs show the month alone.
void SyncJobState::computeMonthStarts() {
    const QDate first(m_clock().date().year(), m_clock().date().month(), 1);
    runMonths = {first, first.addMonths(1), first.addMonths(2)};
    runYears.clear();
    selectedMonthIndex = 0;
    focusedDay = m_clock();
}

QString scheduleMonthLabel(const QDate& month, int runYearCount) {
    // The year is added only when the runs span more than one, where "01" alone would be unclear;
    // the tab width below uses the same test and must change with it.
    return month.toString(runYearCount < 2 ? QStringLiteral("MM") : QStringLiteral("yyyy-MM"));
}

int scheduleMonthTabWidth(int runYearCount) { return runYearCount < 2 ? 40 : 80; }

// Lists each year and month once, as its first day, in the order of the runs. Runs on 30 December
// 2024, 2 January and 5 January 2025 give two years and the months 2024-12 and 2025-01. Both lists
// are emptied first and must not be null.
void scheduleRunYearsAndMonths(const QList<QDateTime>& runTimes, QList<QDate>* years, QList<QDate>* months) {
    years->clear();
    months->clear();
    for (const QDateTime& t : runTimes) {
        const QDate y(t.date().year(), 1, 1), m(t.date().year(), t.date().month(), 1);
        if (!years->contains(y))
            years->append(y);
        if (!months->contains(m))
            months->append(m);
    }
}
