#pragma once
// The remote manager: every remote of the selected server as a card in a grid
// of three, and a last tile that opens the wizard for a new remote. It loads the
// remote list when it opens and rebuilds whenever the list is fetched again
// (once a button of the grid held down is let go), the keys staying where they were.

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;

class RemoteManagerDialog : public QWidget {
    Q_OBJECT
public:
    // Opens the manager on the dialog layer and returns at once.
    static QPointer<RemoteManagerDialog> show();

    explicit RemoteManagerDialog(QWidget* parent = nullptr);
    QScrollArea* grid() const { return m_scroll; }
    // What went wrong with the last load of the remote list (hidden while none did).
    QLabel* refusal() const { return m_refusal; }
    // The cards and the add tile, in order.
    QList<QWidget*> tiles() const { return m_tiles; }
    // Fetches the remote list again (nothing starts while a fetch runs).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // A turn of the list: the grid is rebuilt now, or once a button held down is let go.
    void listChanged();
    void rebuildOnceReleased();
    // The button of the grid held down now (by Space or the mouse), or null.
    QAbstractButton* heldButton() const;
    void rebuild();
    void placeTiles();
    QWidget* buildNewRemotePanel();

    QScrollArea* m_scroll = nullptr;
    QLabel* m_refusal = nullptr;
    QWidget* m_gridBox = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<QWidget*> m_tiles;
    bool m_rebuildPending = false;
};
