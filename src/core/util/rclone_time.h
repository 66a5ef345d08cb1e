#pragma once
// rclone's times in its JSON answers.

#include <QDateTime>
#include <QString>

#include <optional>

// rclone's time ("2026-12-14T12:53:13.620695975Z", or with an offset such as
// "+01:00") to the millisecond: Qt reads at most milliseconds, so the rest of
// the fraction goes. Invalid when unreadable or absent.
QDateTime rcloneTime(const QString& text);
QDateTime rcloneTime(const std::optional<QString>& text);
