#pragma once
// Where the backup of a task lies and what the verify tool compares it with: "Verify backup ..." of
// the task editor hands this to the verify tool.

#include <string>

#include "archive/FtpUtils.h"
#include "backup/TaskSettings.h"

struct TVerifyBackupRequest
{
    bool Ftp = false; // the backup lies on the task's FTP server (FtpPar)
    TFtpParams FtpPar;
    std::string TaskFile; // the backup task's file ("" for a task never saved)
    std::string Source;   // the backup location: a folder or a zip archive
    std::string Base;     // the destination root of the per-folder archives; empty otherwise
    std::string Dest;     // the folder to compare with; empty: the source folders of the task
    std::string DriveId;
    int DestMode = 0;
    bool UnComp = false; // the backup holds compressed single files
};

// The request for the task in the editor. FirstLabel is the volume label of the first source folder's
// drive (for "%volume%" in zip names); DocumentsDir the comparison folder of a task without sources.
TVerifyBackupRequest MakeVerifyBackupRequest(const TTaskSettings& task, const std::string& taskFile,
                                             const std::string& firstLabel, const std::string& documentsDir);
