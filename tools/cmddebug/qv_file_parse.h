// QvFileParse: reads the debug console's module catalogue "atv/dbg/mods.conf" and command
// catalogue "atv/dbg/cmds.conf" into sorted tables.
//
// Both catalogues are blocks: a title line "[name]", then key lines "key = value". A line has the
// key K when strncmp(K, trimmed key, n) is 0, n being the raw length before the "=". Inside a
// block any line that is not one of the catalogue's keys ends the block and is read again.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "qv_array.h"

class QvFile;

class QvFileParse {
public:
    struct QvModuleInfo {
        std::string name;
        std::string command;
        int32_t instruction = -1;
        std::string description;
        void Clear() {
            name.clear();
            command.clear();
            instruction = -1;
            description.clear();
        }
    };

    struct QvCmdInfo {
        std::string name;
        std::string command;
        std::string belongMod;
        int32_t instruction = -1;
        std::string paraFormat;
        std::string printFormat;
        Array printTags;
        std::string description;
        void Clear() {
            name.clear();
            command.clear();
            belongMod.clear();
            instruction = -1;
            paraFormat.clear();
            printFormat.clear();
            printTags.Clear();
            description.clear();
        }
    };

    // Longest title line, key part and value (exclusive).
    static constexpr size_t kMaxLine = 256;
    static constexpr size_t kMaxValue = 255;

    QvFileParse() = default;

    void Init();
    bool GetIOExceptionStatus() const { return mFailed; }
    int ParseModules();
    int ParseCmds();
    int ParseModulePtr(QvFile* file);
    int ParseCmdPtr(QvFile* file);

    bool IsBlockTitile(const std::string& line) const;
    std::string GetBlockTitile(const std::string& line) const;
    bool IsCommand(const std::string& line) const;
    std::string GetCommand(const std::string& line) const;
    bool IsInstruction(const std::string& line) const;
    int GetInstruction(const std::string& line) const;
    bool IsDescription(const std::string& line) const;
    std::string GetDescription(const std::string& line) const;
    bool IsBelongMod(const std::string& line) const;
    std::string GetBelongMod(const std::string& line) const;
    bool IsParaFormat(const std::string& line) const;
    std::string GetParaFormat(const std::string& line) const;
    bool IsPrintFmt(const std::string& line) const;
    std::string GetPrintFmt(const std::string& line) const;
    bool IsPrintTags(const std::string& line) const;
    Array GetPrintTags(const std::string& line) const;

    Array GetModNames() const;
    Array GetModCmds() const;
    int GetModInstruct(const std::string& title) const;
    std::string GetModToCmd(const std::string& title) const;
    std::string GetModDescrip(const std::string& title) const;
    Array GetModHoldCmds(int instruction) const;
    std::string GetCmdParaFmt(int instruction, const std::string& word) const;
    std::string GetCmdPrintFmt(int instruction, const std::string& word) const;
    std::string GetCmdDescrip(int instruction, const std::string& word) const;
    Array GetCmdPrintTags(int instruction, const std::string& word) const;
    int GetCmdInstruct(int instruction, const std::string& word) const;

    // Converts a base-16 instruction text ("1A", "0x1A") the way the 32-bit target reads it:
    // values outside int32 are clamped; text without digits gives 0 (and *ok false).
    static int32_t HexToInt32(const std::string& text, bool* ok);

private:
    bool HasKey(const char* key, const char* testMsg, const std::string& line) const;
    std::string Value(const char* getterMsg, const std::string& line,
                      bool* dropped = nullptr) const;
    void StoreModule(QvModuleInfo& record);
    void StoreCmd(QvCmdInfo& record);
    const QvCmdInfo* FindCmd(int instruction, const std::string& word) const;

    std::map<std::string, QvModuleInfo> mModules;
    std::map<uint32_t, std::map<std::string, QvCmdInfo>> mCmds;
    bool mFailed = false;
};
