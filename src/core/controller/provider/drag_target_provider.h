#pragma once
// The folder the current drag would drop into (dragTargetProvider): set by the
// drop targets as a drag enters them, none where the drag cannot be dropped.
// The drag feedback follows it.

#include "model/file_item.h"

#include <QObject>

class DragTargetNotifier : public QObject {
    Q_OBJECT
public:
    explicit DragTargetNotifier(QObject* parent = nullptr) : QObject(parent) {}

    const FileItemPtr& state() const { return m_target; }
    // Tells the watchers when the target is another record.
    void setTarget(FileItemPtr target);

signals:
    void changed();

private:
    FileItemPtr m_target;
};

// The program's one store.
DragTargetNotifier& dragTargetProvider();
