#pragma once
// The keyboard's copy, cut and paste requests to the explorer. The window's key
// handler sets a flag; the file list or folder tree under the pointer carries
// the request out after the frame and resets the flags.

#include <QObject>

struct CopyCutPasteState {
    bool isCopyPressed = false;  // Ctrl+C not yet acted on
    bool isCutPressed = false;   // Ctrl+X not yet acted on
    bool isPastePressed = false; // Ctrl+V not yet acted on
    bool isCopyWaiting = false;  // a key copy or cut is waiting for its paste

    bool operator==(const CopyCutPasteState&) const = default;
};

class CopyCutPasteStateNotifier : public QObject {
    Q_OBJECT
public:
    explicit CopyCutPasteStateNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const CopyCutPasteState& state() const { return m_state; }

    // Each sets its one flag and keeps the others.
    void setCopyPressed();
    void setCutPressed();
    void setPastePressed();
    void setCopyWaiting();
    // All four flags false.
    void resetState();

signals:
    void changed();

private:
    void replace(CopyCutPasteState next);
    CopyCutPasteState m_state;
};

// The program's one store (copyCutPasteStateProvider).
CopyCutPasteStateNotifier& copyCutPasteStateProvider();
