#pragma once
// What the main window's GUI tests share: the program's folders in a sandbox, a main form over them,
// and small backup tasks whose runs show in their logs.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/EngineInterfaces.h"
#include "foundation/gui/ShowMessageDlg.h"
#include "mainwindow/BuMain.h"
#include "mainwindow/PowerActions.h"
#include "support/Files.h"
#include "support/Sandbox.h"

// The folder of the programs that were built beside the test.
inline std::string ProgramFolder()
{
    std::string exe = VASTREL_EXE;
    return exe.substr(0, exe.rfind('/') + 1);
}

// The program installed beside the test, with its home, documents and temporary folder in the sandbox.
inline TProgramFolders SandboxFolders(const Sandbox& box)
{
    TProgramFolders folders;
    folders.ProgramDir = ProgramFolder();
    folders.AppDataDir = box.Path("home/.config/");
    folders.DocumentsDir = box.Path("home/Documents/");
    folders.SystemTempDir = box.Path("tmp/");
    return folders;
}

class MainFormTestBase : public SandboxTest
{
protected:
    void SetUp() override
    {
        ClearMsgDialogLog();
        folders = SandboxFolders(sandbox);
        std::filesystem::create_directories(TaskDir());
    }
    void TearDown() override { ClearMsgDialogLog(); }
    // A main form over the sandbox's folders, started with the given command line.
    std::unique_ptr<TBuMainForm> Program(const std::vector<std::string>& args = {"Vastrel"})
    {
        auto p = std::make_unique<TBuMainForm>(folders, interaction, power);
        p->InitProgram(args);
        return p;
    }
    std::string TaskDir() const { return sandbox.Path("home/Documents/Vastrel/"); }
    // A task that backs up one file; its log goes to <name>.log in the sandbox.
    std::string Task(const std::string& name, const std::string& extra = "")
    {
        WriteFileBytes(sandbox.Path("src-" + name + "/f.txt"), "data");
        const std::string path = TaskDir() + name + ".buj";
        WriteFileBytes(path, "[Global]\r\nDestination=" + sandbox.Path("dest-" + name) +
                                 "\r\nLogName=" + sandbox.Path(name + ".log") + "\r\n" + extra +
                                 "DirCount=1\r\n[Dir000]\r\nEnabled=1\r\nSource=" +
                                 sandbox.Path("src-" + name) + "\r\nBackupMode=1\r\n");
        return path;
    }
    bool Ran(const std::string& name) const
    {
        return ReadFileBytes(sandbox.Path(name + ".log")).find("Status: OK") != std::string::npos;
    }
    // Puts a task into an automatic slot of `program`, due every day.
    void SetSlot(int index, const std::string& path, TAutoStart kind)
    {
        TAutoTask& slot = *program->AutoTasks[static_cast<size_t>(index)];
        slot.TaskPath = path;
        slot.TaskName = std::filesystem::path(path).stem().string();
        slot.BuProcess = kind;
        slot.WeekDay = 127;
        program->UpdateAutoFlags(true);
    }

    TProgramFolders folders;
    TRecordingInteraction interaction;
    TRecordingPowerActions power;
    std::unique_ptr<TBuMainForm> program;
};
