#pragma once
// Cutting the top-level JSON objects out of a text in which rclone wrote
// several of them one after another (a "core/command" stream, JSON log lines).

#include <QStringList>

// The top-level objects in the order found. Braces inside JSON strings
// (escaped quotes included) do not count; text between objects is skipped; an
// object not closed by the end of the text is left out. A stray "}" outside
// any object lowers the depth below zero, so no later object is taken.
QStringList extractJsonStrings(const QString& text);
