// Runs a piece of work on Qt's thread pool and hands its result, or its failure as a sentence,
// back to the window's thread, so that the window never waits on a file.
#pragma once

#include "MemoryBook.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

template <typename T> struct Outcome {
    std::optional<T> value; // empty on failure
    QString error;          // the sentence to show on failure
};

// done(Outcome<T>) runs on the owner's thread once the work has ended; not at all when the owner
// is gone by then.
template <typename Work, typename Done> void runOffThread(QObject* owner, Work work, Done done) {
    using T = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Outcome<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, done = std::move(done)]() mutable {
                         Outcome<T> outcome = watcher->result();
                         watcher->deleteLater();
                         done(std::move(outcome));
                     });
    watcher->setFuture(QtConcurrent::run([work = std::move(work)]() mutable -> Outcome<T> {
        try {
            return {work(), {}};
        } catch (const MemoryError& error) {
            return {std::nullopt, error.sentence()};
        } catch (const std::exception& error) {
            return {std::nullopt, QString::fromLocal8Bit(error.what())};
        } catch (...) {
            return {std::nullopt, QStringLiteral("Неизвестная ошибка.")};
        }
    }));
}
