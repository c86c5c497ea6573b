#include "backup/SubDirTree.h"

#include <algorithm>

#include "foundation/FileUtilsOps.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/DirSearch.h"
#include "platform/PosixFiles.h"
#include "rtl/Gettext.h"

namespace {

// Whether path lies inside (or is) the folder dir; both end in "/", compared without case.
bool StartsWithText(const std::string& path, const std::string& dir)
{
    return path.size() >= dir.size() && utf8::SameText(std::string_view(path).substr(0, dir.size()), dir);
}

} // namespace

std::string TagStateText(int state)
{
    switch (state) {
    case tsExcluded:
        return _("excluded");
    case tsPartExcluded:
        return _("partially excluded");
    case tsIncluded:
        return _("included");
    case tsPartIncluded:
        return _("partially included");
    default:
        return "";
    }
}

std::vector<TFolderItem> TDiskFolderLister::ListFolders(const std::string& path)
{
    std::vector<TFolderItem> result;
    TSearchRec rec;
    const std::string folder = AddPathDelimiter(path);
    if (FindFirst(folder + "*", static_cast<int>(faDirectory | faHidden | faSysFile | faReparsePoint), rec) !=
        0)
        return result;
    do {
        if (rec.Name == "." || rec.Name == "..")
            continue;
        const std::string full = folder + rec.Name;
        if (HasReparseAttr(rec.Attr)) {
            std::string target;
            if (!GetLinkTarget(full, rec.Attr, target) || !IsDirectory(full))
                continue;
            result.push_back({rec.Name, true, target});
        } else if ((rec.Attr & faDirectory) != 0) {
            result.push_back({rec.Name, false, ""});
        }
    } while (FindNext(rec) == 0);
    FindClose(rec);
    return result;
}

int TSubDirNode::Level() const
{
    int level = 0;
    for (const TSubDirNode* p = Parent; p; p = p->Parent)
        ++level;
    return level;
}

void TSubDirTree::Build(const std::string& Root, TStringList* List, bool Locked, bool IncludeDirs,
                        bool UseJunctions)
{
    FMarked = List ? List : &FNoList;
    FIncludeDirs = IncludeDirs;
    FUseJunctions = UseJunctions;
    FRoot.reset();
    if (Root.empty())
        return;
    FRoot = std::make_unique<TSubDirNode>();
    FRoot->Text = Root;
    FRoot->State = FMarked->Empty() ? tsNone
                   : Locked         ? tsIncluded
                   : IncludeDirs    ? tsPartIncluded
                                    : tsPartExcluded;
    FRoot->Data = TNodeData(Root, Root, Locked);
    FRoot->Listed = Locked;
}

std::string TSubDirTree::NodePath(const TSubDirNode* Node)
{
    if (!Node)
        return "";
    if (!Node->Parent)
        return AddPathDelimiter(Node->Text);
    return NodePath(Node->Parent) + Node->Text + "/";
}

bool TSubDirTree::IsMarked(const std::string& path) const
{
    return FMarked->IndexOf(path) >= 0;
}

void TSubDirTree::AddMarked(const std::string& path)
{
    if (!IsMarked(path))
        FMarked->Add(path);
}

void TSubDirTree::RemoveMarked(const std::string& path)
{
    const int i = FMarked->IndexOf(path);
    if (i >= 0)
        FMarked->Delete(i);
}

void TSubDirTree::SetChildren(TSubDirNode* Node, const std::vector<TFolderItem>& Items)
{
    Node->Children.clear();
    Node->Listed = true;
    Node->Listing = false;
    const std::string nodePath = NodePath(Node);
    const std::string listed = AddPathDelimiter(Node->Data.LinkName);
    for (const TFolderItem& item : Items) {
        const std::string full = nodePath + item.Name + "/";
        std::string linkName = full;
        if (item.IsLink) {
            const std::string target = AddPathDelimiter(item.LinkTarget);
            // a link to the listed folder or above it would list itself without end
            if (!FUseJunctions || StartsWithText(listed, target))
                continue;
            linkName = target;
        }
        auto child = std::make_unique<TSubDirNode>();
        child->Text = item.Name;
        child->Parent = Node;
        child->Data = TNodeData(full, linkName, false);
        int state = tsNone;
        if (IsMarked(full))
            state = tsExcluded;
        else if (std::any_of(FMarked->begin(), FMarked->end(),
                             [&](const std::string& m) { return StartsWithText(m, full); }))
            state = tsPartExcluded;
        if (state != tsNone && FIncludeDirs)
            state += 2;
        child->State = state;
        Node->Children.push_back(std::move(child));
    }
    std::sort(Node->Children.begin(), Node->Children.end(),
              [](const auto& a, const auto& b) { return utf8::CompareText(a->Text, b->Text) < 0; });
    if (IsTaggedState(Node->State))
        SetSubtreeState(Node, Node->State);
}

void TSubDirTree::SetSubtreeState(TSubDirNode* Node, int State)
{
    for (auto& child : Node->Children) {
        child->State = State;
        SetSubtreeState(child.get(), State);
    }
}

void TSubDirTree::UpdateParentStates(TSubDirNode* Node, int State)
{
    TSubDirNode* p = Node->Parent;
    if (!p)
        return;
    if (p->Parent)
        RemoveMarked(NodePath(p->Parent));
    bool any = false;
    for (auto& child : p->Children) {
        if (IsTaggedState(child->State))
            AddMarked(NodePath(child.get()));
        any = any || child->State > 0;
    }
    p->State = any ? Base() + 2 : State;
    UpdateParentStates(p, p->State);
}

bool TSubDirTree::ToggleSubDirTag(TSubDirNode* Node, bool OnIcon)
{
    if (!Node || !OnIcon || Node->Data.Locked)
        return false;
    const std::string path = NodePath(Node);
    if (!Node->Parent && Node->State == tsNone) {
        // tagging the root tags each of its sub-folders; they must be known first
        if (!Node->Listed || Node->Children.empty())
            return false;
        for (auto& child : Node->Children)
            AddMarked(NodePath(child.get()));
        Node->State = Base() + 2;
        SetSubtreeState(Node, Base() + 1);
        return true;
    }
    int newState = tsNone;
    if (Node->State == tsNone) {
        AddMarked(path);
        newState = Base() + 1;
    } else if (IsTaggedState(Node->State)) {
        if (Node->Parent) {
            const std::string parentPath = NodePath(Node->Parent);
            if (IsMarked(parentPath)) {
                // the tag came from the parent: its other sub-folders stay tagged
                RemoveMarked(parentPath);
                for (auto& child : Node->Parent->Children)
                    AddMarked(NodePath(child.get()));
            }
        }
        RemoveMarked(path);
    } else {
        // partial: every tag below the node goes, also those below folders not read yet
        for (int i = FMarked->Count() - 1; i >= 0; --i)
            if (StartsWithText((*FMarked)[i], path))
                FMarked->Delete(i);
    }
    Node->State = newState;
    SetSubtreeState(Node, newState);
    UpdateParentStates(Node, newState);
    return true;
}

TSubDirNode* TSubDirTree::FindNode(const std::string& Path) const
{
    TSubDirNode* node = FRoot.get();
    if (!node)
        return nullptr;
    const std::string target = AddPathDelimiter(Path);
    while (node) {
        const std::string p = NodePath(node);
        if (p == target)
            return node;
        TSubDirNode* next = nullptr;
        for (auto& child : node->Children)
            if (target.compare(0, NodePath(child.get()).size(), NodePath(child.get())) == 0) {
                next = child.get();
                break;
            }
        node = next;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------------
// Directory filters

TDirFilter::TDirFilter(const std::string& Filter)
{
    std::string text = Filter;
    bool regular = false;
    if (text.rfind("##", 0) == 0) {
        text.erase(0, 1);
    } else if (text.rfind('#', 0) == 0) {
        text.erase(0, 1);
        regular = true;
    }
    if (!regular)
        std::replace(text.begin(), text.end(), '\\', '/');
    FOnPath = text.find('/') != std::string::npos;
    FFilter.SetRegular(regular);
    FFilter.SetFilter(text);
    FFilter.SetMode(fmInclude);
}

bool TDirFilter::Matches(const std::string& FullPath, const std::string& Name) const
{
    return FFilter.MatchesFilter(FOnPath ? AddPathDelimiter(FullPath) : Name);
}

void MarkFilteredSubDirs(IFolderLister& Lister, const std::string& Base, const std::string& RelDir,
                         TStringList& List, const TDirFilter& Filter, bool Add,
                         const std::function<void()>& Checkpoint)
{
    const std::string folder = AddPathDelimiter(RelDir.empty() ? Base : JoinPath(Base, RelDir));
    for (const TFolderItem& item : Lister.ListFolders(folder)) {
        if (Checkpoint)
            Checkpoint();
        const std::string full = folder + item.Name + "/";
        if (Filter.Matches(full, item.Name)) {
            const int i = List.IndexOf(full);
            if (Add) {
                if (i >= 0)
                    List.SetObject(i, FilterTagMarker);
                else
                    List.AddObject(full, FilterTagMarker);
            } else if (i >= 0) {
                List.Delete(i);
            }
        } else if (!item.IsLink) {
            MarkFilteredSubDirs(Lister, Base, RelDir.empty() ? item.Name : JoinPath(RelDir, item.Name), List,
                                Filter, Add, Checkpoint);
        }
        if (Checkpoint)
            Checkpoint();
    }
}

void ApplyDirMasks(IFolderLister& Lister, TExtensionList& Entry, bool Add,
                   const std::function<void()>& Checkpoint)
{
    for (const std::string& mask : Entry.DirMask) {
        if (mask.empty())
            continue;
        try {
            const TDirFilter filter(mask);
            MarkFilteredSubDirs(Lister, Entry.SPath, "", Entry.SubDirList, filter, Add, Checkpoint);
        } catch (const EFilterError&) {
            // a filter that is no valid expression or mask tags nothing
        }
    }
}

void ClearFilterMarks(TExtensionList& Entry)
{
    for (int i = 0; i < Entry.SubDirList.Count(); ++i)
        Entry.SubDirList.SetObject(i, 0);
    Entry.DirMask.Clear();
}

void ApplyEntryDirFilters(TExtensionList& entry)
{
    if (entry.DirMask.Empty() || entry.SubDirMode != sdmNormal)
        return;
    TDiskFolderLister lister;
    ApplyDirMasks(lister, entry, true);
}
