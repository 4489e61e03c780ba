/*
 * Drives the three static entry points of Event with tables of inputs and expected outputs.
 * Payloads are written as int32 words, either literally or by copying a filled struct, and turned
 * into bytes just before ConvertEvent reads them. The result is a triple of msg, ext1 and ext2,
 * compared field by field. A recognised event that yields nothing to report still returns true
 * with three zeros, while an event without a converter returns false, also zeroes the triple and
 * logs its number.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <yqtest/logcapture.h>

#include "LqMediaEvent.h"

using android::Event;

namespace {

// One ConvertEvent case: the name only labels failures, the event, arg and data go in, and msg,
// ext1 and ext2 are the expected outputs.
struct Row {
    const char* name;
    int32_t event;
    int32_t arg;
    std::vector<int32_t> data;   // int32 words; empty: no data
    int32_t msg, ext1, ext2;
};

std::vector<uint8_t> Bytes(const std::vector<int32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty()) memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Lays the struct out as int32 words so that it fits Row::data. The division by 4 has to be exact,
// because memcpy writes sizeof(s) bytes into the vector. Value initialisation keeps the fields not
// set here at zero.
std::vector<int32_t> BufferData(int32_t type, int64_t bytes) {
    lqSVR_PLAYER_BUFFER_STATE_S s{};
    s.eType = type;
    s.s64BufferedBytes = bytes;
    std::vector<int32_t> words(sizeof(s) / 4);
    memcpy(words.data(), &s, sizeof(s));
    return words;
}

// Same layout trick as BufferData, for the struct that event 12 carries.
std::vector<int32_t> NetworkData(int32_t type, int32_t code) {
    lqSVR_PLAYER_NETWORK_INFO_S s{};
    s.eType = type;
    s.s32Code = code;
    std::vector<int32_t> words(sizeof(s) / 4);
    memcpy(words.data(), &s, sizeof(s));
    return words;
}

TEST(EventTableTest, EveryTranslationRow) {
    // Missing data has two outcomes. Events 109, 111 and 114 keep their message and put 0 where
    // the value would go, whereas 12, 18, 116, 117 and 118 give three zeros. Several rows probe
    // limits: for event 7 an arg of 100 passes and 101 is dropped; for network type 1 codes 404
    // and 599 pass, 0 and 600 do not. The filler 9 in the buffer rows shows that only type 4
    // forwards the byte count. Network types 2 and 3 replace code 5 with -110 and -101.
    const std::vector<Row> rows = {
        {"sof 4", 1, 4, {}, 200, 1015, 0},
        {"sof other", 1, 0, {}, 0, 0, 0},
        {"eof", 2, 0, {}, 2, 0, 0},
        {"progress", 3, 0, {55}, 0, 0, 0},
        {"download 0", 7, 0, {}, 3, 0, 0},
        {"download 100", 7, 100, {}, 3, 100, 0},
        {"download 101", 7, 101, {}, 0, 0, 0},
        {"seek start", 109, 4, {1234}, 10, 1234, 0},
        {"seek start no data", 109, 4, {}, 10, 0, 0},
        {"blur start", 110, 0, {}, 200, 5005, 0},
        {"blur end", 111, 4, {37}, 200, 5006, 37},
        {"blur end no data", 111, 4, {}, 200, 5006, 0},
        {"seek finish", 5, 0, {}, 4, 0, 0},
        {"code type", 6, 9, {}, 200, 1019, 9},
        {"first frame", 9, 123, {}, 200, 3, 0},
        {"first after seek", 10, 0, {}, 200, 1017, 0},
        {"audio first frame", 113, 0, {}, 200, 5011, 0},
        {"download finish", 13, 0, {}, 200, 1009, 0},
        {"update file info", 15, 0, {}, 200, 1014, 0},
        {"buffer 0", 8, 0, BufferData(0, 9), 200, 701, 0},
        {"buffer 1", 8, 1, BufferData(1, 9), 200, 701, 0},
        {"buffer 2", 8, 2, BufferData(2, 9), 200, 702, 0},
        {"buffer 3", 8, 3, BufferData(3, 9), 200, 702, 0},
        {"buffer 4", 8, 4, BufferData(4, 4096), 200, 707, 4096},
        {"buffer 5", 8, 5, BufferData(5, 9), 200, 5003, 0},
        {"buffer 6", 8, 6, BufferData(6, 9), 200, 5004, 0},
        {"buffer 7 no data", 8, 7, {}, 0, 0, 0},
        {"network 0", 12, 0, NetworkData(0, 77), 200, 1002, 77},
        {"network 1 404", 12, 1, NetworkData(1, 404), 200, 706, 404},
        {"network 1 599", 12, 1, NetworkData(1, 599), 200, 706, 599},
        {"network 1 0", 12, 1, NetworkData(1, 0), 0, 0, 0},
        {"network 1 600", 12, 1, NetworkData(1, 600), 0, 0, 0},
        {"network 2", 12, 2, NetworkData(2, 5), 200, 1003, -110},
        {"network 3", 12, 3, NetworkData(3, 5), 200, 1002, -101},
        {"network 4 500", 12, 4, NetworkData(4, 500), 200, 706, 500},
        {"network 5", 12, 5, NetworkData(5, 404), 0, 0, 0},
        {"network 6", 12, 6, NetworkData(6, 0), 100, 54000, 0},
        {"network 7", 12, 7, NetworkData(7, 0), 100, 54006, 0},
        {"network 9", 12, 9, NetworkData(9, 4000), 200, 5002, 4000},
        {"network no data", 12, 0, {}, 0, 0, 0},
        {"error 4", 11, 4, {}, 100, 1, 0},
        {"error 3", 11, 3, {}, 200, 3, 0},
        {"bandwidth", 17, 2500, {}, 200, 703, 2500},
        {"norm switch", 18, 8, {1280, 720}, 5, 1280, 720},
        {"norm switch no data", 18, 8, {}, 0, 0, 0},
        {"pmt", 19, 0, {}, 200, 1018, 0},
        {"pat", 20, 0, {}, 200, 5010, 0},
        {"miracast", 114, 4, {12}, 200, 5012, 12},
        {"miracast no data", 114, 4, {}, 200, 5012, 0},
        {"black edge", 115, 0, {}, 200, 5013, 0},
        {"pts diff", 116, 48, {-40}, 200, 3806, -40},
        {"pts diff no data", 116, 48, {}, 0, 0, 0},
        {"audio disfluency", 117, 8, {1, 66}, 200, 3804, 66},
        {"audio disfluency no data", 117, 8, {}, 0, 0, 0},
        {"video disfluency", 118, 8, {31, 2}, 200, 3805, 31},
        {"video disfluency no data", 118, 8, {}, 0, 0, 0},
        {"audio only passthrough", 22, 8, {}, 200, 1027, 0},
    };
    for (const Row& r : rows) {
        std::vector<uint8_t> bytes = Bytes(r.data);
        // Starting at -1 proves that ConvertEvent writes all three outputs, including the zeros of
        // a dropped event.
        int32_t msg = -1, ext1 = -1, ext2 = -1;
        // Data is passed as a real null pointer when the row has none, since data() of an empty
        // vector is not guaranteed to be null.
        EXPECT_TRUE(Event::ConvertEvent(r.event, r.arg, bytes.empty() ? nullptr : bytes.data(), msg, ext1, ext2))
            << r.name;
        EXPECT_EQ(msg, r.msg) << r.name;
        EXPECT_EQ(ext1, r.ext1) << r.name;
        EXPECT_EQ(ext2, r.ext2) << r.name;
    }
    // Pins the size of the table, so adding or removing a translation row fails here even if each
    // case above still passes.
    EXPECT_EQ(Event::TranslationRowCount(), 30u);
}

TEST(EventTableTest, EveryPlayerErrorRow) {
    // Each row is the error, then msg, ext1 and ext2. Errors 0, 3, 7, 16 and 255 come back as 200
    // with their own number in ext1. Errors 17 and 18 share ext1 with 1 and 2 and differ only by
    // -1010 in ext2.
    const std::vector<std::vector<int32_t>> rows = {
        {4, 100, 1, 0},    {6, 200, 1004, 0},  {5, 200, 1003, 0},  {2, 200, 804, 0},
        {1, 200, 805, 0},  {8, 200, 1012, 0},  {9, 200, 1020, 0},  {10, 200, 1021, 0},
        {11, 200, 1022, 0}, {12, 200, 1023, 0}, {13, 200, 1024, 0}, {14, 200, 1025, 0},
        {15, 200, 1026, 0}, {17, 200, 805, -1010}, {18, 200, 804, -1010},
        {3, 200, 3, 0},    {0, 200, 0, 0},     {7, 200, 7, 0},     {16, 200, 16, 0}, {255, 200, 255, 0},
    };
    for (const auto& r : rows) {
        int32_t msg = 0, ext1 = 0, ext2 = 0;
        Event::ConvertPlayerError(r[0], msg, ext1, ext2);
        EXPECT_EQ((std::vector<int32_t>{msg, ext1, ext2}), (std::vector<int32_t>{r[1], r[2], r[3]})) << r[0];
    }
}

TEST(EventTableTest, EventsWithoutConverterAreUnknown) {
    // The list mixes gaps between known numbers, such as 4 and 14, with 0 and a negative value.
    for (int32_t event : {4, 124, 0, 14, 21, 101, 119, -1}) {
        yqtest::LogCapture log;
        int32_t msg = -1, ext1 = -1, ext2 = -1;
        EXPECT_FALSE(Event::ConvertEvent(event, 0, nullptr, msg, ext1, ext2)) << event;
        // The outputs are cleared from -1 to 0 on failure too, so a caller ignoring the return
        // value sees no stale message.
        EXPECT_EQ(msg, 0);
        EXPECT_EQ(ext1, 0);
        EXPECT_EQ(ext2, 0);
        EXPECT_TRUE(log.contains("Receive UNKOWN Event[" + std::to_string(event) + "]")) << event;
    }
}

}  // namespace
