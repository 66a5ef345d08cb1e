#pragma once
// The program's own log in a dialog: newest entries first, each on a card,
// in dark colours, following new entries as they come.

#include <QAbstractListModel>
#include <QListView>
#include <QVector>

#include "util/log.h"

class Logger;

// The log's entries, newest first.
class LogEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogEntryModel(Logger& logger, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const LogEntry& entry(int row) const { return m_entries.at(m_entries.size() - 1 - row); }

private:
    void add(const LogEntry& e);
    QVector<LogEntry> m_entries; // oldest first
};

// The log viewer: cards on a dark background (FF212121, cards FF313131, white text).
class LogView : public QListView {
    Q_OBJECT
public:
    explicit LogView(Logger& logger, QWidget* parent = nullptr);
    LogEntryModel* entryModel() const { return m_model; }

private:
    LogEntryModel* m_model;
};

// Opens the "Application Log" dialog and returns at once.
void openLogView();
