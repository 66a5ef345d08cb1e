// The job editor's storage, advanced settings and filtering steps, offscreen
// with a temporary database.
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "support/temp_prefs.h"
#include "support/themed_grabs.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"
#include "theme/app_theme.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/job_editor_steps.h"
#include "view/mount_and_sync/sync_job_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QAccessible>
#include <QSet>
#include <QHash>
#include <QTest>

namespace {
// Counts only nodes whose name matches, because nth is lowered after the name test passes. With
// nth 1 the first match sees 1, leaves 0, and the second match is returned. The walk is breadth
// first, so a shallower node wins over a deeper one. The result is null when there are too few
// matches, and the callers here dereference it unchecked, so they must ask for names that exist.
FilterTreeNodePtr find(const QList<FilterTreeNodePtr>& roots, const QString& name, int nth = 0) {
    for (const FilterTreeNodePtr& n : breadthFirst(roots))
        if (n->name == name && nth-- == 0)
            return n;
    return {};
}

// Stands in for what the user chose in the folder picker. The path goes in as given, so a test can
// pass "backup" and see the editor turn it into "/backup".
FileItemPtr folder(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->Remote = remote;
    f->Path = path;
    f->IsDir = true;
    f->Size = -1;
    return f;
}
} // namespace

// Each test function starts from a new window, database folder, tab setup and empty pick list,
// made in init(). Most tests build their editor with editor(), on m_tabs and a fixed clock;
// steps() instead opens it through the dialog host, on the shared TabConfig.
class TestJobEditorSteps : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // The window the dialog host is attached to; renewed for each test.
    std::unique_ptr<QWidget> m_window;
    // Handed to the editors by address, so it has to outlive them. The editors are locals of the
    // test functions and are gone before the next init() resets it.
    TabConfig m_tabs;
    QList<FileItemPtr> m_picks; // answers of the folder picker, in order

    // The editors here pick their folders from m_picks; nothing else is wired.
    SyncJobDlgActions pickingActions() {
        // The list is read when the picker is called, not when the editor is built, so a test can
        // refill m_picks between clicks. An empty list answers with a null item, the same as a
        // picker closed without a choice.
        return {.pickFolder = [this](QString, QString) -> QCoro::Task<FileItemPtr> {
            co_return m_picks.isEmpty() ? FileItemPtr() : m_picks.takeFirst();
        }};
    }

    // tabIndex says which panel is the source. The clock is fixed so that the default job name can
    // be compared exactly. The caller owns the editor, which therefore goes at the end of the
    // test, before cleanup() takes the window and the database away.
    std::unique_ptr<SyncJobDlg> editor(SyncJobDlgType type = SyncJobDlgType::add, int tabIndex = 0) {
        auto dlg = std::make_unique<SyncJobDlg>(pickingActions(), SyncJobDlgArgs{.dlgType = type, .tabIndex = tabIndex},
                                                [] { return QDateTime(QDate(2026, 12, 13), QTime(20, 41, 43)); },
                                                &m_tabs);
        // The call names QWidget because SyncJobDlg has a static show() of its own, used in
        // steps(), which hides the inherited one.
        dlg->QWidget::show();
        return dlg;
    }
    // Steps count from 1: storage, advanced settings, filtering. Asking for the wrong type gives
    // null, not an error, so T and n have to match.
    template <typename T> T* step(SyncJobDlg& dlg, int n) { return qobject_cast<T*>(dlg.stepContent(n)); }

private slots:
    // The database folder is set and the dialog host attached before a test builds its editor, so
    // nothing is stored outside the temporary folder.
    void init() {
        ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, Brightness::Light, {}));
        m_dir = std::make_unique<QTemporaryDir>();
        DatabaseProvider::setDatabaseFolder(m_dir->path());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 950);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
        // Assigned in place: the address given to editors stays the same while the panel count and
        // slots of the previous test are dropped.
        m_tabs = TabConfig();
        m_picks.clear();
    }
    // The order matters: the window goes first, then the database is closed, and only then is its
    // folder deleted. Windows does not delete a file that is still open.
    void cleanup() {
        m_window.reset();
        DatabaseProvider::close();
        m_dir.reset();
    }

    // The fixed clock reads 13 December 2026, 20:41:43, which becomes Job_20261213_204143. A
    // standalone editor has that name in its state even though it shows no field for it.
    void defaultName() {
        auto dlg = editor(SyncJobDlgType::standalone);
        QCOMPARE(dlg->state().jobName, QStringLiteral("Job_20261213_204143"));
        QVERIFY(!step<StorageStep>(*dlg, 1)->nameField()); // no name field in standalone mode
        auto add = editor();
        QCOMPARE(step<StorageStep>(*add, 1)->nameField()->text(), QStringLiteral("Job_20261213_204143"));
    }

    // The tab is the source panel, counted from 0, and the destination is looked for among the
    // other panels in use. A row with fewer than three panels still fills all three slots, so it
    // also shows that slots beyond the panel count are not used.
    void sourceAndDestinationFromThePanels_data() {
        QTest::addColumn<int>("panels");
        QTest::addColumn<QStringList>("panelSlots"); // remote|path per slot
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("expected"); // source remote, path, destination remote, path
        // A path on a drive root gains a leading slash, "Users/q" becoming "/Users/q", while a
        // path on a named remote stays relative.
        QTest::newRow("remote, then drive root") << 2 << QStringList{"gdrive:|docs/a", "C:/|Users/q", "|"} << 0
                                                 << QStringList{"gdrive", "docs/a", "C:/", "/Users/q"};
        QTest::newRow("drive root, then remote") << 2 << QStringList{"gdrive:|docs/a", "C:/|Users/q", "|"} << 1
                                                 << QStringList{"C:/", "/Users/q", "gdrive", "docs/a"};
        // Slot 1 is empty, so the search goes on to slot 2 and finds c with path z.
        QTest::newRow("three panels, the next one empty") << 3 << QStringList{"a|x", "|", "c|z"} << 0
                                                          << QStringList{"a", "x", "c", "z"};
        // With no other filled panel the destination falls back to the source's remote, but with
        // an empty path, unlike the single panel below, which repeats the path as well.
        QTest::newRow("two panels, the other one empty") << 2 << QStringList{"a|x", "|", "|"} << 0
                                                         << QStringList{"a", "x", "a", ""};
        QTest::newRow("one panel") << 1 << QStringList{"/|home", "b|y", "|"} << 0
                                   << QStringList{"/", "/home", "/", "/home"};
        // Only the last colon goes: "s3::" keeps one and becomes "s3:", "t:" becomes "t".
        QTest::newRow("one trailing colon dropped") << 2 << QStringList{"s3::|p", "t:|q", "|"} << 0
                                                    << QStringList{"s3:", "p", "t", "q"};
    }
    void sourceAndDestinationFromThePanels() {
        QFETCH(int, panels);
        QFETCH(QStringList, panelSlots);
        QFETCH(int, tab);
        QFETCH(QStringList, expected);
        m_tabs.panelCount = panels;
        // The remote is the text before the first bar and the path is all that follows it, so "|"
        // yields two empty strings, an empty panel.
        for (int i = 0; i < 3; ++i)
            m_tabs.setTabInfo(i, panelSlots[i].section(u'|', 0, 0), panelSlots[i].section(u'|', 1));
        // Built only after the slots are filled, because the editor takes its folders from the
        // tabs as it opens.
        auto dlg = editor(SyncJobDlgType::add, tab);
        const SyncJobState& s = dlg->state();
        QCOMPARE(QStringList({s.sourceRemote, s.sourcePath, s.destinationRemote, s.destinationPath}), expected);
    }

    // Nothing typed or pasted is dropped or cut: the line under the field
    // says at once what cannot be saved, and goes when the name is mended.
    void nameFieldKeepsWhatIsTyped() {
        const AppLocalizations& l = AppLocalizations::current();
        auto dlg = editor();
        QLineEdit* name = step<StorageStep>(*dlg, 1)->nameField();
        auto* refusal = step<StorageStep>(*dlg, 1)->findChild<QLabel*>(QStringLiteral("jobNameRefusal"));
        QVERIFY(refusal);
        QCOMPARE(name->placeholderText(), l.jobNameAllowedCharacters());
        // The field opens with the default name, which would otherwise stand in front of the typed
        // text.
        name->clear();
        QTest::keyClicks(name, QStringLiteral("My job.1 (x)"));
        QCOMPARE(name->text(), QStringLiteral("My job.1 (x)"));
        // A refused name still reaches the state; the refusal is only shown and does not hold the
        // text back.
        QCOMPARE(dlg->state().jobName, QStringLiteral("My job.1 (x)"));
        // isVisibleTo() asks about the label relative to the dialog, so the answer does not hang
        // on whether the window itself is on screen.
        QVERIFY(refusal->isVisibleTo(dlg.get()));
        // Of everything typed, only the dot is named: letters, digits, blanks and parentheses are
        // accepted.
        QCOMPARE(refusal->text(), l.jobNameHasCharacters(QStringLiteral("\".\"")));
        name->clear();
        // insert() puts in all 100 characters as one change, and would cut them if the field had a
        // shorter maximum length. The limit of 80 is therefore reported by the label and not
        // enforced by the field.
        name->insert(QString(100, u'a')); // a paste
        QCOMPARE(name->text(), QString(100, u'a'));
        QCOMPARE(refusal->text(), l.jobNameTooLong(80));
        name->clear();
        QTest::keyClicks(name, QStringLiteral("My job (x)"));
        QVERIFY(!refusal->isVisibleTo(dlg.get()));
        QCOMPARE(dlg->state().jobName, QStringLiteral("My job (x)"));
        // Each refused character is quoted and listed in the order it appears; the underscore and
        // the hyphen in the same name pass.
        QCOMPARE(SyncJobState::jobNameRefusal(QStringLiteral("a/b:c*d_e-f")),
                 l.jobNameHasCharacters(QStringLiteral("\"/\", \":\", \"*\"")));
    }

    void remoteDisplay() {
        // A drive root loses its ":/" for display, while a named remote is shown unchanged.
        QCOMPARE(SyncJobState::displayRemoteName(QStringLiteral("C:/")), QStringLiteral("C"));
        QCOMPARE(SyncJobState::displayRemoteName(QStringLiteral("gdrive")), QStringLiteral("gdrive"));
        m_tabs.setTabInfo(0, QStringLiteral("C:/"), QStringLiteral("Users"));
        auto dlg = editor();
        auto* row = step<StorageStep>(*dlg, 1)->findChild<QWidget*>(QStringLiteral("sourceRow"));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("remotePath"))->toolTip(), QStringLiteral("C:/Users"));
        // A local folder of a server that is not Windows reads as the user knows it.
        m_tabs.setTabInfo(0, QStringLiteral("/"), QStringLiteral("/home/ann/docs"));
        // A second editor is needed because the first has already taken its folders from the tabs.
        auto local = editor();
        auto* localRow = step<StorageStep>(*local, 1)->findChild<QWidget*>(QStringLiteral("sourceRow"));
        auto* where = localRow->findChild<QLabel*>(QStringLiteral("remotePath"));
        // The remote "/" is not put in front of a path that already starts with a slash, so no
        // "//home" appears.
        QCOMPARE(where->toolTip(), QStringLiteral("/home/ann/docs"));
        QCOMPARE(where->text(), QStringLiteral("/home/ann/docs"));
    }

    // Further destinations and two-way sync exclude each other. The test goes round the whole
    // circle: adding a destination disables the two-way choice, removing the last one enables it
    // again, and choosing two-way disables the add button.
    void destinationsAndDirection() {
        auto dlg = editor();
        auto* storage = step<StorageStep>(*dlg, 1);
        m_picks = {folder(QStringLiteral("/"), QStringLiteral("backup"))};
        QTest::mouseClick(storage->addDestinationButton(), Qt::LeftButton);
        // Polled, because the picker is a coroutine and its answer may arrive after the click has
        // returned.
        QTRY_COMPARE(dlg->state().additionalDestinations.size(), 1);
        QCOMPARE(dlg->state().additionalDestinations[0].path, QStringLiteral("/backup"));
        QCOMPARE(storage->destinationRows().size(), 1);
        QVERIFY(!storage->bidirectionChoice()->isEnabled());
        // The same folder again is listed twice; a picker closed without a choice adds nothing.
        m_picks = {folder(QStringLiteral("/"), QStringLiteral("backup"))};
        QTest::mouseClick(storage->addDestinationButton(), Qt::LeftButton);
        QTRY_COMPARE(dlg->state().additionalDestinations.size(), 2);
        // m_picks is empty by now, the second click having taken its only entry, so this picker
        // answers with null.
        QTest::mouseClick(storage->addDestinationButton(), Qt::LeftButton);
        // Nothing is expected to change, so there is no condition to poll for. The short wait
        // gives a row added by mistake the time to turn up before the count is compared.
        QTest::qWait(20);
        QCOMPARE(dlg->state().additionalDestinations.size(), 2);
        // Select on a further destination replaces it.
        m_picks = {folder(QStringLiteral("s3"), QStringLiteral("bucket"))};
        // This is the second row, index 1, so the change must land in the same index of the state
        // and leave the first destination alone.
        QTest::mouseClick(storage->destinationRows()[1]->findChild<CustomFilledButton*>(QStringLiteral("selectButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(dlg->state().additionalDestinations[1].remote, QStringLiteral("s3"));
        // Removing row 0 moves the other one up to index 0, so the same index serves twice. The
        // rows are asked for anew in each round, since a row's widget may not survive a removal.
        for (int i = 0; i < 2; ++i)
            QTest::mouseClick(storage->destinationRows()[0]->findChild<CustomFilledButton*>(QStringLiteral("removeButton")),
                              Qt::LeftButton);
        QVERIFY(dlg->state().additionalDestinations.isEmpty());
        QVERIFY(storage->bidirectionChoice()->isEnabled());
        QTest::mouseClick(storage->bidirectionChoice(), Qt::LeftButton);
        // A syncDirection of 1 is the two-way setting here.
        QCOMPARE(dlg->state().config.syncDirection, 1);
        QVERIFY(!storage->addDestinationButton()->isEnabled());
        QCOMPARE(storage->notice()->text(), AppLocalizations::current().noticeBisync());
    }

    // The arrows set no lower bound, so 0 goes down to -1. Text that is not a number is left as it
    // is, and blanks around a number are ignored when reading it and gone from the result.
    void arrows_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("result");
        QTest::newRow("down from 0") << "0" << -1 << "-1";
        QTest::newRow("up from 64") << "64" << 1 << "65";
        QTest::newRow("not a number") << "abc" << 1 << "abc";
        QTest::newRow("blanks around") << " 7 " << 1 << "8";
    }
    void arrows() {
        QFETCH(QString, text);
        QFETCH(int, delta);
        QFETCH(QString, result);
        auto dlg = editor();
        auto* adv = step<AdvancedSettingsStep>(*dlg, 2);
        adv->numberFields()[0]->setText(text);
        // The arrows carry the same object names beside every number, so the search starts at the
        // field's own parent to reach the right pair.
        QTest::mouseClick(adv->numberFields()[0]->parentWidget()->findChild<QToolButton*>(
                              delta > 0 ? QStringLiteral("upArrow") : QStringLiteral("downArrow")),
                          Qt::LeftButton);
        QCOMPARE(adv->numberFields()[0]->text(), result);
        // The first number field is Transfers; the arrow has to change the state along with the
        // text, since the state is what gets saved.
        QCOMPARE(dlg->state().fields.transfers, result);
    }

    // Each number's arrows are named by what they do to which setting, by
    // Space as by a click: "Increase Transfers", never "up".
    void arrowsAreNamedBySetting() {
        auto dlg = editor();
        auto* adv = step<AdvancedSettingsStep>(*dlg, 2);
        const AppLocalizations& t = AppLocalizations::current();
        QSet<QString> names;
        for (QLineEdit* field : adv->numberFields()) {
            const QString setting = field->accessibleName();
            QVERIFY(!setting.isEmpty());
            auto* up = field->parentWidget()->findChild<QToolButton*>(QStringLiteral("upArrow"));
            auto* down = field->parentWidget()->findChild<QToolButton*>(QStringLiteral("downArrow"));
            QVERIFY(up && down);
            // Asked through the accessible interface, which is what a screen reader reads, and not
            // from the button's own properties.
            QCOMPARE(QAccessible::queryAccessibleInterface(up)->text(QAccessible::Name), t.increaseValue(setting));
            QCOMPARE(QAccessible::queryAccessibleInterface(down)->text(QAccessible::Name), t.decreaseValue(setting));
            names << t.increaseValue(setting) << t.decreaseValue(setting);
        }
        // The set drops duplicates, so its size is twice the number of fields only if no two
        // arrows share a name.
        QCOMPARE(names.size(), adv->numberFields().size() * 2); // each said apart
        adv->numberFields()[0]->setText(QStringLiteral("4"));
        auto* up = adv->numberFields()[0]->parentWidget()->findChild<QToolButton*>(QStringLiteral("upArrow"));
        // Space acts on a focused button, so this takes the keyboard's way to the same step: 4
        // becomes 5.
        up->setFocus(Qt::TabFocusReason);
        QTest::keyClick(up, Qt::Key_Space);
        QCOMPARE(adv->numberFields()[0]->text(), QStringLiteral("5"));
    }

    // Restoring defaults resets the numbers and the checksum flag but leaves resync, which belongs
    // to two-way sync, as the user set it.
    void restoreDefaultKeepsResync() {
        auto dlg = editor();
        auto* storage = step<StorageStep>(*dlg, 1);
        QTest::mouseClick(storage->bidirectionChoice(), Qt::LeftButton);
        auto* adv = step<AdvancedSettingsStep>(*dlg, 2);
        // isHidden() tells whether the row itself was hidden, so it works although the second step
        // is not the one on show.
        QVERIFY(!adv->resyncRow()->isHidden());
        adv->resyncBox()->setChecked(true);
        adv->checksumBox()->setChecked(true);
        adv->numberFields()[2]->setText(QStringLiteral("many"));
        QTest::mouseClick(adv->findChild<CustomFilledButton*>(QStringLiteral("restoreDefaultButton")), Qt::LeftButton);
        QCOMPARE(adv->numberFields()[2]->text(), QStringLiteral("8"));
        QVERIFY(!dlg->state().config.checkSumEnabled);
        QVERIFY(dlg->state().config.resyncEnabled);
        // One-way hides the bisync rows; the flags stay.
        QTest::mouseClick(storage->oneWayChoice(), Qt::LeftButton);
        // Hiding a row does not clear its flag, so switching back to two-way would find resync
        // still set.
        QVERIFY(adv->resyncRow()->isHidden());
        QVERIFY(adv->forceRow()->isHidden());
        QVERIFY(dlg->state().config.resyncEnabled);
    }

    // A limit's text and its checkbox are stored apart: text alone does not switch the limit on,
    // and ticking the box alone leaves the text empty. Text that is no number is kept as well.
    void limitFieldsAndFlagsAreIndependent() {
        auto dlg = editor();
        auto* f = step<FilterSettingsStep>(*dlg, 3);
        f->findChild<QLineEdit*>(QStringLiteral("maxSizeField"))->setText(QStringLiteral("abc"));
        f->findChild<QCheckBox*>(QStringLiteral("maxDepthBox"))->setChecked(true);
        QCOMPARE(dlg->state().maxSize, QStringLiteral("abc"));
        QVERIFY(!dlg->state().config.maxSizeEnabled);
        QVERIFY(dlg->state().config.maxDepthEnabled);
        QCOMPARE(dlg->state().maxDepth, QString());
    }

    void addAndRemovePatterns() {
        auto dlg = editor();
        auto* f = step<FilterSettingsStep>(*dlg, 3);
        SyncJobState& s = dlg->state();
        f->addField()->setText(QStringLiteral("*.iso"));
        f->addPattern();
        // Blanks are trimmed before the comparison, so this counts as the "*.iso" already there.
        // It is not added again, but the field is still cleared.
        f->addField()->setText(QStringLiteral("  *.iso "));
        f->addPattern();
        QCOMPARE(s.othersGroup->childNames(), QStringList{"*.iso"});
        QCOMPARE(f->addField()->text(), QString());
        // Adding a pattern opens the group so that the new entry can be seen; the entry itself
        // starts unchecked.
        QVERIFY(f->treeView()->isExpanded(f->treeModel()->indexOf(s.othersGroup.data())));
        QVERIFY(!s.othersGroup->children[0]->isChecked);
        // Empty text: one pattern with an empty name, then nothing more.
        f->addPattern();
        // The first empty pattern is accepted, and this second one is refused as a duplicate of
        // it.
        f->addPattern();
        QCOMPARE(s.othersGroup->childNames(), QStringList({"*.iso", ""}));
        f->treeModel()->remove(f->treeModel()->indexOf(s.othersGroup->children[1].data()));
        QCOMPARE(s.othersGroup->childNames(), QStringList{"*.iso"});
        // A tap on a box follows the tree's rules and shows the partial state.
        FilterTreeNodePtr music = find(s.filterTreeNodes, QStringLiteral("Music"));
        // Only the child is set. The model has to work out its parent "Music", which turns partly
        // checked because its other patterns are not.
        const QModelIndex mp3 = f->treeModel()->indexOf(find(s.filterTreeNodes, QStringLiteral("*.mp3")).data());
        f->treeModel()->setData(mp3, Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(f->treeModel()->indexOf(music.data()).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    }

    // A checked "Others" group without patterns excludes nothing.
    void checkedEmptyOthersAddsNoPattern() {
        auto dlg = editor();
        SyncJobState& s = dlg->state();
        s.toggleFilterNode(*s.othersGroup);
        JobConfig c;
        QVERIFY(c.applyEditorFields(s.fields, s.filterTreeNodes, s.othersGroup.data()));
        QVERIFY(!c.excludeRulesEnabled.contains(QStringLiteral("Others")));
        // The ten are the rules a new editor has checked by default; the checked group adds
        // neither its own name nor an empty entry.
        QCOMPARE(c.excludeRulesEnabled.size(), 10);
    }

    // Enabled rules are matched to the tree by name. One stored "*.pdf" therefore checks both the
    // built-in pattern and the user's own, which leaves "Document" partial while the group of own
    // patterns is full.
    void loadingStoredFilters_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("checked"); // checked leaves, breadth first
        QTest::addColumn<QStringList>("indeterminate");
        QTest::newRow("mp3") << R"({"excludeRules":[],"excludeRulesEnabled":["*.mp3"]})" << QStringList{"*.mp3"}
                             << QStringList{"Music"};
        QTest::newRow("pdf in both places") << R"({"excludeRules":["*.pdf"],"excludeRulesEnabled":["*.pdf"]})"
                                            << QStringList({"*.pdf", "*.pdf"}) << QStringList({"Document"});
        // An empty list means that nothing is excluded, which differs from a record without the
        // key, as in the next row, where the defaults apply.
        QTest::newRow("empty list: nothing") << R"({"excludeRules":[],"excludeRulesEnabled":[]})" << QStringList{}
                                             << QStringList{};
        QTest::newRow("missing key: the defaults") << R"({"excludeRules":["x"]})"
                                                   << enabledFilterRules(clonedFilters()) << QStringList{};
    }
    void loadingStoredFilters() {
        QFETCH(QString, record);
        QFETCH(QStringList, checked);
        QFETCH(QStringList, indeterminate);
        auto dlg = editor(SyncJobDlgType::edit);
        SyncJobState& s = dlg->state();
        QCOMPARE(s.config.loadJsonText(record), JobConfig::LoadResult::Loaded);
        // Loading fills only the config. This carries the rules over to the tree, so it has to
        // follow the load and come before the tree is read.
        s.applyLoadedFilters();
        QCOMPARE(enabledFilterRules(s.filterTreeNodes), checked);
        QStringList partial;
        // Only the top groups are looked at, which is where the expected partial names are.
        for (const FilterTreeNodePtr& n : s.filterTreeNodes)
            if (n->indeterminate)
                partial << n->name;
        QCOMPARE(partial, indeterminate);
        // Saving it unchanged stores the same list.
        JobConfig c;
        // Saved into a fresh config, so what is compared comes from the tree and is not left over
        // from loading. The "*.pdf" found in two places is stored twice.
        QVERIFY(c.applyEditorFields(s.fields, s.filterTreeNodes, s.othersGroup.data()));
        QCOMPARE(c.excludeRulesEnabled, checked);
    }

    // Guards against editors sharing filter nodes: a rule switched off or a pattern added in one
    // must not show in the next, which needs its own copy of the tree.
    void twoEditorsInARowStartAlike() {
        auto first = editor();
        SyncJobState& a = first->state();
        a.toggleFilterNode(*find(a.filterTreeNodes, QStringLiteral("Box Docs")));
        a.othersInput = QStringLiteral("*.tmp");
        a.addOthersFilter();
        first.reset();
        auto second = editor();
        SyncJobState& b = second->state();
        QVERIFY(find(b.filterTreeNodes, QStringLiteral("Box Docs"))->isChecked);
        QVERIFY(b.othersGroup->children.isEmpty());
        QCOMPARE(enabledFilterRules(b.filterTreeNodes), enabledFilterRules(clonedFilters()));
        QCOMPARE(b.fields.transfers, QStringLiteral("4"));
    }

    // The three steps with a further destination and an own pattern, shown in
    // the program's window in each theme and language (grabs/step<n>-<row>.png):
    // what a user would notice is checked on each, also after the theme changes
    // with the editor open (the system's colour scheme can change at any time).
    void steps_data() { addThemeLanguageGrabRows(); }
    void steps() {
        QFETCH(bool, dark);
        QFETCH(int, language);
        // This editor is opened by SyncJobDlg::show() without m_tabs, so its folders have to be in
        // the shared TabConfig before it opens.
        TabConfig::instance().setTabInfo(0, QStringLiteral("gdrive"), QStringLiteral("Projects/2026"));
        TabConfig::instance().setTabInfo(1, QStringLiteral("/"), QStringLiteral("home/me/backup"));
        ShownThemedRoot shown(dark, UILanguage(language));
        ThemedRoot& themed = shown.themed;
        Nuvora& root = themed.root;
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // The test does not own this dialog, so it holds a QPointer, which turns null if the
        // dialog is deleted.
        QPointer<SyncJobDlg> dlg = SyncJobDlg::show(nullptr, pickingActions(), {.dlgType = SyncJobDlgType::add});
        QVERIFY(dlg);
        // The state is changed directly and not through the widgets, so the view does not show
        // this until showStep() refreshes it.
        dlg->state().additionalDestinations.append({QStringLiteral("C:/"), QStringLiteral("/mirror"), {}});
        dlg->state().othersInput = QStringLiteral("*.iso");
        dlg->state().addOthersFilter();
        // Rows a step builds anew show once the event loop turns.
        const auto rowsShown = [&dlg] {
            auto* storage = qobject_cast<StorageStep*>(dlg->stepContent(1));
            const QList<QWidget*> rows = storage->destinationRows();
            return rows.size() == 1 && rows[0]->isVisible() && storage->addDestinationButton()->isVisible() &&
                   storage->findChild<QWidget*>(QStringLiteral("sourceRow"))->isVisible();
        };
        // selectStep() changes the state and refresh() brings the view in line. The filter tree is
        // reloaded to pick up the pattern added behind its back, and groups are expanded after
        // that, because a model reset collapses a tree view.
        const auto showStep = [&dlg](int n) {
            dlg->state().selectStep(n);
            dlg->refresh();
            if (n == 3) {
                auto* filters = qobject_cast<FilterSettingsStep*>(dlg->stepContent(3));
                filters->treeModel()->reload();
                filters->treeView()->expand(filters->treeModel()->index(0, 0));
                filters->treeView()->expand(filters->treeModel()->indexOf(dlg->state().othersGroup.data()));
            }
        };
        for (int n = 1; n <= 3; ++n) {
            showStep(n);
            // The rows are waited for on the storage step only; reading or grabbing it sooner
            // could catch it half built.
            QTRY_VERIFY(dlg->stepContent(n)->isVisible() && (n != 1 || rowsShown()));
            TRY_VERIFY_READABLE(&root);
            QVERIFY(uitest::saveGrab(&root, QStringLiteral("step%1").arg(n)));
        }
        // The filter groups' funnels stand out 3:1 from the tree they are drawn on.
        {
            // The loop ended on step 3, so the tree is on screen and can be grabbed.
            auto* filters = qobject_cast<FilterSettingsStep*>(dlg->stepContent(3));
            const QIcon funnel = filters->treeModel()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
            const QImage drawn = funnel.pixmap(QSize(20, 20), 2.0).toImage();
            QColor ink;
            // Takes the first fully opaque pixel, since the smoothed edge pixels are partly
            // transparent and would give a paler colour than the funnel's.
            for (int y = 0; y < drawn.height() && !ink.isValid(); ++y)
                for (int x = 0; x < drawn.width() && !ink.isValid(); ++x)
                    if (drawn.pixelColor(x, y).alpha() == 255)
                        ink = drawn.pixelColor(x, y);
            QVERIFY(ink.isValid());
            const QImage view = filters->treeView()->viewport()->grab().toImage();
            // The background is taken to be the most frequent colour in the tree's picture, so
            // text and icons do not sway it.
            QHash<QRgb, int> counts;
            for (int y = 0; y < view.height(); ++y)
                for (int x = 0; x < view.width(); ++x)
                    ++counts[view.pixel(x, y)];
            QRgb background = 0;
            // The starting value 0 is normally not among the colours counted, so the first entry
            // replaces it; after that only a higher count does.
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (!counts.contains(background) || it.value() > counts.value(background))
                    background = it.key();
            const double ratio = uitest::contrastRatio(ink, QColor::fromRgb(background));
            QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("funnel %1 on %2: %3:1")
                                                  .arg(ink.name(), QColor::fromRgb(background).name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        // The other theme and back to the row's, with the editor open.
        themed.settings.updateThemeMode(dark ? ThemeMode::light : ThemeMode::dark);
        // Ends on the theme the row began with, after two changes. A widget that followed only one
        // of them, or kept old colours, would be left with text that cannot be read. No pictures
        // are saved this time.
        themed.settings.updateThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        for (int n = 1; n <= 3; ++n) {
            showStep(n);
            QTRY_VERIFY(dlg->stepContent(n)->isVisible() && (n != 1 || rowsShown()));
            TRY_VERIFY_READABLE(&root);
        }
    }
};

QTEST_MAIN(TestJobEditorSteps)
#include "tst_job_editor_steps.moc"
