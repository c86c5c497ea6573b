#include "backup/VssUtils.h"

#include <algorithm>
#include <random>

#include "foundation/QvUtilsFolders.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/XlFileUtils.h"
#include "platform/ErrorCodes.h"
#include "platform/MachineInfo.h"
#include "platform/MountTable.h"
#include "rtl/DateTime.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {

struct TErrorText
{
    uint32_t Code;
    const char* Text;
};

const TErrorText ErrorTexts[] = {
    {0x00000000, "Operation succeeded"},
    {0x00000001, "Operation succeeded but returned \"FALSE\""},
    {0x00042309, "VSS: asynchronous operation is pending"},
    {0x0004230A, "VSS: asynchronous operation has completed"},
    {0x0004230B, "VSS: asynchronous operation has been cancelled"},
    {0x80004001, "Not implemented"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x80010119, "Security must be initialized before any interfaces are marshalled or unmarshalled. It "
                 "cannot be changed once initialized."},
    {0x8001011A, "No security packages are installed on this machine or the user is not logged on or there "
                 "are no compatible security packages between the client and server."},
    {0x80042301, "VSS: called function was in incorrect state"},
    {0x80042302, "VSS: an unexpected error was encountered"},
    {0x80042303, "VSS: provider has already been registered"},
    {0x80042304, "VSS: provider is not registered"},
    {0x80042306, "VSS: provider had an error"},
    {0x80042307, "VSS: provider is currently in use"},
    {0x80042308, "VSS: specified object was not found"},
    {0x8004230C, "VSS: specified volume is not supported"},
    {0x8004230D, "VSS: object already exists."},
    {0x8004230E, "VSS: provider does not support the specified volume"},
    {0x8004230F, "VSS:  unexpected provider error"},
    {0x80042310, "VSS: XML document is invalid"},
    {0x80042311, "VSS: XML document is invalid"},
    {0x80042312, "VSS: maximum number of volumes reached"},
    {0x80042313, "VSS: provider timed out while flushing data"},
    {0x80042314, "VSS: provider timed out while holding writes"},
    {0x80042315, "VSS: problems while sending events to writers"},
    {0x80042316, "VSS: Another shadow copy creation is already in progress"},
    {0x80042317, "VSS: maximum number of shadow copies reached"},
    {0x80042318, "VSS: problem occurred while trying to contact writers"},
    {0x80042319, "VSS: writer did not respond to a GatherWriterStatus"},
    {0x8004231A, "VSS: writer has already successfully called the Subscribe function"},
    {0x8004231B, "VSS: provider does not support the specified shadow copy type"},
    {0x8004231D, "VSS: specified shadow copy storage association is in use"},
    {0x8004231E, "VSS: Maximum number of shadow copy storage associations already reached"},
    {0x8004231F, "VSS: Insufficient storage available"},
    {0x80042320, "VSS: No shadow copies were successfully imported"},
    {0x80042321, "VSS: Some shadow copies were not successfully imported"},
    {0x80042322, "VSS: maximum number of remote machines has been reached."},
    {0x80042323, "VSS: remote server is unavailable"},
    {0x80042324, "VSS: that does not support remote shadow-copy creation"},
    {0x80042325, "VSS: revert is currently in progress"},
    {0x80042326, "VSS: volume being reverted was lost during revert"},
    {0x80042327, "VSS: reboot is required after this operation"},
    {0x80042328, "VSS: timeout occurred while freezing a transaction manager"},
    {0x80042329, "VSS: Too much time elapsed between freezing and thawing"},
    {0x8004232A, "VSS: operation would overwrite a volume that is not explicitly selected"},
    {0x8004232B, "VSS: shadow copy ID was not found"},
    {0x8004232C, "VSS: specified volume is nested too deeply"},
    {0x8004232D, "VSS: volume is not mounted on the local host"},
    {0x8004232E, "VSS: timeout occurred while preparing a cluster shared volume"},
    {0x800423F0, "VSS: shadow-copy set contains only a subset of the volumes"},
    {0x800423F1, "VSS: resource allocation failed"},
    {0x800423F2, "VSS: timeout expired between Freeze and Thaw"},
    {0x800423F3, "VSS: writer experienced a transient error"},
    {0x800423F4, "VSS: writer experienced a non-transient error"},
    {0x800423F5, "VSS: writer experienced an error while trying to recover"},
    {0x800423F6, "VSS: break operation failed, partition identities could not be reverted"},
    {0x800423F7, "VSS: version of hardware provider does not support this operation"},
    {0x800423F8, "VSS: expected disk did not arrive in the system"},
    {0x800423F9, "VSS: expected hidden volume did not arrive in the system"},
    {0x800423FA, "VSS: expected volume did not arrive in the system"},
    {0x800423FB, "VSS: autorecovery operation failed"},
    {0x800423FC, "VSS: error processing the dynamic disks"},
    {0x800423FD, "VSS: Backup Components Document is non-transportable"},
    {0x800423FE, "VSS: MBR signature or GPT ID could not be set"},
    {0x800423FF, "VSS: LUN resynchronization operation could not be started"},
    {0x80042400, "VSS: clustered disks could not be enumerated"},
    {0x80042401, "VSS: too few disks on this computer"},
    {0x80042402, "VSS: cannot create a disk on this computer needed to restore"},
    {0x80042403, "VSS: computer needs to be restarted to finish preparing a hard disk for restore"},
    {0x80042404, "VSS: backup failed due to a missing disk for a dynamic volume"},
    {0x80042405, "VSS: Automated System Recovery failed"},
    {0x80042406, "VSS: data disk is currently set as active in BIOS."},
    {0x80042407, "VSS: disk that is set as active in BIOS is too small"},
    {0x80042408, "VSS: failed to find enough suitable disks"},
    {0x80042409, "VSS: writer status is not available"},
    {0x8004240A, "critical dynamic disk is a Virtual Hard Disk"},
    {0x80042411, "critical volume exists on a disk which cannot be backed up by ASR"},
    {0x80042412, "No disk that can be used for recovering the system disk found"},
    {0x80042413, "no fixed disk found that can be used to recreate volumes"},
    {0x80042414, "no disk found which it can use for recreating volumes"},
    {0x80042415, "Restore failed because a disk which was critical at backup is excluded"},
    {0x80042416, "active system partition is hidden"},
    {0x8007000E, "Ran out of memory"},
};

// The status steps: the log text and the text shown to the user, and whether the log text has a line
// break before or after it.
struct TStatusStep
{
    const char* LogText;
    const char* UserText;
    bool CrLfBefore;
    bool CrLfAfter;
};

const TStatusStep StatusSteps[] = {
    {"Initializing IVssBackupComponents Interface ...", N_("Initializing IVssBackupComponents Interface ..."),
     false, false},
    {"Initialize writer metadata ...", N_("Initialize writer metadata ..."), false, false},
    {"Gathering writer metadata ...", N_("Gathering writer metadata ..."), false, false},
    {"Gathering writer status ...", N_("Gathering writer status ..."), false, false},
    {"Discover directly excluded components ...", N_("Discover directly excluded components ..."), false,
     false},
    {"Discover components that reside outside the shadow set ...",
     N_("Discover components that reside outside the shadow set ..."), false, false},
    {"Discover all excluded components ...", N_("Discover all excluded components ..."), false, false},
    {"Discover excluded writes ...", N_("Discover excluded writers ..."), false, false},
    {"Discover explicitly included components ...", N_("Discover explicitly included components ..."), false,
     false},
    {"Select explicitly included components ...", N_("Select explicitly included components ..."), false,
     false},
    {"Saving the backup components document ...", N_("Saving the backup components document ..."), false,
     false},
    {"Add volumes to snapshot set ...", N_("Add volumes to snapshot set ..."), false, false},
    {"Preparing for backup ...", N_("Preparing for backup ..."), false, false},
    {"Creating the shadow copy ...", N_("Creating the shadow copy ..."), false, false},
    {"Shadow copy set successfully created", N_("Shadow copy set successfully created"), false, false},
    {"Querying all shadow copies in the system ...", N_("Querying all shadow copies in the system ..."),
     false, true},
    {"Querying all shadow copies with the SnapshotSetID %s ...",
     N_("Querying all shadow copies with the SnapshotSetID %s ..."), false, true},
    {"Creating shadow set {%s} ...", N_("Creating shadow set {%s} ..."), false, false},
    {"Completing the backup ...", N_("Completing the backup ..."), true, false},
};

// A new set id in the usual text form with braces.
std::string NewGuidText()
{
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    uint64_t a = gen(), b = gen();
    char text[48];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(0x4000 | (a & 0x0FFF)),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

std::string WithTrailingBackslash(const std::string& s)
{
    return !s.empty() && s.back() == '\\' ? s : s + "\\";
}

bool StartsWithIgnoringCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && utf8::SameText(s.substr(0, prefix.size()), prefix);
}

std::string XmlEscaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void InsertSorted(std::vector<std::string>& list, const std::string& item)
{
    auto it = std::lower_bound(list.begin(), list.end(), item);
    if (it == list.end() || *it != item)
        list.insert(it, item);
}

} // namespace

std::string GetVssErrorText(uint32_t code)
{
    for (const auto& e : ErrorTexts)
        if (e.Code == code)
            return e.Text;
    if (((code >> 16) & 0x7FF) == 7)
        return SystemErrorText(code & 0xFFFF);
    return "<Unknown error code>";
}

void RaiseVssError(uint32_t code, const std::string& context)
{
    throw EOleSysError(context + " (" + GetVssErrorText(code) + ")", code);
}

void CheckVssResult(uint32_t code, const std::string& context, const TOutputString& log)
{
    if ((code & 0x80000000u) == 0)
        return;
    const std::string where = context.empty() ? "<unknown>" : context;
    if (log) {
        log(Format("ERROR : COM call \"%s\" failed.", {where}));
        log(Format("- Returned HRESULT = $%.8x", {static_cast<int64_t>(code)}));
        log(Format("- Error text: %s", {GetVssErrorText(code)}));
    }
    RaiseVssError(code, where);
}

std::string GetWriterStateText(int state)
{
    static const char* const texts[] = {"Writer state : stable",
                                        "Writer state : waiting for freeze",
                                        "Writer state : waiting for thaw",
                                        "Writer state : waiting for post snapshot",
                                        "Writer state : waiting for backup complete",
                                        "Writer state : failed at identy",
                                        "Writer state : failed at prepare backup",
                                        "Writer state : failed at prepare snapshot",
                                        "Writer state : failed at freeze",
                                        "Writer state : failed at thaw",
                                        "Writer state : failed at post snapshot",
                                        "Writer state : failed at backup complete",
                                        "Writer state : failed at restore",
                                        "Writer state : failed at post restore"};
    if (state >= 1 && state <= 14)
        return texts[state - 1];
    return Format("Unknown constant: %d", {state});
}

// ---- writer metadata

void TVssComponent::SetNames(const std::string& writerName, const std::string& logicalPath,
                             const std::string& name)
{
    WriterName = writerName;
    LogicalPath = logicalPath;
    CompName = name;
    FullPath = (logicalPath.empty() ? std::string() : WithTrailingBackslash(logicalPath)) + name;
    if (FullPath.empty() || FullPath[0] != '\\')
        FullPath.insert(FullPath.begin(), '\\');
}

void TVssComponent::AddDescriptor(TVssFileDescriptor descriptor)
{
    descriptor.OnWriteLineToLog = OnWriteLineToLog;
    InsertSorted(AffectedPaths, descriptor.ExpandedPath);
    InsertSorted(AffectedVolumes, descriptor.AffectedVolume);
    Descriptors.push_back(std::move(descriptor));
}

bool TVssComponent::IsAncestorOf(const TVssComponent& descendent) const
{
    return FullPath.size() < descendent.FullPath.size() &&
           StartsWithIgnoringCase(WithTrailingBackslash(descendent.FullPath),
                                  WithTrailingBackslash(FullPath));
}

bool TVssComponent::CanBeExplicitlyIncluded() const
{
    return !IsExcluded && (IsSelectable || IsTopLevel);
}

void TVssWriter::MarkTopLevel()
{
    for (auto& c : Components) {
        c->IsTopLevel = true;
        for (const auto& other : Components)
            if (other != c && other->IsAncestorOf(*c))
                c->IsTopLevel = false;
    }
}

// ---- the snapshot

TVolumeShadowCopy::TVolumeShadowCopy(const std::string& drive)
    : MakeProvider(MakeSnapshotProvider), FLogFileName(GetTempDir() + "VssUtils.log"), FDrive(drive)
{
}

TVolumeShadowCopy::~TVolumeShadowCopy()
{
    std::string ignored;
    if (!FSnapshot.Path.empty())
        DeleteSnapshot(ignored);
    CloseLog();
}

void TVolumeShadowCopy::OpenLog()
{
    if (FLog != nullptr || FLogFileName.empty())
        return;
    const bool exists = XlFileExists(FLogFileName);
    FLog = std::fopen(FLogFileName.c_str(), exists ? "ab" : "wb");
    if (FLog != nullptr && exists) {
        std::fputs("\r\n", FLog);
        std::fflush(FLog);
    }
}

void TVolumeShadowCopy::CloseLog()
{
    if (FLog != nullptr)
        std::fclose(FLog);
    FLog = nullptr;
}

void TVolumeShadowCopy::SetLogFileName(const std::string& name)
{
    std::lock_guard lock(FLogLock);
    if (name == FLogFileName)
        return;
    const bool open = FLog != nullptr;
    CloseLog();
    FLogFileName = name;
    if (open)
        OpenLog();
}

void TVolumeShadowCopy::SetWriteLog(bool on)
{
    std::lock_guard lock(FLogLock);
    if (on)
        OpenLog();
    else
        CloseLog();
}

void TVolumeShadowCopy::WriteLineToLog(const std::string& s)
{
    std::lock_guard lock(FLogLock);
    if (FLog == nullptr)
        return;
    std::fputs(s.c_str(), FLog);
    std::fputs("\r\n", FLog);
    std::fflush(FLog);
}

void TVolumeShadowCopy::Step(int step, const std::string& arg)
{
    const TStatusStep& s = StatusSteps[step - 1];
    std::string logText = s.LogText;
    std::string userText = _(s.UserText);
    if (!arg.empty()) {
        logText = Format(logText, {arg});
        userText = SafeFormat(userText, {arg});
    }
    if (OnStatusMessage)
        OnStatusMessage(userText);
    WriteLineToLog((s.CrLfBefore ? "\r\n" : "") + logText + (s.CrLfAfter ? "\r\n" : ""));
}

void TVolumeShadowCopy::Check(uint32_t code, const std::string& context, const std::string& detail)
{
    if (code != 0 && !detail.empty())
        WriteLineToLog("- " + detail);
    CheckVssResult(static_cast<uint32_t>(HResultFromWin32(code)), context,
                   [this](const std::string& s) { WriteLineToLog(s); });
}

void TVolumeShadowCopy::Initialize(uint32_t, const std::string&, bool)
{
    WriteLineToLog("");
    FProvider = MakeProvider(FDrive);
    const std::string reason = FProvider->Probe(FDrive);
    if (!reason.empty()) {
        WriteLineToLog("- " + reason);
        throw EVssError(_("Volume Shadow Copy could not be initialized on this system!"));
    }
    Step(1);
}

void TVolumeShadowCopy::CreateSnapshotSet(const std::string& volume)
{
    if (!FProvider)
        throw EVssError(_("Volume Shadow Copy could not be initialized on this system!"));
    // The writers: none take part in a snapshot on this system.
    Step(3);
    Step(2);
    WriterList.clear();
    // The choice of components, which has nothing to choose from without writers.
    Step(5);
    Step(6);
    Step(7);
    Step(8);
    Step(9);
    WriteLineToLog("Verifying explicitly specified writers/components ...");
    Step(10);
    FSetId = NewGuidText();
    Step(18, FSetId);
    Step(12);
    if (!FSnapshot.Path.empty())
        throw EOleSysError("ASSERTION FAILED : No empty list of latest snapshots", 0x8000FFFF);
    TVolumeInfo vi;
    const std::string display = VolumeProvider::Current().QueryVolume(volume, vi) ? vi.MountPoint : "??";
    WriteLineToLog(Format("- Adding volume %s [%s] to the shadow set...", {volume, display}));
    // A snapshot left by a run that ended before it could delete its own goes first.
    Step(13);
    std::vector<std::string> errors;
    for (const std::string& name : FProvider->RemoveLeftovers(volume, errors))
        WriteLineToLog(Format("- Deleted the snapshot \"%s\" left by an earlier run", {name}));
    for (const std::string& e : errors)
        WriteLineToLog("- " + e);
    Step(14);
    std::string error;
    TSnapshotInfo info;
    const uint32_t code = FProvider->Create(volume, info, error);
    Check(code, "TVolumeShadowCopy.DoSnapshotSet:ISnapshotProvider.Create", error);
    FSnapshot = info;
    Step(15);
    WriteLineToLog("");
    WriteLineToLog("\r\nList of created shadow copies:");
    QuerySnapshotSet();
}

void TVolumeShadowCopy::QuerySnapshotSet()
{
    Step(17, FSetId);
    if (FSnapshot.Path.empty())
        return;
    const TSnapshotInfo& s = FSnapshot;
    const std::string host = MachineInfo::Current().HostName();
    WriteLineToLog(Format("* SNAPSHOT ID = %s ...", {s.Id}));
    WriteLineToLog(Format("   - Shadow copy Set: %s", {FSetId}));
    WriteLineToLog(Format("   - Original count of shadow copies = %d", {1}));
    WriteLineToLog(Format("   - Original Volume name: %s [%s]",
                          {s.Volume, s.MountPoint.empty() ? std::string("?") : s.MountPoint}));
    WriteLineToLog(Format("   - Creation Time: %s", {DateTimeToStr(UnixToLocalDateTime(s.CreatedUnix))}));
    WriteLineToLog(Format("   - Shadow copy device name: %s", {s.Path}));
    WriteLineToLog(Format("   - Originating machine: %s", {host}));
    WriteLineToLog(Format("   - Service machine: %s", {host}));
    WriteLineToLog(Format("   - Exposed locally as: %s", {s.Path}));
    WriteLineToLog(Format("   - Provider id: %s", {s.Provider}));
    WriteLineToLog(
        Format("   - Attributes: %s", {std::string(" Auto_Release Client_accessible No_Writers")}));
    WriteLineToLog("");
}

std::string TVolumeShadowCopy::GetLastShadowDeviceName() const
{
    return FSnapshot.Path;
}

void TVolumeShadowCopy::SaveBackupComponentsDocument(const std::string& fileName)
{
    Step(11);
    const TSnapshotInfo& s = FSnapshot;
    std::string doc = "<BACKUP_COMPONENTS xmlns=\"x-schema:#VssComponentMetadata\" version=\"1.0\" "
                      "bootableSystemStateBackup=\"no\" selectComponents=\"yes\" backupType=\"COPY\" "
                      "partialFileSupport=\"no\">";
    doc += "<SNAPSHOT_SET_DESCRIPTION snapshotSetId=\"" + XmlEscaped(FSetId) + "\" context=\"0\">";
    if (!s.Path.empty())
        doc += "<SNAPSHOT_DESCRIPTION snapshotId=\"" + XmlEscaped(s.Id) + "\" providerId=\"" +
               XmlEscaped(s.Provider) + "\" originalVolumeName=\"" + XmlEscaped(s.Volume) +
               "\" deviceName=\"" + XmlEscaped(s.Path) + "\" device=\"" + XmlEscaped(s.Device) +
               "\" mountPoint=\"" + XmlEscaped(s.MountPoint) + "\" timestamp=\"" +
               std::to_string(s.CreatedUnix) + "\" originatingMachine=\"" +
               XmlEscaped(MachineInfo::Current().HostName()) + "\"/>";
    doc += "</SNAPSHOT_SET_DESCRIPTION>";
    for (const auto& w : WriterList)
        doc += "<WRITER_COMPONENTS instanceId=\"" + XmlEscaped(w->InstanceId) + "\" writerId=\"" +
               XmlEscaped(w->WriterId) + "\"/>";
    doc += "</BACKUP_COMPONENTS>";
    const std::string bytes = Utf8ToUtf16LeBytes(doc);
    std::FILE* out = std::fopen(fileName.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    uint32_t code = ok ? 0 : LastWinError();
    if (out != nullptr && std::fclose(out) != 0 && ok) {
        ok = false;
        code = LastWinError();
    }
    if (!ok)
        throw EOSError(Format("Cannot write \"%s\": %s", {fileName, SystemErrorText(code)}), code);
}

void TVolumeShadowCopy::BackupComplete(bool succeeded)
{
    int count = 0;
    for (const auto& w : WriterList)
        for (const auto& c : w->Components)
            count += c->IsExplicitlyIncluded ? 1 : 0;
    if (count == 0) {
        WriteLineToLog("- There were no writer components in this backup");
        return;
    }
    WriteLineToLog(succeeded ? "- Mark all writers as successfully backed up ... "
                             : "- Backup failed. Mark all writers as not successfully backed up ... ");
    Step(19);
}

uint32_t TVolumeShadowCopy::DeleteSnapshot(std::string& error)
{
    if (FSnapshot.Path.empty() || !FProvider)
        return 0;
    const uint32_t code = FProvider->Remove(FSnapshot, error);
    if (code == 0) {
        WriteLineToLog(Format("- Deleted the snapshot \"%s\"", {FSnapshot.Path}));
        FSnapshot = TSnapshotInfo();
    } else {
        WriteLineToLog("ERROR : " + error);
    }
    return code;
}

// ---- the thread

TVssThread::TVssThread(const std::string& drive)
    : TThread(true), FVolumeShadowCopy(std::make_unique<TVolumeShadowCopy>(drive)), FDrive(drive)
{
}

TVssThread::~TVssThread()
{
    if (Started())
        WaitFor();
}

void TVssThread::Execute()
{
    try {
        FVolumeShadowCopy->WriteLineToLog(Format("Starting snapshot creation for \"%s\"", {FDrive}));
        FVolumeShadowCopy->Initialize(0, std::string(), false);
        const std::string volume = MakeSnapshotProvider(FDrive)->VolumeOf(FDrive);
        FVolumeShadowCopy->CreateSnapshotSet(volume);
        FShadowDeviceName = FVolumeShadowCopy->GetLastShadowDeviceName();
        FSuccess = true;
    } catch (const std::exception& e) {
        FVolumeShadowCopy->WriteLineToLog(std::string("ERROR : ") + e.what());
    }
}

void TVssThread::SaveBackupComponentsDocument(const std::string& fileName)
{
    FVolumeShadowCopy->SaveBackupComponentsDocument(fileName);
}

void TVssThread::WriteLineToLog(const std::string& s)
{
    FVolumeShadowCopy->WriteLineToLog(s);
}

std::string TVssThread::DeleteShadowCopy()
{
    FVolumeShadowCopy->BackupComplete(true);
    std::string error;
    if (FVolumeShadowCopy->DeleteSnapshot(error) != 0)
        return error.empty() ? std::string("?") : error;
    return {};
}

std::unique_ptr<TVssThread> CreateVssThread(const std::string& drive, bool)
{
    // Nothing process-wide has to be set up for snapshots here.
    return std::make_unique<TVssThread>(drive);
}
