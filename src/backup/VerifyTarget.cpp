#include "backup/VerifyTarget.h"

#include "backup/BackupRun.h"
#include "foundation/PathUtils.h"
#include "foundation/QvUtilsDest.h"
#include "foundation/QvUtilsNames.h"

namespace {

std::string Joined(const std::string& dir, const std::string& name)
{
    return dir.empty() ? name : AddPathDelimiter(dir) + name;
}

} // namespace

TVerifyBackupRequest MakeVerifyBackupRequest(const TTaskSettings& task, const std::string& taskFile,
                                             const std::string& firstLabel, const std::string& documentsDir)
{
    TVerifyBackupRequest r;
    r.TaskFile = taskFile;
    r.DriveId = task.DriveId;
    r.DestMode = task.DestMode;
    r.UnComp = task.cbCompress;
    const std::string first = task.Folders.Empty() ? std::string() : task.Folders[0].SPath;
    const std::string& d = task.BuZiel;
    const std::string zip = MakeRunZipName(task.ZipNameEdit, firstLabel, task.BackupCount);
    const std::string root = GetPathRoot(first);
    r.Source = d;
    switch (task.DestMode) {
    case 1:
        r.Dest = root;
        break;
    case 2:
        r.Dest = first;
        break;
    case 3:
        r.Dest = GetParentDir(first);
        break;
    case 4:
        r.Source = Joined(d, zip);
        r.Dest = root;
        break;
    case 5: {
        // the archive of the folder: its name, then the zip name from its first "-" on
        const size_t dash = task.ZipNameEdit.find('-');
        const std::string rest =
            dash == std::string::npos
                ? std::string()
                : ExpandNamePlaceholders(task.ZipNameEdit.substr(dash), firstLabel, task.BackupCount);
        r.Source = Joined(d, GetLastDirName(first) + rest + ".zip");
        r.Dest = first;
        break;
    }
    case 6:
        r.Source = Joined(MakeDestPath(6, task.DriveId, d, first), zip);
        r.Base = d;
        break;
    case 7:
        r.Source = Joined(MakeDestPath(7, task.DriveId, d, first), zip);
        r.Base = d;
        r.Dest = root;
        break;
    default:
        break;
    }
    if (task.Folders.Empty())
        r.Dest = documentsDir;
    if (task.BuFtp) {
        r.Ftp = true;
        r.FtpPar = task.FtpPar;
    }
    return r;
}
