#pragma once
// The tree of a source folder's sub-folders in which folders are tagged to be left out of a backup
// ("All except tagged") or to be the only ones kept ("Tagged only"), and the directory filters that
// tag folders by name or path. The tree is a plain model: the editor mirrors it in its tree view and
// fills a node's children from a listing made on a worker thread (IFolderLister), so a folder that is
// slow to list or never answers does not hold up the window.
//
// Tag state of a node:
//   0 not tagged, 1 tagged (left out), 2 a tagged folder below (partially left out),
//   3 tagged (kept, "Tagged only"), 4 a tagged folder below (partially kept).
// The list of tagged folders (the entry's SubDirList, full paths with a trailing "/") holds after each
// change the tagged folders that have no tagged ancestor.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/ExtensionList.h"
#include "foundation/TextFilter.h"
#include "rtl/StringList.h"

// One sub-folder found by a listing.
struct TFolderItem
{
    std::string Name;
    bool IsLink = false;    // a symbolic link or a mount point
    std::string LinkTarget; // its target (links only)
};

// Lists the sub-folders of a folder. May block for as long as the file system takes; called on a
// worker thread by the editor. A folder that cannot be listed gives no sub-folders.
class IFolderLister
{
public:
    virtual ~IFolderLister() = default;
    virtual std::vector<TFolderItem> ListFolders(const std::string& path) = 0;
};

// The real listing of the file system ("." and ".." left out, links reported with their targets).
class TDiskFolderLister : public IFolderLister
{
public:
    std::vector<TFolderItem> ListFolders(const std::string& path) override;
};

// The marker of a tag set by a directory filter (the object of a SubDirList item); 0 = set by hand.
constexpr intptr_t FilterTagMarker = 1;

enum TTagState
{
    tsNone = 0,
    tsExcluded = 1,
    tsPartExcluded = 2,
    tsIncluded = 3,
    tsPartIncluded = 4
};
inline bool IsTaggedState(int state)
{
    return state % 2 == 1;
}
inline bool IsPartialState(int state)
{
    return state > 0 && state % 2 == 0;
}
// The state word of F11 ("excluded", "partially excluded" ...); empty for 0.
std::string TagStateText(int state);

class TSubDirNode
{
public:
    std::string Text; // the root: the folder's path; others: the folder name
    int State = tsNone;
    TNodeData Data{"", "", false};
    TSubDirNode* Parent = nullptr;
    std::vector<std::unique_ptr<TSubDirNode>> Children;
    bool Listed = false;  // the children are those of a listing (else not read yet)
    bool Listing = false; // a listing is under way
    int Level() const;
};

class TSubDirTree
{
public:
    // Rebuilds the tree for a folder: List is the entry's SubDirList (kept, changed by tagging),
    // Locked (an entry of single files or a portable device) allows no tags. An empty Root empties
    // the tree. The root has no children until SetChildren gives them.
    void Build(const std::string& Root, TStringList* List, bool Locked, bool IncludeDirs, bool UseJunctions);
    void Clear() { Build("", nullptr, false, false, false); }
    TSubDirNode* Root() const { return FRoot.get(); }
    bool IncludeDirs() const { return FIncludeDirs; }
    // The node's path: the texts from the root down joined by "/", with a trailing "/".
    static std::string NodePath(const TSubDirNode* Node);
    // The node's children from a listing of its LinkName (AddSubDirNodes): a link is taken only when
    // links are followed and it does not point at (or above) the node's folder; children sorted by
    // name without case. A tagged node passes its state on to the new children.
    void SetChildren(TSubDirNode* Node, const std::vector<TFolderItem>& Items);
    // Tags or untags a node; OnIcon false (a click beside the icon) changes nothing. True when the
    // tags changed.
    bool ToggleSubDirTag(TSubDirNode* Node, bool OnIcon);
    static void SetSubtreeState(TSubDirNode* Node, int State);
    void UpdateParentStates(TSubDirNode* Node, int State);
    // The node with the path, or nullptr (only nodes that are in the tree).
    TSubDirNode* FindNode(const std::string& Path) const;

private:
    int Base() const { return FIncludeDirs ? 2 : 0; }
    void AddMarked(const std::string& path);
    void RemoveMarked(const std::string& path);
    bool IsMarked(const std::string& path) const;
    std::unique_ptr<TSubDirNode> FRoot;
    TStringList* FMarked = nullptr;
    TStringList FNoList;
    bool FIncludeDirs = false;
    bool FUseJunctions = false;
};

// Whether a directory filter matches a sub-folder: a filter beginning with "#" is a regular
// expression (the text after it), "##" a mask beginning with "#"; a filter holding a path delimiter
// ("/", or "\" of a task written on Windows) is matched against the full path with a trailing "/",
// any other against the name. Raises EFilterError for an invalid expression or mask.
class TDirFilter
{
public:
    explicit TDirFilter(const std::string& Filter);
    bool Matches(const std::string& FullPath, const std::string& Name) const;

private:
    TTextFilter FFilter{false, true};
    bool FOnPath = false;
};

// Adds (Add) or removes the sub-folders of Base + RelDir that Filter matches to or from List, marking
// added items as set by a filter; a matched folder is not searched further, links are not entered.
// Checkpoint runs before and after each folder (keeps a window responsive); Cancel stops the search.
void MarkFilteredSubDirs(IFolderLister& Lister, const std::string& Base, const std::string& RelDir,
                         TStringList& List, const TDirFilter& Filter, bool Add,
                         const std::function<void()>& Checkpoint = {});
// Applies every non-empty filter of the entry's DirMask; a filter that is not valid is skipped.
void ApplyDirMasks(IFolderLister& Lister, TExtensionList& Entry, bool Add,
                   const std::function<void()>& Checkpoint = {});
// Turns the filter tags of an entry into tags by hand and empties its DirMask (a tag by hand).
void ClearFilterMarks(TExtensionList& Entry);
// The folders that an entry's directory filters tag are not stored in the task file (only the tags set
// by hand are): a run and a preview of the task tag them again from the disk, as the editor does.
void ApplyEntryDirFilters(TExtensionList& entry);
