#pragma once
// A clash asker for tests: answers every question with what the test set, and
// keeps what was asked and what it was told of failed checks.

#include "controller/name_clash.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

class ScriptedAsker : public ClashAsker {
public:
    std::optional<ClashChoice> answer;
    QList<ClashQuestion> asked;
    QStringList failures;  // "folder | reason"
    QCoro::Task<std::optional<ClashChoice>> ask(ClashQuestion q) override {
        asked << q;
        std::optional<ClashChoice> given = answer;
        co_return given;
    }
    void checkFailed(QString folder, QString reason) override { failures << folder + " | " + reason; }
};
