#include "support/Servers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include "support/Shell.h"

bool ServersRequired()
{
    const char* value = std::getenv("VASTREL_REQUIRE_SERVERS");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

std::string MountTmpfs(const std::string& folder)
{
    if (::geteuid() != 0)
        return "mounting a tmpfs needs root";
    if (::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0)
        return "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
    return {};
}

TBtrfsVolume::TBtrfsVolume(const std::string& folder)
    : FImage(folder + "/btrfs.img"), FMount(folder + "/btrfs")
{
    if (::geteuid() != 0) {
        FSkipReason = "mounting a btrfs image needs root";
        return;
    }
    ShellResult tools = RunShell("command -v mkfs.btrfs && command -v btrfs");
    if (tools.exitCode != 0) {
        FSkipReason = "btrfs-progs are not installed (mkfs.btrfs, btrfs)";
        return;
    }
    ShellResult made = RunShell("mkdir -p " + ShellQuote(FMount) + " && truncate -s 256M " +
                                ShellQuote(FImage) + " && mkfs.btrfs -q " + ShellQuote(FImage));
    if (made.exitCode != 0) {
        FSkipReason = "cannot make a btrfs image: " + made.output;
        return;
    }
    ShellResult mounted = RunShell("mount -o loop " + ShellQuote(FImage) + " " + ShellQuote(FMount));
    if (mounted.exitCode != 0) {
        FSkipReason = "cannot mount a btrfs image on a loop device: " + mounted.output;
        return;
    }
    FMounted = true;
}

TBtrfsVolume::~TBtrfsVolume()
{
    if (FMounted)
        RunShell("umount " + ShellQuote(FMount) + " || umount -l " + ShellQuote(FMount));
    RunShell("rm -f " + ShellQuote(FImage));
}

std::string TBtrfsVolume::CreateSubvolume(const std::string& rel)
{
    const std::string path = FMount + "/" + rel;
    ShellResult r = RunShell("btrfs subvolume create " + ShellQuote(path));
    return r.exitCode == 0 ? path : std::string();
}
