#pragma once
// Tells when the computer goes to sleep and when it wakes up again: logind's PrepareForSleep signal on
// the system bus (true before the system suspends, false after it resumed). The owner polls Fd() in its
// event loop and calls Process() when it is readable; the handler runs inside Process().

#include <functional>
#include <memory>
#include <string>

struct sd_bus;

class TSleepWatch
{
public:
    ~TSleepWatch();
    TSleepWatch(const TSleepWatch&) = delete;
    TSleepWatch& operator=(const TSleepWatch&) = delete;

    // Connects to the system bus and listens for the signal; nullptr when the bus or logind does not
    // answer, with failure saying why.
    static std::unique_ptr<TSleepWatch> Open(std::string& failure);

    // The descriptor to wait on for reading.
    int Fd() const;
    // Reads what arrived and calls OnSleep for each signal.
    void Process();
    // sleeping: true before the suspend, false after the resume.
    std::function<void(bool sleeping)> OnSleep;

private:
    TSleepWatch() = default;
    sd_bus* FBus = nullptr;
};
