/*
 * Works out what an installation run would change by going through its steps in memory. Each step
 * turns its copies, extractions, registrations and records into entries of g_files, a map of what
 * the run leaves at each path, and into output lines, so a later step sees the outcome of the
 * earlier ones. MakeRunPlan drives it: a work root is made, the package unpacked, files in use
 * checked, the steps planned and the lines printed. The state lives in globals, so PlanOpensProbe
 * has to come before MakeRunPlan, and ResetRunPlan before a second plan in the same process.
 */
#include "app/run_plan.h"

#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <map>

#include "app/plan_registry.h"
#include "app/run_changes.h"
#include "archive/file_changes.h"
#include "archive/folder_tree.h"
#include "archive/model_dirs.h"
#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/unzip.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "deploy/component_steps.h"
#include "deploy/install_files.h"
#include "deploy/prerequisite_installers.h"
#include "deploy/price_list_load.h"
#include "deploy/product_help.h"
#include "deploy/profile_text.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/app_framework.h"
#include "framework/app_profile.h"
#include "framework/command_line.h"
#include "framework/file_io.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/run_options.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "register/assembly_registration.h"
#include "register/com_registration.h"
#include "register/registration_queue.h"
#include "register/trilogy_components.h"
#include "register/trilogy_upgrade.h"
#include "settings/pricing_model.h"
#include "settings/user_group.h"
#include "trace/console_report.h"
#include "ziplib/zip_names.h"

namespace {

// The stamp of a file whose bytes the run writes: its size and the time of the
// run, which no plan can know.
const char kNewStamp[] = "<stamp of the new file>";

RunPlanSummary g_summary;

// The plan as it is made: its lines in order.
std::vector<std::string> g_lines;
// The probe of the pre-flight check, when the run would make it.
std::string g_probeMade;

// What the run leaves at a path, as far as the plan has come. By long path.
struct PlannedFile {
  bool listed = false;    // its line is printed already
  bool removed = false;   // gone after the run
  bool written = false;   // its bytes are new: from `bytesFrom`, or none
  std::string bytesFrom;  // the file whose bytes it gets
};
// Paths that differ only in case share one entry. A path with no entry has not been touched by the
// plan, so the disk still answers for it.
std::map<std::string, PlannedFile, NoCaseLess> g_files;

// LocalTag.dat as the records would leave it.
struct PlannedLocalTags {
  // Set at the first record, so that later records build on `after` and not on the text on disk.
  bool read = false;
  bool writable = false;  // the records would write it
  bool existed = false;
  std::string before, after;
};
PlannedLocalTags g_localTags;

// A change goes into both lists: g_lines is what gets printed, the summary's copy is what gets
// counted. Run lines go into g_lines alone.
void AddChange(const std::string& line) {
  g_lines.push_back(line);
  g_summary.changes.push_back(line);
}

// An empty command line is how callers say that the run would start nothing; it is neither printed
// nor counted.
void AddProgram(const std::string& commandLine) {
  if (commandLine.empty()) return;
  g_lines.push_back("run " + commandLine);
  ++g_summary.programs;
}

// A system program's command line; empty when it is not there (the run then
// starts nothing).
std::string SystemProgramLine(const char* fileName, const std::string& arguments) {
  std::string program;
  const std::string line = SystemCommandLine(fileName, arguments, &program);
  return program.empty() ? std::string() : line;
}

// Gives both the text that is printed and the key of g_files. A lookup with any other form of the
// path could miss its entry.
std::string Shown(const std::string& path) { return LongPathForm(path); }

// Null when the plan has not touched the path. The address stays good while other entries are
// added, since std::map does not move its elements.
const PlannedFile* FindPlanned(const std::string& path) {
  const auto at = g_files.find(Shown(path));
  return at == g_files.end() ? nullptr : &at->second;
}

// The plan's word comes before the disk's. An entry that is neither removed nor written stands for
// a file left as it is, so it counts as existing.
bool ExistsAfterRun(const std::string& path) {
  const PlannedFile* file = FindPlanned(path);
  if (file != nullptr) return !file->removed;
  return GetPathKind(path) == PathKind::kFile;
}

// The file whose bytes `path` holds after the run so far; empty for none.
std::string BytesAfterRun(const std::string& path) {
  // The answer may be a file in the plan's work root, where new bytes lie before any installation,
  // so it can be read only while that root exists. It is also empty for a file written without
  // `bytesFrom`, such as LocalTag.dat.
  const PlannedFile* file = FindPlanned(path);
  if (file == nullptr) return GetPathKind(path) == PathKind::kFile ? path : std::string();
  if (file->removed) return std::string();
  return file->written ? file->bytesFrom : path;
}

bool WrittenByRun(const std::string& path) {
  const PlannedFile* file = FindPlanned(path);
  return file != nullptr && file->written && !file->removed;
}

// A path gets one line however many steps touch it. The first mark stays; later changes only
// update the entry.
void ListFile(const char* mark, const std::string& shown, PlannedFile& file) {
  if (file.listed) return;
  file.listed = true;
  AddChange(std::string(mark) + " " + shown);
}

// One change of a copy or an extraction; `bytesFrom` holds the new bytes.
void PlanFileChange(const FileChange& change, const std::string& bytesFrom) {
  const std::string shown = Shown(change.path);
  // This makes an entry even when the bytes turn out to be the same. With both flags false, the
  // lookups above still treat it as the file on disk.
  PlannedFile& file = g_files[shown];
  if (change.Removed()) {
    if (file.removed) return;
    file.removed = true;
    file.written = false;
    ListFile("-", shown, file);
    return;
  }
  // What stands there by then: the plan's earlier bytes, or the installed file.
  const bool kept = file.removed  ? false
                    : file.written ? SameFileBytes(bytesFrom, file.bytesFrom)
                                   : change.now == PathKind::kFile && SameFileBytes(bytesFrom, change.path);
  // Equal bytes leave the entry unwritten, so the file keeps its real stamp and its records can
  // stay unchanged. If an earlier step already planned other bytes here, the comparison is with
  // those and not with the installed file.
  if (kept) return;
  // A file removed by an earlier step and written again by this one exists after the run.
  file.removed = false;
  file.written = true;
  file.bytesFrom = bytesFrom;
  ListFile(change.now == PathKind::kMissing ? "+" : "~", shown, file);
}

void PlanCopy(const std::string& source, const std::string& destination, CopyRule rule) {
  std::vector<FileChange> changes;
  // A folder is broken down into changes of single files, so each file is compared and listed by
  // itself.
  AppendCopyChanges({source, destination}, rule, changes);
  for (const FileChange& change : changes) PlanFileChange(change, change.source);
}

// An archive extracted into `destination` as a step extracts it: its members
// unpacked into a folder of the work root for their bytes. False when the
// archive does not extract whole (the members that did are planned).
bool PlanExtraction(const std::string& archive, const std::string& destination) {
  // Each extraction gets a folder of its own, which is not removed here: g_files keeps paths into
  // it as `bytesFrom`, and later steps read them.
  const std::string scratch = MakeWorkDir("qel");
  bool whole = !scratch.empty() && MakeDirPath(scratch) == 0 &&
               UnzipArchive(archive, scratch, 1) == UnzipOutcome::kUnzipped;
  std::vector<FileChange> changes;
  // The changes come from the archive's member list, not from what was unpacked, so a member that
  // failed to come out is noticed below.
  AppendUnzipChanges(archive, destination, changes);
  for (const FileChange& change : changes) {
    std::string relative;
    bool isFolder = false;
    // A member whose name gives no relative path is passed over and does not make the extraction
    // count as failed.
    if (!zipNameToRelativePath(change.member, &relative, &isFolder)) continue;
    const std::string extracted = JoinPath(scratch, relative);
    if (GetPathKind(extracted) != PathKind::kFile) {
      whole = false;
      continue;
    }
    PlanFileChange(change, extracted);
  }
  return whole;
}

// Whether the run changes the entries of `folder` (which its last-write time
// follows): a file in it written or removed, or a folder made in it.
bool EntriesChange(const std::string& folder) {
  // With the folder C:\A\bin, the head is "C:\A\bin\". The entry C:\A\bin\x.dll counts, because no
  // further backslash follows the head. C:\A\bin\sub\y.dll counts only when C:\A\bin\sub is not
  // there yet, since the run then has to make it.
  const std::string head = Shown(folder) + "\\";
  for (const auto& entry : g_files) {
    // Entries that merely record an unchanged file are skipped, and so is a path no longer than
    // the head, which cannot lie inside the folder.
    if ((!entry.second.written && !entry.second.removed) || entry.first.size() <= head.size() ||
        !EqualsNoCase(entry.first.substr(0, head.size()), head)) {
      continue;
    }
    const size_t slash = entry.first.find('\\', head.size());
    if (slash == std::string::npos || !PathExists(entry.first.substr(0, slash))) return true;
  }
  return false;
}

// The stamp (MakeFileStamp) of `path` after the run: a file whose bytes are
// new, and a folder whose entries change, get one that no plan can know.
std::string StampAfterRun(const std::string& path) {
  // The plan has to be asked before the disk: MakeFileStamp would still give the stamp of the old
  // file.
  if (WrittenByRun(path) || EntriesChange(path)) return kNewStamp;
  const PlannedFile* file = FindPlanned(path);
  return file != nullptr && file->removed ? std::string() : MakeFileStamp(path);
}

// A record of the bookkeeping (RecordDeployedFile): its registry value and,
// for a deployed file, its line in LocalTag.dat with the file's stamp.
void PlanLocalTag(const std::string& section, const std::string& item, const std::string& stamp) {
  PlannedLocalTags& tags = g_localTags;
  const std::string path = LocalTagPath();
  if (!tags.read) {
    tags.read = true;
    tags.existed = PathExists(path);
    const std::string folder = path.substr(0, path.rfind('\\') + 1);
    // An existing file has to be readable and not UTF-16; a missing one can be made only when its
    // folder is there. Otherwise no record touches the file, though the registry values are still
    // planned.
    tags.writable = tags.existed ? ReadWholeFile(path, &tags.before) &&
                                       !IsUtf16ProfileText(tags.before)
                                 : GetPathKind(folder) == PathKind::kFolder;
    tags.after = tags.before;
  }
  // Each record is set in the text as the earlier ones left it, so the same value recorded again
  // adds nothing.
  if (!tags.writable || !SetProfileValue(&tags.after, section, item, stamp)) return;
  const std::string shown = Shown(path);
  PlannedFile& file = g_files[shown];
  // No `bytesFrom` is given: the new text is held in `after`, not in a file.
  file.written = true;
  ListFile(tags.existed ? "~" : "+", shown, file);
}

// Has to be called after the copy of `deployedPath` is planned, as the stamp depends on it. An
// empty `deployedPath` records the bare tag, with no stamp and no line in LocalTag.dat.
void PlanRecord(char category, const std::string& item, const std::string& deployedPath) {
  std::string tag;
  // An item for which the package gives no tag gets no record at all.
  if (!FindTagValue(category, item, PackageTagPath, &tag)) return;
  const std::string section = TagSection(category);
  const std::string stamp = deployedPath.empty() ? std::string() : StampAfterRun(deployedPath);
  const std::string keyPath = AppKeyPath(section, "Model_Svr");
  std::string line;
  // A tag of "5.0" for a newly written file is planned as "5.0-<stamp of the new file>", which
  // differs from a real stored stamp and so shows as a change. For an unchanged file the real
  // stamp is used, and an equal value gives no line.
  if (PlanRegWrite(HKEY_LOCAL_MACHINE, keyPath, "HKEY_LOCAL_MACHINE" + keyPath, item,
                   PlanString(deployedPath.empty() ? tag : tag + "-" + stamp), &line)) {
    AddChange(line);
  }
  if (!deployedPath.empty()) PlanLocalTag(section, item, stamp);
}

// A registry file merged with regedit: the program, then what it would set.
void PlanMerge(const std::string& regPath, const std::string& bytesFrom) {
  // The command line names the path regedit will be given in the run, while the values are read
  // from `bytesFrom`, where the same content lies now.
  const std::string line = SystemProgramLine("regedit.exe", RegeditArguments(regPath));
  if (line.empty()) return;
  AddProgram(line);
  std::string bytes;
  // When the content cannot be read, the program is still listed, only without the values it would
  // set.
  if (bytesFrom.empty() || !ReadWholeFile(bytesFrom, &bytes)) return;
  for (const std::string& change : PlanRegFileMerge(bytes)) AddChange(change);
}

// regsvr32 on a server: its registration changes with the file.
void PlanServer(const std::string& path, ServerAction action) {
  const std::string line = SystemProgramLine("regsvr32.exe", Regsvr32Arguments(path, action));
  if (line.empty()) return;
  // Registering a file whose bytes stay the same appears only as a program to run, not as a
  // change.
  if (action == ServerAction::kRegister && WrittenByRun(path)) AddChange("register " + Shown(path));
  AddProgram(line);
}

void PlanProfileString(const char* entry, const std::string& text) {
  const std::string key = JoinKeyPath({"Software", GetRegistryKeyName(), GetProfileName(), "Options"});
  std::string line;
  if (PlanRegWrite(HKEY_CURRENT_USER, key, "HKEY_CURRENT_USER\\" + key, entry, PlanString(text),
                   &line)) {
    AddChange(line);
  }
}

// ---- The steps, in the run's order --------------------------------------

void PlanDeployEntry(const std::string& name, const std::string& source,
                     const std::string& destination) {
  // With nowhere to copy to or nothing to copy, the record is left out together with the copy.
  if (destination.empty() || GetPathKind(source) == PathKind::kMissing) return;
  PlanCopy(source, destination, CopyRule::kTree);
  PlanRecord(kInstallCategory, name, destination);
}

// A source without a version under `iniKey` leaves the registry value as it is.
void PlanVersion(const std::string& source, const char* iniKey, const char* valueName) {
  const std::string text = VersionValueOf(source, iniKey);
  std::string line;
  if (!text.empty() && PlanRegWrite(HKEY_LOCAL_MACHINE, kVersionKeyPath,
                                    std::string("HKEY_LOCAL_MACHINE") + kVersionKeyPath, valueName,
                                    PlanString(text), &line)) {
    AddChange(line);
  }
}

void PlanInstallFiles() {
  std::map<std::string, std::string, NoCaseLess> destinations;
  for (const TreeCopy& copy : InstallFileCopies()) destinations[copy.source] = copy.destination;
  // The order of the entries in the work folder decides the order of the actions, and the table
  // row decides what is done with each; an entry without a row is ignored.
  for (FolderWalker walker(InstallWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    const InstallRow* row = FindInstallRow(walker.Name());
    if (row == nullptr) continue;
    const std::string& name = walker.Name();
    const std::string source = walker.FullPath();
    // A source that has no copy gets an empty destination here, which the actions below take as
    // nothing to deploy.
    const std::string destination = destinations[source];
    switch (row->action) {
      case InstallAction::kCopy:
        PlanDeployEntry(name, source, destination);
        break;
      case InstallAction::kInstallMsxml:
      case InstallAction::kInstallSoap:
        AddProgram(SystemProgramLine("msiexec.exe", MsiInstallArguments(source)));
        break;
      case InstallAction::kCopyAndRegister:
        PlanDeployEntry(name, source, destination);
        // The question is whether the server will be there after the run, so an installed copy
        // that stays unchanged is registered too.
        if (!destination.empty() && ExistsAfterRun(destination)) {
          PlanServer(destination, ServerAction::kRegister);
        }
        break;
      case InstallAction::kCfgAppVersion:
        PlanVersion(source, "Target_Ver", "CfgApp_Version");
        PlanVersion(source, "QEL_Ver", "QEL_Version");
        break;
      case InstallAction::kPlstAdmnVersion:
        PlanVersion(source, "Target_Ver", "PlstAdmn_Version");
        PlanVersion(source, "QEL_Ver", "QEL_Version");
        break;
      case InstallAction::kMergeLoaderReg:
        // The rewrite is the work folder's copy: the plan's own.
        RewriteLoaderRegFile(source);
        PlanMerge(source, source);
        PlanDeployEntry(name, source, destination);
        break;
      case InstallAction::kPriceListTemplate:
        if (destination.empty()) break;
        PlanCopy(source, destination, CopyRule::kTree);
        // Recorded without its path, so the value is the tag alone, under the category of the row.
        PlanRecord(row->category, name, "");
        break;
      case InstallAction::kMergeReg:
        PlanMerge(source, source);
        PlanDeployEntry(name, source, destination);
        break;
      case InstallAction::kRunVcRuntime:
        AddProgram(VcRuntimeCommandLine(source));
        break;
    }
  }
  // The closing registrations (FinishInstallFiles).
  const std::string bin = GetHomeDir("\\bin");
  // Without a home folder there is no place to look for the files of the closing registrations.
  if (bin.empty()) return;
  const std::string tqconfig = JoinPath(bin, kConfigServerFile);
  // An empty one, the placeholder of the pre-flight check, is no server.
  const std::string tqconfigBytes = BytesAfterRun(tqconfig);
  WIN32_FILE_ATTRIBUTE_DATA status = {};
  // The size is taken from the file that holds the future bytes, which may still be in the work
  // folder. It comes in two 32-bit halves, and the file is empty only when both are zero.
  if (!tqconfigBytes.empty() &&
      GetFileAttributesExA(tqconfigBytes.c_str(), GetFileExInfoStandard, &status) &&
      (status.nFileSizeLow != 0 || status.nFileSizeHigh != 0)) {
    PlanServer(tqconfig, ServerAction::kRegister);
  }
  const std::string actsafe = JoinPath(bin, kSafeMarkRegFile);
  // regedit is shown with the installed path, but the values come from wherever the file's bytes
  // are at present.
  if (ExistsAfterRun(actsafe)) PlanMerge(actsafe, BytesAfterRun(actsafe));
  CLSID handlerClass = {};
  // A ProgID that already resolves means the handler is known to COM, and the run leaves it alone.
  if (SUCCEEDED(CLSIDFromProgID(L"KVRSoapHeaderHandler.KVRIHeaderHandler", &handlerClass))) return;
  const std::string handler = JoinPath(bin, kSoapHandlerFile);
  if (!ExistsAfterRun(handler)) return;
  const std::string line = SystemProgramLine("regsvr32.exe",
                                             Regsvr32Arguments(handler, ServerAction::kRegister));
  if (line.empty()) return;
  // COM does not know the handler yet: registering it is a change whatever its file.
  AddChange("register " + Shown(handler));
  AddProgram(line);
}

// For steps that copy one item. The record is named after the package's table entry, not after the
// copied path.
void PlanSingleFile(ComponentStep step, InstallNestedId id) {
  const std::vector<TreeCopy> copies = ComponentStepCopies(step);
  if (copies.empty()) return;
  PlanCopy(copies.front().source, copies.front().destination, CopyRule::kTree);
  PlanRecord(kInstallCategory, GetInstallNested(id).fileName, copies.front().destination);
}

// A path without a backslash comes back whole: npos + 1 wraps round to 0.
std::string EntryName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

void PlanComponentSteps() {
  PlanSingleFile(ComponentStep::kCfgApp, InstallNestedId::kCfgApp);
  PlanSingleFile(ComponentStep::kPlstAdmn, InstallNestedId::kPlstadmn);
  for (const TreeCopy& copy : ComponentStepCopies(ComponentStep::kHelp)) {
    PlanCopy(copy.source, copy.destination, CopyRule::kTree);
  }
  // One record stands for all the help copies and takes its stamp from cfgapp.hlp, so it has to
  // follow the loop.
  PlanRecord(kInstallCategory, GetInstallNested(InstallNestedId::kHelp).fileName,
             JoinPath(GetHomeDir("\\bin"), "cfgapp.hlp"));
  PlanSingleFile(ComponentStep::kBitmap, InstallNestedId::kBitmap);
  for (const TreeCopy& copy : ComponentStepCopies(ComponentStep::kData)) {
    PlanCopy(copy.source, copy.destination, CopyRule::kTree);
    PlanRecord(kDataCategory, EntryName(copy.source), copy.destination);
  }
}

void PlanModelFiles() {
  for (const TreeCopy& extraction : ModelArchiveExtractions()) {
    // A model archive that does not extract ends the step.
    if (!PlanExtraction(extraction.source, extraction.destination)) return;
    // Reached only when the whole archive came out; the archives after a failed one are neither
    // extracted nor recorded.
    PlanRecord(kModelCategory, EntryName(extraction.source), "");
  }
}

void PlanSupportAndPriceLists() {
  for (const TreeCopy& copy : ComponentStepCopies(ComponentStep::kSupport)) {
    PlanCopy(copy.source, copy.destination, CopyRule::kTree);
    PlanRecord(kSupportCategory, EntryName(copy.source), "");
  }
  for (const TreeCopy& copy : PriceListTemplateCopies()) {
    PlanCopy(copy.source, copy.destination, CopyRule::kTree);
  }
  if (PriceListWorkDir.empty()) return;
  const struct {
    PriceListMemberId id;
    const char* prepared;
    std::string (*command)(const std::string&);
  } lists[] = {{PriceListMemberId::kNpl, "nplfull.zip", NplLoaderCommand},
               {PriceListMemberId::kApl, "aplfull.zip", AplLoaderCommand}};
  for (const auto& list : lists) {
    // The test looks for the package's own member, while the command names the prepared zip, which
    // therefore need not exist when the plan is made.
    if (PathExists(JoinPath(PriceListWorkDir, GetPriceListMember(list.id).fileName))) {
      AddProgram(list.command(JoinPath(PriceListWorkDir, list.prepared)));
    }
  }
}

void PlanProductHelp() {
  const TreeCopy extraction = ProductHelpExtraction();
  if (extraction.destination.empty() || !PathExists(extraction.source)) return;
  // Files that did come out of a broken archive stay in the plan, but the record is left out.
  if (PlanExtraction(extraction.source, extraction.destination)) {
    PlanRecord(kInstallCategory, GetInstallNested(InstallNestedId::kProductHelp).fileName, "");
  }
}

// Whether copying `source` onto `destination` file by file would change its bytes.
bool CopyChanges(const std::string& source, const std::string& destination) {
  // Only asks: it adds nothing to g_files, so the caller can use it before the copy is planned.
  std::vector<FileChange> changes;
  AppendCopyChanges({source, destination}, CopyRule::kFileOnly, changes);
  for (const FileChange& change : changes) {
    if (change.Removed() || change.now != PathKind::kFile) return true;
    // Compared with what the earlier steps leave there, not simply with the disk. An empty answer
    // means no file remains, so the copy would bring a new one.
    const std::string installed = BytesAfterRun(change.path);
    if (installed.empty() || !SameFileBytes(change.source, installed)) return true;
  }
  return false;
}

// Plans the removal of the old registration, which comes before the new file is copied. `changes`
// says whether that copy would alter the file; without it, only the program is listed, because
// unregistering and registering the same file changes nothing in the end.
void PlanUnregister(const TrilogyComponent& component, const std::string& name,
                    const std::string& destination, bool changes, RegistrationQueue& queue) {
  const bool exists = PathExists(destination);
  const std::string unregister = "unregister " + Shown(destination);
  std::string line;
  switch (TrilogyUnregisterFor(component, name, exists)) {
    case TrilogyUnregister::kNone:
    case TrilogyUnregister::kNoOldCopyFailed:
      return;
    case TrilogyUnregister::kServerQueueIfStarted:
    case TrilogyUnregister::kServerWithLine:
      line = SystemProgramLine("regsvr32.exe",
                               Regsvr32Arguments(destination, ServerAction::kUnregister));
      // Without regsvr32 nothing is started, so the path is not queued here either.
      if (line.empty()) return;
      if (exists && changes) AddChange(unregister);
      AddProgram(line);
      // Both server cases share this branch, but only this one puts the path in the queue for the
      // registration pass.
      if (TrilogyUnregisterFor(component, name, exists) ==
          TrilogyUnregister::kServerQueueIfStarted) {
        QueueRegistration(queue, destination);
      }
      return;
    case TrilogyUnregister::kAssemblyAndQueue:
      line = AssemblyCommandLine(destination, ServerAction::kUnregister);
      if (!line.empty() && exists && changes) AddChange(unregister);
      AddProgram(line);
      // Queued even when there is no command line for the assembly, unlike the server case above.
      QueueRegistration(queue, destination);
      return;
    case TrilogyUnregister::kTypeLibraryWithLine:
      // Done in process, so there is no program to list; a library not registered at this path has
      // nothing to lose.
      if (exists && changes && TypeLibraryRegisteredAt(destination)) AddChange(unregister);
      return;
    case TrilogyUnregister::kUnregSwitch:
    case TrilogyUnregister::kUnregserverSwitch:
      // The component itself is the program started here, so a missing file means there is nothing
      // to run.
      if (!exists) return;
      if (changes) AddChange(unregister);
      AddProgram(ServerSwitchCommandLine(
          destination, TrilogyUnregisterFor(component, name, exists) == TrilogyUnregister::kUnregSwitch
                           ? "/unreg"
                           : "-unregserver"));
      return;
  }
}

// Runs after all the copies are planned, so that WrittenByRun gives the final answer for each
// queued path.
void PlanRegistrationPass(const RegistrationQueue& queue) {
  for (const auto& entry : queue) {
    const std::string& path = entry.first;
    const bool written = WrittenByRun(path);
    const std::string registerLine = "register " + Shown(path);
    switch (QueuedRegistrationFor(path, entry.second)) {
      case QueuedRegistration::kNone:
        break;
      case QueuedRegistration::kServer:
        PlanServer(path, ServerAction::kRegister);
        break;
      case QueuedRegistration::kAssembly: {
        const std::string line = AssemblyCommandLine(path, ServerAction::kRegister);
        // The change needs both a tool to do the registration and new bytes; AddProgram drops the
        // empty command line by itself.
        if (!line.empty() && written) AddChange(registerLine);
        AddProgram(line);
        break;
      }
      case QueuedRegistration::kTypeLibrary:
        // In process: a change when the file is new, or not registered there.
        if (written || (ExistsAfterRun(path) && !TypeLibraryRegisteredAt(path))) {
          AddChange(registerLine);
        }
        break;
      case QueuedRegistration::kOwnSwitch:
        // The file registers itself, so it has to be there after the run to be started.
        if (!ExistsAfterRun(path)) break;
        if (written) AddChange(registerLine);
        AddProgram(ServerSwitchCommandLine(path, "/regserver"));
        break;
    }
  }
}

void PlanTrilogyRuntime() {
  RegistrationQueue queue;
  ForEachTrilogyRuntimeEntry([&queue](const TrilogyComponent& component, const std::string& name,
                                      const std::string& source, const std::string& destination) {
    // Only a plain file is copied, and never onto a folder of the same name; the old registration
    // is handled in either case.
    const bool copies = GetPathKind(source) == PathKind::kFile &&
                        GetPathKind(destination) != PathKind::kFolder;
    // CopyChanges has to be asked before PlanCopy. Afterwards the plan would hold the new bytes as
    // the installed ones, the comparison would find no difference, and the unregister line would
    // be lost.
    PlanUnregister(component, name, destination, copies && CopyChanges(source, destination), queue);
    if (copies) {
      PlanCopy(source, destination, CopyRule::kFileOnly);
      PlanRecord(component.category, name, destination);
    }
    // Does not depend on `copies`: a component can be registered again although its file was not
    // replaced.
    if (TrilogyQueuedAfterCopy(component, name)) QueueRegistration(queue, destination);
  });
  PlanRegistrationPass(queue);
}

void PlanObsoleteModelDirs() {
  std::vector<std::string> folders;
  ListObsoleteModelDirs(folders);
  for (const std::string& folder : folders) {
    if (GetPathKind(folder) == PathKind::kMissing) continue;
    const std::string shown = Shown(folder);
    PlannedFile& file = g_files[shown];
    // The folder gets a single line; the files in it get no entries of their own.
    file.removed = true;
    ListFile("-", shown, file);
  }
}

void PlanPricingModel() {
  const std::string data = GetHomeDir("\\bin\\QelData.ini");
  // The plan may be about to replace QelData.ini, so the setting is read from the copy the run
  // will leave there.
  const std::string dataBytes = BytesAfterRun(data);
  // A missing setting reads as 0 and ends the step as well. When there is no file at all, the step
  // goes on.
  if (!dataBytes.empty() && ReadScrambledIniInt("APM", "ENABLED", 0, dataBytes, true) == 0) return;
  const std::string key = JoinKeyPath({"Software", GetRegistryKeyName(), GetProfileName(), "Options"});
  const std::string shownKey = "HKEY_CURRENT_USER\\" + key;
  const PlanRegValue login = PlannedRegValue(HKEY_CURRENT_USER, key, "SalesChannel_Login");
  // The login as the profile reads it: a string, else the default.
  std::string loginText = kSalesChannel;
  if (login.present && login.type == REG_SZ) {
    // ShowRegValue puts the string in quotes, which are cut off here: "abc" with its quotes is 5
    // characters long, and substr(1, 3) leaves abc.
    loginText = ShowRegValue(login);
    loginText = loginText.substr(1, loginText.size() - 2);
  }
  // -1 means there is no value to write. A login that is no indirect channel always gives 0;
  // otherwise the command-line option decides, then the dialog. A quiet run without the option
  // leaves the value alone.
  int model = -1;
  if (!IsIndirectChannel(loginText)) {
    model = 0;
  } else if (CurrentRunOptions().pricingModel >= 0) {
    model = CurrentRunOptions().pricingModel;
  } else if (!CurrentRunOptions().quiet) {
    // The user's choice cannot be known beforehand, so the line shows the old value and says where
    // the new one will come from. It counts as one change.
    AddChange("reg " + shownKey + " Pricing Model: " +
              ShowRegValue(PlannedRegValue(HKEY_CURRENT_USER, key, "Pricing Model")) +
              " -> the choice in the pricing-model dialog");
  }
  std::string line;
  if (model >= 0 && PlanRegWrite(HKEY_CURRENT_USER, key, shownKey, "Pricing Model",
                                 PlanDword(static_cast<DWORD>(model)), &line)) {
    AddChange(line);
  }
}

void MakePlan(const std::vector<std::string>& stale) {
  // The probe comes first because the pre-flight check makes it before any step, and a later copy
  // to the same path has to be compared with an empty file.
  if (!g_probeMade.empty()) {
    // A file of no bytes, as the probe makes it.
    const std::string shown = Shown(g_probeMade);
    PlannedFile& file = g_files[shown];
    file.written = true;
    file.bytesFrom = MakeWorkDir("qel");
    // Opened without sharing, so the handle has to be closed at the end of this block before a
    // later step can read the file.
    ScopedHandle empty(CreateFileA(file.bytesFrom.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    ListFile("+", shown, file);
  }
  // Planned before the steps, as in the run; PlanPricingModel reads the login at the end.
  PlanProfileString("SalesChannel_Login", kSalesChannel);
  PlanProfileString("SalesChannel", kSalesChannel);
  for (const std::string& path : stale) {
    const std::string shown = Shown(path);
    PlannedFile& file = g_files[shown];
    file.removed = true;
    ListFile("-", shown, file);
  }
  // The order is part of the result: each step compares with what the earlier ones left in
  // g_files. Moving one can change marks, stamps and registrations.
  PlanInstallFiles();
  PlanComponentSteps();
  PlanModelFiles();
  PlanSupportAndPriceLists();
  PlanProductHelp();
  PlanTrilogyRuntime();
  PlanObsoleteModelDirs();
  if (MessageQueueGroupMissing()) AddChange("group + mqm");
  PlanPricingModel();
  if (!PathExists("c:\\temp")) AddChange("+ c:\\temp");
}

// The plan's work root: below HomeDir\Temp\<program> like a run's, under a
// process-id name that no ended run left there (the plan removes none of
// theirs), so that the next run removes it should the plan be ended half-way.
// At its end it goes with everything in it, and so do the folders made for it.
class PlanWorkRoot {
 public:
  PlanWorkRoot() {
    char current[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    // When the folder could not be read or its path is too long, current_ stays empty and the
    // destructor does not try to restore it.
    if (length > 0 && length <= MAX_PATH) current_ = current;
    if (GetHomeDir().empty()) return;
    temp_ = GetHomeDir("\\Temp");
    programFolder_ = JoinPath(temp_, ProgramBaseName());
    // Noted before anything is made, so that the destructor takes away only folders that were not
    // there at the start.
    madeTemp_ = !PathExists(temp_);
    madeProgramFolder_ = !PathExists(programFolder_);
    // Starts at this process's id and counts up to the first free name: for id 0x1a2c that is
    // 00001a2c, or 00001a2d if the first is taken.
    for (DWORD id = GetCurrentProcessId();; ++id) {
      const std::string root = JoinPath(programFolder_, Format("%08lx", static_cast<unsigned long>(id)));
      if (!PathExists(root)) {
        UseWorkRoot(root);
        break;
      }
    }
  }
  ~PlanWorkRoot() {
    // The tree has to go before its parents, because RemoveDirectoryA removes only empty folders.
    // A parent that has come to hold something else therefore stays.
    CleanupWorkRoot();
    // Removing a tree leaves the current folder at its parent.
    if (!current_.empty()) SetCurrentDirectoryA(current_.c_str());
    if (madeProgramFolder_) RemoveDirectoryA(programFolder_.c_str());
    if (madeTemp_) RemoveDirectoryA(temp_.c_str());
  }
  PlanWorkRoot(const PlanWorkRoot&) = delete;
  PlanWorkRoot& operator=(const PlanWorkRoot&) = delete;

 private:
  std::string current_, temp_, programFolder_;
  bool madeTemp_ = false;
  bool madeProgramFolder_ = false;
};

}  // namespace

bool PlanOpensProbe(const std::string& probe) {
  if (probe.empty()) return false;
  // As the C runtime opens for appending: writing, others may read and write.
  ScopedHandle file(CreateFileA(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) return true;
  // The file is there but cannot be opened for writing, so the run's own open would fail too.
  if (PathExists(probe)) return false;
  if (GetPathKind(probe.substr(0, probe.rfind('\\'))) != PathKind::kFolder) return false;
  // Remembered for MakePlan, which lists the file as new; nothing is made on disk here.
  g_probeMade = probe;
  return true;
}

int MakeRunPlan(const std::vector<std::string>& stale, const std::function<bool()>& unpack) {
  // Declared first so that it outlives everything below: `unpack` works inside it, and the planned
  // bytes are read from it until the function returns.
  PlanWorkRoot root;
  if (!unpack()) return 1;
  // Checked before any step is planned, so a blocked run prints only the ! lines and no partial
  // plan.
  const std::vector<std::string> inUse = FilesInUse(ListRunFileChanges());
  if (!inUse.empty()) {
    for (const std::string& path : inUse) {
      ConsoleOutcomeLine("! " + LongPathForm(path) + " is in use by another program");
    }
    StopForFilesInUse(inUse);
    return 1;
  }
  MakePlan(stale);
  // Printed only when the plan is complete, so the lines and the counts in the last one belong
  // together.
  for (const std::string& line : g_lines) ConsoleOutcomeLine(line);
  ConsoleOutcomeLine(Format("Plan: %u change(s), %u program(s) to run",
                            static_cast<unsigned>(g_summary.changes.size()), g_summary.programs));
  // Set last, on success only: the result file then says "planned" instead of the run's outcome
  // and gets its [Plan] section.
  g_summary.made = true;
  return 0;
}

const RunPlanSummary& RunPlan() { return g_summary; }

// All of this has to be cleared together. An entry left in g_files would make the next plan treat
// a file as already listed or written, and the planned registry values are kept in a module of
// their own.
void ResetRunPlan() {
  g_summary = RunPlanSummary();
  g_lines.clear();
  g_probeMade.clear();
  g_files.clear();
  g_localTags = PlannedLocalTags();
  ResetPlanRegistry();
}
