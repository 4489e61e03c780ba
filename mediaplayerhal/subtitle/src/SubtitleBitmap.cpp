#define LOG_TAG "LP_SUB_BIT"

#include "SubtitleBitmap.h"

#include <log/log.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include <qv_devhal.h>
#include <qv_strictc.h>

namespace android {

namespace {

constexpr int kPackNone = 0;
constexpr int kPackSideBySide = 1;
constexpr int kPackTopBottom = 2;
constexpr uint32_t kEndTimeoutMs = 500;
constexpr int kRememberedExtraRows = 5;

// Truncation toward zero, limited to the int range (a NaN counts as -1: no position).
int ToInt(double v) {
    if (std::isnan(v)) return -1;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Processor time in microseconds.
long CpuMicros() {
    return static_cast<long>(static_cast<double>(clock()) * 1000000.0 / CLOCKS_PER_SEC);
}

}  // namespace

SubtitleBitmap::SubtitleBitmap(int instanceIndex, int width, int height, size_t canvasSize,
                               uintptr_t drawAddress)
    : SubtitleBase(instanceIndex, nullptr), mCanvasSize(canvasSize), mDrawAddress(drawAddress) {
    UpdateWinInfo(width, height);
}

SubtitleBitmap::~SubtitleBitmap() {
    {
        std::lock_guard<std::mutex> lock(mListLock);
        FreeList();
    }
    ReleaseWorkBuffer();
}

// Also resets the target size, so a size taken from SetVideoRectInfo is lost and has to be set
// again afterwards.
void SubtitleBitmap::UpdateWinInfo(int width, int height) {
    SubtitleBase::UpdateWinInfo(width, height);
    mTargetWidth = width;
    mTargetHeight = height;
}

// ---------------------------------------------------------------- the list

void SubtitleBitmap::FreeList() {
    SubtitleDataStruct* node = mList;
    while (node != nullptr) {
        SubtitleDataStruct* next = node->next;
        if (node->type == 1) {
            delete[] node->gfx.pu8PixData;
        }
        delete node;
        node = next;
    }
    mList = nullptr;
}

void SubtitleBitmap::UpdateListSize() {
    int width = 0;
    int64_t height = 0;
    for (SubtitleDataStruct* n = mList; n != nullptr; n = n->next) {
        width = std::max(width, static_cast<int>(std::min<uint32_t>(n->gfx.w, INT_MAX)));
        height += n->gfx.h;
    }
    const int total = static_cast<int>(std::min<int64_t>(height, INT_MAX));
    for (SubtitleDataStruct* n = mList; n != nullptr; n = n->next) {
        n->listWidth = width;
        n->listHeight = total;
    }
}

void SubtitleBitmap::ClearSubDataList() {
    std::lock_guard<std::mutex> lock(mListLock);
    FreeList();
}

int SubtitleBitmap::InsertSubDataList(SubtitleDataStruct* node) {
    if (node == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mListLock);
    node->next = nullptr;
    SubtitleDataStruct** tail = &mList;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = node;
    UpdateListSize();
    return 0;
}

// ---------------------------------------------------------------- storing a picture

void SubtitleBitmap::GetBmpDataUpdateSubInfo(SubtitleDataStruct& node, const LQ_SVR_SO_GFX_S& gfx) {
    node.gfx.s64Pts = gfx.s64Pts;
    node.gfx.u32Duration = gfx.u32Duration;
    node.gfx.u32Len = gfx.u32Len;
    node.gfx.u32Reserved = gfx.u32Reserved;
    memcpy_s(node.gfx.au8Palette, sizeof(node.gfx.au8Palette), gfx.au8Palette,
             sizeof(gfx.au8Palette));
    node.gfx.s32BitBand = gfx.s32BitBand;
    node.gfx.x = gfx.x;
    node.gfx.y = gfx.y;
    node.gfx.w = gfx.w;
    node.gfx.h = gfx.h;
    node.gfx.u32CanvasWidth = gfx.u32CanvasWidth;
    node.gfx.u32CanvasHeight = gfx.u32CanvasHeight;
}

bool SubtitleBitmap::CropBmpChkAlpha(const uint8_t* row, uint32_t width,
                                     const bool* visible) const {
    if (width == 0) {
        return false;
    }
    // Transparent rows are mostly one index throughout: runs of it are skipped 8 bytes at a time.
    const uint8_t first = row[0];
    if (visible[first]) {
        return true;
    }
    const uint64_t run = 0x0101010101010101ull * first;
    uint32_t c = 0;
    for (; c + 8 <= width; c += 8) {
        uint64_t chunk;
        memcpy(&chunk, row + c, sizeof(chunk));
        if (chunk == run) {
            continue;
        }
        for (uint32_t k = 0; k < 8; ++k) {
            if (visible[row[c + k]]) {
                return true;
            }
        }
    }
    for (; c < width; ++c) {
        if (visible[row[c]]) {
            return true;
        }
    }
    return false;
}

int SubtitleBitmap::CropBmp(SubtitleDataStruct& node, const LQ_SVR_SO_GFX_S& gfx) {
    auto refuse = [&node, &gfx]() {
        if (node.gfx.pu8PixData != nullptr) {
            memset(node.gfx.pu8PixData, 0, static_cast<size_t>(gfx.w) * gfx.h);
        }
        node.gfx.y = 0;
        node.gfx.h = 0;
        node.gfx.u32Len = 0;
        return -1;
    };
    if (gfx.u32Len == 0) {
        ALOGW("[%d][%s:%d]: Warning: picture datalength=0 !", mInstIndex, __FUNCTION__, __LINE__);
        return refuse();
    }
    if (gfx.h > kBmpMaxHeight) {
        ALOGW("[%d][%s:%d]: gfx.h=%u is too long!", mInstIndex, __FUNCTION__, __LINE__, gfx.h);
        return refuse();
    }
    if (gfx.w > kBmpMaxWidth) {
        ALOGW("[%d][%s:%d]: gfx.w=%u is too long!", mInstIndex, __FUNCTION__, __LINE__, gfx.w);
        return refuse();
    }
    if (gfx.pu8PixData == nullptr || node.gfx.pu8PixData == nullptr) {
        ALOGW("[%d][%s:%d]: invalid param!", mInstIndex, __FUNCTION__, __LINE__);
        return refuse();
    }
    const size_t area = static_cast<size_t>(gfx.w) * gfx.h;
    if (gfx.u32Len < area) {
        // The rows would be read past the end of the data.
        ALOGW("[%d][%s:%d]: Warning: picture datalength=%u is below %ux%u!", mInstIndex,
              __FUNCTION__, __LINE__, gfx.u32Len, gfx.w, gfx.h);
        return refuse();
    }
    bool visible[LQ_SVR_SO_PALETTE_NUM];
    for (int i = 0; i < LQ_SVR_SO_PALETTE_NUM; ++i) {
        visible[i] = gfx.au8Palette[i][3] != 0;
    }
    uint32_t top = 0;
    while (top < gfx.h && !CropBmpChkAlpha(gfx.pu8PixData + static_cast<size_t>(top) * gfx.w,
                                           gfx.w, visible)) {
        ++top;
    }
    if (top == gfx.h) {
        ALOGW("[%d][%s:%d]: Warning: Picture all transparent data!", mInstIndex, __FUNCTION__,
              __LINE__);
        return refuse();
    }
    uint32_t bottom = gfx.h - 1;
    while (bottom > top && !CropBmpChkAlpha(gfx.pu8PixData + static_cast<size_t>(bottom) * gfx.w,
                                            gfx.w, visible)) {
        --bottom;
    }
    const uint32_t rows = bottom - top + 1;
    const size_t bytes = static_cast<size_t>(rows) * gfx.w;
    if (memcpy_s(node.gfx.pu8PixData, area, gfx.pu8PixData + static_cast<size_t>(top) * gfx.w,
                 bytes) != 0) {
        ALOGE("[%d][%s:%d]: memcpy_s failed!", mInstIndex, __FUNCTION__, __LINE__);
        return refuse();
    }
    // The rest of the buffer is cleared (the kept rows were copied over their part).
    memset(node.gfx.pu8PixData + bytes, 0, area - bytes);
    node.gfx.h = rows;
    node.gfx.y = gfx.y + top;
    node.gfx.u32Len = static_cast<uint32_t>(bytes);
    ALOGI("[%d][%s:%d]: Info: crop picture from (%ux%u) to (%ux%d)", mInstIndex, __FUNCTION__,
          __LINE__, gfx.w, gfx.h, gfx.w, static_cast<int>(rows));
    return 0;
}

int SubtitleBitmap::GetBmpData(const LQ_SVR_SO_GFX_S& gfx) {
    const uint64_t area = static_cast<uint64_t>(gfx.w) * gfx.h;
    if (area > static_cast<uint64_t>(INT_MAX)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    SubtitleDataStruct* node = new (std::nothrow) SubtitleDataStruct();
    if (node == nullptr) {
        ALOGW("[%d][%s:%d]: new memory failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    uint8_t* pixels = nullptr;
    if (area > 0) {
        // A picture the crop refuses for its size gets no buffer at all.
        if (gfx.w <= kBmpMaxWidth && gfx.h <= kBmpMaxHeight) {
            // Cleared by the crop: over what it does not copy, or whole when it refuses.
            pixels = new (std::nothrow) uint8_t[area];
            if (pixels == nullptr) {
                ALOGW("[%d][%s:%d]: Warning: Subtitle RenderGfx new pu8PixData failed!",
                      mInstIndex, __FUNCTION__, __LINE__);
                delete node;
                return -1;
            }
        }
        if (gfx.u32CanvasWidth != 0 && gfx.u32CanvasHeight != 0) {
            SetRawPicSize(static_cast<int>(std::min<uint32_t>(gfx.u32CanvasWidth, INT_MAX)),
                          static_cast<int>(std::min<uint32_t>(gfx.u32CanvasHeight, INT_MAX)));
        } else if (gfx.w > 720 || gfx.h > 576) {
            SetRawPicSize(1920, 1080);
        }
    }
    node->type = 1;
    node->uncroppedY = gfx.y;
    GetBmpDataUpdateSubInfo(*node, gfx);
    node->gfx.pu8PixData = pixels;
    CropBmp(*node, gfx);

    std::lock_guard<std::mutex> lock(mListLock);
    FreeList();
    mList = node;
    UpdateListSize();
    mIsBitmap = true;
    return 0;
}

// ---------------------------------------------------------------- drawing

bool SubtitleBitmap::HasDrawAddress() const {
    // -1 is the address of a buffer without a handle.
    return mDrawAddress != 0 && mDrawAddress != static_cast<uintptr_t>(-1) &&
           static_cast<uint32_t>(mDrawAddress) != 0xFFFFFFFFu;
}

int SubtitleBitmap::RenderGfx() {
    if (!mIsBitmap || !HasDrawAddress()) {
        ALOGD("[%d][%s:%d]: RenderGfx failed, isBitmap:%u,", mInstIndex, __FUNCTION__, __LINE__,
              mIsBitmap ? 1u : 0u);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mListLock);
    if (mList == nullptr) {
        ALOGW("[%d][%s:%d]: Warning: no subdata", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    RenderGfxProcess();
    const long spent = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
    ALOGI("[%d][%s:%d]: RenderGfx total spend   %8ld us", mInstIndex, __FUNCTION__, __LINE__,
          spent);
    // A picture that cannot be drawn still keeps the text away.
    return 0;
}

int SubtitleBitmap::RenderGfxProcess() {
    CalculateVideoRatio();
    mOldPos = SubtitleRect{};
    int ret = 0;
    for (SubtitleDataStruct* node = mList; node != nullptr; node = node->next) {
        if (node->type != 1) {
            continue;
        }
        const LQ_SVR_SO_GFX_S& gfx = node->gfx;
        if (gfx.w == 0 || gfx.h == 0 || gfx.u32Len == 0 || gfx.pu8PixData == nullptr ||
            gfx.u32Len < static_cast<uint64_t>(gfx.w) * gfx.h) {
            ALOGD("[%d][%s:%d]: RenderGfx failed, width:%d, height:%d, Data:x, Len:%d", mInstIndex,
                  __FUNCTION__, __LINE__, static_cast<int>(gfx.w), static_cast<int>(gfx.h),
                  static_cast<int>(gfx.u32Len));
            return -1;
        }
        int x = 0;
        int y = 0;
        if (RenderGfxGetPosXy(*node, x, y, node->uncroppedY) != 0) {
            return -1;
        }
        if (gfx.w > kBmpMaxWidth || gfx.h > kBmpMaxHeight) {
            ALOGE("[%d][%s:%d]: invalid (width, height)=(%d, %d)!", mInstIndex, __FUNCTION__,
                  __LINE__, static_cast<int>(gfx.w), static_cast<int>(gfx.h));
            return -1;
        }
        if (PrepareWorkBuffer(static_cast<size_t>(gfx.w) * gfx.h * 4, ConvertedBytes(gfx)) != 0) {
            return -1;
        }
        ret = RenderGfxFillSubBuffer(gfx, x, y);
    }
    return ret;
}

void SubtitleBitmap::CalculateVideoRatio() {
    if (mSrcVideoWidth <= 0 || mSrcVideoHeight <= 0) {
        ALOGD("[%d][%s:%d]: CalculateVideoRatio original width=%u, height=%u is invalid!",
              mInstIndex, __FUNCTION__, __LINE__, static_cast<unsigned>(mSrcVideoWidth),
              static_cast<unsigned>(mSrcVideoHeight));
        mTargetWidth = mWinWidth;
        mTargetHeight = mWinHeight;
        mSrcVideoWidth = mWinWidth;
        mSrcVideoHeight = mWinHeight;
        mRatioX = 1.0f;
        mRatioY = 1.0f;
        return;
    }
    int width = mTargetWidth > 0 ? mTargetWidth : mWinWidth;
    int height = mTargetHeight > 0 ? mTargetHeight : mWinHeight;
    if (width < mWinWidth || height < mWinHeight) {
        width = mWinWidth;
        height = mWinHeight;
    }
    mRatioX = static_cast<float>(static_cast<double>(width) / mSrcVideoWidth);
    mRatioY = static_cast<float>(static_cast<double>(height) / mSrcVideoHeight);
}

void SubtitleBitmap::UpdateVideoRatio(int w, int h) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const int targetWidth = mTargetWidth > 0 ? mTargetWidth : mWinWidth;
    const int targetHeight = mTargetHeight > 0 ? mTargetHeight : mWinHeight;
    if (w == 1920 && h == 1080 && (targetWidth == 1920 || targetHeight == 1080)) {
        mRatioX = 1.0f;
        mRatioY = 1.0f;
        return;
    }
    mRatioX = static_cast<float>(static_cast<double>(targetWidth) / w);
    mRatioY = static_cast<float>(static_cast<double>(targetHeight) / h);
}

int SubtitleBitmap::RenderGfxGetPosXy(const SubtitleDataStruct& node, int& x, int& y,
                                      uint32_t uncroppedY) {
    const LQ_SVR_SO_GFX_S& gfx = node.gfx;
    UpdateVideoRatio(mRawWidth, mRawHeight);
    if (gfx.u32CanvasWidth != 0 && gfx.u32CanvasHeight != 0) {
        UpdateVideoRatio(static_cast<int>(std::min<uint32_t>(gfx.u32CanvasWidth, INT_MAX)),
                         static_cast<int>(std::min<uint32_t>(gfx.u32CanvasHeight, INT_MAX)));
    }
    const double rx = mRatioX;
    const double ry = mRatioY;
    const double w = gfx.w;
    const double h = gfx.h;
    const double listWidth = node.listWidth;
    double fx = 0;
    double fy = 0;
    if (gfx.x == kBmpNoPosition && uncroppedY == kBmpNoPosition) {
        fy = mWinHeight - ry * h - mBottomPos;
        if (mPosFlag) {
            fx = (mWinWidth - rx * listWidth) * mHorizontal / 100.0;
        } else if (mAlignment == 2) {
            fx = mWinWidth - rx * w;
        } else if (mAlignment == 1) {
            fx = (mWinWidth - rx * listWidth) * 0.5;
        } else {
            fx = 0;
        }
    } else {
        fx = static_cast<double>((static_cast<int64_t>(mWinWidth) - mTargetWidth) / 2) + rx * gfx.x;
        fy = ry * gfx.y - mBottomPos;
    }
    const int scaledW = ToInt(rx * w);
    const int scaledH = ToInt(ry * h);
    x = std::min(ToInt(fx), mWinWidth - scaledW);
    y = std::min(ToInt(fy), mWinHeight - scaledH);
    if (x < 0 || y < 0) {
        ALOGD("[%d][%s:%d]: RenderGfx failed, x:%d, y:%d", mInstIndex, __FUNCTION__, __LINE__, x,
              y);
        return -1;
    }
    y -= mOldPos.h;
    const int64_t remembered = static_cast<int64_t>(mOldPos.h) + scaledH + kRememberedExtraRows;
    mOldPos = SubtitleRect{x, y, ToInt(rx * listWidth),
                           static_cast<int>(std::min<int64_t>(remembered, INT_MAX))};
    return 0;
}

// ---------------------------------------------------------------- the work buffer

void SubtitleBitmap::ReleaseWorkBuffer() {
    if (mWork.handle != 0) {
        const QV_DEVHAL_MEM_S* mem = getMemDevice();
        if (mem != nullptr) {
            if (mWork.virt != nullptr && mem->mem_unmap != nullptr) {
                mem->mem_unmap(nullptr, mWork.handle, mWork.virt);
            }
            if (mem->mem_free != nullptr) {
                mem->mem_free(nullptr, mWork.handle);
            }
        }
    }
    mWork = WorkBuffer{};
}

size_t SubtitleBitmap::ConvertedBytes(const LQ_SVR_SO_GFX_S& gfx) const {
    switch (mFramePackType) {
        case kPackNone:
            return static_cast<size_t>(gfx.w) * gfx.h * 4;
        case kPackSideBySide:
            return static_cast<size_t>(gfx.w / 2) * gfx.h * 4;
        case kPackTopBottom:
            return static_cast<size_t>(gfx.w) * (gfx.h / 2) * 4;
        default:
            return 0;
    }
}

int SubtitleBitmap::PrepareWorkBuffer(size_t bytes, size_t converted) {
    if (mWork.size < bytes || mWork.virt == nullptr) {
        ReleaseWorkBuffer();
        const QV_DEVHAL_MEM_S* mem = getMemDevice();
        if (bytes > UINT32_MAX || mem == nullptr || mem->mem_alloc == nullptr ||
            mem->mem_get_phy_addr == nullptr || mem->mem_map == nullptr) {
            ALOGE("[%d][%s:%d]: error when call memDev->mem_alloc, ret:%d", mInstIndex,
                  __FUNCTION__, __LINE__, -1);
            return -1;
        }
        uint32_t handle = 0;
        int32_t ret = mem->mem_alloc(nullptr, static_cast<uint32_t>(bytes), "bitmap-zge", &handle);
        if (ret != 0 || handle == 0) {
            ALOGE("[%d][%s:%d]: error when call memDev->mem_alloc, ret:%d", mInstIndex,
                  __FUNCTION__, __LINE__, ret);
            return -1;
        }
        uint32_t phy = 0;
        ret = mem->mem_get_phy_addr(nullptr, handle, &phy);
        if (ret != 0) {
            ALOGE("[%d][%s:%d]: error when call memDev->mem_alloc, ret:%d", mInstIndex,
                  __FUNCTION__, __LINE__, ret);
            if (mem->mem_free != nullptr) {
                mem->mem_free(nullptr, handle);
            }
            return -1;
        }
        void* virt = nullptr;
        ret = mem->mem_map(nullptr, handle, &virt);
        if (ret != 0 || virt == nullptr) {
            ALOGE("[%d][%s:%d]: error when call memDev->mem_map, ret:%d", mInstIndex,
                  __FUNCTION__, __LINE__, ret);
            if (mem->mem_free != nullptr) {
                mem->mem_free(nullptr, handle);
            }
            return -1;
        }
        mWork.handle = handle;
        mWork.phyAddr = phy;
        mWork.virt = static_cast<uint8_t*>(virt);
        mWork.size = bytes;
    }
    // Cleared over its size; the first `converted` bytes are written by the conversion that
    // follows, so only the rest is cleared here.
    converted = std::min(converted, mWork.size);
    if (converted < mWork.size &&
        memset_s(mWork.virt + converted, mWork.size - converted, 0, mWork.size - converted) != 0) {
        ALOGE("[%d][%s:%d]: memset_s failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- palette conversion

int SubtitleBitmap::RenderGfxFillSubBuffer(const LQ_SVR_SO_GFX_S& gfx, int x, int y) {
    switch (mFramePackType) {
        case kPackNone:
            return NormalSubtitle(gfx, x, y);
        case kPackSideBySide:
            return SbsSubtitle(gfx, x, y);
        case kPackTopBottom:
            return TopBottomSubtitle(gfx, x, y);
        default:
            return -1;
    }
}

void SubtitleBitmap::ConvertPalette(const LQ_SVR_SO_GFX_S& gfx, uint32_t cols, uint32_t rows) {
    // Each entry's four bytes as they are; a transparent entry is four zero bytes.
    uint32_t table[LQ_SVR_SO_PALETTE_NUM];
    for (int i = 0; i < LQ_SVR_SO_PALETTE_NUM; ++i) {
        uint32_t v = 0;
        if (gfx.au8Palette[i][3] != 0) {
            memcpy(&v, gfx.au8Palette[i], sizeof(v));
        }
        table[i] = v;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* src = gfx.pu8PixData + static_cast<size_t>(r) * gfx.w;
        uint8_t* dst = mWork.virt + static_cast<size_t>(r) * cols * 4;
        for (uint32_t c = 0; c < cols; ++c) {
            memcpy(dst + static_cast<size_t>(c) * 4, &table[src[c]], 4);
        }
    }
}

bool SubtitleBitmap::CanConvert(const LQ_SVR_SO_GFX_S& gfx, const char* function, int line) const {
    if (mWork.virt == nullptr || gfx.pu8PixData == nullptr) {
        return false;
    }
    if (gfx.w > kBmpMaxWidth || gfx.h > kBmpMaxHeight) {
        ALOGE("[%d][%s:%d]: invalid (width, height)=(%d, %d)!", mInstIndex, function, line,
              static_cast<int>(gfx.w), static_cast<int>(gfx.h));
        return false;
    }
    return true;
}

int SubtitleBitmap::NormalSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y) {
    if (!CanConvert(gfx, __FUNCTION__, __LINE__)) {
        return -1;
    }
    const long start = CpuMicros();
    ConvertPalette(gfx, gfx.w, gfx.h);
    const long prepared = CpuMicros() - start;
    const int ret = ResizeImage(gfx, x, y);
    ALOGI("[%d][%s:%d]: After ResizeImage prepared:%8d us, total:%8ld us", mInstIndex,
          __FUNCTION__, __LINE__, static_cast<int>(prepared), CpuMicros() - start);
    return ret;
}

int SubtitleBitmap::SbsSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y) {
    return HalfSubtitle(gfx, gfx.w / 2, gfx.h, x, y, __FUNCTION__);
}

int SubtitleBitmap::TopBottomSubtitle(const LQ_SVR_SO_GFX_S& gfx, int x, int y) {
    return HalfSubtitle(gfx, gfx.w, gfx.h / 2, x, y, __FUNCTION__);
}

int SubtitleBitmap::HalfSubtitle(const LQ_SVR_SO_GFX_S& gfx, uint32_t width, uint32_t height,
                                 int x, int y, const char* function) {
    if (!CanConvert(gfx, function, __LINE__)) {
        return -1;
    }
    const long start = CpuMicros();
    ConvertPalette(gfx, width, height);
    ALOGI("[%d][%s:%d]: Picture prepared spend  %8ld us", mInstIndex, function, __LINE__,
          CpuMicros() - start);
    const int ret = ResizeImage(gfx, x, y);
    ALOGI("[%d][%s:%d]: After ResizeImage spend %8ld us", mInstIndex, function, __LINE__,
          CpuMicros() - start);
    return ret;
}

// ---------------------------------------------------------------- scaling

int SubtitleBitmap::ResizeImage(const LQ_SVR_SO_GFX_S& gfx, int x, int y) {
    uint32_t w = gfx.w;
    uint32_t h = gfx.h;
    if (mFramePackType == kPackSideBySide) {
        x += static_cast<int>(w / 4);
        w /= 2;
    } else if (mFramePackType == kPackTopBottom) {
        y += static_cast<int>(h / 2);
        h /= 2;
    }
    const int ret = Gfx2dResize(w, h, x, y);
    if (ret != 0) {
        ALOGE("[%d][%s:%d]: call ZGEResize failed, ret:%d", mInstIndex, __FUNCTION__, __LINE__,
              ret);
    }
    return ret;
}

int SubtitleBitmap::SetGfx2dSurface(void* surface, uint32_t address, uint32_t width,
                                    uint32_t height) {
    QV_GFX2D_SURFACE_S* s = static_cast<QV_GFX2D_SURFACE_S*>(surface);
    if (memset_s(s, sizeof(*s), 0, sizeof(*s)) != 0) {
        ALOGE("[%d][%s:%d]: memset_s failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    uint32_t stride = 0;
    if (__builtin_mul_overflow(width, 4u, &stride)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    s->u32Format = QV_GFX2D_FMT_ARGB8888;
    s->u32Width = width;
    s->u32Height = height;
    s->u32Stride = stride;
    s->u32PhyAddr = address;
    return 0;
}

int SubtitleBitmap::Gfx2dResize(uint32_t w, uint32_t h, int x, int y) {
    const int dstW = ToInt(static_cast<double>(mRatioX) * w);
    const int dstH = ToInt(static_cast<double>(mRatioY) * h);
    if (w == 0 || h == 0 || dstW <= 0 || dstH <= 0 || dstW > mWinWidth || dstH > mWinHeight) {
        ALOGD("[%d][%s:%d]: RenderGfx failed, width:%d, height:%d in %dx%d", mInstIndex,
              __FUNCTION__, __LINE__, dstW, dstH, mWinWidth, mWinHeight);
        return -1;
    }
    // The frame packing shift comes after the position was limited to the canvas: the
    // destination is moved back inside it.
    const int dstX = std::min(x, mWinWidth - dstW);
    const int dstY = std::min(y, mWinHeight - dstH);
    if (dstX < 0 || dstY < 0) {
        ALOGD("[%d][%s:%d]: RenderGfx failed, x:%d, y:%d", mInstIndex, __FUNCTION__, __LINE__,
              dstX, dstY);
        return -1;
    }
    if (dstX != x || dstY != y) {
        ALOGD("[%d][%s:%d]: destination moved from (%d, %d) to (%d, %d)", mInstIndex,
              __FUNCTION__, __LINE__, x, y, dstX, dstY);
    }

    QV_GFX2D_SURFACE_S src;
    QV_GFX2D_SURFACE_S dst;
    if (SetGfx2dSurface(&src, mWork.phyAddr, w, h) != 0 ||
        SetGfx2dSurface(&dst, static_cast<uint32_t>(mDrawAddress),
                        static_cast<uint32_t>(mWinWidth), static_cast<uint32_t>(mWinHeight)) != 0) {
        return -1;
    }
    QV_GFX2D_OP_S op;
    memset_s(&op, sizeof(op), 0, sizeof(op));
    op.eType = QV_GFX2D_OP_SCALE_BLIT;
    op.pstSrc = &src;
    op.pstDst = &dst;
    op.stSrcRect = QV_GFX2D_RECT_S{0, 0, w, h};
    op.stDstRect = QV_GFX2D_RECT_S{dstX, dstY, static_cast<uint32_t>(dstW),
                                   static_cast<uint32_t>(dstH)};
    QV_GFX2D_LIST_S list;
    list.u32OpNum = 1;
    list.pstOps = &op;

    const QV_DEVHAL_GFX2D_S* gfx2d = getGfx2dDevice();
    if (gfx2d == nullptr || gfx2d->gfx2d_open == nullptr || gfx2d->gfx2d_close == nullptr ||
        gfx2d->gfx2d_create == nullptr || gfx2d->gfx2d_add_list == nullptr ||
        gfx2d->gfx2d_cancel == nullptr || gfx2d->gfx2d_end == nullptr ||
        gfx2d->gfx2d_release == nullptr) {
        ALOGE("[%d][%s:%d]: getGfx2dDevice failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    if (gfx2d->gfx2d_open(gfx2d) != 0) {
        ALOGE("[%d][%s:%d]: open zge failed!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    uint32_t job = 0;
    int32_t ret = gfx2d->gfx2d_create(nullptr, &job);
    if (ret != 0) {
        ALOGE("[%d][%s:%d]: gfx2d_create failed 0x%x", mInstIndex, __FUNCTION__, __LINE__,
              static_cast<unsigned>(ret));
        gfx2d->gfx2d_close(nullptr);
        return ret;
    }
    ret = gfx2d->gfx2d_add_list(nullptr, job, &list);
    if (ret != 0) {
        ALOGE("[%d][%s:%d]: blit failed 0x%x", mInstIndex, __FUNCTION__, __LINE__,
              static_cast<unsigned>(ret));
        gfx2d->gfx2d_cancel(nullptr, job);
    } else {
        ret = gfx2d->gfx2d_end(nullptr, job, true, kEndTimeoutMs);
        if (ret != 0) {
            ALOGE("[%d][%s:%d]: blit failed 0x%x", mInstIndex, __FUNCTION__, __LINE__,
                  static_cast<unsigned>(ret));
        }
    }
    gfx2d->gfx2d_release(nullptr, job);
    gfx2d->gfx2d_close(nullptr);
    return ret;
}

// ---------------------------------------------------------------- settings

int SubtitleBitmap::SetRawPicSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return -1;
    }
    int product = 0;
    // Positive sides can still overflow: 50000 by 50000 is 2.5 billion, above the int limit of
    // 2147483647. The check precedes the assignments, so a refused size leaves the old one whole.
    if (__builtin_mul_overflow(width, height, &product)) {
        ALOGE("[%d][%s:%d]: int Mul overflow!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mRawWidth = width;
    mRawHeight = height;
    mRawSize = product;
    return 0;
}

// Changes the product alone; GetRawPicSize keeps returning the width and height stored earlier.
int SubtitleBitmap::SetRawPicSize(int product) {
    if (product <= 0) {
        return -1;
    }
    mRawSize = product;
    return 0;
}

void SubtitleBitmap::GetRawPicSize(int& width, int& height) const {
    width = mRawWidth;
    height = mRawHeight;
}

void SubtitleBitmap::SetSubFramePackType(int type) {
    ALOGD("[%d][%s:%d]: Warning: m_subFramePackType:%d!!", mInstIndex, __FUNCTION__, __LINE__,
          type);
    mFramePackType = type;
}

void SubtitleBitmap::SetVideoRectInfo(const VideoRectInfo& info) {
    if (info.srcWidth == 0 || info.srcHeight == 0) {
        ALOGE("[%d][%s:%d]: set video rect info failed!", mInstIndex, __FUNCTION__, __LINE__);
        return;
    }
    mVideoRect = info;
    mTargetWidth = info.width;
    mTargetHeight = info.height;
    mSrcVideoWidth = info.srcWidth;
    mSrcVideoHeight = info.srcHeight;
}

void SubtitleBitmap::UpdateOldPos(int x, int y, int w, int h) { mOldPos = SubtitleRect{x, y, w, h}; }

void SubtitleBitmap::GetOldPos(int& x, int& y, int& w, int& h) const {
    x = mOldPos.x;
    y = mOldPos.y;
    w = mOldPos.w;
    h = mOldPos.h;
}

void SubtitleBitmap::UpdateOldSolution(int w, int h) {
    mOldSolutionW = w;
    mOldSolutionH = h;
}

void SubtitleBitmap::GetOldSolution(int& w, int& h) const {
    w = mOldSolutionW;
    h = mOldSolutionH;
}

}  // namespace android
