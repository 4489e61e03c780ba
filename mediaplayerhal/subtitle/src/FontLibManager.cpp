// Builds a table of vendor font paths by scanning one directory for regular-weight font files.
// Slot 0 is kept for the default family and the other matches follow in directory order. The table
// is static and shared by the whole process: the init procedure fills it once, the deinit
// procedure frees it, and both raise the generation so that a user of the table can tell its
// contents changed. No lock is taken here.
#define LOG_TAG "LP_FONT_LIB"

#include "FontLibManager.h"

#include <log/log.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <qv_strictc.h>
#include <yqplatform/pathroot.h>

namespace android {

char* FontLibManager::m_fontlibName[kFontLibMax] = {};
int FontLibManager::m_fontlibNum = 0;
int FontLibManager::m_fontlibInited = 0;
uint32_t FontLibManager::m_generation = 0;

namespace {
constexpr const char* kDefaultFamilyName = "NotoSansCJK-Regular";
constexpr size_t kFontPathLimit = 4096;

bool IsRegularFile(const struct dirent* entry) {
    if (entry->d_type == DT_REG) {
        return true;
    }
    if (entry->d_type != DT_UNKNOWN) {
        return false;
    }
    // File systems without entry types: ask the file itself (a link is not a regular file).
    std::string path = yqplatform::SysPath(std::string(kVendorFontDir) + "/" + entry->d_name);
    // lstat does not follow links, which keeps this path in line with the DT_REG test above: a
    // symbolic link is refused either way.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void FontLibManager::FontLibManagerInitProc() {
    if (m_fontlibInited != 0) {
        return;
    }
    for (auto& name : m_fontlibName) {
        free(name);
        name = nullptr;
    }
    // Counting starts at 1 because slot 0 is reserved for the default family, even if that font
    // never turns up.
    m_fontlibNum = 1;
    if (FontlibManagerSearchFontLib() != 0) {
        ALOGE("FontlibManager_SearchFontLib failed.");
    }
    // Set even when the search failed, so a missing directory is not scanned again until a deinit.
    m_fontlibInited = 1;
    ++m_generation;
}

void FontLibManager::FontLibManagerDeInitProc() {
    // Pointers handed out by GetOneFontLib die here; a holder can notice through the generation.
    for (auto& name : m_fontlibName) {
        free(name);
        name = nullptr;
    }
    m_fontlibNum = 0;
    m_fontlibInited = 0;
    ++m_generation;
}

int FontLibManager::GetFontLibNum() { return m_fontlibNum; }

uint32_t FontLibManager::GetGeneration() { return m_generation; }

// An index below the count can still give null, for example slot 0 when no default font was found.
// The string stays owned by the table.
const char* FontLibManager::GetOneFontLib(int index) {
    if (index < 0 || index >= kFontLibMax || index >= m_fontlibNum) {
        return nullptr;
    }
    return m_fontlibName[index];
}

int FontLibManager::FontlibManagerSearchFontLib() {
    std::string dirPath = yqplatform::SysPath(kVendorFontDir);
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        ALOGE("Open fontlib dir error: %s", kVendorFontDir);
        return -1;
    }
    struct dirent* entry = nullptr;
    while (m_fontlibNum < kFontLibMax && (entry = readdir(dir)) != nullptr) {
        FontlibManagerCheckAddName(entry);
    }
    closedir(dir);
    return 0;
}

void FontLibManager::FontlibManagerCheckAddName(const struct dirent* entry) {
    if (entry == nullptr || m_fontlibNum >= kFontLibMax) {
        return;
    }
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || !IsRegularFile(entry)) {
        return;
    }
    if (strstr(name, ".ttc") == nullptr && strstr(name, ".ttf") == nullptr &&
        strstr(name, ".otf") == nullptr) {
        return;
    }
    // "NotoSans-Regular.ttf" passes, while "NotoSans-Bold.ttf" and "NotoSansUI-Regular.ttf" are
    // left out.
    if (strstr(name, "-Regular") == nullptr || strstr(name, "UI-Regular") != nullptr) {
        return;
    }
    int slot;
    if (strstr(name, kDefaultFamilyName) != nullptr) {
        // The first default-family file wins; a later match is dropped rather than replacing it or
        // taking a normal slot.
        if (m_fontlibName[0] != nullptr) {
            ALOGD("drop new default lib:%s", name);
            return;
        }
        slot = 0;
    } else {
        slot = m_fontlibNum++;
    }
    // Directory, separator, name and terminator.
    size_t size = strlen(kVendorFontDir) + 1 + strlen(name) + 1;
    if (size > kFontPathLimit) {
        ALOGE("[%s:%d] fontlib name length(%zu) is too long!", __FUNCTION__, __LINE__, size);
        return;
    }
    char* path = static_cast<char*>(malloc(size));
    if (path == nullptr) {
        ALOGE("%s,%d malloc buffer failed", __FUNCTION__, __LINE__);
        return;
    }
    if (snprintf_s(path, size, size - 1, "%s/%s", kVendorFontDir, name) < 0) {
        free(path);
        return;
    }
    m_fontlibName[slot] = path;
    ALOGD("add new fontlib:%s.", path);
}

}  // namespace android
