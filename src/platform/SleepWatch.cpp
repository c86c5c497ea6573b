#include "platform/SleepWatch.h"

#include <cstring>
#include <systemd/sd-bus.h>

namespace {

const char* const Login1 = "org.freedesktop.login1";

std::string BusError(const char* what, int r, const sd_bus_error& error)
{
    return std::string(what) + ": " + (error.message ? error.message : std::strerror(-r));
}

int Signal(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    int sleeping = 0;
    auto* self = static_cast<TSleepWatch*>(userdata);
    if (sd_bus_message_read(m, "b", &sleeping) >= 0 && self->OnSleep)
        self->OnSleep(sleeping != 0);
    return 0;
}

} // namespace

TSleepWatch::~TSleepWatch()
{
    if (FBus)
        sd_bus_flush_close_unref(FBus);
}

std::unique_ptr<TSleepWatch> TSleepWatch::Open(std::string& failure)
{
    std::unique_ptr<TSleepWatch> w(new TSleepWatch);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_open_system(&w->FBus);
    if (r < 0) {
        w->FBus = nullptr;
        failure = BusError("system bus", r, error);
        return nullptr;
    }
    // logind itself must be there, not only the bus
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(w->FBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &reply, "s", Login1);
    int owned = 0;
    if (r >= 0)
        r = sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    if (r < 0 || !owned) {
        failure = r < 0 ? BusError("system bus", r, error) : std::string("logind is not running");
        sd_bus_error_free(&error);
        return nullptr;
    }
    r = sd_bus_match_signal(w->FBus, nullptr, Login1, "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", &Signal, w.get());
    if (r < 0) {
        failure = BusError("PrepareForSleep", r, error);
        sd_bus_error_free(&error);
        return nullptr;
    }
    sd_bus_error_free(&error);
    return w;
}

int TSleepWatch::Fd() const
{
    return FBus ? sd_bus_get_fd(FBus) : -1;
}

void TSleepWatch::Process()
{
    while (FBus && sd_bus_process(FBus, nullptr) > 0) {
    }
}
