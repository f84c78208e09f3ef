#pragma once
// The named steps of every command, by family: the options each adds to its
// parser, its prepare step (checks before anything is sent) and its run.
// CommandTable.cpp puts them together, one entry a command. A run fills the
// report (keys are snake_case and stay as they are) and returns false with
// the session's failure, or with report["error"] for a failure of the
// client's own.
#include "tools/robkorvo/CommandTable.h"

// --- shared shapes (CommandOptions.cpp) ---
void NoOptions(CLI::App& sub, CArgs& args);
void AtOption(CLI::App& sub, CArgs& args);              // --at LINE,COLUMN, required
void RangeOptionPair(CLI::App& sub, CArgs& args);       // --from and --to LINE,COLUMN, required
void SymbolArgument(CLI::App& sub, CArgs& args);        // SYMBOL
void SymbolIndexArguments(CLI::App& sub, CArgs& args);  // SYMBOL [--index I]
bool PrepareNothing(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareAt(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareRangePair(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareSymbol(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareSymbolIndex(const CLI::App& sub, CArgs& args, Report& report, std::string& why);

// --- the module text (TextCommands.cpp) ---
void PrintOptions(CLI::App& sub, CArgs& args);
void SearchOptions(CLI::App& sub, CArgs& args);
void ReplaceOptions(CLI::App& sub, CArgs& args);
void InsertOptions(CLI::App& sub, CArgs& args);
void CopyOptions(CLI::App& sub, CArgs& args);
void PasteOptions(CLI::App& sub, CArgs& args);
bool PreparePrint(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareSearch(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareTextRange(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareInsert(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunInfo(CRun& run);
bool RunPrint(CRun& run);
bool RunSearch(CRun& run);
bool RunReplace(CRun& run);
bool RunInsert(CRun& run);
bool RunCopy(CRun& run);
bool RunPaste(CRun& run);
bool RunSync(CRun& run);

// --- whole-module transfer and the edit buffer from a file (TransferCommands.cpp) ---
void FileArgument(CLI::App& sub, CArgs& args);
void UploadArgument(CLI::App& sub, CArgs& args);
void DownloadArgument(CLI::App& sub, CArgs& args);
bool PrepareFile(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunCopyFile(CRun& run);
bool RunUpload(CRun& run);
bool RunDownload(CRun& run);

// --- program structure (StructureCommands.cpp) ---
void ObjectOptions(CLI::App& sub, CArgs& args);
void ObjListOptions(CLI::App& sub, CArgs& args);
bool PrepareObject(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareObjList(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunObject(CRun& run);
bool RunSymbolAt(CRun& run);
bool RunRoutineAt(CRun& run);
bool RunDeclaration(CRun& run);
bool RunObjList(CRun& run);
bool RunChildren(CRun& run);
bool RunArguments(CRun& run);

// --- initial values (InitValueCommands.cpp) ---
void SetInitValueOptions(CLI::App& sub, CArgs& args);
bool PrepareSetInitValue(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunInitValues(CRun& run);
bool RunInitValue(CRun& run);
bool RunSetInitValue(CRun& run);

// --- editing rules (RulesCommands.cpp) ---
void TemplateOptions(CLI::App& sub, CArgs& args);
void TypeTemplateOptions(CLI::App& sub, CArgs& args);
void ValidateOptions(CLI::App& sub, CArgs& args);
void PrefTypesOptions(CLI::App& sub, CArgs& args);
bool PrepareTemplate(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareTypeTemplate(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareValidate(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PreparePrefTypes(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunTemplate(CRun& run);
bool RunTypeTemplate(CRun& run);
bool RunValidate(CRun& run);
bool RunPrefTypes(CRun& run);

// --- symbol search and information (SymbolCommands.cpp) ---
void SymbolSearchOptions(CLI::App& sub, CArgs& args);
bool PrepareSymbolSearch(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunSymbolSearch(CRun& run);
bool RunProperties(CRun& run);
bool RunParameters(CRun& run);
bool RunComponents(CRun& run);

// --- position modification and tuning (ModPosCommands.cpp) ---
void ModifyOptions(CLI::App& sub, CArgs& args);
void OffsetOptions(CLI::App& sub, CArgs& args);
bool PrepareModify(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool PrepareOffset(const CLI::App& sub, CArgs& args, Report& report, std::string& why);
bool RunModPossible(CRun& run);
bool RunModPlaces(CRun& run);
bool RunModify(CRun& run);
bool RunOffset(CRun& run);
bool RunCommit(CRun& run);
bool RunRestore(CRun& run);
bool RunOriginal(CRun& run);
