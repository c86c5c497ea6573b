#pragma once
// Stand-ins for a window's connection to the scheduler daemon: the task store of the test's sandbox,
// or a daemon that does not run. Assign them to a window's ConnectScheduler.

#include <memory>

#include "scheduling/WinTask.h"
#include "scheduling/WinTaskScheduler.h"

// Connects to the task store below the sandbox's XDG folders in place of the daemon.
inline HRESULT SandboxStore(std::unique_ptr<TWinTaskScheduler>& s)
{
    s = std::make_unique<TWinTaskScheduler>();
    return s->Init();
}

// The daemon is not running: no scheduler object.
inline HRESULT NoScheduler(std::unique_ptr<TWinTaskScheduler>& s)
{
    s.reset();
    return SCHED_E_SERVICE_NOT_RUNNING;
}
