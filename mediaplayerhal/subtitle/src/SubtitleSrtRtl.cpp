// Right-to-left path of the text renderer: Arabic contextual forms and lam-alef ligatures,
// shaping of Arabic runs with HarfBuzz over the Arabic face, line ordering and row filling.
#define LOG_TAG "LP_SUB_SRT"

#include <hb-ft.h>
#include <log/log.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <qv_strictc.h>

#include "SubtitleSrt.h"

namespace android {

namespace {
constexpr uint32_t kLF = 0x0A;
constexpr uint32_t kCR = 0x0D;
// mRow starts at 1 and a row is refused once mRow reaches this value, so rows 1 to 127 can be
// recorded for one subtitle.
constexpr int kRowMax = 128;
constexpr const char* kArabicFontPath = "/vendor/etc/fonts/NotoNaskhArabic-Regular.ttf";

bool IsLineEnd(uint32_t code) { return code == kLF || code == kCR; }

// Contextual forms of U+0621..U+064A in the order final, initial, medial, isolated.
enum { kFinal = 0, kInitial = 1, kMedial = 2, kIsolated = 3 };
constexpr uint32_t kFirstLetter = 0x0621;
constexpr uint32_t kLastLetter = 0x064A;
constexpr int kLetterCount = kLastLetter - kFirstLetter + 1;

using FormsTable = std::array<std::array<uint16_t, 4>, kLetterCount>;

// Builds the table in three layers, each overwriting the one before: identity for the whole range,
// the two irregular letters, then the letters whose forms follow the order isolated, final,
// initial, medial from one base code.
FormsTable MakeFormsTable() {
    struct Letter {
        uint16_t code;
        uint16_t isolated;
        bool dual;
    };
    static const Letter kLetters[] = {
        {0x0622, 0xFE81, false}, {0x0623, 0xFE83, false}, {0x0624, 0xFE85, false},
        {0x0625, 0xFE87, false}, {0x0626, 0xFE89, true},  {0x0627, 0xFE8D, false},
        {0x0628, 0xFE8F, true},  {0x0629, 0xFE93, false}, {0x062A, 0xFE95, true},
        {0x062B, 0xFE99, true},  {0x062C, 0xFE9D, true},  {0x062D, 0xFEA1, true},
        {0x062E, 0xFEA5, true},  {0x062F, 0xFEA9, false}, {0x0630, 0xFEAB, false},
        {0x0631, 0xFEAD, false}, {0x0632, 0xFEAF, false}, {0x0633, 0xFEB1, true},
        {0x0634, 0xFEB5, true},  {0x0635, 0xFEB9, true},  {0x0636, 0xFEBD, true},
        {0x0637, 0xFEC1, true},  {0x0638, 0xFEC5, true},  {0x0639, 0xFEC9, true},
        {0x063A, 0xFECD, true},  {0x0641, 0xFED1, true},  {0x0642, 0xFED5, true},
        {0x0643, 0xFED9, true},  {0x0644, 0xFEDD, true},  {0x0645, 0xFEE1, true},
        {0x0646, 0xFEE5, true},  {0x0647, 0xFEE9, true},  {0x0648, 0xFEED, false},
        {0x064A, 0xFEF1, true},
    };
    FormsTable table{};
    // Codes in the range with no entry below, such as U+0640, keep their own value in all four
    // forms, so a lookup never yields zero.
    for (uint32_t c = kFirstLetter; c <= kLastLetter; ++c) {
        auto& f = table[c - kFirstLetter];
        f = {static_cast<uint16_t>(c), static_cast<uint16_t>(c), static_cast<uint16_t>(c),
             static_cast<uint16_t>(c)};
    }
    table[0] = {0xFE80, 0xFE80, 0xFE80, 0xFE80};
    // This letter has its own final and isolated codes, but its initial and medial ones are those
    // computed for U+064A: 0xFEF1 + 2 and 0xFEF1 + 3.
    table[0x0649 - kFirstLetter] = {0xFEF0, 0xFEF3, 0xFEF4, 0xFEEF};
    for (const Letter& l : kLetters) {
        auto& f = table[l.code - kFirstLetter];
        const uint16_t x = l.isolated;
        if (l.dual) {
            // For U+0628 the base 0xFE8F gives final 0xFE90, initial 0xFE91 and medial 0xFE92.
            f = {static_cast<uint16_t>(x + 1), static_cast<uint16_t>(x + 2),
                 static_cast<uint16_t>(x + 3), x};
        } else {
            // These letters never connect to the one after them, so initial falls back to isolated
            // and medial to final. ArabicContextualForms relies on this: it looks only at the
            // neighbours and does not check whether the letter itself can join on both sides.
            f = {static_cast<uint16_t>(x + 1), x, static_cast<uint16_t>(x + 1), x};
        }
    }
    return table;
}

// The table is built on the first call and shared from then on; initialisation of a local static
// is thread-safe in C++11 and later.
const FormsTable& Forms() {
    static const FormsTable table = MakeFormsTable();
    return table;
}

// Letters that connect to the letter after them in reading order; looked up for the previous
// neighbour. Alef, dal, reh, waw and the like are absent, so the letter following one of them
// starts a new joined group.
constexpr uint32_t kJoinsForward[] = {0x062C, 0x062D, 0x062E, 0x0647, 0x0639, 0x063A,
                                      0x0641, 0x0642, 0x062B, 0x0635, 0x0636, 0x0637,
                                      0x0643, 0x0645, 0x0646, 0x062A, 0x0644, 0x0628,
                                      0x064A, 0x0633, 0x0634, 0x0638, 0x0626, 0x0640};
// Letters that connect to the letter before them; looked up for the next neighbour. It holds the
// forward set plus the letters that join on one side only.
constexpr uint32_t kJoinsBackward[] = {
    0x062C, 0x062D, 0x062E, 0x0647, 0x0639, 0x063A, 0x0641, 0x0642, 0x062B,
    0x0635, 0x0636, 0x0637, 0x0643, 0x0645, 0x0646, 0x062A, 0x0644, 0x0628,
    0x064A, 0x0633, 0x0634, 0x0638, 0x0626, 0x0627, 0x0623, 0x0625, 0x0622,
    0x062F, 0x0630, 0x0631, 0x0632, 0x0648, 0x0624, 0x0629, 0x0649, 0x0640};
// Isolated and final lam-alef ligature for alef U+0622, U+0623, U+0625, U+0627.
constexpr uint32_t kLamAlef[8] = {0xFEF5, 0xFEF6, 0xFEF7, 0xFEF8, 0xFEF9, 0xFEFA, 0xFEFB, 0xFEFC};

template <size_t N>
bool InSet(const uint32_t (&set)[N], uint32_t code) {
    return std::find(std::begin(set), std::end(set), code) != std::end(set);
}

// Returns the offset of the isolated ligature in kLamAlef, with the final one right after it, or
// -1 if the code forms no ligature with lam. U+0627 gives 6, so 0xFEFB isolated and 0xFEFC final.
int LamAlefIndex(uint32_t alef) {
    switch (alef) {
        case 0x0622: return 0;
        case 0x0623: return 2;
        case 0x0625: return 4;
        case 0x0627: return 6;
        default: return -1;
    }
}

// Cell, counted from the left, for the code at reading index k. leftCount skips the cells already
// filled from the left, and ligatureSaving moves later codes right over cells that ligatures left
// unused. In a line of 10 with both at 0, k = 0 goes to cell 9; with 3 codes already on the left,
// k = 3 goes to cell 9 and k = 9 to cell 3.
int Mirrored(const TagSubShapeInfo& info, int k) {
    return info.lineLen - 1 - k + info.leftCount + info.ligatureSaving;
}
}  // namespace

// Both tests are needed. The block range catches shared characters such as the comma U+060C, whose
// script is Common, while the script test catches the presentation forms that
// ArabicContextualForms writes, which lie outside U+0600..U+06FF.
bool SubtitleSrt::IsArabic(uint32_t code) const {
    return hb_unicode_script(mUnicodeFuncs, code) == HB_SCRIPT_ARABIC ||
           (code >= 0x0600 && code <= 0x06FF);
}

bool SubtitleSrt::IsHebrewScript(uint32_t code) const {
    return hb_unicode_script(mUnicodeFuncs, code) == HB_SCRIPT_HEBREW ||
           (code >= 0x0590 && code <= 0x05FF);
}

// Rewrites mText in place in two passes: the first picks a form for each letter, the second copies
// the result and merges lam-alef pairs. The text can only get shorter, and mCount is updated to
// match; codes past kSubTextMax are dropped.
void SubtitleSrt::ArabicContextualForms() {
    const int n = std::min(mCount, kSubTextMax);
    uint32_t original[kSubTextMax];
    uint32_t shaped[kSubTextMax];
    memcpy(original, mText, sizeof(uint32_t) * n);
    for (int k = 0; k < n; ++k) {
        const uint32_t c = original[k];
        shaped[k] = c;
        if (c < kFirstLetter || c > kLastLetter) {
            continue;
        }
        // Neighbours are read from the untouched copy, because the join sets hold base letters and
        // would not match codes already replaced. For beh, alef, beh the result is 0xFE91, 0xFE8E,
        // 0xFE8F: the last beh stays isolated since alef does not join forward.
        const bool previousJoins = k > 0 && InSet(kJoinsForward, original[k - 1]);
        const bool nextJoins = k + 1 < n && InSet(kJoinsBackward, original[k + 1]);
        int form = kIsolated;
        if (previousJoins && nextJoins) {
            form = kMedial;
        } else if (previousJoins) {
            form = kFinal;
        } else if (nextJoins) {
            form = kInitial;
        }
        shaped[k] = Forms()[c - kFirstLetter][form];
    }
    int written = 0;
    for (int j = 0; j < n;) {
        // The test against n - 1 keeps the look at the next code inside the copied text; a lam at
        // the very end is written as an ordinary letter.
        if (original[j] == 0x0644 && j != n - 1) {
            const int lig = LamAlefIndex(original[j + 1]);
            if (lig >= 0) {
                // The ligature takes its final shape when the letter before the lam joins forward:
                // beh, lam, alef becomes 0xFE91, 0xFEFC, three codes turned into two.
                const bool final = j > 0 && original[j - 1] >= 0x0621 && original[j - 1] <= 0x064B &&
                                   InSet(kJoinsForward, original[j - 1]);
                mText[written++] = kLamAlef[lig + (final ? 1 : 0)];
            } else {
                mText[written++] = shaped[j];
                mText[written++] = shaped[j + 1];
            }
            j += 2;
        } else {
            mText[written++] = shaped[j];
            ++j;
        }
    }
    // Ligatures leave old codes behind the new end; they are cleared so that no stale letters
    // remain there.
    for (int k = written; k < n; ++k) {
        mText[k] = 0;
    }
    if (written < kSubTextMax) {
        mText[written] = 0;
    }
    mCount = written;
}

// Looks up the glyph for one code and stores it with its font number at a cell of the line. Cells
// outside the line are ignored, so callers may pass a computed position unchecked. A glyph that is
// not found is logged and stored as index 0.
void SubtitleSrt::PlaceGlyph(TagSubShapeInfo& info, int pos, uint32_t code) {
    if (pos < 0 || pos >= info.lineLen) {
        return;
    }
    TagFontFaceInfo faceInfo;
    InitFontFaceInfo(faceInfo, mLibrary, mFaces, info.fontSize);
    int glyphIndex = 0;
    uint8_t hasKerning = 0;
    uint32_t fontNumber = 0;
    TryGetGlyphIndex(faceInfo, glyphIndex, hasKerning, code, fontNumber);
    info.glyphIndices[pos] = static_cast<uint32_t>(glyphIndex);
    info.fontNumbers[pos] = fontNumber;
    if (glyphIndex == 0) {
        ALOGD("[%d][%s:%d]: glyphIdx[%d] not found.", mInstIndex, __FUNCTION__, __LINE__, pos);
    }
}

// Writes the pending codes of the half-open range [start, end) in one of three orders: as read
// from the left cursor, as read but in a mirrored block once Arabic has been seen, or reversed
// from the left cursor for right-to-left text with no Arabic before it. An empty range changes
// nothing.
void SubtitleSrt::NotArabicProcess(TagSubShapeInfo& info, int start, int end) {
    if (end <= start) {
        return;
    }
    if (info.runState == 0) {
        for (int j = start; j < end; ++j) {
            PlaceGlyph(info, info.nextLeft++, info.codes[j]);
        }
    } else if (info.arabicSeen) {
        // Numbers and Latin words keep their reading order inside right-to-left text.
        int pos = Mirrored(info, end - 1);
        for (int j = start; j < end; ++j) {
            PlaceGlyph(info, pos++, info.codes[j]);
        }
    } else {
        for (int j = end - 1; j >= start; --j) {
            PlaceGlyph(info, info.nextLeft++, info.codes[j]);
        }
    }
    // Only text ahead of the first Arabic letter belongs to the left part; later blocks are placed
    // through Mirrored and must not shift it.
    if (!info.arabicSeen) {
        info.leftCount += end - start;
    }
}

// Adds code k to the pending run and decides whether a change of direction ends that run.
// otherCount counts the latest codes in a row that disagree with runState; a code that agrees sets
// it back to 0. So a space between two Hebrew words does not split them, and the words are
// reversed together.
void SubtitleSrt::NotArabicCharsetManager(TagSubShapeInfo& info, int k) {
    if (info.pendingLen == 0) {
        info.pendingStart = k;
    }
    ++info.pendingLen;
    // State 2 stands for no direction chosen yet, so the code at hand simply sets it: 0 is left to
    // right, 1 right to left.
    if (info.runState == 2) {
        info.runState = info.curDirection;
        return;
    }
    if (info.curDirection == info.runState) {
        info.otherCount = 0;
    } else {
        ++info.otherCount;
    }
    if (info.otherCount == 0) {
        // No change of direction pending: the run goes on (the end of the line writes it out).
        return;
    }
    const int older = info.pendingLen - info.otherCount;
    // The older part is written out when three codes disagree and at least two came before them,
    // or at once at the second or last code of the line. For four Hebrew letters followed by abcd,
    // the split comes at c: the Hebrew is written and abc stays pending as a left-to-right run.
    if (k == 1 || k == info.lineLen - 1 || (info.otherCount >= 3 && older >= 2)) {
        NotArabicProcess(info, info.pendingStart, info.pendingStart + older);
        info.pendingStart += older;
        info.pendingLen = info.otherCount;
        info.otherCount = 0;
        info.runState = info.curDirection;
    } else if (older == 1) {
        info.runState = info.curDirection;
        info.otherCount = 0;
    }
}

// Places one symbol at its mirrored cell. Parentheses are swapped because the one read first now
// stands to the right of what it encloses.
void SubtitleSrt::SymbolProcess(TagSubShapeInfo& info, int k) {
    uint32_t code = info.codes[k];
    if (code == '(') {
        code = ')';
    } else if (code == ')') {
        code = '(';
    }
    PlaceGlyph(info, Mirrored(info, k), code);
}

// Shapes the collected Arabic run and writes its glyphs into the mirrored cells. The length is
// reset up front, so a run is written once and further calls do nothing until new letters arrive.
void SubtitleSrt::HbShapingProcessArabic(TagSubShapeInfo& info, int line) {
    if (info.arabicLen <= 0) {
        return;
    }
    const int runLen = info.arabicLen;
    info.arabicLen = 0;
    if (mHbFont == nullptr) {
        // No Arabic face: the run's positions keep no glyph.
        int pos = Mirrored(info, info.arabicLast);
        for (int g = 0; g < runLen; ++g, ++pos) {
            if (pos >= 0 && pos < info.lineLen) {
                info.glyphIndices[pos] = 0;
                info.fontNumbers[pos] = kArabicFontNumber;
            }
        }
        return;
    }
    if (mHbBuffer == nullptr) {
        mHbBuffer = hb_buffer_create();
    }
    hb_buffer_t* buffer = mHbBuffer;
    // Clearing also drops the script and direction of the last run, which is why both are set
    // again before each shaping.
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, info.arabic, runLen, 0, runLen);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    // Without a direction nothing is shaped; left to right gives the glyphs in reading order,
    // which are then written last first.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_shape(mHbFont, buffer, nullptr, 0);
    unsigned int glyphCount = 0;
    const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &glyphCount);
    int count = std::min(static_cast<int>(glyphCount), runLen);
    // The saving has to be added before Mirrored is called. If five letters at the start of a line
    // of 10 give four glyphs, the run begins at cell 6 instead of 5 and ends at cell 9, and the
    // next code goes to cell 5 with no gap.
    if (count < runLen) {
        info.ligatureSaving += runLen - count;
    }
    int pos = Mirrored(info, info.arabicLast);
    for (int g = count - 1; g >= 0; --g, ++pos) {
        if (pos < 0 || pos >= info.lineLen) {
            continue;
        }
        // After hb_shape the codepoint field holds a glyph index of the shaped face, no longer a
        // character, so it is valid only together with kArabicFontNumber.
        info.glyphIndices[pos] = glyphs[g].codepoint;
        info.fontNumbers[pos] = kArabicFontNumber;
        if (glyphs[g].codepoint == 0) {
            ALOGD("HbShapingProcessArabic(): idx[%d] not found, line[%d].", pos, line);
        }
    }
}

// Turns one line, without its line end, into glyph indices and font numbers in visual order, entry
// 0 being the leftmost. Both output arrays need room for n entries. Arabic letters and other codes
// are collected in separate runs, and the arrival of one kind writes out the other, so at most one
// run is open at any time.
void SubtitleSrt::HbShaping(int n, const uint32_t* codes, uint32_t* glyphIndices,
                            uint32_t* fontNumbers, int fontSize) {
    if (n <= 0 || codes == nullptr || glyphIndices == nullptr || fontNumbers == nullptr) {
        return;
    }
    auto info = std::make_unique<TagSubShapeInfo>();
    info->lineLen = n;
    info->codes = codes;
    info->glyphIndices = glyphIndices;
    info->fontNumbers = fontNumbers;
    info->fontSize = fontSize;
    for (int k = 0; k < n; ++k) {
        glyphIndices[k] = 0;
        fontNumbers[k] = 0;
    }
    for (int k = 0; k < n; ++k) {
        const uint32_t c = codes[k];
        if (IsArabic(c)) {
            // Must come before arabicSeen is set below: text read ahead of the first Arabic letter
            // is still placed from the left and counted in leftCount, on which all mirrored
            // positions depend.
            NotArabicProcess(*info, info->pendingStart, info->pendingStart + info->pendingLen);
            info->pendingLen = 0;
            info->otherCount = 0;
            if (info->arabicLen < kSubTextMax) {
                info->arabic[info->arabicLen++] = c;
            }
            info->arabicLast = k;
            info->runState = 1;
            info->arabicSeen = true;
        } else if ((c == ' ' || c == '"' || c == '(' || c == ')') && info->pendingLen == 0) {
            // The Arabic run goes first, since its ligatures may change the cell that Mirrored
            // gives for this symbol.
            HbShapingProcessArabic(*info, k);
            SymbolProcess(*info, k);
        } else {
            HbShapingProcessArabic(*info, k);
            info->curDirection = (IsHebrewScript(c) || info->arabicSeen) ? 1 : 0;
            NotArabicCharsetManager(*info, k);
        }
    }
    NotArabicProcess(*info, info->pendingStart, info->pendingStart + info->pendingLen);
    info->pendingLen = 0;
    HbShapingProcessArabic(*info, n);
    // Ligatures leave unused cells between the left part and the mirrored part. The mirrored part
    // is moved down over them and the end is filled with spaces: for n = 10, left = 0 and saving =
    // 1, cells 1 to 9 move to 0 to 8 and cell 9 becomes a space.
    if (info->ligatureSaving > 0) {
        const int saving = info->ligatureSaving;
        const int left = info->leftCount;
        const int moved = n - left - saving;
        if (moved > 0 &&
            (memmove_s(glyphIndices + left, sizeof(uint32_t) * (n - left),
                       glyphIndices + left + saving, sizeof(uint32_t) * moved) != 0 ||
             memmove_s(fontNumbers + left, sizeof(uint32_t) * (n - left),
                       fontNumbers + left + saving, sizeof(uint32_t) * moved) != 0)) {
            ALOGE("[%s:%d] memmove_s failed!", __FUNCTION__, __LINE__);
        }
        const uint32_t space =
            (mFaces != nullptr && mFaces[0] != nullptr) ? FT_Get_Char_Index(mFaces[0], ' ') : 0;
        for (int k = std::max(n - saving, 0); k < n; ++k) {
            glyphIndices[k] = space;
            fontNumbers[k] = 0;
        }
    }
}

// Closes the row made of glyphs pos to rowFirst: records its box, turns pen positions into
// mirrored x values and moves the pen to the next row. Returns -1 when no further row can be
// recorded.
int SubtitleSrt::ArabicGlyphsWrapNewLine(int pos, int lineStart, int rowFirst) {
    if (mRow >= kRowMax) {
        ALOGE("[%d][%s:%d]: the subtitle is too long!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    mRowBoxes[mRow] = mRowBox;
    ++mRow;
    // Mirror the row: the glyph read first goes to the right. The row spans from the start x
    // to the end of the closing glyph.
    const int rowEnd = mGlyphs[pos].x + mAdvance[pos];
    // With start x 0, no spacing and widths 10 and 20 in reading order, the end is 30, so the
    // first glyph moves from 0 to 20 and the second from 10 to 0. Alignment 1 in a width of 100
    // gives 55 and 35, centring the row; alignment 2 gives 90 and 70, against the right edge.
    for (int j = pos; j <= rowFirst; ++j) {
        int& x = mGlyphs[j].x;
        const int w = mAdvance[j];
        if (mAlignment == 2) {
            x = mSubWidth - x - mFontSpace - w;
        } else if (mAlignment == 1) {
            x = (mBorderStartX + rowEnd + mSubWidth) / 2 - x - w;
        } else {
            x = mBorderStartX + rowEnd - x - w;
        }
    }
    mPenX = mLayoutStartX;
    mPenY += static_cast<int>(mRowBox.yMax - mRowBox.yMin) + mLineSpacing;
    // At the end of a line the box is kept: LoadArabSrtToGlyph reads it right after this call for
    // mSubHeight, and a following empty line takes its row height from it.
    if (pos != lineStart) {
        ResetRowBox(32000);
    }
    return 0;
}

// Closes the current row if the pen has passed mMaxX or the line is finished. The check follows
// the laying of glyph pos, so that glyph stays on the row being closed and the next row starts at
// pos - 1.
int SubtitleSrt::ArabRowWrap(int pos, int lineStart, int& rowFirst, bool force) {
    if (force || mPenX + mFontSpace > mMaxX) {
        if (force && mRowBox.yMax < mRowBox.yMin) {
            // Nothing was laid on this row (an empty first line).
            rowFirst = pos - 1;
            return 0;
        }
        if (ArabicGlyphsWrapNewLine(pos, lineStart, rowFirst) != 0) {
            return -1;
        }
        rowFirst = pos - 1;
    }
    return 0;
}

// Lays out the text line by line: shape into visual order, load glyphs while the pen advances in
// reading order, then let ArabRowWrap mirror each full row. Returns -1 if the rows run out.
int SubtitleSrt::LoadArabSrtToGlyph(int drawType, int fontSize) {
    LoadSrtToGlyphInit(drawType);
    mRow = 1;
    ResetRowBox(3200);
    const int last = std::min(mCount - 1, kSubTextMax - 2);
    int lineStart = 0;
    for (int i = 0; i <= last; ++i) {
        if (mText[i] != kLF && i != last) {
            continue;
        }
        int end = i;
        // A CR LF pair is cut off before shaping, as line ends would otherwise take up cells in
        // the mirrored line. An empty line gives n = 0 and skips HbShaping.
        while (end >= lineStart && IsLineEnd(mText[end])) {
            --end;
        }
        const int n = end - lineStart + 1;
        for (int p = lineStart; p <= i; ++p) {
            mGlyphIdx[p] = 0;
            mFontNums[p] = 0;
        }
        if (n > 0) {
            HbShaping(n, &mText[lineStart], &mGlyphIdx[lineStart], &mFontNums[lineStart], fontSize);
        }
        int rowFirst = i;
        // The highest index is the rightmost cell and is read first, so going down fills rows in
        // reading order and puts overflow on the next row.
        for (int p = i; p >= lineStart; --p) {
            GlyphPos& pos = mGlyphs[p];
            // The glyph left from an earlier load is owned by this slot and is freed before the
            // pointer is overwritten.
            if (pos.glyph != nullptr) {
                FT_Done_Glyph(pos.glyph);
            }
            pos.glyph = nullptr;
            pos.x = mPenX;  // the shadow's x offset is added after the rows are mirrored
            pos.y = mPenY + (mShadow ? fontSize / 10 : 0);
            pos.row = mRow;
            mAdvance[p] = 0;
            bool loaded = false;
            if (!IsLineEnd(mText[p])) {
                FT_Face face = FaceOf(mFontNums[p]);
                FT_Pos advanceX = 0;
                if (LoadGlyph(face, mGlyphIdx[p], drawType, p, &pos.glyph, advanceX) == 0) {
                    FT_BBox box;
                    GlyphPixelBox(p, pos.glyph, box);
                    mRowBox.yMin = std::min(mRowBox.yMin, box.yMin);
                    mRowBox.yMax = std::max(mRowBox.yMax, box.yMax);
                    // The advance is in 1/64 pixel: 640 becomes 10.
                    mAdvance[p] = static_cast<int>(LongRightShift(advanceX, 6));
                    mPenX += mAdvance[p] + mFontSpace;
                    loaded = true;
                } else {
                    ALOGD("[%d][%s:%d]: GetGlyph failed", mInstIndex, __FUNCTION__, __LINE__);
                }
            }
            // The entry at lineStart closes the row even if it has no glyph; otherwise the last
            // row of the line would never be mirrored.
            if (loaded || p == lineStart) {
                if (ArabRowWrap(p, lineStart, rowFirst, p == lineStart) != 0) {
                    return -1;
                }
            }
            if (loaded || p == lineStart) {
                if (mRowBox.yMax >= mRowBox.yMin) {
                    // Uses the y of the glyph, not mPenY, which a wrap has already moved to the
                    // next row.
                    mSubHeight = static_cast<int>(mRowBox.yMax + pos.y - mRowBox.yMin - mStartY);
                }
            }
        }
        lineStart = i + 1;
    }
    ALOGI("[%d][%s:%d]: LoadArabSrtToGlyph success", mInstIndex, __FUNCTION__, __LINE__);
    return 0;
}

// Entry point for right-to-left text. Returns -1 if the input is unusable or holds no Arabic or
// Hebrew, 0 on success and -2 if layout failed.
int SubtitleSrt::TryLoadArabic(int drawType, int fontSize) {
    if (mText == nullptr || mFontNums == nullptr || mGlyphs == nullptr || mCount <= 0) {
        ALOGW("[%d][%s:%d]: invalid param!", mInstIndex, __FUNCTION__, __LINE__);
        return -1;
    }
    hb_script_t firstScript = HB_SCRIPT_INVALID;
    for (int k = 0; k < mCount; ++k) {
        hb_script_t script = hb_unicode_script(mUnicodeFuncs, mText[k]);
        if (script == HB_SCRIPT_ARABIC || script == HB_SCRIPT_HEBREW) {
            firstScript = script;
            break;
        }
    }
    if (firstScript == HB_SCRIPT_INVALID) {
        return -1;
    }
    ALOGI("[%d][%s:%d]: find arabic or hebrew character", mInstIndex, __FUNCTION__, __LINE__);
    mFontSize = fontSize;
    // The face is loaded for one size, so a new size needs a new face.
    if (mArabicFace != nullptr && fontSize != mArabicFaceSize) {
        ReleaseArabicFace();
    }
    // A failed load does not stop the layout: without mHbFont, Arabic cells get glyph 0 and other
    // text is still placed.
    if (mArabicFace == nullptr && LoadFtFace(mLibrary, mArabicFace, kArabicFontPath, fontSize) == 0) {
        mArabicFaceSize = fontSize;
    }
    if (firstScript == HB_SCRIPT_ARABIC) {
        // Has to run before the layout, which reads the rewritten mText and the reduced mCount.
        ArabicContextualForms();
    }
    // The HarfBuzz font lives as long as the Arabic face, so that its shaping plan is made once.
    if (mHbFont == nullptr && mArabicFace != nullptr) {
        // No destroy callback is passed, so the HarfBuzz font does not own the face, which must
        // outlive it.
        mHbFont = hb_ft_font_create(mArabicFace, nullptr);
    }
    int ret = LoadArabSrtToGlyph(drawType, fontSize);
    // -2: right-to-left text that could not be laid out (no left-to-right attempt follows).
    return ret == 0 ? 0 : -2;
}

}  // namespace android
