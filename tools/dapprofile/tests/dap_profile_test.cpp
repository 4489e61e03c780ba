// The DAP profile tool on real XML files, against the sound SDK stand-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dap_profile.h"
#include "lqfake/calls.h"
#include "qvfake_sdk.h"
#include "qvfake_snd_aef.h"
#include "yqtest/tempdir.h"

namespace {

using Words = std::vector<int32_t>;

// Word i holds kAefPattern + i, so a word the tool leaves alone can be told from its neighbours as
// well as from a placed value. ExpectWords falls back on this image for each index its map does
// not name.
Words Pattern() {
    Words w(QV_DAP_CONFIG_WORDS);
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<int32_t>(qvfake::kAefPattern + i);
    return w;
}

// `sets` keeps the configurations in the order they were set. When the file has a tuning block its
// set comes first and the chosen profiles follow, which is why tests index profiles from
// `sets[1]`; without a tuning block the first profile is `sets[0]`.
struct Result {
    int rc;
    std::string out;
    std::vector<qvfake::AefConfig> sets;
};

// The fake SDK is reset on both sides of a test, so neither recorded calls nor scripted failures
// reach the next one. That covers one run per test only: a test that loops over several runs has
// to call lqfake::Reset() itself before each, or its counts and `sets` would include the earlier
// runs.
class DapToolTest : public ::testing::Test {
protected:
    void SetUp() override { lqfake::Reset(); }
    void TearDown() override { lqfake::Reset(); }

    // Runs the tool on `file` with the menu lines `input`.
    Result Run(const std::string& file, const std::string& input = "") {
        // The tool reads its menu from a FILE*, so the lines go through a real file. An empty
        // `input` gives end of file at the first menu read.
        std::string inPath = dir.write("input.txt", input);
        FILE* in = fopen(inPath.c_str(), "r");
        // argv needs writable, null-terminated characters, so both arguments are local strings
        // that outlive the call; `&arg1[0]` of a std::string is terminated by the language's own
        // rule.
        std::string arg0 = "dap_profile_tool", arg1 = file;
        char* argv[] = {&arg0[0], &arg1[0], nullptr};
        testing::internal::CaptureStdout();
        int rc = dap::DapProfileToolMain(2, argv, in);
        std::string out = testing::internal::GetCapturedStdout();
        fclose(in);
        // Whatever happened, everything opened was closed again.
        EXPECT_EQ(0, qvfake::AefCount());
        EXPECT_FALSE(qvfake::SoundOpen(0));
        EXPECT_EQ(0, qvfake::SoundInitCount());
        EXPECT_EQ(0, qvfake::SysInitCount());
        return {rc, out, qvfake::AefConfigsSet()};
    }
    Result RunXml(const std::string& xml, const std::string& input = "") {
        return Run(dir.write("params.xml", xml), input);
    }

    yqtest::TempDir dir;
};

// A plain substring search: it does not check where the text stands, how often it occurs or in
// which order several texts came out.
bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

// ------------------------------------------------------------------------ golden word map

// What the golden files hold (see fixtures/make_golden.py).
int32_t ProfileWord(int k, int j, bool isBool) {
    // `k` is the profile and `j` the field, numbered like the ProfileWord enum of the header.
    // Numbers differ for each pair: profile 4, field 18 gives 504018. Booleans are 1 when j + k is
    // even, so the same field flips between neighbouring profiles and a mix-up of two adjacent
    // ones shows.
    return isBool ? ((j + k) % 2 == 0) : 500000 + 1000 * k + j;
}

// Maps a word index of the configuration to the value the tuning set must place there. An index
// left out is a claim too: ExpectWords then demands the untouched pattern. Words placed for one
// bundle only must therefore stay behind the `b25` tests and not be given a default.
std::map<int, int32_t> TuningWords(bool b25) {
    std::map<int, int32_t> m;
    if (b25) m[0] = 1;  // six output channels
    m[3] = 1;
    m[4] = 0;
    m[5] = 400000;
    m[6] = 400001;
    m[7] = 400002;
    m[109] = 1;
    m[110] = 400011;
    // With bundle 2.1 these three words repeat the value of word 110, 400011; with 2.5 each has a
    // value of its own, 400013 to 400015.
    m[112] = b25 ? 400013 : 400011;
    m[113] = b25 ? 400014 : 400011;
    m[114] = b25 ? 400015 : 400011;
    m[115] = 1;
    m[116] = 20;
    // Nine runs of 20 words, one run per band field, not one record per band. Run 0 covers words
    // 117 to 136 and run 8 covers 277 to 296, ending right before word 297. Band 3 of run 2 is
    // word 117 + 40 + 3 = 160 and holds 100203.
    for (int k = 0; k < 9; ++k)
        for (int i = 0; i < 20; ++i) m[117 + 20 * k + i] = 100000 + 100 * k + i;
    m[297] = 1;
    m[298] = 0;
    m[299] = 400005;
    m[300] = 400006;
    m[301] = 400007;
    m[302] = 20;
    // Four more runs of 20, from words 303, 323, 343 and 363; the last ends at 382. The flags in
    // the fourth are 1 for bands 0, 3, 6 and so on up to 18.
    for (int i = 0; i < 20; ++i) {
        m[303 + i] = 300000 + i;
        m[323 + i] = 300100 + i;
        m[343 + i] = 300200 + i;
        m[363 + i] = i % 3 == 0;
    }
    m[383] = 0;
    m[384] = 400008;
    m[385] = 410003;
    m[386] = 410004;
    m[387] = 400009;
    m[388] = 400010;
    m[389] = 410005;
    m[390] = 410006;
    m[391] = 410007;
    m[392] = 410001;
    m[393] = 410002;
    if (b25) m[395] = 1;
    m[396] = 400016;
    // Under 2.1 these words keep the pattern. Words 400 and 401 are named for neither bundle, so
    // the tuning must leave them alone in both.
    if (b25) {
        m[397] = 1;
        m[398] = 400003;
        m[399] = 1;
        m[402] = 400004;
    }
    return m;
}

// Expected words of profile `k`. Tuning values such as word 5 are absent on purpose: before a
// profile is placed the tool reads the configuration again, and the fake answers with the pattern,
// so they must not show up in a profile's set. Words in both maps, such as 109 and 115, carry the
// profile's own value here.
std::map<int, int32_t> ProfileWords(bool b25, int k) {
    auto I = [k](int j) { return ProfileWord(k, j, false); };
    auto B = [k](int j) { return ProfileWord(k, j, true); };
    // The golden files give each profile a different GEQ preset and cycle through the three IEQ
    // ones. Profile 5 uses GEQ 4 * 5 + 1 = 21 and IEQ 2; profile 9 uses GEQ 37, still below the 40
    // presets.
    const int geq = 4 * k + k % 4;
    const int ieq = k % 3;
    std::map<int, int32_t> m;
    m[2] = I(18);
    m[3] = B(14);
    m[4] = B(9);
    m[8] = B(19);
    m[9] = I(20);
    m[10] = I(21);
    m[12] = B(0);
    m[13] = 20;
    m[54] = B(1);
    m[55] = I(2);
    m[56] = 20;
    // Each preset becomes a count word, 20 frequencies and then 20 values: GEQ in words 13, 14 to
    // 33 and 34 to 53, IEQ in words 56, 57 to 76 and 77 to 96. For profile 5, word 14 is 721000,
    // word 34 is 731000, word 57 is 602000 and word 77 is 612000.
    for (int i = 0; i < 20; ++i) {
        m[14 + i] = 700000 + 1000 * geq + i;
        m[34 + i] = 710000 + 1000 * geq + i;
        m[57 + i] = 600000 + 1000 * ieq + i;
        m[77 + i] = 610000 + 1000 * ieq + i;
    }
    m[100] = B(26);
    m[101] = I(27);
    if (b25) {
        m[102] = I(30);
        m[103] = I(31);
    }
    m[105] = B(5);
    m[106] = B(4);
    m[107] = B(3);
    m[108] = B(6);
    m[109] = B(28);
    m[111] = I(24);
    m[115] = B(8);
    m[297] = B(12);
    m[298] = B(13);
    m[383] = B(16);
    m[394] = I(25);
    // Bundle 2.1 reads "volume-modeler-enable", 2.5 the "intermediate_profile_" one; the
    // golden files give them opposite values.
    m[395] = b25 ? ((15 + k) % 2 != 0) : ((15 + k) % 2 == 0);
    if (b25) {
        m[397] = B(10);
        m[400] = B(22);
    }
    return m;
}

// Returns void because the ASSERT below may leave the function early. It leaves only this
// function, and so keeps the loop from indexing a short `got`.
void ExpectWords(const std::map<int, int32_t>& placed, const Words& got) {
    ASSERT_EQ(static_cast<size_t>(QV_DAP_CONFIG_WORDS), got.size());
    const Words pattern = Pattern();
    // Going over all words, not just the placed ones, catches a value written to a wrong index
    // twice: at the index that lacks it and at the one that lost its pattern.
    for (int i = 0; i < QV_DAP_CONFIG_WORDS; ++i) {
        auto it = placed.find(i);
        EXPECT_EQ(it != placed.end() ? it->second : pattern[i], got[i]) << "word " << i;
    }
}

// The menu input picks all ten profiles in order, with `a` for the tenth, so there are eleven
// sets: the tuning at index 0 and profile k at 1 + k. A word added to the placement code has to be
// added to TuningWords or ProfileWords as well, or its index fails here.
TEST_F(DapToolTest, GoldenWordMapOfBothBundles) {
    for (bool b25 : {false, true}) {
        SCOPED_TRACE(b25 ? "bundle 2.5" : "bundle 2.1");
        lqfake::Reset();
        Result r = Run(std::string(DAP_FIXTURES) + (b25 ? "/golden_25.xml" : "/golden_21.xml"),
                       "1\n2\n3\n4\n5\n6\n7\n8\n9\na\nq\n");
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(Has(r.out, b25 ? "Dap bundle in DAPParameters.xml is DAPv2 2.5.x \n"
                                   : "Dap bundle in DAPParameters.xml is DAPv2 2.1.x \n"));
        EXPECT_TRUE(Has(r.out, "Set tuning xml data success!\n"));
        EXPECT_FALSE(Has(r.out, "not found")) << r.out.substr(0, 400);
        ASSERT_EQ(11u, r.sets.size());
        ExpectWords(TuningWords(b25), r.sets[0].words);
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(dap::kProfileNames[k]);
            EXPECT_TRUE(Has(r.out, std::string("Set profile:") + dap::kProfileNames[k] +
                                       " xml data success!\n"));
            ExpectWords(ProfileWords(b25, k), r.sets[1 + k].words);
        }
        // The effect is DAP, created on sound 0, configured through its handle.
        auto create = lqfake::Calls("QV_KAP_SND_CreateAef");
        // The effect is created once and reused for the eleven sets. The 1612 bytes are the size
        // the header asserts for qvDAPConfig_S, that is 403 words of four bytes, which makes word
        // 402 in TuningWords the last one.
        ASSERT_EQ(1u, create.size());
        EXPECT_EQ((std::vector<int64_t>{0, 0}), create[0].args);
        EXPECT_EQ(1612u, create[0].bytes.size());
        for (const auto& s : r.sets) EXPECT_EQ(0, s.type);
        EXPECT_EQ(lqfake::CallNames().back(), "QV_SYS_DeInit");
    }
}

// Ids follow from a prefix match, so trailing text is accepted ("movieX" is 1) while a shortened
// name is not ("geq_voice" is 40). The "none" results 3, 40 and 10 equal the table sizes and are
// not valid indexes. GEQ ids do not follow the profile order: "geq_off_rich" is 27, although "off"
// is profile 9.
TEST(DapIdentifierTest, Tables) {
    struct Case {
        int (*fn)(const char*);
        const char* text;
        int id;
    } cases[] = {
        {dap::BundleId, "DAPv2 2.1.x", 0},        {dap::BundleId, "DAPv2 2.5.x", 1},
        {dap::BundleId, "DAPv2 2.5.x-beta", 1},   {dap::BundleId, "DAPv2 2.6.x", 2},
        {dap::BundleId, nullptr, 2},              {dap::IeqPresetId, "ieq_focused", 0},
        {dap::IeqPresetId, "ieq_open", 1},        {dap::IeqPresetId, "ieq_rich", 2},
        {dap::IeqPresetId, "ieq_bright", 3},      {dap::GeqPresetId, "geq_auto_focused", 0},
        {dap::GeqPresetId, "geq_game_focused", 4}, {dap::GeqPresetId, "geq_movie_open", 10},
        {dap::GeqPresetId, "geq_off_rich", 27},   {dap::GeqPresetId, "geq_voice_rich", 39},
        {dap::GeqPresetId, "geq_voice", 40},      {dap::GeqPresetId, "ieq_open", 40},
        {dap::ProfileId, "auto", 0},              {dap::ProfileId, "movieX", 1},
        {dap::ProfileId, "voice", 6},             {dap::ProfileId, "user2", 8},
        {dap::ProfileId, "off", 9},               {dap::ProfileId, "cinema", 10},
        {dap::ProfileId, "", 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.id, c.fn(c.text)) << (c.text ? c.text : "(null)");
    }
}

// A one-character line selects by its distance from '1': '5' gives profile 4, and ':' comes right
// after '9' in ASCII, so it gives 9 just as `a` does. Other single characters such as `0` and `b`
// are invalid values, while lines of another length, the empty one included, are wrong values.
// Choice 7 is listed as VoIP but reported as voice. End of file leaves the menu without the quit
// message.
TEST_F(DapToolTest, Menu) {
    const std::string file = std::string(DAP_FIXTURES) + "/golden_25.xml";
    struct Case {
        const char* input;
        std::vector<int> applied;  // profiles set, in order
        std::vector<std::string> printed;
        size_t gets;  // GetAefConfig calls
        bool quit;
    } cases[] = {
        {"5\nq\n", {4}, {"Set profile:news xml data success!\n"}, 3, true},
        {"a\n", {9}, {"Set profile:off xml data success!\n"}, 3, false},
        {":\n", {9}, {"Set profile:off xml data success!\n"}, 3, false},
        {"7\n", {6}, {"Set profile:voice xml data success!\n"}, 3, false},
        {"0\nb\n", {}, {"\n Invalid value!\n"}, 4, false},
        {"12\n\n", {}, {"\n>>>Wrong Value!\n", "\n>>>Wrong Value!\n"}, 4, false},
        {"q\n5\n", {}, {"\nProgram Quit!\n"}, 2, true},
        {"", {}, {}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        lqfake::Reset();
        Result r = Run(file, c.input);
        EXPECT_EQ(0, r.rc);
        ASSERT_EQ(1 + c.applied.size(), r.sets.size());
        for (size_t i = 0; i < c.applied.size(); ++i) {
            // Word 2 carries profile field 18, a number that differs per profile, so it alone
            // shows which profile was set: 504018 for the input "5".
            EXPECT_EQ(ProfileWord(c.applied[i], 18, false), r.sets[1 + i].words[2]);
        }
        for (const std::string& p : c.printed) EXPECT_TRUE(Has(r.out, p)) << r.out;
        EXPECT_EQ(c.quit, Has(r.out, "Program Quit!"));
        // One read comes at the start, one on entering the menu and one after each line other than
        // `q`. So "5" then "q" makes 3, two rejected lines make 4, and `q` at once makes 2, with
        // the "5" behind it having no effect.
        EXPECT_EQ(c.gets, lqfake::Count("QV_KAP_SND_GetAefConfig"));
        EXPECT_TRUE(Has(r.out, "Please input q to quite, inpute 1~9 to select profile: \n"
                               "\t(q) Quit                 \n\t(1) auto                 \n"));
        EXPECT_TRUE(Has(r.out, "\t(7) VoIP                 \n"));
        EXPECT_TRUE(Has(r.out, "\t(a) off                  \n"));
    }
}

// ------------------------------------------------------------------------- structure cases

std::string Doc(const std::string& body, const char* bundle = "DAPv2 2.5.x") {
    // The bundle element goes last because it ends the walk over presets and profiles; anything a
    // test wants read has to be in `body`, ahead of it.
    return std::string("<?xml version=\"1.0\"?>\n<device_data>\n") + body +
           "  <authorized_technologies bundle=\"" + bundle + "\"/>\n</device_data>\n";
}

// Band i gets frequency base + i and target base + 100 + i. With base 1000 and 25 bands that is
// 1000 to 1024 and 1100 to 1124, so the two series stay apart for up to 100 bands.
std::string IeqPreset(const char* id, int bands, int base, const char* type = "ieq") {
    std::string s = std::string("  <preset id=\"") + id + "\" type=\"" + type + "\"><d><b>\n";
    for (int i = 0; i < bands; ++i)
        s += "    <band_ieq frequency=\"" + std::to_string(base + i) + "\" target=\"" +
             std::to_string(base + 100 + i) + "\"/>\n";
    return s + "  </b></d></preset>\n";
}

// `inner` and `outer` place the profile's own elements at two different depths. With both left
// empty the profile still names its two presets, but its own values are missing and stay 0.
std::string Profile(const char* id, const char* ieq, const char* geq, const std::string& outer = "",
                    const std::string& inner = "") {
    return std::string("  <profile id=\"") + id + "\"><t preset=\"" + ieq + "\"><i>" + inner +
           "</i>" + outer + "</t><g preset=\"" + geq + "\"/></profile>\n";
}

TEST_F(DapToolTest, PresetAndProfileWalk) {
    {
        SCOPED_TRACE("25 bands: the first 20 count");
        lqfake::Reset();
        Result r = RunXml(Doc(IeqPreset("ieq_rich", 25, 1000) +
                              Profile("movie", "ieq_rich", "geq_auto_off")),
                          "2\n");
        ASSERT_EQ(1u, r.sets.size());  // no tuning block: only the profile
        const Words& w = r.sets[0].words;
        EXPECT_EQ(20, w[56]);
        // Frequencies end at word 76 and targets begin at word 77. A 21st frequency would
        // overwrite word 77 and a 21st target word 97, so the checks on both sides of each run
        // show that the surplus bands are dropped.
        EXPECT_EQ(1000, w[57]);
        EXPECT_EQ(1019, w[76]);
        EXPECT_EQ(1100, w[77]);
        EXPECT_EQ(1119, w[96]);
        EXPECT_EQ(static_cast<int32_t>(qvfake::kAefPattern + 97), w[97]);
        EXPECT_FALSE(Has(r.out, "Set tuning xml data success!"));
    }
    {
        SCOPED_TRACE("unknown presets place no bands");
        lqfake::Reset();
        Result r = RunXml(Doc(IeqPreset("ieq_rich", 20, 1000) +
                              Profile("movie", "ieq_bright", "geq_cinema")),
                          "2\n");
        ASSERT_EQ(1u, r.sets.size());
        const Words& w = r.sets[0].words;
        const Words pattern = Pattern();
        // These names resolve to the "none" ids 3 and 40, one past the preset arrays, so they must
        // not be used as an index. The count words 13 and 56 keep the pattern along with the
        // bands.
        for (int i = 13; i <= 53; ++i) EXPECT_EQ(pattern[i], w[i]) << i;
        for (int i = 56; i <= 96; ++i) EXPECT_EQ(pattern[i], w[i]) << i;
        EXPECT_EQ(0, w[12]);  // the profile's own words are still placed
    }
    {
        SCOPED_TRACE("ids: prefix match, unknown ones and other types passed over");
        lqfake::Reset();
        Result r = RunXml(Doc(IeqPreset("ieq_open", 20, 5000, "deq") +
                              IeqPreset("ieq_open", 20, 3000) +
                              Profile("cinema", "ieq_open", "geq_auto_off",
                                      "<ieq-amount value=\"77\"/>") +
                              Profile("movieX", "ieq_open", "geq_auto_off",
                                      "<ieq-amount value=\"42\"/>")),
                          "2\n");
        ASSERT_EQ(1u, r.sets.size());
        // "movieX" fills the movie record through the prefix match, and its 42 is what choice 2
        // places. "cinema" has no record, so its 77 must not turn up.
        EXPECT_EQ(42, r.sets[0].words[55]);
        EXPECT_EQ(3000, r.sets[0].words[57]);
    }
    {
        SCOPED_TRACE("authorized_technologies first ends the list at once");
        lqfake::Reset();
        Result r = RunXml("<device_data><authorized_technologies bundle=\"DAPv2 2.5.x\"/>" +
                              Profile("movie", "ieq_open", "geq_auto_off",
                                      "<ieq-amount value=\"42\"/>") +
                              "</device_data>",
                          "2\n");
        ASSERT_EQ(1u, r.sets.size());
        // The menu still runs and choice 2 still sets a profile. It places the cleared record,
        // hence 0 and not the pattern in word 55.
        EXPECT_EQ(0, r.sets[0].words[55]);
        EXPECT_FALSE(Has(r.out, "not found"));  // the profile was never read
    }
    {
        SCOPED_TRACE("a comment between presets ends the list");
        lqfake::Reset();
        Result r = RunXml(Doc(IeqPreset("ieq_open", 20, 3000) + "  <!-- profiles -->\n" +
                              Profile("movie", "ieq_open", "geq_auto_off",
                                      "<ieq-amount value=\"42\"/>")),
                          "2\n");
        // The walk stops at the first node that is not an element, so the profile behind the
        // comment stays cleared. Unlike a comment in first place, this one leaves the menu
        // available.
        ASSERT_EQ(1u, r.sets.size());
        EXPECT_EQ(0, r.sets[0].words[55]);
        EXPECT_EQ(1, lqfake::Count("QV_KAP_SND_DestroyAef"));
    }
    {
        SCOPED_TRACE("a comment as first child skips presets, profiles and the menu");
        lqfake::Reset();
        Result r = RunXml("<device_data><!-- tuned -->" + IeqPreset("ieq_open", 20, 3000) +
                              "<tuning><data/></tuning>"
                              "<authorized_technologies bundle=\"DAPv2 2.1.x\"/></device_data>",
                          "2\n");
        // The tuning block is still found and set behind the leading comment. Without a menu there
        // is only the initial read, the "2" has no effect, and the effect must be destroyed on
        // this path too.
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(Has(r.out, "Set tuning xml data success!\n"));
        EXPECT_FALSE(Has(r.out, "Please input q"));
        EXPECT_EQ(1u, r.sets.size());
        EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_GetAefConfig"));
        EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_DestroyAef"));
    }
}

// Gaps in the file are reported but stop nothing: the tuning is still set at the end. A missing
// element prints its own name, and a missing `value` prints the element and the attribute, as in
// "ieq-amount : value not found". Band attributes print just the attribute's name.
TEST_F(DapToolTest, MissingElementsAndAttributesPrintTheirLines) {
    Result r = RunXml(Doc("  <profile id=\"auto\"><t><i/><ieq-amount/></t></profile>\n"
                          "  <tuning><data><regulator-tuning><band_regulator frequency=\"5\"/>"
                          "</regulator-tuning><virtual-bass-subgains harmonic_2=\"1\"/>"
                          "</data></tuning>\n"),
                      "q\n");
    EXPECT_TRUE(Has(r.out, "audio-optimizer-bands not found\n"));
    EXPECT_TRUE(Has(r.out, "threshold_low not found\n"));
    EXPECT_TRUE(Has(r.out, "isolated_band not found\n"));
    EXPECT_TRUE(Has(r.out, "bass-enhancer-boost not found\n"));
    EXPECT_TRUE(Has(r.out, "virtual-bass-subgains : harmonic_3 not found\n"));
    EXPECT_TRUE(Has(r.out, "intermediate_tuning_partial_output-mode not found\n"));
    EXPECT_TRUE(Has(r.out, "ieq-amount : value not found\n"));
    EXPECT_TRUE(Has(r.out, "graphic-equalizer-enable not found\n"));
    EXPECT_TRUE(Has(r.out, "t : preset not found\n"));
    EXPECT_TRUE(Has(r.out, "Set tuning xml data success!\n"));
}

// A flag that is missing or unreadable takes the value of the flag read before it. What counts is
// the order in which the tool reads, since a missing element has no place in the file; reordering
// the reads of a block would therefore change results for incomplete files.
TEST_F(DapToolTest, BooleansCarryOverWithinTheirBlock) {
    const std::string tuning =
        "  <tuning><data><regulator-tuning>"
        "<band_regulator/>"                          // no flag yet: false
        "<band_regulator isolated_band=\"2\"/>"      // a non-zero number: true
        "<band_regulator/>"                          // carries true
        "<band_regulator isolated_band=\"false\"/>"  // false
        "<band_regulator isolated_band=\"True\"/>"   // true
        "<band_regulator isolated_band=\"yes\"/>"    // unreadable: carries true
        "</regulator-tuning>"
        "<intermediate_tuning_audio-optimizer-enable/>"  // carries the last band's true
        "<intermediate_tuning_bass-enhancer-enable value=\"0\"/>"
        "<intermediate_tuning_surround-decoder-enable value=\"\"/>"  // carries false
        "</data></tuning>\n";
    const std::string profile = Profile(
        "movie", "ieq_open", "geq_auto_off",
        "<graphic-equalizer-enable value=\"TRUE\"/><mi-dv-leveler-steering-enable value=\"0\"/>"
        "<mi-ieq-steering-enable value=\" true\"/>",
        "");
    const std::string other = Profile("game", "ieq_open", "geq_auto_off");
    // Choice 4 is "game", so `sets` holds the tuning, movie and game in that order.
    Result r = RunXml(Doc(profile + other + tuning), "2\n4\n");
    ASSERT_EQ(3u, r.sets.size());
    const Words& t = r.sets[0].words;
    EXPECT_EQ((Words{0, 1, 1, 0, 1, 1}), Words(t.begin() + 363, t.begin() + 369));
    EXPECT_EQ(0, t[369]);  // bands the file lacks keep their cleared value
    EXPECT_EQ(1, t[115]);
    EXPECT_EQ(0, t[4]);
    EXPECT_EQ(0, t[3]);
    const Words& movie = r.sets[1].words;
    EXPECT_EQ(1, movie[12]);   // graphic-equalizer-enable TRUE
    EXPECT_EQ(1, movie[54]);   // ieq-enable missing: carries true
    EXPECT_EQ(1, movie[107]);  // mi-dialog-enhancer missing: carries true
    EXPECT_EQ(0, movie[106]);  // mi-dv-leveler 0
    EXPECT_EQ(0, movie[105]);  // " true" is unreadable: carries false
    // Each profile starts with its own flag.
    const Words& game = r.sets[2].words;
    EXPECT_EQ(0, game[12]);
    EXPECT_EQ(0, game[109]);
}

// ------------------------------------------------------------------------------- failures

TEST_F(DapToolTest, NoArgumentPrintsTheUsage) {
    char arg0[] = "dap_profile_tool";
    char* argv[] = {arg0, nullptr};
    testing::internal::CaptureStdout();
    // Showing the usage counts as success and returns 0, whereas a file that cannot be used
    // returns -1. Neither touches the SDK.
    EXPECT_EQ(0, dap::DapProfileToolMain(1, argv, stdin));
    EXPECT_EQ(" usage: dap_profile_tool file\n examples: \n"
              "         dap_profile_tool all_profiles.xml\n"
              "         dap_profile_tool all_tuning.xml\n"
              "         dap_profile_tool all_tuning_profiles.xml\n"
              "         dap_profile_tool movie.xml\n",
              testing::internal::GetCapturedStdout());
    EXPECT_TRUE(lqfake::Calls().empty());
}

// Parsing and the bundle check both come before the first SDK call, so a bad file leaves the call
// log empty. A load failure does not end the run by itself: the tool goes on to look for the root,
// which is why the first case expects two messages. A missing bundle attribute is printed as empty
// text.
TEST_F(DapToolTest, FileFailuresExitBeforeTheDevice) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::string> printed;
    } cases[] = {
        {"not XML", "<device_data>", {"Failed to load file ", "Failed to get root node!\n"}},
        {"no root", "<other/>", {"Failed to get root node!\n"}},
        {"no bundle element", "<device_data/>", {"Cannot find authorized_technologies\n"}},
        {"unsupported bundle", Doc("", "DAPv2 2.6.x"),
         {"Dap bundle in DAPParameters.xml is DAPv2 2.6.x \n",
          "The DAP bundle is not supported!\n"}},
        {"no bundle attribute",
         "<device_data><authorized_technologies/></device_data>",
         {"Dap bundle in DAPParameters.xml is  \n", "The DAP bundle is not supported!\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lqfake::Reset();
        Result r = RunXml(c.xml);
        EXPECT_EQ(-1, r.rc);
        for (const std::string& p : c.printed) EXPECT_TRUE(Has(r.out, p)) << r.out;
        EXPECT_TRUE(lqfake::Calls().empty());
    }
    Result missing = Run(dir.path() + "/none.xml");
    EXPECT_EQ(-1, missing.rc);
    EXPECT_TRUE(Has(missing.out, "Failed to load file " + dir.path() + "/none.xml\n"));
}

// SDK failures end with exit code 0, unlike file failures. Clean-up mirrors how far the set-up
// got: the effect is destroyed only if it was created, the device closed only if it was opened,
// and both DeInit calls are made in every case. The scripts with a final 1 and 2 are aimed at the
// profile set, which follows the tuning set, and at the read after the first choice, which follows
// two others.
TEST_F(DapToolTest, SdkFailuresStillReleaseTheDevice) {
    const std::string file = std::string(DAP_FIXTURES) + "/golden_21.xml";
    struct Case {
        const char* name;
        std::function<void()> script;
        const char* printed;
        bool destroyed;
    } cases[] = {
        {"feature call fails", [] { lqfake::Fail("QV_KAP_SND_GetMSFeature", -1); },
         "call QV_KAP_SND_GetMSFeature failed!\n", false},
        {"no DAP", [] { qvfake::SetMSFeatureWord(5, 0); }, "DAP is not supported!\n", false},
        {"DAP version 4", [] { qvfake::SetMSFeatureWord(5, 4); }, "DAP is not supported!\n",
         false},
        {"create fails", [] { lqfake::Fail("QV_KAP_SND_CreateAef", -1); },
         "call QV_KAP_SND_CreateAef failed!\n", false},
        {"first read fails", [] { lqfake::Fail("QV_KAP_SND_GetAefConfig", -1); },
         "call QV_KAP_SND_GetAefConfig failed!\n", true},
        {"tuning set fails", [] { lqfake::Fail("QV_KAP_SND_SetAefConfig", -1); },
         "call QV_KAP_SND_SetAefConfig failed!\n", true},
        {"profile set fails", [] { lqfake::Fail("QV_KAP_SND_SetAefConfig", -1, -1, 1); },
         "call QV_KAP_SND_SetAefConfig failed!\n", true},
        {"re-read fails", [] { lqfake::Fail("QV_KAP_SND_GetAefConfig", -1, -1, 2); },
         "call QV_KAP_SND_GetAefConfig failed!\n", true},
        {"open fails", [] { lqfake::Fail("QV_KAP_SND_Open", -1); }, "call QV_KAP_SND_Open failed!\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset has to come before the script: it clears the previous case's failure and would
        // clear this one's as well.
        lqfake::Reset();
        c.script();
        Result r = Run(file, "2\n3\nq\n");
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(Has(r.out, c.printed)) << r.out;
        EXPECT_EQ(c.destroyed ? 1u : 0u, lqfake::Count("QV_KAP_SND_DestroyAef"));
        EXPECT_EQ(std::string(c.name) == "open fails" ? 0u : 1u,
                  lqfake::Count("QV_KAP_SND_Close"));
        EXPECT_EQ(1u, lqfake::Count("QV_KAP_SND_DeInit"));
        EXPECT_EQ(1u, lqfake::Count("QV_SYS_DeInit"));
        EXPECT_FALSE(Has(r.out, "Set profile:music"));  // the menu ended at the failure
    }
}

// Both samples must contain a complete movie profile, since choice 2 is made in each and a single
// "not found" line fails the test. An element newly required by the tool has to be added to these
// samples too.
TEST_F(DapToolTest, SampleFilesOfTheTree) {
    for (const char* name : {"all_tuning_profiles.xml", "movie.xml"}) {
        SCOPED_TRACE(name);
        lqfake::Reset();
        Result r = Run(std::string(DAP_SAMPLES) + "/" + name, "2\nq\n");
        EXPECT_EQ(0, r.rc);
        EXPECT_TRUE(Has(r.out, "Set profile:movie xml data success!\n")) << r.out;
        EXPECT_FALSE(Has(r.out, "not found")) << r.out;
    }
}

}  // namespace
