#pragma once
// What reached a stub usage-report server: each upload's body is a
// gzip-compressed JSON array of event records.

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QList>

// The records of one upload body; empty when it is not a gzip-compressed array.
QList<nlohmann::ordered_json> usageEventsOf(const QByteArray& body);
