#include "mainwindow/BuMainExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "archive/ExtFileToolsZipRead.h"
#include "archive/ExtFileToolsZipWrite.h"
#include "foundation/FileUtilsOps.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/XlFileUtils.h"
#include "platform/ErrorCodes.h"
#include "rtl/DateTime.h"
#include "rtl/Gettext.h"
#include "rtl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExtension(const std::string& name, const char* ext)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && utf8::SameText(name.substr(dot + 1), ext);
}

// A file name that stays inside the folder it is put in.
bool PlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Puts src in the place of dest (replacing it in one step); between file systems it is copied. 0 or a
// Windows-style code.
uint32_t ReplaceBy(const std::string& src, const std::string& dest)
{
    if (::rename(src.c_str(), dest.c_str()) == 0)
        return 0;
    if (errno != EXDEV)
        return LastWinError();
    const std::string temp = dest + ".part";
    uint32_t err = CopyFileByStream(src, temp, 65536);
    if (err == 0 && ::rename(temp.c_str(), dest.c_str()) != 0)
        err = LastWinError();
    DeleteFileIfExists(temp);
    DeleteFileIfExists(src);
    return err;
}

} // namespace

std::vector<std::string> ExportTaskFiles(const std::string& taskDir)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(taskDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        const std::string name = it->path().filename().string();
        for (const char* ext : {"buj", "rsj", "vfj", "cuj", "dbj"})
            if (HasExtension(name, ext)) {
                files.push_back(AddPathDelimiter(taskDir) + name);
                break;
            }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TExportResult ExportToZip(const std::string& zipName, const std::string& settingsFile,
                          const std::string& taskDir)
{
    TExportResult result;
    const std::string temp = zipName + ".part";
    try {
        {
            TZipWrite zip(temp, "", "", 0, 0);
            zip.AddFile(settingsFile, FileNameOf(settingsFile), true);
            for (const std::string& file : ExportTaskFiles(taskDir)) {
                try {
                    zip.AddFile(file, "Tasks/" + FileNameOf(file), true);
                    ++result.Count;
                } catch (const Exception&) {
                    result.Failed.push_back(file);
                }
            }
            zip.WriteDirectory();
        }
        if (uint32_t err = ReplaceBy(temp, zipName))
            throw EInOutError(SystemErrorText(err), static_cast<int>(err));
    } catch (const Exception& e) {
        DeleteFileIfExists(temp);
        result.Error = e.Message();
        result.Count = 0;
    }
    return result;
}

TImportResult ImportFromZip(const std::string& zipName, bool withPrefs, const std::string& settingsFile,
                            const std::function<std::string()>& taskDir)
{
    TImportResult result;
    // Everything is unpacked into a folder of its own beside the settings file first.
    const std::string staging =
        AddPathDelimiter(GetParentDir(settingsFile)) + ".qvimport-" + std::to_string(::getpid()) + "/";
    auto cleanUp = [&staging] { DeleteDirectory(staging, true); };
    std::string stagedSettings;
    std::vector<std::string> stagedTasks;
    try {
        TZipRead zip(zipName, "", 0, 0);
        zip.ReadDirectory();
        const int count = zip.Directory().Count();
        if (withPrefs && (count == 0 || !HasExtension(FileNameOf(zip.Filename(0)), "ini"))) {
            result.Error = _("Program preferences not found - Import canceled!");
            return result;
        }
        if (!XlForceDirectories(staging))
            throw EInOutError(SafeFormat(_("Error creating \"%s\""), {staging}), 0);
        if (withPrefs) {
            stagedSettings = staging + "settings.ini";
            zip.ExtractToFile(0, stagedSettings, false);
        }
        XlForceDirectories(staging + "Tasks");
        for (int i = 1; i < count; ++i) {
            const std::string name = zip.Filename(i);
            if (name.compare(0, 5, "Tasks") != 0 || name.back() == '/')
                continue;
            const std::string file = FileNameOf(name);
            if (!PlainFileName(file) ||
                std::find(stagedTasks.begin(), stagedTasks.end(), file) != stagedTasks.end())
                continue;
            zip.ExtractToFile(i, staging + "Tasks/" + file, false);
            stagedTasks.push_back(file);
        }
    } catch (const Exception& e) {
        cleanUp();
        result.Error = SafeFormat(_("Error reading from zip archive: %s"), {e.Message()});
        return result;
    }
    // Every entry is unpacked and checked: now the files take their places.
    if (!stagedSettings.empty()) {
        if (uint32_t err = ReplaceBy(stagedSettings, settingsFile)) {
            cleanUp();
            result.Error = SafeFormat(_("Error reading from zip archive: %s"), {SystemErrorText(err)});
            return result;
        }
        result.Settings = true;
    }
    const std::string dir = AddPathDelimiter(taskDir());
    XlForceDirectories(dir);
    for (const std::string& file : stagedTasks) {
        const std::string dest = dir + file;
        if (uint32_t err = ReplaceBy(staging + "Tasks/" + file, dest)) {
            result.Error = SafeFormat(_("Error writing to \"%s\""), {dest}) + ": " + SystemErrorText(err);
            break;
        }
        ++result.Count;
    }
    cleanUp();
    return result;
}

TDateTime LogDeleteLimit(const TDateSelection& sel, TDateTime now)
{
    switch (sel.Mode) {
    case 1:
        return now - sel.Count;
    case 2:
        return now - 7.0 * sel.Count;
    case 3:
        return IncMonth(now, -sel.Count);
    case 4:
        return IncMonth(now, -12 * sel.Count);
    default:
        return sel.Date;
    }
}

int DeleteOldLogs(const std::string& folder, const TDateSelection& selection, TDateTime now)
{
    return DeleteOlderFiles(AddPathDelimiter(folder), "*.log", LogDeleteLimit(selection, now));
}
