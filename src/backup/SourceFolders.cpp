#include "backup/SourceFolders.h"

#include <algorithm>
#include <numeric>

#include "archive/FtpUtils.h"
#include "backup/BuFtpDlg.h"
#include "backup/EngineCodes.h"
#include "backup/EngineFileOps.h"
#include "backup/EntryTexts.h"
#include "backup/FileTypeStats.h"
#include "backup/RunGuard.h"
#include "backup/TaskEditorChecks.h"
#include "backup/TaskLog.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtilsOps.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/QvUtilsDest.h"
#include "foundation/QvUtilsFolders.h"
#include "foundation/QvUtilsNames.h"
#include "foundation/StringUtils.h"
#include "foundation/WinApiUtils.h"
#include "foundation/WinDevUtils.h"
#include "foundation/XlFileUtils.h"
#include "platform/XdgDirs.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace {
std::string StripTrailingDelimiter(std::string path)
{
    while (path.size() > 1 && path.back() == PathDelimiter)
        path.pop_back();
    return path;
}

std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind(PathDelimiter);
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : fileName.substr(0, slash);
}

std::string NameOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind(PathDelimiter);
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}
} // namespace

// ------------------------------------------------------------------------------------------------
// The folder tree's libraries

std::vector<TLibrary> DesktopLibraries()
{
    std::vector<TLibrary> libraries;
    const std::string home = HomeDir();
    for (const char* kind : {"DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES", "VIDEOS"}) {
        std::string path = XdgUserDir(kind);
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const bool always = std::string_view(kind) == "DESKTOP" || std::string_view(kind) == "DOCUMENTS";
        if (path.empty() || (!always && path == home))
            continue;
        const size_t slash = path.find_last_of('/');
        libraries.push_back({kind, slash == std::string::npos ? path : path.substr(slash + 1), path});
    }
    return libraries;
}

std::vector<std::string> LibraryFolders(const TLibrary& library)
{
    if (XlDirectoryExists(library.Path, true) && IsDirAccessible(library.Path))
        return {library.Path};
    return {};
}

// ------------------------------------------------------------------------------------------------
// Adding and replacing

TSourceCandidate ExamineSourceFolder(const TTaskSettings& task, const std::string& path, bool asFiles,
                                     int skipIndex)
{
    TSourceCandidate c;
    c.Path = path;
    c.Expanded = ExpandPathPlaceholders(path);
    c.Kind = GetPathKind(c.Expanded);
    if (c.Kind == 3) {
        std::string label;
        if (GetVolumeLabel(c.Expanded, label))
            c.VName = label;
    }
    c.MethodProblem = CheckMethodForSources(task, c.Expanded, c.VName, skipIndex);
    if (c.MethodProblem.empty())
        c.Overlap = FindOverlappingFolder(task, c.Expanded, !asFiles, skipIndex);
    return c;
}

std::string OverlapQuestion(const TTaskSettings& task, const TSourceCandidate& candidate)
{
    if (candidate.Overlap < 0 || candidate.Overlap >= task.Folders.Count())
        return {};
    return SafeFormat(_("Overlapping directories:\r\n%s\r\noverlaps existing entry %u:\r\n%s\r\n=> Add "
                        "directory anyway?"),
                      {candidate.Expanded, candidate.Overlap + 1, task.Folders[candidate.Overlap].SPath});
}

std::unique_ptr<TExtensionList> MakeSourceEntry(const TTaskSettings& task, const TSourceCandidate& candidate,
                                                bool asFiles)
{
    auto entry = std::make_unique<TExtensionList>(task.NewPeriod, asFiles ? sdmFiles : sdmNormal);
    entry->VPath = candidate.Path;
    entry->SPath = candidate.Expanded;
    entry->VName = candidate.VName;
    entry->IsAvailable = candidate.Kind != 0;
    return entry;
}

int InsertPosition(int selected)
{
    return selected < 0 ? 0 : selected + 1;
}

void ReplaceEntryFolder(TExtensionList& entry, const TSourceCandidate& candidate)
{
    entry.VPath = candidate.Path;
    entry.SPath = candidate.Expanded;
    entry.VName = candidate.VName;
    entry.IsAvailable = candidate.Kind != 0;
    entry.Clear();
}

// ------------------------------------------------------------------------------------------------
// Files entries

std::vector<std::string> SplitFileList(const std::string& commaText)
{
    std::vector<std::string> names;
    std::string name;
    bool quoted = false, any = false;
    for (char c : commaText) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ',' && !quoted) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            any = false;
        } else {
            name += c;
            any = true;
        }
    }
    if (any && !name.empty())
        names.push_back(name);
    return names;
}

std::string JoinFileList(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names) {
        if (!text.empty())
            text += ',';
        text += n.find_first_of(" ,") != std::string::npos ? "\"" + n + "\"" : n;
    }
    return text;
}

std::string FilesEntryFolder(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    return FolderOf(names.front());
}

void ApplyFilesSelection(TExtensionList& entry, const std::vector<std::string>& names)
{
    entry.DirMask.Clear();
    entry.DirMask.Add("*");
    std::string masks;
    for (const auto& n : names)
        masks += (masks.empty() ? "" : "|") + NameOf(n);
    entry.FFilter.SetRegular(false);
    entry.FFilter.SetFilter(masks);
    entry.FFilter.SetMode(fmInclude);
}

// ------------------------------------------------------------------------------------------------
// Order

int MoveSourceEntry(TSourceFolders& folders, int index, bool up)
{
    const int target = up ? index - 1 : index + 1;
    if (folders.Count() < 2 || index < 0 || index >= folders.Count() || target < 0 ||
        target >= folders.Count())
        return -1;
    folders.Insert(target, folders.Take(index));
    return target;
}

int SortSourceEntries(TSourceFolders& folders, const std::function<std::string(const TExtensionList&)>& text,
                      int keep)
{
    const int n = folders.Count();
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(text(folders[i]));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return utf8::CompareText(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
    });
    std::vector<std::unique_ptr<TExtensionList>> taken;
    for (int i = n - 1; i >= 0; --i)
        taken.push_back(folders.Take(i));
    std::reverse(taken.begin(), taken.end());
    int kept = -1;
    for (int pos = 0; pos < n; ++pos) {
        const int from = order[static_cast<size_t>(pos)];
        folders.Add(std::move(taken[static_cast<size_t>(from)]));
        if (from == keep)
            kept = pos;
    }
    return kept;
}

int RemoveUnavailableEntries(TSourceFolders& folders)
{
    int removed = 0;
    for (int i = folders.Count() - 1; i >= 0; --i)
        if (!folders[i].IsAvailable) {
            folders.Delete(i);
            ++removed;
        }
    return removed;
}

int SelectionAfterRemoval(int removed, int count)
{
    if (count <= 0)
        return -1;
    return std::clamp(removed, 0, count - 1);
}

// ------------------------------------------------------------------------------------------------
// Display

std::string SourceEntryText(const TExtensionList& entry, bool noVolCheck, bool shortText, bool withCount)
{
    const std::string d =
        entry.IsAvailable ? EntrySelectionText(entry, shortText) : " (" + _("not available") + ")";
    std::string p = entry.VPath.empty() ? entry.SPath : entry.VPath;
    if (!noVolCheck && !entry.VName.empty())
        p = PathWithVolumeName(p, entry.VName);
    std::string s = p + d;
    if (withCount)
        s += "\r\n   " + FilesTotalText(entry.ICount, entry.IBytes);
    return s;
}

// ------------------------------------------------------------------------------------------------
// Removing an entry and its backup

std::string RemovalBaseDir(const TTaskSettings& task, const std::string& volume, const std::string& buDir)
{
    if (task.BuFtp)
        return ExpandNamePlaceholders(task.FtpPar.Directory, volume, task.BackupCount);
    std::string base = ExpandNamePlaceholders(task.BuZiel, volume, task.BackupCount);
    if (!buDir.empty())
        base = IsAbsolutePath(buDir) ? buDir : JoinPath(base, buDir);
    return base;
}

std::string FolderBackupDir(const TTaskSettings& task, const std::string& baseDir, const std::string& sPath)
{
    return StripTrailingDelimiter(MakeDestPath(task.DestMode, task.DriveId, baseDir, sPath));
}

namespace {
// Two folders, one of which lies in the other (or both the same).
bool Nested(const std::string& a, const std::string& b)
{
    return LiesIn(a, b) || LiesIn(b, a);
}
} // namespace

TFolderRemovalPlan PlanFolderRemoval(const TTaskSettings& task, int index, const std::string& baseDir)
{
    TFolderRemovalPlan plan;
    plan.Ftp = task.BuFtp;
    plan.BaseDir = baseDir;
    if (index < 0 || index >= task.Folders.Count() || IsZipMethod(task.DestMode) || task.ClearDest)
        return plan;
    const std::string& sPath = task.Folders[index].SPath;
    if (!plan.Ftp && IsSubPath(StripTrailingDelimiter(baseDir), sPath))
        return plan; // deleting would delete source files
    // All folders share the destination of the one-folder method: no folder's backup stands apart.
    if (task.DestMode == 2 || baseDir.empty())
        return plan;
    plan.Dest = FolderBackupDir(task, baseDir, sPath);
    const std::string base = StripTrailingDelimiter(baseDir);
    if (!LiesIn(plan.Dest, base) || plan.Dest == base)
        return plan;
    for (int i = 0; i < task.Folders.Count(); ++i)
        if (i != index && Nested(FolderBackupDir(task, baseDir, task.Folders[i].SPath), plan.Dest))
            return plan;
    plan.Question = rqOfferDeletion;
    return plan;
}

bool DeleteFolderBackup(const TTaskSettings& task, const std::string& dest, int& deleted)
{
    deleted = 0;
    if (!XlDirectoryExists(dest, true))
        return true;
    TRecordingHost host;
    THeadlessInteraction interaction;
    TTaskLog log(host, interaction); // never opened: the deletion writes no log lines
    TRunControl control;
    TEngineFileOps ops(log, control);
    auto guard = std::make_shared<TRunGuard>();
    for (const auto& entry : task.Folders)
        guard->AddSource(entry->SPath);
    ops.Guard = guard;
    const bool ok = ops.ClearDirectory(dest, "", "D", true, true, false, deleted);
    return ok && !XlDirectoryExists(dest, true);
}

namespace {

// Deletes the folder dir that lies below base on the server, the server being in base. Only a folder
// strictly below base goes, never base itself nor anything outside it, and no server link is followed
// on the way down: a link in the path (or the folder itself being one) is refused.
TFtpRemovalResult DeleteFtpBackupBelow(TExtFtp& ftp, const std::string& base, const std::string& dir,
                                       int& deleted)
{
    const std::string root = IncludeTrailingSlash(base);
    if (dir.size() <= root.size() || dir.compare(0, root.size(), root) != 0)
        return frFailed;
    std::vector<std::string> parts;
    std::string rest = dir.substr(root.size());
    for (size_t start = 0;;) {
        const size_t slash = rest.find('/', start);
        parts.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..")
            return frFailed;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<std::string> links;
        if (!ftp.GetLinkNames(links))
            return frFailed;
        if (std::find(links.begin(), links.end(), parts[i]) != links.end())
            return frFailed;
        if (i + 1 == parts.size())
            break;
        if (!ftp.ChangeToDir(parts[i]))
            return frNoDirectory;
    }
    if (!ftp.FtpDirExists(parts.back()))
        return frNoDirectory;
    return ftp.DeleteTree(parts.back(), true, deleted) ? frDeleted : frFailed;
}

} // namespace

TFtpRemoval DeleteFtpFolderBackup(TTaskSettings& task, const TFolderRemovalPlan& plan,
                                  const std::string& sPath, IInteraction& interaction,
                                  std::unique_ptr<TExtFtp>& ftp)
{
    TFtpRemoval r;
    TFtpParams& par = task.FtpPar;
    bool asked = true;
    if (!par.Username.empty() && par.Password.empty()) {
        std::string pwd;
        asked = interaction.AskPassword(
            _("FTP connection"),
            SafeFormat(_("Connection to FTP server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                       {par.Host, par.Port, par.Username}),
            pwd);
        if (asked)
            par.Password = pwd;
    }
    if (asked && par.Proxy.Mode != fpcmNone && !par.Proxy.Username.empty() && par.Proxy.Password.empty()) {
        std::string pwd;
        asked = interaction.AskPassword(
            _("FTP connection"),
            SafeFormat(_("Connection to FTP proxy server: %s:%u\r\nfor user: %s\r\nrequires a password!"),
                       {par.Proxy.Server, par.Proxy.Port, par.Proxy.Username}),
            pwd);
        if (asked)
            par.Proxy.Password = pwd;
    }
    if (!asked)
        return r;
    TCertInfos certs;
    InitCertInfos(certs);
    ftp = std::make_unique<TExtFtp>(certs.CertDir, certs.RootCertFile, certs.CertFile, certs.KeyFile,
                                    certs.Password);
    ftp->SetTempDir(GetUsableDir(ActiveTempDir, GetTempDir()));
    ftp->SetLogname(AddPathDelimiter(GetLogDir()) + "QvFtp.log");
    ftp->SetParams(par);
    ftp->OnConfirmCert = [&interaction](const TCerticateInfo& info) {
        return interaction.ConfirmCertificate(info);
    };
    ftp->MaxRetries = std::max(par.ConnAttempts, 1);
    if (par.Proxy.Mode != fpcmNone) {
        ftp->ProxySettings.ProxyType = par.Proxy.Mode;
        ftp->ProxySettings.Host = par.Proxy.Server;
        ftp->ProxySettings.Port = par.Proxy.Port;
        ftp->ProxySettings.UserName = par.Proxy.Username;
        ftp->ProxySettings.Password = par.Proxy.Password;
    }
    ftp->Password = par.Password;
    if (ftp->Username.empty())
        ftp->Username = "anonymous";
    if (!ftp->DoConnect(par.ConnAttempts, true)) {
        ftp->Disconnect();
        return r;
    }
    r.Dir = plan.BaseDir;
    if (!ftp->SetRemoteDir(plan.BaseDir)) {
        r.Result = frNoDirectory;
    } else {
        const std::string base = ftp->GetCurrentDir();
        r.Dir = FolderBackupDir(task, base, sPath);
        r.Result = DeleteFtpBackupBelow(*ftp, base, r.Dir, r.Deleted);
    }
    try {
        ftp->Disconnect();
    } catch (...) {
        // the deletion is over; a failing goodbye changes nothing
    }
    return r;
}

std::string RemovalMessage(const TFtpRemoval& removal)
{
    switch (removal.Result) {
    case frNotConnected:
        return _("Connection to FTP server failed");
    case frNoDirectory:
        return SafeFormat(_("Could not change to directory: \"%s\""), {removal.Dir});
    case frFailed:
        return SafeFormat(_("Error deleting directory: \"%s\""), {removal.Dir});
    case frDeleted:
        return SafeFormat(_("Directory was deleted: \"%s\""), {removal.Dir}) + "\r\n" +
               FormatCount(_("No files deleted"), _("1 file deleted"), _("%u files deleted"),
                           removal.Deleted);
    }
    return {};
}
