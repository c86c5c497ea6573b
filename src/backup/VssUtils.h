#pragma once
// Snapshots of a source volume for a backup run ("Use Volume Shadow Copy service").
//
// TVolumeShadowCopy drives one snapshot through its steps — initialisation, the writers' metadata and
// the choice of their components, the snapshot itself, its description (the backup-components
// document) and the completion that deletes it — and writes a protocol of every step to the
// shadow-copy log. The snapshot comes from the snapshot provider of the volume (platform/
// SnapshotProvider.h): a read-only btrfs snapshot, or none where the file system has no provider.
// Applications that take part in snapshots (writers) do not exist on Linux: the writer model is kept
// and its list stays empty.
//
// TVssThread makes the snapshot on a worker thread; the run starts it, waits for Done and makes every
// later call on its own thread.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h" // HResultFromWin32
#include "platform/SnapshotProvider.h"
#include "rtl/Thread.h"

using TOutputString = std::function<void(const std::string& s)>;

// A failed call of the snapshot service: the message is the context, " (", the error text and ")".
class EOleSysError : public std::runtime_error
{
public:
    EOleSysError(const std::string& message, uint32_t code) : std::runtime_error(message), ErrorCode(code) {}
    uint32_t ErrorCode;
};

// No snapshot service for the volume.
class EVssError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The text of a result code; codes of facility 7 not in the table give the system's text of their low
// 16 bits, other unknown codes "<Unknown error code>".
std::string GetVssErrorText(uint32_t code);
[[noreturn]] void RaiseVssError(uint32_t code, const std::string& context);
// Nothing for a success code (bit 31 clear); otherwise three lines to log (when set), then
// RaiseVssError.
void CheckVssResult(uint32_t code, const std::string& context, const TOutputString& log);
std::string GetWriterStateText(int state);

enum _VSS_DESCRIPTOR_TYPE : int
{
    VSS_FDT_UNDEFINED,
    VSS_FDT_EXCLUDE_FILES,
    VSS_FDT_FILELIST,
    VSS_FDT_DATABASE,
    VSS_FDT_DATABASE_LOG
};
enum _VSS_COMPONENT_TYPE : int
{
    VSS_CT_UNDEFINED,
    VSS_CT_DATABASE,
    VSS_CT_FILEGROUP
};

// One file specification of a writer.
struct TVssFileDescriptor
{
    std::string path, filespec, alternatePath;
    bool isRecursive = false;
    _VSS_DESCRIPTOR_TYPE fdType = VSS_FDT_UNDEFINED;
    std::string ExpandedPath;   // path with a trailing delimiter
    std::string AffectedVolume; // the volume of ExpandedPath, or ExpandedPath itself
    TOutputString OnWriteLineToLog;
};

// One component of a writer.
class TVssComponent
{
public:
    _VSS_COMPONENT_TYPE CompType = VSS_CT_UNDEFINED;
    bool IsSelectable = false, NotifyOnBackupComplete = false, IsTopLevel = false, IsExcluded = false,
         IsExplicitlyIncluded = false;
    std::string FullPath, CompName, LogicalPath, WriterName, Caption;
    std::vector<TVssFileDescriptor> Descriptors;
    std::vector<std::string> AffectedPaths, AffectedVolumes; // sorted, no repeats
    TOutputString OnWriteLineToLog;

    // Names the component: FullPath := logical path + "\" + name, with a leading "\".
    void SetNames(const std::string& writerName, const std::string& logicalPath, const std::string& name);
    // Adds a descriptor and its path and volume to the affected lists.
    void AddDescriptor(TVssFileDescriptor descriptor);
    bool IsAncestorOf(const TVssComponent& descendent) const;
    bool CanBeExplicitlyIncluded() const;
};

// One writer.
class TVssWriter
{
public:
    bool IsExcluded = false, supportsRestore = false, RebootRequiredAfterRestore = false;
    int RestoreMethod = 0, WriterRestoreConditions = 0;
    std::vector<TVssFileDescriptor> ExcludedFiles;
    std::vector<std::unique_ptr<TVssComponent>> Components;
    std::string InstanceId, WriterId, WriterName;
    TOutputString OnWriteLineToLog;

    // Marks every component top-level unless another component of the writer is its ancestor.
    void MarkTopLevel();
};

class TVolumeShadowCopy
{
public:
    // drive: the folder whose volume is snapshotted.
    explicit TVolumeShadowCopy(const std::string& drive = std::string());
    ~TVolumeShadowCopy(); // deletes a snapshot that is left
    TVolumeShadowCopy(const TVolumeShadowCopy&) = delete;
    TVolumeShadowCopy& operator=(const TVolumeShadowCopy&) = delete;

    // Finds the provider of the volume; EVssError when there is none.
    void Initialize(uint32_t context, const std::string& xmlDoc, bool duringRestore);
    // The snapshot of the volume that holds path, through all its steps.
    void CreateSnapshotSet(const std::string& volume);
    // Where the snapshot is read; empty without one.
    std::string GetLastShadowDeviceName() const;
    // The description of the snapshot, as UTF-16LE code units without a BOM.
    void SaveBackupComponentsDocument(const std::string& fileName);
    // Completes the backup (the writers' part of it).
    void BackupComplete(bool succeeded);
    // Deletes the snapshot: 0, or the system error code with its text in error (also logged).
    uint32_t DeleteSnapshot(std::string& error);
    void QuerySnapshotSet();
    void WriteLineToLog(const std::string& s);

    void SetLogFileName(const std::string& name);
    const std::string& LogFileName() const { return FLogFileName; }
    void SetWriteLog(bool on);
    bool WriteLog() const { return FLog != nullptr; }
    TOutputString OnStatusMessage;

    std::vector<std::unique_ptr<TVssWriter>> WriterList;
    const TSnapshotInfo& Snapshot() const { return FSnapshot; }
    // Chooses the provider of a path (replaceable for tests).
    std::function<std::unique_ptr<ISnapshotProvider>(const std::string& path)> MakeProvider;

private:
    void Step(int step, const std::string& arg = std::string());
    void Check(uint32_t code, const std::string& context, const std::string& detail);
    void OpenLog();
    void CloseLog();
    std::unique_ptr<ISnapshotProvider> FProvider;
    TSnapshotInfo FSnapshot;
    std::string FSetId;
    std::string FLogFileName;
    std::FILE* FLog = nullptr;
    std::mutex FLogLock; // the run and the worker both write
    std::string FDrive;
};

class TVssThread : public TThread
{
public:
    explicit TVssThread(const std::string& drive);
    ~TVssThread() override;

    bool Done() const { return Finished(); }
    bool Success() const { return FSuccess; }
    const std::string& ShadowDeviceName() const { return FShadowDeviceName; }
    TVolumeShadowCopy& ShadowCopy() { return *FVolumeShadowCopy; }
    void SaveBackupComponentsDocument(const std::string& fileName);
    void WriteLineToLog(const std::string& s);
    // Completes the backup and deletes the snapshot; empty, or why the snapshot could not be deleted.
    std::string DeleteShadowCopy();

protected:
    void Execute() override;

private:
    std::unique_ptr<TVolumeShadowCopy> FVolumeShadowCopy;
    std::string FDrive;
    std::string FShadowDeviceName;
    bool FSuccess = false;
};

// The suspended thread that snapshots the volume of drive.
std::unique_ptr<TVssThread> CreateVssThread(const std::string& drive, bool acceptInitialized);
