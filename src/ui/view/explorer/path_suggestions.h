#pragma once
// The path field of an explorer tab. Enter goes to the typed folder once the
// server has confirmed that it exists. While the user types a path holding a
// "/", a floating list under the field offers the subfolders of the folder typed
// so far, filtered by the partial name after the last "/", driven by mouse or
// arrow keys. The list never takes the focus from the field.

#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class ExplorerView;
class QKeyEvent;
class QLineEdit;
class QListView;
class SuggestionListModel;

class PathSuggestions : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 200;
    static constexpr int kFocusRecheckMs = 200;
    static constexpr int kOverlayWidth = 300;
    static constexpr int kOverlayOffset = 40;   // below the field's top edge
    static constexpr int kOverlayMaxHeight = 300;
    static constexpr int kRowHeight = 32;
    static constexpr int kNotFoundMessageMs = 2000;

    // Starts a single-shot wait of `ms`, then calls `fire`. Tests install one
    // that runs the waits by hand; an empty one restores the real timers.
    using Scheduler = std::function<void(int ms, std::function<void()> fire)>;
    static void setScheduler(Scheduler scheduler);

    // Attaches to the view's path field (the view owns this object).
    explicit PathSuggestions(ExplorerView* view);
    ~PathSuggestions() override;

    bool overlayShown() const { return m_overlayShown; }
    QWidget* overlay() const { return m_overlay; }
    QListView* suggestionList() const { return m_list; }
    QList<FileItemPtr> suggestions() const;
    int highlightedIndex() const;
    bool fetchInProgress() const { return m_fetching; }

    // Lists the folder typed so far and shows its matching subfolders; a call
    // made while a listing runs is dropped.
    QCoro::Task<void> showFolderPopup();
    // Goes to the folder written in `text`; nothing for an empty text or the
    // folder shown now. A missing folder puts the shown path back with a message.
    QCoro::Task<void> handlePathChange(QString text);
    // Chooses a suggestion: replaces the partial name with it and goes there.
    void selectSuggestion(const FileItemPtr& folder);
    // Hides the list (harmless when none is shown).
    void removeOverlay();

    // The field's text after choosing the folder `name` while it reads `text`.
    static QString textAfterChoosing(const QString& text, const QString& name);
    // A typed path split into the folder to list and the partial name after
    // its last "/" (one leading "/" dropped first).
    struct TypedPath {
        QString parent;
        QString partial;
    };
    static TypedPath splitTypedPath(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    void onDebounce(quint64 generation, const QString& text);
    void onFocusRecheck();
    bool handleKey(QKeyEvent* e);
    void arrowDown();
    void arrowUp();
    void scrollToHighlighted();
    void showOverlay(QList<FileItemPtr> suggestions);
    void placeOverlay();
    void setFieldText(const QString& text);
    void restoreFieldLater();
    QString selectedPath() const;
    void schedule(int ms, std::function<void()> fire);

    ExplorerView* m_view;
    QLineEdit* m_field;
    QPointer<QWidget> m_overlay;  // lives in the field's window
    QListView* m_list = nullptr;
    SuggestionListModel* m_model = nullptr;
    bool m_overlayShown = false;
    bool m_fetching = false;
    bool m_muted = false;          // text set by this object itself
    bool m_focusClicked = false;   // the field took the focus from a click in it
    quint64 m_debounceGeneration = 0;
};
