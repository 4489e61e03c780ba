// QvFileParse: module and command catalogues of the debug console.
#include "qv_file_parse.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "qv_cust.h"
#include "qv_file.h"

namespace {

// Both catalogues take the same path: ParseCatalogue resolves and opens a file, ReadBlocks cuts it
// into blocks, the Is and Get pairs decode the key lines, and StoreModule or StoreCmd files each
// finished record. The modules must be read first, because a command is filed under the
// instruction of the module it names. Lookups then go in two steps, from module title to
// instruction, and from instruction plus command word to the record. A catalogue that cannot be
// read is reported on standard output and remembered in mFailed.
constexpr const char* kModsFile = "atv/dbg/mods.conf";
constexpr const char* kCmdsFile = "atv/dbg/cmds.conf";
constexpr const char* kWhite = " \t\n\v\f\r";

// Whitespace inside the text stays, which keys such as "belong module" rely on; text of whitespace
// alone gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(kWhite);
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(kWhite);
    return s.substr(b, e - b + 1);
}

// Reads one catalogue file: resolves it, opens it and hands the reader to `blocks`.
template <class Reader>
int ParseCatalogue(const char* relative, const char* pathMsg, const char* emptyMsg,
                   const char* readerMsg, Reader blocks) {
    char buffer[QV_CUST_PATH_MAX];
    // Zeroed first, so that the failure message below has defined bytes to print even if the
    // lookup writes nothing.
    memset(buffer, 0, sizeof(buffer));
    char* answer = qv_get_one_cfg_file(relative, CUST_TYPE_CONFIG, buffer);
    printf(pathMsg, answer != nullptr ? answer : "(null)");
    printf("\n");
    // The path counts only if the lookup answered and a terminator lies within the buffer. The
    // forced last byte then keeps the message from reading past the array.
    if (answer == nullptr || memchr(buffer, '\0', sizeof(buffer)) == nullptr) {
        buffer[sizeof(buffer) - 1] = '\0';
        printf("qv_get_one_cfg_file failed. filePath:%s\n", buffer);
        return -1;
    }
    std::unique_ptr<QvFile> file(new QvFile());
    file->Init(buffer, "r");
    if (file->GetIOExceptionStatus() != 0) {
        printf("file path error or open file failure\n");
        return -1;
    }
    // A catalogue without content is a failure, not an empty table.
    if (file->IsEmpty()) {
        printf("%s\n", emptyMsg);
        return -1;
    }
    // The reader only borrows the file; the unique_ptr keeps ownership, so each return path
    // releases it.
    if (blocks(file.get()) != 0) {
        printf(readerMsg, -1);
        printf("\n");
        return -1;
    }
    return 0;
}

}  // namespace

// Both catalogues are tried even if the first fails, so one run reports the problems of both. The
// failure flag is only ever set here, not cleared; callers learn of it through
// GetIOExceptionStatus.
void QvFileParse::Init() {
    if (ParseModules() != 0) {
        printf("ParseModules fail\n");
        mFailed = true;
    }
    if (ParseCmds() != 0) {
        printf("ParseCmds fail\n");
        mFailed = true;
    }
}

int QvFileParse::ParseModules() {
    return ParseCatalogue(kModsFile, "qv_get_one_cfg_file. modsPath:%s", "mods.conf is empty!",
                          "ParseModulePtr call failed ,ret = %d",
                          [this](QvFile* f) { return ParseModulePtr(f); });
}

int QvFileParse::ParseCmds() {
    return ParseCatalogue(kCmdsFile, "qv_get_one_cfg_file. cmdsPath:%s", "cmds.conf is empty!",
                          "ParseCmdPtr call failed ,ret = %d",
                          [this](QvFile* f) { return ParseCmdPtr(f); });
}

namespace {
// Reads the blocks of one catalogue: `key(line, record)` sets the field of a key line and
// answers false for any other line, which ends the block; `store(record)` keeps a finished
// block. The reader belongs to the caller, also when this fails.
template <class Record, class Key, class Store>
int ReadBlocks(QvFile* file, const QvFileParse& parser, Key key, Store store) {
    if (file == nullptr) return -1;
    Record record;
    bool inBlock = false;
    std::string line;
    while (!file->IsEOF()) {
        if (file->NextRow(line) != 0) break;
        // Empty lines are skipped before the key test, so they may stand between the keys of a
        // block without ending it.
        if (line.empty()) continue;
        if (!inBlock) {
            // Outside a block, everything up to the next title is ignored, including stray key
            // lines.
            if (parser.IsBlockTitile(line)) {
                record.Clear();
                record.name = parser.GetBlockTitile(line);
                inBlock = true;
            }
            continue;
        }
        if (key(line, record)) continue;
        store(record);
        record.Clear();
        inBlock = false;
        // The line that ended this block may be the title of the next one, so it is put back and
        // read again with inBlock false. Without this step, of two adjacent blocks the second
        // would be lost.
        if (file->RollBack() != 0) {
            printf("rollBack failed\n");
            return -1;
        }
    }
    // The last block has no following line to end it, so it is stored here, also when NextRow
    // stopped the loop.
    if (inBlock) store(record);
    return 0;
}
}  // namespace

// Keys may come in any order, and a repeated key overwrites the earlier value, since the record is
// stored only when its block ends.
int QvFileParse::ParseModulePtr(QvFile* file) {
    return ReadBlocks<QvModuleInfo>(
        file, *this,
        [this](const std::string& line, QvModuleInfo& r) {
            if (IsCommand(line)) {
                r.command = GetCommand(line);
            } else if (IsInstruction(line)) {
                r.instruction = GetInstruction(line);
            } else if (IsDescription(line)) {
                r.description = GetDescription(line);
            } else {
                return false;
            }
            return true;
        },
        [this](QvModuleInfo& r) { StoreModule(r); });
}

// The order of the tests matters for shortened keys: "print=x" compares only five characters and
// is therefore taken as "print format", which is tested before "print tags".
int QvFileParse::ParseCmdPtr(QvFile* file) {
    return ReadBlocks<QvCmdInfo>(
        file, *this,
        [this](const std::string& line, QvCmdInfo& r) {
            if (IsCommand(line)) {
                r.command = GetCommand(line);
            } else if (IsBelongMod(line)) {
                r.belongMod = GetBelongMod(line);
            } else if (IsInstruction(line)) {
                r.instruction = GetInstruction(line);
            } else if (IsParaFormat(line)) {
                r.paraFormat = GetParaFormat(line);
            } else if (IsPrintFmt(line)) {
                r.printFormat = GetPrintFmt(line);
            } else if (IsPrintTags(line)) {
                r.printTags = GetPrintTags(line);
            } else if (IsDescription(line)) {
                r.description = GetDescription(line);
            } else {
                return false;
            }
            return true;
        },
        [this](QvCmdInfo& r) { StoreCmd(r); });
}

// The first block with a given title wins: emplace leaves an existing module untouched, and `it`
// then refers to that older record. Modules with equal instructions share one command table.
void QvFileParse::StoreModule(QvModuleInfo& record) {
    auto it = mModules.emplace(record.name, record).first;
    // Every module has a command entry, under the instruction kept for its title.
    mCmds[static_cast<uint32_t>(it->second.instruction)];
}

// Needs the module table to be filled already. A command is dropped silently if its module is
// unknown or has no instruction (-1). The key is the command word, not the block title, and the
// first command with a given word is kept.
void QvFileParse::StoreCmd(QvCmdInfo& record) {
    auto mod = mModules.find(record.belongMod);
    if (mod == mModules.end() || mod->second.instruction == -1) return;
    mCmds[static_cast<uint32_t>(mod->second.instruction)].emplace(record.command, record);
}

bool QvFileParse::IsBlockTitile(const std::string& line) const {
    if (line.size() >= kMaxLine) {
        printf("str size:%d too large, max len:%d\n", static_cast<int>(line.size()),
               static_cast<int>(kMaxLine));
        return false;
    }
    std::string t = Trim(line);
    // The size test comes first because front() and back() need a non-empty string. "[]" passes
    // and gives an empty name.
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Blanks inside the brackets are kept: "[ a ]" gives " a ". GetBelongMod trims its value, so a
// command finds its module only if the title has no blanks next to the brackets.
std::string QvFileParse::GetBlockTitile(const std::string& line) const {
    if (!IsBlockTitile(line)) return std::string();
    std::string t = Trim(line);
    return t.substr(1, t.size() - 2);
}

bool QvFileParse::HasKey(const char* key, const char* testMsg, const std::string& line) const {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    if (eq >= kMaxLine) {
        printf(testMsg, static_cast<int>(eq));
        printf("\n");
        return false;
    }
    std::string k = Trim(line.substr(0, eq));
    // The limit is the untrimmed length before the "=". For "command = x" that is 8, which takes
    // in the terminator and so demands the whole key; for "comm=x" it is 4, so the shortened key
    // matches too.
    return strncmp(key, k.c_str(), eq) == 0;
}

// Splits at the first "=", so later ones belong to the value: "para format = a=b" gives "a=b". A
// value of 255 or more characters is replaced by an empty string, and `dropped` lets a caller tell
// that from a value that was empty in the file.
std::string QvFileParse::Value(const char* getterMsg, const std::string& line,
                               bool* dropped) const {
    if (dropped != nullptr) *dropped = false;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return std::string();
    std::string v = Trim(line.substr(eq + 1));
    if (v.size() >= kMaxValue) {
        if (dropped != nullptr) *dropped = true;
        printf(getterMsg, static_cast<int>(v.size() + 1));
        printf("\n");
        return std::string();
    }
    return v;
}

// Parsing in 64 bits makes values beyond int32 visible, so they can be clamped: "1A" gives 26,
// while "FFFFFFFF" gives 2147483647, not -1. Text after the leading digits is ignored.
int32_t QvFileParse::HexToInt32(const std::string& text, bool* ok) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(start, &end, 16);
    if (ok != nullptr) *ok = end != start;
    if (end == start) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The Is methods test the key and the Get methods read the value without looking at the key again,
// so a Get is meaningful only after its Is has answered true.
bool QvFileParse::IsCommand(const std::string& line) const {
    return HasKey("command", "IsCommand string str.size(): %d", line);
}
std::string QvFileParse::GetCommand(const std::string& line) const {
    return Value("GetCommand string size: %d", line);
}

bool QvFileParse::IsInstruction(const std::string& line) const {
    return HasKey("instruction", "IsInstruction string str.size(): %d", line);
}
// An over-long value or one without digits yields 0, which differs from the -1 of a block that has
// no instruction line; a module with 0 can still hold commands.
int QvFileParse::GetInstruction(const std::string& line) const {
    bool dropped = false;
    std::string v = Value("GetInstruction string size: %d", line, &dropped);
    if (dropped) return 0;
    bool ok = false;
    int32_t n = HexToInt32(v, &ok);
    if (!ok) printf("strtol:%s is not figure\n", v.c_str());
    return n;
}

bool QvFileParse::IsDescription(const std::string& line) const {
    return HasKey("description", "IsDescription string str.size(): %d", line);
}
std::string QvFileParse::GetDescription(const std::string& line) const {
    return Value("GetDescription string size: %d", line);
}

bool QvFileParse::IsBelongMod(const std::string& line) const {
    return HasKey("belong module", "IsBelongMod string str.size(): %d]", line);
}
std::string QvFileParse::GetBelongMod(const std::string& line) const {
    return Value("GetBelongMod string size: %d", line);
}

bool QvFileParse::IsParaFormat(const std::string& line) const {
    return HasKey("para format", "IsParaFormat string str.size(): %d", line);
}
std::string QvFileParse::GetParaFormat(const std::string& line) const {
    return Value("GetParaFormat string size: %d", line);
}

bool QvFileParse::IsPrintFmt(const std::string& line) const {
    return HasKey("print format", "IsPrintFmt string str.size(): %d", line);
}
std::string QvFileParse::GetPrintFmt(const std::string& line) const {
    return Value("GetPrintFmt string size: %d", line);
}

bool QvFileParse::IsPrintTags(const std::string& line) const {
    return HasKey("print tags", "IsPrintTags string str.size(): %d", line);
}
// Pieces are not trimmed and empty ones count, so tags keep their positions: "a, b,,c" gives "a",
// " b", "" and "c". An empty value gives one empty tag.
Array QvFileParse::GetPrintTags(const std::string& line) const {
    std::string v = Value("GetPrintTags string size: %d", line);
    Array tags;
    size_t start = 0;
    while (true) {
        size_t comma = v.find(',', start);
        std::string piece = v.substr(start, comma == std::string::npos ? std::string::npos
                                                                       : comma - start);
        if (piece.size() > kMaxValue) piece.resize(kMaxValue);
        tags.Add(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return tags;
}

Array QvFileParse::GetModNames() const {
    Array a;
    for (const auto& m : mModules) a.Add(m.first);
    return a;
}

// Walks the same sorted map as GetModNames, so equal positions in the two lists mean the same
// module.
Array QvFileParse::GetModCmds() const {
    Array a;
    for (const auto& m : mModules) a.Add(m.second.command);
    return a;
}

// Answers -1 both for an unknown title and for a module without an instruction.
int QvFileParse::GetModInstruct(const std::string& title) const {
    auto it = mModules.find(title);
    return it == mModules.end() ? -1 : it->second.instruction;
}

std::string QvFileParse::GetModToCmd(const std::string& title) const {
    auto it = mModules.find(title);
    return it == mModules.end() ? std::string() : it->second.command;
}

std::string QvFileParse::GetModDescrip(const std::string& title) const {
    auto it = mModules.find(title);
    return it == mModules.end() ? std::string() : it->second.description;
}

// StoreCmd never files anything under -1, so passing on the -1 of GetModInstruct gives an empty
// list.
Array QvFileParse::GetModHoldCmds(int instruction) const {
    Array a;
    auto it = mCmds.find(static_cast<uint32_t>(instruction));
    if (it != mCmds.end()) {
        for (const auto& c : it->second) a.Add(c.first);
    }
    return a;
}

// Uses find instead of operator[], so a lookup adds no entries. The pointer refers into mCmds and
// must not outlive this object; null means that the instruction or the word is unknown.
const QvFileParse::QvCmdInfo* QvFileParse::FindCmd(int instruction,
                                                    const std::string& word) const {
    auto it = mCmds.find(static_cast<uint32_t>(instruction));
    if (it == mCmds.end()) return nullptr;
    auto c = it->second.find(word);
    return c == it->second.end() ? nullptr : &c->second;
}

// Here and in the getters below, an unknown command gives the same empty result as a command whose
// field was left out.
std::string QvFileParse::GetCmdParaFmt(int instruction, const std::string& word) const {
    const QvCmdInfo* c = FindCmd(instruction, word);
    return c ? c->paraFormat : std::string();
}

std::string QvFileParse::GetCmdPrintFmt(int instruction, const std::string& word) const {
    const QvCmdInfo* c = FindCmd(instruction, word);
    return c ? c->printFormat : std::string();
}

std::string QvFileParse::GetCmdDescrip(int instruction, const std::string& word) const {
    const QvCmdInfo* c = FindCmd(instruction, word);
    return c ? c->description : std::string();
}

Array QvFileParse::GetCmdPrintTags(int instruction, const std::string& word) const {
    const QvCmdInfo* c = FindCmd(instruction, word);
    return c ? c->printTags : Array();
}

// As with modules, -1 stands for an unknown command or one without an instruction line.
int QvFileParse::GetCmdInstruct(int instruction, const std::string& word) const {
    const QvCmdInfo* c = FindCmd(instruction, word);
    return c ? c->instruction : -1;
}
