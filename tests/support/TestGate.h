#pragma once
// A call that hangs on one key until the test lets it go, like a share or a mount that does not
// answer; the other keys pass at once.
//
//   TTestGate gate;
//   gate.Block(path);
//   form.SetFolderLister(... return gate.Pass(path, [&] { return disk.ListFolders(path); }); ...);
//   ASSERT_TRUE(WaitFor([&] { return gate.Waiting == 1; }));   // the call hangs now
//   gate.Release();

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

class TTestGate
{
public:
    // Calls with this key wait from now on until Release.
    void Block(std::string key)
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FBlocked = std::move(key);
        FReleased = false;
    }
    // Lets the waiting calls and those to come go on (from any thread).
    void Release()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FReleased = true;
        FOpen.notify_all();
    }
    // Waits while key is blocked, then does the work; Done counts the calls that returned.
    template <typename Work> auto Pass(const std::string& key, Work work)
    {
        {
            std::unique_lock<std::mutex> lock(FLock);
            if (!FBlocked.empty() && key == FBlocked) {
                ++Waiting;
                FOpen.wait(lock, [this] { return FReleased; });
                --Waiting;
            }
        }
        auto result = work();
        ++Done;
        return result;
    }
    std::atomic<int> Waiting{0}; // calls that wait now
    std::atomic<int> Done{0};    // calls that returned

private:
    std::mutex FLock;
    std::condition_variable FOpen;
    std::string FBlocked;
    bool FReleased = false;
};
