#include "tools/robkorvo/CommandTable.h"

#include "tools/robkorvo/Commands.h"

#define ROB_FACE(name) &IID_##name, #name

const CCommand kCommands[] = {
    // The module text (IRobKorvoText).
    {"info", "attributes, extent, change count and sync status", NoOptions, PrepareNothing, ROB_FACE(IRobKorvoText),
     RunInfo, kAsyncForm},
    {"print", "print the module or a range of it", PrintOptions, PreparePrint, ROB_FACE(IRobKorvoText), RunPrint,
     kAsyncForm | kTextIsOutput},
    {"search", "find a text", SearchOptions, PrepareSearch, ROB_FACE(IRobKorvoText), RunSearch, kAsyncForm},
    {"replace", "replace a range with a text", ReplaceOptions, PrepareTextRange, ROB_FACE(IRobKorvoText), RunReplace,
     kAsyncForm | kChanges},
    {"insert", "insert a text before (or after) a position", InsertOptions, PrepareInsert, ROB_FACE(IRobKorvoText),
     RunInsert, kAsyncForm | kChanges},
    {"copy", "copy a range into the controller's edit buffer", CopyOptions, PrepareTextRange, ROB_FACE(IRobKorvoText),
     RunCopy, kAsyncForm | kChanges},
    {"paste", "paste the edit buffer into a range", PasteOptions, PrepareTextRange, ROB_FACE(IRobKorvoText), RunPaste,
     kAsyncForm | kChanges},
    {"copyfile", "fill the edit buffer from a file (ctrl:PATH for a controller file)", FileArgument, PrepareFile,
     ROB_FACE(IRobKorvoText), RunCopyFile, kChanges},
    {"upload", "replace the whole module with a file (ISO 8859-1; - for standard input)", UploadArgument, PrepareFile,
     ROB_FACE(IRobKorvoText), RunUpload, kChanges},
    {"download",
     "write the whole module to a file (this machine's code page; ISO 8859-1 on Linux; - for standard output)",
     DownloadArgument, PrepareFile, ROB_FACE(IRobKorvoText), RunDownload, kDashIsOutput},
    {"sync", "synchronise the module's persistent data", NoOptions, PrepareNothing, ROB_FACE(IRobKorvoText), RunSync,
     kAsyncForm | kChanges},

    // Program structure.
    {"object", "the program object at a position (IRobKorvoObject3)", ObjectOptions, PrepareObject,
     ROB_FACE(IRobKorvoObject3), RunObject, kAsyncForm},
    {"symbol", "the symbol at a position (IRobKorvoObject)", AtOption, PrepareAt, ROB_FACE(IRobKorvoObject),
     RunSymbolAt, kAsyncForm},
    {"routine", "the routine called at a position (IRobKorvoObject)", AtOption, PrepareAt, ROB_FACE(IRobKorvoObject),
     RunRoutineAt, kAsyncForm},
    {"decl", "where a symbol is declared and its value (IRobKorvoObject)", SymbolArgument, PrepareSymbol,
     ROB_FACE(IRobKorvoObject), RunDeclaration, kAsyncForm},
    {"objlist", "where a list of a routine or module lies (IRobKorvoObject2)", ObjListOptions, PrepareObjList,
     ROB_FACE(IRobKorvoObject2), RunObjList, kAsyncForm},
    {"children", "the parts of the object in a range (IRobKorvoObject2)", RangeOptionPair, PrepareRangePair,
     ROB_FACE(IRobKorvoObject2), RunChildren, kAsyncForm},
    {"args", "the arguments of the routine call at a position (IRobKorvoObject2)", AtOption, PrepareAt,
     ROB_FACE(IRobKorvoObject2), RunArguments, kAsyncForm},

    // Initial values (IRobKorvoText) and editing rules.
    {"initvalues", "every initial value of a data symbol (IRobKorvoText)", SymbolIndexArguments, PrepareSymbolIndex,
     ROB_FACE(IRobKorvoText), RunInitValues, kAsyncForm},
    {"initvalue", "one initial value of a data symbol (IRobKorvoText)", SymbolIndexArguments, PrepareSymbolIndex,
     ROB_FACE(IRobKorvoText), RunInitValue, kAsyncForm},
    {"setinitvalue", "set an initial value of a data symbol (IRobKorvoText)", SetInitValueOptions, PrepareSetInitValue,
     ROB_FACE(IRobKorvoText), RunSetInitValue, kAsyncForm | kChanges},
    {"template", "the template of an instruction at a position (IRobKorvoRules2)", TemplateOptions, PrepareTemplate,
     ROB_FACE(IRobKorvoRules2), RunTemplate, kAsyncForm},
    {"typetemplate", "the template of a data type's value at a position (IRobKorvoRules)", TypeTemplateOptions,
     PrepareTypeTemplate, ROB_FACE(IRobKorvoRules), RunTypeTemplate, kAsyncForm},
    {"validate", "whether a value fits a data type (IRobKorvoRules2)", ValidateOptions, PrepareValidate,
     ROB_FACE(IRobKorvoRules2), RunValidate, kAsyncForm},
    {"preftypes", "the preferable data types of an instruction's parameter (IRobKorvoRules3)", PrefTypesOptions,
     PreparePrefTypes, ROB_FACE(IRobKorvoRules3), RunPrefTypes, kAsyncForm},

    // Position modification and tuning.
    {"modpossible", "whether the position data in a range can be modified (IModifyPosition)", RangeOptionPair,
     PrepareRangePair, ROB_FACE(IModifyPosition), RunModPossible, kAsyncForm},
    {"modplaces", "the places in a range whose position can be modified (IModifyPosition)", RangeOptionPair,
     PrepareRangePair, ROB_FACE(IModifyPosition), RunModPlaces, kAsyncForm},
    {"modify", "modify the position data in a range to the robot's position (IModifyPosition2)", ModifyOptions,
     PrepareModify, ROB_FACE(IModifyPosition2), RunModify, kAsyncForm | kChanges},
    {"offset", "offset the robot target in a range (IRobLiveTrim2)", OffsetOptions, PrepareOffset,
     ROB_FACE(IRobLiveTrim2), RunOffset, kAsyncForm | kChanges},
    {"commit", "make the tuned value in a range the current one (ITunedData)", RangeOptionPair, PrepareRangePair,
     ROB_FACE(ITunedData), RunCommit, kAsyncForm | kChanges},
    {"restore", "restore the original value in a range (ITunedData)", RangeOptionPair, PrepareRangePair,
     ROB_FACE(ITunedData), RunRestore, kAsyncForm | kChanges},
    {"original", "the original value of the tuned data in a range (ITunedData)", RangeOptionPair, PrepareRangePair,
     ROB_FACE(ITunedData), RunOriginal, kAsyncForm},

    // Symbol search and information.
    {"symbols",
     "search symbols by name, type, data type or key (IRobKorvoSymbolSearch; --source IRobKorvoSymbolSearch2)",
     SymbolSearchOptions, PrepareSymbolSearch, nullptr, nullptr, RunSymbolSearch, kAsyncForm},
    {"props", "a symbol's type and properties (IRobKorvoSymbolInfo2, coclass 8; before it IRobKorvoSymbolInfo)",
     SymbolArgument, PrepareSymbol, nullptr, nullptr, RunProperties, kAsyncForm},
    {"params", "the parameters of a routine (IRobKorvoSymbolInfo)", SymbolArgument, PrepareSymbol,
     ROB_FACE(IRobKorvoSymbolInfo), RunParameters, kAsyncForm},
    {"components", "the components of a record type (IRobKorvoSymbolInfo)", SymbolArgument, PrepareSymbol,
     ROB_FACE(IRobKorvoSymbolInfo), RunComponents, kAsyncForm},
};

const size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];
