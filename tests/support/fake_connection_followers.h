#pragma once
// Connection followers for tests: each step is a function the test may
// replace; by default the remote list loads (true) and the rest does nothing.
// Counts how often each step was asked for.

#include "controller/connection_followers.h"

#include <functional>

struct FakeConnectionFollowers final : ConnectionFollowers {
    std::function<QCoro::Task<bool>()> remoteList = []() -> QCoro::Task<bool> { co_return true; };
    std::function<QCoro::Task<void>()> providers = []() -> QCoro::Task<void> { co_return; };
    std::function<QCoro::Task<void>()> mountOptions = []() -> QCoro::Task<void> { co_return; };
    std::function<void()> reschedule = [] {};
    std::function<QCoro::Task<void>(QString, QString)> rename = [](QString, QString) -> QCoro::Task<void> { co_return; };
    std::function<QCoro::Task<void>(QString)> remove = [](QString) -> QCoro::Task<void> { co_return; };

    int remoteListLoads = 0;
    int providerLoads = 0;
    int mountOptionLoads = 0;
    int reschedules = 0;

    QCoro::Task<bool> reloadRemoteList() override {
        ++remoteListLoads;
        auto f = remoteList; // kept while it runs: the test may replace it meanwhile
        co_return co_await f();
    }
    QCoro::Task<void> reloadProviders() override {
        ++providerLoads;
        auto f = providers;
        co_await f();
    }
    QCoro::Task<void> reloadMountOptions() override {
        ++mountOptionLoads;
        auto f = mountOptions;
        co_await f();
    }
    void rescheduleTasks() override {
        ++reschedules;
        reschedule();
    }
    QCoro::Task<void> renameJobs(QString oldName, QString newName) override {
        auto f = rename;
        co_await f(oldName, newName);
    }
    QCoro::Task<void> deleteJobs(QString name) override {
        auto f = remove;
        co_await f(name);
    }
};
