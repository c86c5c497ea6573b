#include "platform/SnapshotProvider.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/btrfs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "platform/ErrorCodes.h"
#include "platform/MountTable.h"

namespace {

constexpr long BtrfsMagic = 0x9123683E;
// The inode number of the root folder of every btrfs subvolume.
constexpr ino_t SubvolumeRootInode = 256;
// The inode number of the empty folder that stands in a snapshot for a subvolume nested in its own.
constexpr ino_t NestedSubvolumePlaceholderInode = 2;

// Closes a descriptor at the end of a scope.
struct TFd
{
    int fd = -1;
    explicit TFd(int f) : fd(f) {}
    ~TFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
};

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr)
        return {};
    return buffer;
}

std::string ParentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

uint32_t Fail(std::string& error, const std::string& what)
{
    const int err = errno;
    const uint32_t code = ErrnoToWinError(err);
    error = what + ": " + SystemErrorText(code);
    return code;
}

// The start time of a process in clock ticks since boot ("" when it does not run).
std::string ProcessStartTime(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: count the fields after its closing one.
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 22 of the line is the start time; the state after the name is field 3.
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return {};
    return field;
}

// "vastrel-<pid>-<start time>-<n>": the snapshot's owner and a number that keeps its names apart.
std::string NewSnapshotName()
{
    static std::atomic<int> counter{0};
    const long pid = ::getpid();
    return "vastrel-" + std::to_string(pid) + "-" + ProcessStartTime(pid) + "-" + std::to_string(++counter);
}

// Whether the run that made the snapshot of this name has ended. Names of another form are not ours.
bool IsLeftover(const std::string& name)
{
    if (name.rfind("vastrel-", 0) != 0)
        return false;
    std::istringstream parts(name.substr(8));
    std::string pid, start;
    if (!std::getline(parts, pid, '-') || !std::getline(parts, start, '-') || pid.empty())
        return false;
    for (char c : pid)
        if (c < '0' || c > '9')
            return false;
    const std::string running = ProcessStartTime(std::stol(pid));
    return running.empty() || running != start;
}

class TNotAvailableProvider : public ISnapshotProvider
{
public:
    std::string Name() const override { return "none"; }
    std::string Probe(const std::string& path) const override
    {
        return "snapshots are not available for \"" + path + "\" (only btrfs subvolumes can be snapshotted)";
    }
    std::string VolumeOf(const std::string&) const override { return {}; }
    uint32_t Create(const std::string& volume, TSnapshotInfo&, std::string& error) override
    {
        error = Probe(volume);
        return WinError::ERROR_NOT_SUPPORTED;
    }
    uint32_t Remove(const TSnapshotInfo&, std::string& error) override
    {
        error = "no snapshot was made";
        return WinError::ERROR_NOT_SUPPORTED;
    }
    std::vector<std::string> RemoveLeftovers(const std::string&, std::vector<std::string>&) override
    {
        return {};
    }
    std::vector<std::string> List(const std::string&) const override { return {}; }
};

class TBtrfsProvider : public ISnapshotProvider
{
public:
    std::string Name() const override { return "btrfs"; }

    std::string Probe(const std::string& path) const override
    {
        if (VolumeOf(path).empty())
            return "\"" + path + "\" does not lie on a btrfs subvolume";
        return {};
    }

    std::string VolumeOf(const std::string& path) const override
    {
        std::string p = RealPath(path);
        if (p.empty())
            return {};
        struct statfs sf
        {
        };
        if (::statfs(p.c_str(), &sf) != 0 || static_cast<long>(sf.f_type) != BtrfsMagic)
            return {};
        struct stat st
        {
        };
        if (::stat(p.c_str(), &st) != 0)
            return {};
        const dev_t dev = st.st_dev;
        // Every folder of one subvolume has the subvolume's device number; its root has inode 256.
        while (true) {
            if (st.st_ino == SubvolumeRootInode && S_ISDIR(st.st_mode))
                return p;
            if (p == "/")
                return {};
            std::string parent = ParentOf(p);
            struct stat pst
            {
            };
            if (::stat(parent.c_str(), &pst) != 0 || pst.st_dev != dev)
                return {};
            p = parent;
            st = pst;
        }
    }

    uint32_t Create(const std::string& volume, TSnapshotInfo& info, std::string& error) override
    {
        const std::string folder = volume + "/" + SnapshotFolderName;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(error, "cannot create the folder \"" + folder + "\"");
        const std::string name = NewSnapshotName();
        const std::string path = folder + "/" + name;
        {
            TFd source(::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (source.fd < 0)
                return Fail(error, "cannot open \"" + volume + "\"");
            TFd target(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (target.fd < 0)
                return Fail(error, "cannot open \"" + folder + "\"");
            // Writable at first: the snapshot folder itself is taken out of it before it is made
            // read-only, so that a backup of the volume does not carry it.
            struct btrfs_ioctl_vol_args_v2 args
            {
            };
            args.fd = source.fd;
            std::strncpy(args.name, name.c_str(), sizeof(args.name) - 1);
            if (::ioctl(target.fd, BTRFS_IOC_SNAP_CREATE_V2, &args) != 0)
                return Fail(error, "cannot create the snapshot \"" + path + "\"");
        }
        info = TSnapshotInfo();
        info.Provider = Name();
        info.Volume = volume;
        info.Path = path;
        info.Id = name;
        info.CreatedUnix = std::time(nullptr);
        TVolumeInfo vi;
        if (VolumeProvider::Current().QueryVolume(volume, vi)) {
            info.Device = vi.Device;
            info.MountPoint = vi.MountPoint;
        }
        uint32_t code = EmptyOwnFolder(path + "/" + SnapshotFolderName, error);
        if (code == 0)
            code = MakeReadOnly(path, error);
        if (code != 0) {
            std::string ignored;
            Remove(info, ignored);
            info = TSnapshotInfo();
        }
        return code;
    }

    uint32_t Remove(const TSnapshotInfo& info, std::string& error) override
    {
        const std::string folder = ParentOf(info.Path);
        uint32_t code = Destroy(folder, info.Id, error);
        if (code == 0)
            ::rmdir(folder.c_str()); // only when no other snapshot is left in it
        return code;
    }

    std::vector<std::string> RemoveLeftovers(const std::string& volume,
                                             std::vector<std::string>& errors) override
    {
        std::vector<std::string> removed;
        const std::string folder = volume + "/" + SnapshotFolderName;
        for (const std::string& name : List(volume)) {
            if (!IsLeftover(name))
                continue;
            std::string error;
            if (Destroy(folder, name, error) == 0)
                removed.push_back(name);
            else
                errors.push_back(error);
        }
        if (!removed.empty())
            ::rmdir(folder.c_str());
        return removed;
    }

    std::vector<std::string> List(const std::string& volume) const override
    {
        std::vector<std::string> names;
        const std::string folder = volume + "/" + SnapshotFolderName;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return names;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

private:
    static uint32_t Destroy(const std::string& folder, const std::string& name, std::string& error)
    {
        const std::string path = folder + "/" + name;
        // Deleting a subvolume needs root, or the mount option user_subvol_rm_allowed.
        TFd target(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (target.fd < 0)
            return Fail(error, "cannot open \"" + folder + "\"");
        struct btrfs_ioctl_vol_args args
        {
        };
        std::strncpy(args.name, name.c_str(), sizeof(args.name) - 1);
        if (::ioctl(target.fd, BTRFS_IOC_SNAP_DESTROY, &args) != 0)
            return Fail(error, "cannot delete the snapshot \"" + path + "\"");
        return 0;
    }

    // The snapshot holds the (empty) snapshot folder of the volume with an empty placeholder for each
    // snapshot that was in it: both go.
    static uint32_t EmptyOwnFolder(const std::string& folder, std::string& error)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return errno == ENOENT ? 0 : Fail(error, "cannot read \"" + folder + "\"");
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names)
            if (::rmdir((folder + "/" + name).c_str()) != 0)
                return Fail(error, "cannot remove \"" + folder + "/" + name + "\"");
        if (::rmdir(folder.c_str()) != 0)
            return Fail(error, "cannot remove \"" + folder + "\"");
        return 0;
    }

    static uint32_t MakeReadOnly(const std::string& path, std::string& error)
    {
        TFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.fd < 0)
            return Fail(error, "cannot open \"" + path + "\"");
        uint64_t flags = 0;
        if (::ioctl(fd.fd, BTRFS_IOC_SUBVOL_GETFLAGS, &flags) != 0)
            return Fail(error, "cannot read the flags of \"" + path + "\"");
        flags |= BTRFS_SUBVOL_RDONLY;
        if (::ioctl(fd.fd, BTRFS_IOC_SUBVOL_SETFLAGS, &flags) != 0)
            return Fail(error, "cannot make \"" + path + "\" read-only");
        return 0;
    }
};

} // namespace

std::unique_ptr<ISnapshotProvider> MakeSnapshotProvider(const std::string& path)
{
    auto btrfs = std::make_unique<TBtrfsProvider>();
    if (btrfs->Probe(path).empty())
        return btrfs;
    return std::make_unique<TNotAvailableProvider>();
}

std::string PathInSnapshot(const TSnapshotInfo& info, const std::string& path)
{
    if (info.Path.empty() || info.Volume.empty())
        return path;
    std::string real = RealPath(path);
    if (real.empty())
        return path;
    std::string rest;
    if (real == info.Volume)
        rest = "";
    else if (real.size() > info.Volume.size() && real.compare(0, info.Volume.size(), info.Volume) == 0 &&
             (info.Volume == "/" || real[info.Volume.size()] == '/'))
        rest = real.substr(info.Volume == "/" ? 0 : info.Volume.size());
    else
        return path;
    // A folder of a nested subvolume is not in the snapshot.
    struct stat a
    {
    }, b{};
    if (::stat(real.c_str(), &a) != 0 || ::stat(info.Volume.c_str(), &b) != 0 || a.st_dev != b.st_dev)
        return path;
    std::string mapped = info.Path + rest;
    if (!path.empty() && path.back() == '/' && (mapped.empty() || mapped.back() != '/'))
        mapped += '/';
    return mapped;
}

std::string LivePathOf(const TSnapshotInfo& info, const std::string& path)
{
    if (info.Path.empty() || info.Volume.empty())
        return path;
    const std::string& snap = info.Path;
    if (path.compare(0, snap.size(), snap) != 0 || (path.size() > snap.size() && path[snap.size()] != '/'))
        return path;
    std::string rest = path.substr(snap.size());
    if (info.Volume == "/")
        return rest.empty() ? "/" : rest;
    return info.Volume + rest;
}

std::string NestedVolumeLivePath(const TSnapshotInfo& info, const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::string live = LivePathOf(info, p);
    if (live == p)
        return {};
    struct stat inSnapshot
    {
    }, atLive{};
    if (::lstat(p.c_str(), &inSnapshot) != 0 || !S_ISDIR(inSnapshot.st_mode) ||
        inSnapshot.st_ino != NestedSubvolumePlaceholderInode)
        return {};
    // Only where the live folder is the root of a volume of its own: then it is not in the snapshot.
    if (::lstat(live.c_str(), &atLive) != 0 || !S_ISDIR(atLive.st_mode))
        return {};
    struct stat volume
    {
    };
    if (::stat(info.Volume.c_str(), &volume) != 0 || volume.st_dev == atLive.st_dev)
        return {};
    return live;
}
