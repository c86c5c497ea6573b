#pragma once
// Read-only snapshots of the volume that holds a source folder, so that a backup reads every file as
// it was at one moment. A provider knows one kind of file system; MakeSnapshotProvider picks the one
// for a path:
//   - btrfs: a read-only snapshot of the subvolume that holds the path, kept in the hidden folder
//     ".vastrel-snapshots" at the top of that subvolume and removed again by the run. A snapshot that
//     a run could not remove (the run was killed) is removed by the next snapshot of the subvolume.
//   - "not available" everywhere else: every request fails with a reason.
// Snapshot names carry the process id and its start time, so a leftover is told apart from the
// snapshot of a run that is still going on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TSnapshotInfo
{
    std::string Provider;   // "btrfs"
    std::string Volume;     // the root the snapshot covers (the subvolume of the source)
    std::string Path;       // where the snapshot is read; Volume's content appears below it
    std::string Id;         // the snapshot's name
    std::string Device;     // the device of the file system
    std::string MountPoint; // where that file system is mounted
    int64_t CreatedUnix = 0;
};

class ISnapshotProvider
{
public:
    virtual ~ISnapshotProvider() = default;
    virtual std::string Name() const = 0;
    // Empty when a snapshot of the volume holding path can be taken, otherwise why not.
    virtual std::string Probe(const std::string& path) const = 0;
    // The volume that holds path (the root a snapshot covers); empty when there is none.
    virtual std::string VolumeOf(const std::string& path) const = 0;
    // Takes a read-only snapshot of volume. 0, or a system error code (platform/ErrorCodes.h) with a
    // text in error.
    virtual uint32_t Create(const std::string& volume, TSnapshotInfo& info, std::string& error) = 0;
    // Removes a snapshot this provider made. 0 or a system error code with a text.
    virtual uint32_t Remove(const TSnapshotInfo& info, std::string& error) = 0;
    // Removes the snapshots of volume left by runs that have ended without removing them. The names of
    // the removed ones; what could not be removed goes to errors.
    virtual std::vector<std::string> RemoveLeftovers(const std::string& volume,
                                                     std::vector<std::string>& errors) = 0;
    // The snapshots of volume that exist (made by any run), by name.
    virtual std::vector<std::string> List(const std::string& volume) const = 0;
};

// The provider for the file system that holds path.
std::unique_ptr<ISnapshotProvider> MakeSnapshotProvider(const std::string& path);

// Maps a path below info.Volume to the same path inside the snapshot. Paths elsewhere (also below a
// nested volume, which a snapshot does not hold) come back unchanged.
std::string PathInSnapshot(const TSnapshotInfo& info, const std::string& path);

// The reverse: maps a path inside the snapshot to the live path it was taken from. Paths outside the
// snapshot come back unchanged.
std::string LivePathOf(const TSnapshotInfo& info, const std::string& path);

// A volume nested in the snapshot's volume shows in the snapshot as an empty folder. For such a folder
// (a path inside the snapshot) the live folder to read instead; empty for every other path.
std::string NestedVolumeLivePath(const TSnapshotInfo& info, const std::string& path);

// The hidden folder of a volume that holds its snapshots.
inline constexpr const char* SnapshotFolderName = ".vastrel-snapshots";
