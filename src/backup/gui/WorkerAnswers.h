#pragma once
// Questions to the file system that may not answer (a share or a mount that hangs) asked on threads of
// their own, and their answers delivered to a receiver on the window's thread.
//
// A worker cannot be stopped: it owns what it uses and may outlive the window. When the receiver goes,
// answers that come later are dropped; a worker that is about to finish is waited for a moment, so that
// it does not run on while the program ends, and one that hangs is left behind.
//
//   TWorkerAnswers Answers{receiver};
//   Answers.Run([path] { return Ask(path); },
//               [receiver](const TFacts& facts) { receiver->Answered(facts); });

#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class TWorkerAnswers
{
public:
    explicit TWorkerAnswers(QObject* receiver) : FMailbox(std::make_shared<TMailbox>())
    {
        FMailbox->Receiver = receiver;
    }
    TWorkerAnswers(const TWorkerAnswers&) = delete;
    TWorkerAnswers& operator=(const TWorkerAnswers&) = delete;
    ~TWorkerAnswers() { Close(); }

    // Drops the answers still to come and waits up to FinishWait for the workers under way.
    void Close()
    {
        std::unique_lock<std::mutex> lock(FMailbox->Lock);
        FMailbox->Receiver = nullptr;
        FMailbox->Finished.wait_for(lock, FinishWait, [this] { return FMailbox->Running == 0; });
    }

    // Runs ask() on a thread of its own; deliver(answer) then runs on the receiver's thread, unless the
    // receiver went meanwhile. ask must not throw.
    template <typename Ask, typename Deliver> void Run(Ask ask, Deliver deliver)
    {
        std::shared_ptr<TMailbox> mailbox = FMailbox;
        {
            const std::lock_guard<std::mutex> lock(mailbox->Lock);
            if (!mailbox->Receiver)
                return;
            ++mailbox->Running;
        }
        std::thread([mailbox, ask = std::move(ask), deliver = std::move(deliver)]() mutable {
            {
                auto answer = ask();
                Deliver handOver = std::move(deliver);
                {
                    // what the question used goes before the worker counts as finished
                    [[maybe_unused]] const Ask used = std::move(ask);
                }
                const std::lock_guard<std::mutex> lock(mailbox->Lock);
                if (QObject* receiver = mailbox->Receiver)
                    QMetaObject::invokeMethod(
                        receiver,
                        [handOver = std::move(handOver), answer = std::move(answer)]() mutable {
                            handOver(answer);
                        },
                        Qt::QueuedConnection);
            }
            const std::lock_guard<std::mutex> lock(mailbox->Lock);
            --mailbox->Running;
            mailbox->Finished.notify_all();
        }).detach();
    }

    // The workers under way.
    int Running() const
    {
        const std::lock_guard<std::mutex> lock(FMailbox->Lock);
        return FMailbox->Running;
    }

    // How long the receiver's end waits for workers under way.
    static constexpr std::chrono::seconds FinishWait{2};

private:
    struct TMailbox
    {
        std::mutex Lock;
        std::condition_variable Finished;
        QObject* Receiver = nullptr;
        int Running = 0;
    };
    std::shared_ptr<TMailbox> FMailbox;
};
