#pragma once
// A test server script of tests/fixtures started with python3 on 127.0.0.1: it gets a folder of its own
// as its argument, writes one line of JSON with its listeners' ports to standard output when it is
// ready, and ends when its standard input closes or on SIGTERM.

#include <sys/types.h>

#include <map>
#include <string>

class FixtureProcess
{
public:
    FixtureProcess() = default;
    ~FixtureProcess() { Stop(); }
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    void Stop();

    // The port of a listener named in the script's first line; 0 when there is none.
    int Port(const std::string& name) const;
    const std::string& Folder() const { return FFolder; }

    std::string Error;

protected:
    // Starts script (a path below tests/fixtures/) with a new folder /tmp/vastrel-<tag>-XXXXXX; false
    // (with the reason in Error, naming what) when it does not come up.
    bool StartScript(const std::string& script, const std::string& tag, const std::string& what);
    std::string FFolder;

private:
    pid_t FOwner = -1;
    pid_t FPid = -1;
    int FStdin = -1;
    std::map<std::string, int> FPorts;
};

// The folder of the fixture scripts of a kind ("http", "smtp"), with "/" at the end.
std::string FixtureDir(const std::string& kind);
