// dap_profile_tool: DAP tuning and profile files into the sound device's DAP effect.
#include "dap_profile.h"

#include <tinyxml2.h>

#include <cstring>

#include "qv_kap_snd.h"
#include "qv_sys.h"

using tinyxml2::XML_SUCCESS;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace dap {

// The position of a name is its profile number everywhere: ProfileId returns it, the profile array
// is indexed by it and the menu keys map to it. Names are matched as prefixes in this order, so a
// new name must not begin with an earlier one.
const char* const kProfileNames[kProfiles] = {"auto",  "movie", "music", "game",  "news",
                                              "night", "voice", "user1", "user2", "off"};

namespace {

// A prefix test, so trailing text is ignored: "movie_2" starts with "movie". Null text matches
// nothing, which lets callers pass an absent attribute straight in.
bool StartsWith(const char* text, const char* name) {
    return text != nullptr && strncmp(text, name, strlen(name)) == 0;
}

// Returns the index of the first name that `text` starts with, or N when there is none. Callers
// must therefore compare the result with the table size before using it as an index.
template <size_t N>
int FirstMatch(const char* text, const char* const (&names)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (StartsWith(text, names[i])) return static_cast<int>(i);
    }
    return static_cast<int>(N);
}

// ---- reading helpers: every miss prints its not-found line and leaves the field as it is

const XMLElement* Child(const XMLElement* parent, const char* name) {
    // A null parent counts as a miss, so when a whole branch is absent each of its items prints
    // its own line and reading goes on.
    const XMLElement* e = parent != nullptr ? parent->FirstChildElement(name) : nullptr;
    if (e == nullptr) printf("%s not found\n", name);
    return e;
}

void ReadInt(const XMLElement* e, const char* name, const char* attr, int32_t& field) {
    // Silent, because Child has already reported the missing element.
    if (e == nullptr) return;
    // The query goes through a local, so a failed one cannot disturb the field.
    int v = field;
    if (e->QueryIntAttribute(attr, &v) != XML_SUCCESS) {
        printf("%s : %s not found\n", name, attr);
        return;
    }
    field = v;
}

// <name value="..."/> under parent.
void Int(const XMLElement* parent, const char* name, int32_t& field) {
    ReadInt(Child(parent, name), name, "value", field);
}

// A boolean that cannot be read takes the block's flag: the boolean read before it.
void Bool(const XMLElement* parent, const char* name, int32_t& field, bool& flag) {
    const XMLElement* e = Child(parent, name);
    if (e != nullptr) {
        bool b = false;
        if (e->QueryBoolAttribute("value", &b) == XML_SUCCESS) {
            flag = b;
        } else {
            printf("%s : %s not found\n", name, "value");
        }
    }
    // Unlike the integers, the field is written even on a miss. If the boolean read before was
    // true and this element is absent, the field becomes 1.
    field = flag ? 1 : 0;
}

// Needs a non-null band, which the band loops guarantee; a miss keeps the old number.
void BandInt(const XMLElement* band, const char* attr, int32_t& field) {
    int v = field;
    if (band->QueryIntAttribute(attr, &v) != XML_SUCCESS) {
        printf("%s not found\n", attr);
        return;
    }
    field = v;
}

// The flag runs on from band to band: if band 2 is isolated and band 3 lacks the attribute, band 3
// is stored as isolated too.
void BandBool(const XMLElement* band, const char* attr, int32_t& field, bool& flag) {
    bool b = false;
    if (band->QueryBoolAttribute(attr, &b) == XML_SUCCESS) {
        flag = b;
    } else {
        printf("%s not found\n", attr);
    }
    field = flag ? 1 : 0;
}

// Bands are matched by position in the container, not by frequency. Those past kBands are ignored,
// and when there are fewer, the remaining entries keep what they held.
void OptimizerBands(const XMLElement* data, const char* container, QV_OPTIMIZER_BAND_S* bands,
                    bool topMiddle) {
    const XMLElement* c = Child(data, container);
    if (c == nullptr) return;
    int i = 0;
    for (const XMLElement* b = c->FirstChildElement("band_optimizer"); b != nullptr && i < kBands;
         b = b->NextSiblingElement("band_optimizer"), ++i) {
        QV_OPTIMIZER_BAND_S& o = bands[i];
        BandInt(b, "frequency", o.frequency);
        BandInt(b, "gain_left", o.gainLeft);
        BandInt(b, "gain_right", o.gainRight);
        BandInt(b, "gain_center", o.gainCenter);
        BandInt(b, "gain_lfe", o.gainLfe);
        BandInt(b, "gain_left_surround", o.gainLeftSurround);
        BandInt(b, "gain_right_surround", o.gainRightSurround);
        BandInt(b, "gain_left_rear_surround", o.gainLeftRearSurround);
        BandInt(b, "gain_right_rear_surround", o.gainRightRearSurround);
        // The top middle gains are looked up for bundle 2.5 alone, so a 2.1 file prints no
        // not-found lines for them.
        if (topMiddle) {
            BandInt(b, "gain_left_top_middle", o.gainLeftTopMiddle);
            BandInt(b, "gain_right_top_middle", o.gainRightTopMiddle);
        }
    }
}

// Bands of a preset: the children of the first child of the preset element's first child.
void ReadPreset(const XMLElement* preset, const char* bandName, const char* valueAttr,
                QV_PRESET_EQ_CONFIG_S& out) {
    // The names of the two levels in between are not checked; only their position counts. A
    // missing level falls through as null and ends in the same not-found line as a missing band.
    const XMLElement* first = preset->FirstChildElement();
    const XMLElement* holder = first != nullptr ? first->FirstChildElement() : nullptr;
    const XMLElement* b = holder != nullptr ? holder->FirstChildElement(bandName) : nullptr;
    if (b == nullptr) {
        printf("%s not found\n", bandName);
        return;
    }
    for (int i = 0; b != nullptr && i < kBands; b = b->NextSiblingElement(bandName), ++i) {
        BandInt(b, "frequency", out.band[i].frequency);
        BandInt(b, valueAttr, out.band[i].value);
    }
}

// One row of the reading tables. `word` is the index in the profile's word array, `isBool` picks
// Bool over Int, and `only25` skips the row for other bundles. A null `name` is filled in by
// ReadItems according to the bundle.
struct ProfileItem {
    const char* name;
    int word;
    bool isBool;
    bool only25;
};

// Under the profile's first child element, in reading order.
const ProfileItem kProfileOuter[] = {
    {"graphic-equalizer-enable", kGraphicEqualizerEnable, true, false},
    {"ieq-enable", kIeqEnable, true, false},
    {"ieq-amount", kIeqAmount, false, false},
    {"mi-dialog-enhancer-steering-enable", kMiDialogEnhancerSteeringEnable, true, false},
    {"mi-dv-leveler-steering-enable", kMiDvLevelerSteeringEnable, true, false},
    {"mi-ieq-steering-enable", kMiIeqSteeringEnable, true, false},
    {"mi-surround-compressor-steering-enable", kMiSurroundCompressorSteeringEnable, true, false},
    {"virtualizer-headphone-reverb-gain", kVirtualizerHeadphoneReverbGain, false, false},
    {"intermediate_profile_audio-optimizer-enable", kAudioOptimizerEnable, true, false},
    {"intermediate_profile_bass-enhancer-enable", kBassEnhancerEnable, true, false},
    {"intermediate_profile_bass-extraction-enable", kBassExtractionEnable, true, true},
    {"intermediate_profile_process-optimizer-enable", kProcessOptimizerEnable, true, true},
    {"intermediate_profile_regulator-enable", kRegulatorEnable, true, false},
    {"intermediate_profile_regulator-speaker-dist-enable", kRegulatorSpeakerDistEnable, true,
     false},
    {"intermediate_profile_surround-decoder-enable", kSurroundDecoderEnable, true, false},
    {nullptr, kVolumeModelerEnable, true, false},  // name depends on the bundle
    {"intermediate_profile_partial_virtual_bass_enable", kVirtualBassEnable, true, false},
};

// Under that element's own first child.
const ProfileItem kProfileInner[] = {
    {"calibration-boost", kCalibrationBoost, false, false},
    {"dialog-enhancer-enable", kDialogEnhancerEnable, true, false},
    {"dialog-enhancer-amount", kDialogEnhancerAmount, false, false},
    {"dialog-enhancer-ducking", kDialogEnhancerDucking, false, false},
    {"lfe-downmix-enable", kLfeDownmixEnable, true, true},
    {"lfe-downmix-amount", kLfeDownmixAmount, false, true},
    {"surround-boost", kSurroundBoost, false, false},
    {"volmax-boost", kVolmaxBoost, false, false},
    {"volume-leveler-enable", kVolumeLevelerEnable, true, false},
    {"volume-leveler-amount", kVolumeLevelerAmount, false, false},
    {"intermediate_profile_partial_virtualizer_enable", kVirtualizerEnable, true, false},
    {"volume-leveler-in-target", kVolumeLevelerInTarget, false, true},
    {"volume-leveler-out-target", kVolumeLevelerOutTarget, false, true},
};

// Walks a table in order, and that order is part of the behaviour: each boolean that cannot be
// read takes the value of the one before it, so moving a row can change the result for incomplete
// files. Skipped rows leave the flag alone.
void ReadItems(const XMLElement* parent, const ProfileItem* items, size_t count, bool b25,
               int32_t* words, bool& flag) {
    for (size_t i = 0; i < count; ++i) {
        const ProfileItem& it = items[i];
        if (it.only25 && !b25) continue;
        const char* name = it.name;
        if (name == nullptr) {
            name = b25 ? "intermediate_profile_volume-modeler-enable" : "volume-modeler-enable";
        }
        if (it.isBool) {
            Bool(parent, name, words[it.word], flag);
        } else {
            Int(parent, name, words[it.word]);
        }
    }
}

// Turns the "preset" name into an id through the given lookup. An unknown geq name is stored as
// kGeqPresets, which PlaceEq later rejects. A missing attribute keeps the field, which is 0, the
// first preset, if nothing has set it since construction.
void ReadPresetAttr(const XMLElement* e, int32_t& field, int (*id)(const char*)) {
    if (e == nullptr) {
        printf("%s not found\n", "preset");
        return;
    }
    const char* preset = e->Attribute("preset");
    if (preset == nullptr) {
        printf("%s : %s not found\n", e->Name(), "preset");
        return;
    }
    field = id(preset);
}

void ReadProfile(const XMLElement* profile, Parameters& p, int k) {
    int32_t* w = p.profiles.profile[k].word;
    const bool b25 = p.bundle == kBundle25;
    // Shared by both ReadItems calls, so the first boolean of the inner table can inherit the last
    // one of the outer table.
    bool flag = false;
    // The settings are found by position: the first child element holds the outer items and the
    // ieq preset, and its own first child holds the inner items.
    const XMLElement* outer = profile->FirstChildElement();
    const XMLElement* inner = outer != nullptr ? outer->FirstChildElement() : nullptr;
    ReadItems(outer, kProfileOuter, sizeof(kProfileOuter) / sizeof(kProfileOuter[0]), b25, w,
              flag);
    ReadItems(inner, kProfileInner, sizeof(kProfileInner) / sizeof(kProfileInner[0]), b25, w,
              flag);
    ReadPresetAttr(outer, w[kIeqPresetId], IeqPresetId);
    // The geq preset sits on the profile's last child element; with a single child, that is the
    // same element as `outer`.
    ReadPresetAttr(profile->LastChildElement(), w[kGeqPresetId], GeqPresetId);
}

}  // namespace

// ------------------------------------------------------------------------------ identifiers

int BundleId(const char* text) {
    // The index is compared with the kBundle constants, so the order here must agree with them.
    // "DAPv2 2.5.3" gives 1; an unknown or null text gives 2.
    static const char* const kNames[] = {"DAPv2 2.1.x", "DAPv2 2.5.x"};
    return FirstMatch(text, kNames);
}

int IeqPresetId(const char* text) {
    // The order fixes the index of each preset in the ieq array and the id stored in a profile.
    static const char* const kNames[] = {"ieq_focused", "ieq_open", "ieq_rich"};
    return FirstMatch(text, kNames);
}

// geq_MODE_STYLE; the modes are in their own (alphabetical) order, not the profiles'.
int GeqPresetId(const char* text) {
    static const char* const kModes[] = {"auto", "game",  "movie", "music", "news",
                                         "night", "off", "user1", "user2", "voice"};
    static const char* const kStyles[] = {"focused", "off", "open", "rich"};
    for (int m = 0; m < 10; ++m) {
        for (int s = 0; s < 4; ++s) {
            std::string name = std::string("geq_") + kModes[m] + "_" + kStyles[s];
            // Ten modes of four styles give ids 0 to 39: "geq_movie_open" has mode 2 and style 2,
            // so 4 * 2 + 2 = 10, and "geq_voice_rich" is 39.
            if (StartsWith(text, name.c_str())) return 4 * m + s;
        }
    }
    return kGeqPresets;
}

int ProfileId(const char* text) { return FirstMatch(text, kProfileNames); }

// Zero is what every value keeps when the file does not supply it. Clearing with memset requires
// both structures to stay plain data.
Parameters::Parameters() {
    memset(&tuning, 0, sizeof(tuning));
    memset(&profiles, 0, sizeof(profiles));
}

// ---------------------------------------------------------------------------------- reading

void ReadTuning(const XMLElement* data, Parameters& p) {
    QV_TUNING_DATA_S& t = p.tuning;
    const bool b25 = p.bundle == kBundle25;
    // One flag serves all booleans of the tuning block, starting with the regulator bands. If
    // "intermediate_tuning_audio-optimizer-enable" cannot be read, it takes the isolated_band
    // state left by the last band.
    bool flag = false;
    OptimizerBands(data, "audio-optimizer-bands", t.audioOptimizer, b25);
    if (b25) OptimizerBands(data, "process-optimizer-bands", t.processOptimizer, true);
    if (const XMLElement* reg = Child(data, "regulator-tuning")) {
        int i = 0;
        for (const XMLElement* b = reg->FirstChildElement("band_regulator");
             b != nullptr && i < kBands; b = b->NextSiblingElement("band_regulator"), ++i) {
            BandInt(b, "frequency", t.regulator[i].frequency);
            BandInt(b, "threshold_low", t.regulator[i].thresholdLow);
            BandInt(b, "threshold_high", t.regulator[i].thresholdHigh);
            BandBool(b, "isolated_band", t.regulator[i].isolatedBand, flag);
        }
    }
    Int(data, "bass-enhancer-boost", t.bassEnhancerBoost);
    Int(data, "bass-enhancer-cutoff-frequency", t.bassEnhancerCutoffFrequency);
    Int(data, "bass-enhancer-width", t.bassEnhancerWidth);
    if (b25) {
        Int(data, "bass-extraction-cutoff-frequency", t.bassExtractionCutoffFrequency);
        Int(data, "height-filter-mode", t.heightFilterMode);
    }
    Int(data, "regulator-overdrive", t.regulatorOverdrive);
    Int(data, "regulator-timbre-preservation", t.regulatorTimbrePreservation);
    Int(data, "regulator-relaxation-amount", t.regulatorRelaxationAmount);
    Int(data, "intermediate_tuning_partial_virtual-bass-mode", t.virtualBassMode);
    Int(data, "virtual-bass-overall-gain", t.virtualBassOverallGain);
    Int(data, "virtual-bass-slope-gain", t.virtualBassSlopeGain);
    Int(data, "virtualizer-speaker-angle", t.virtualizerSpeakerAngle);
    Int(data, "virtualizer-speaker-start-freq", t.virtualizerSpeakerStartFreq);
    if (b25) {
        Int(data, "virtualizer-front-speaker-angle", t.virtualizerFrontSpeakerAngle);
        Int(data, "virtualizer-height-speaker-angle", t.virtualizerHeightSpeakerAngle);
        Int(data, "virtualizer-surround-speaker-angle", t.virtualizerSurroundSpeakerAngle);
    }
    Int(data, "volume-modeler-calibration", t.volumeModelerCalibration);
    // Keep the sequence of these Bool calls, including the ones for bundle 2.5 in the middle: each
    // is the fallback for the next.
    Bool(data, "intermediate_tuning_audio-optimizer-enable", t.audioOptimizerEnable, flag);
    Bool(data, "intermediate_tuning_bass-enhancer-enable", t.bassEnhancerEnable, flag);
    if (b25) {
        Bool(data, "intermediate_tuning_bass-extraction-enable", t.bassExtractionEnable, flag);
        Bool(data, "intermediate_tuning_process-optimizer-enable", t.processOptimizerEnable,
             flag);
        Bool(data, "intermediate_tuning_lfe-boost-enable", t.lfeBoostEnable, flag);
    }
    Bool(data, "intermediate_tuning_regulator-enable", t.regulatorEnable, flag);
    Bool(data, "intermediate_tuning_regulator-speaker-dist-enable", t.regulatorSpeakerDistEnable,
         flag);
    Bool(data, "intermediate_tuning_surround-decoder-enable", t.surroundDecoderEnable, flag);
    if (b25) {
        Bool(data, "intermediate_tuning_volume-modeler-enable", t.volumeModelerEnable, flag);
    }
    Bool(data, "intermediate_tuning_partial_virtual_bass_enable", t.virtualBassEnable, flag);
    Bool(data, "intermediate_tuning_partial_virtualizer_enable", t.virtualizerEnable, flag);
    if (const XMLElement* e = Child(data, "virtual-bass-mix-freqs")) {
        // Both values are attributes of one element, so ReadInt is called directly and a missing
        // element is reported once.
        ReadInt(e, "virtual-bass-mix-freqs", "frequency_low", t.virtualBassMixFreqLow);
        ReadInt(e, "virtual-bass-mix-freqs", "frequency_high", t.virtualBassMixFreqHigh);
    }
    if (const XMLElement* e = Child(data, "virtual-bass-src-freqs")) {
        ReadInt(e, "virtual-bass-src-freqs", "frequency_low", t.virtualBassSrcFreqLow);
        ReadInt(e, "virtual-bass-src-freqs", "frequency_high", t.virtualBassSrcFreqHigh);
    }
    if (const XMLElement* e = Child(data, "virtual-bass-subgains")) {
        ReadInt(e, "virtual-bass-subgains", "harmonic_2", t.harmonic2);
        ReadInt(e, "virtual-bass-subgains", "harmonic_3", t.harmonic3);
        ReadInt(e, "virtual-bass-subgains", "harmonic_4", t.harmonic4);
    }
    if (b25) {
        const XMLElement* mode = Child(data, "intermediate_tuning_partial_output-mode");
        // Here the value is in a child element of `mode`, not in an attribute of it. Without it
        // outputChannels stays as it was, and BuildTuningConfig treats anything but 2 alike.
        if (mode != nullptr) Int(mode, "output_channels", t.outputChannels);
    }
}

// The children of "device_data" in document order - every kind of node - up to the first one
// that is not an element or has no "id".
void ReadPresetsAndProfiles(const XMLElement* root, Parameters& p) {
    // Presets and profiles must stand before any child without an "id", since nothing after it is
    // read. An XML comment between them also ends the walk, being a node that is no element;
    // indentation does not, as the parser makes no node of it.
    for (const XMLNode* n = root->FirstChild(); n != nullptr; n = n->NextSibling()) {
        const XMLElement* e = n->ToElement();
        if (e == nullptr) break;
        const char* id = e->Attribute("id");
        if (id == nullptr) break;
        const char* type = e->Attribute("type");
        // A "type" marks a preset, and its absence a profile. A typed child of another kind is
        // passed over and never tried as a profile.
        if (type != nullptr) {
            if (StartsWith(type, "ieq")) {
                int k = IeqPresetId(id);
                // An unknown id equals the table size or more and must not reach the array.
                if (k < kIeqPresets) ReadPreset(e, "band_ieq", "target", p.profiles.ieq[k]);
            } else if (StartsWith(type, "geq")) {
                int k = GeqPresetId(id);
                if (k < kGeqPresets) ReadPreset(e, "band_geq", "gain", p.profiles.geq[k]);
            }
            continue;
        }
        int k = ProfileId(id);
        // Children with an "id" that names no profile are ignored without a message. A repeated id
        // reads over the same entry, so values missing from the later one remain from the earlier.
        if (k < kProfiles) ReadProfile(e, p, k);
    }
}

// ----------------------------------------------------------------------- the configuration

void BuildTuningConfig(const Parameters& p, qvDAPConfig_S& config) {
    // Writes over selected words and leaves the others alone, so the caller must first fill
    // `config` with the device's current configuration; the whole of it is sent back afterwards.
    int32_t* w = config.as32Word;
    const QV_TUNING_DATA_S& t = p.tuning;
    const bool b25 = p.bundle == kBundle25;
    // Only 2 channels give 0. If the file names no channel count, the field is still 0 and the
    // word becomes 1.
    if (b25) w[0] = t.outputChannels != 2 ? 1 : 0;
    w[3] = t.surroundDecoderEnable;
    w[4] = t.bassEnhancerEnable;
    w[5] = t.bassEnhancerBoost;
    w[6] = t.bassEnhancerCutoffFrequency;
    w[7] = t.bassEnhancerWidth;
    w[109] = t.virtualizerEnable;
    w[110] = t.virtualizerSpeakerAngle;
    // Bundle 2.1 has one speaker angle: it stands for the front, height and surround angles.
    w[112] = b25 ? t.virtualizerFrontSpeakerAngle : t.virtualizerSpeakerAngle;
    w[113] = b25 ? t.virtualizerHeightSpeakerAngle : t.virtualizerSpeakerAngle;
    w[114] = b25 ? t.virtualizerSurroundSpeakerAngle : t.virtualizerSpeakerAngle;
    w[115] = t.audioOptimizerEnable;
    w[116] = kBands;
    for (int i = 0; i < kBands; ++i) {
        const QV_OPTIMIZER_BAND_S& b = t.audioOptimizer[i];
        const int32_t fields[9] = {b.frequency,        b.gainLeft,          b.gainRight,
                                   b.gainCenter,       b.gainLfe,           b.gainLeftSurround,
                                   b.gainRightSurround, b.gainLeftRearSurround,
                                   b.gainRightRearSurround};
        // Nine blocks of 20 words, one per field. The LFE gain (k = 4) of band 3 goes to 117 + 80
        // + 3 = 200, and the last block ends at 296, right before the regulator words. More than
        // 20 bands would run into the next block.
        for (int k = 0; k < 9; ++k) w[117 + 20 * k + i] = fields[k];
    }
    w[297] = t.regulatorEnable;
    w[298] = t.regulatorSpeakerDistEnable;
    w[299] = t.regulatorOverdrive;
    w[300] = t.regulatorTimbrePreservation;
    w[301] = t.regulatorRelaxationAmount;
    w[302] = kBands;
    for (int i = 0; i < kBands; ++i) {
        const QV_REGULATOR_BAND_S& b = t.regulator[i];
        // Four blocks of 20 again, from 303 to 382; word 383 belongs to the virtual bass.
        w[303 + i] = b.frequency;
        w[323 + i] = b.thresholdLow;
        w[343 + i] = b.thresholdHigh;
        w[363 + i] = b.isolatedBand;
    }
    w[383] = t.virtualBassEnable;
    w[384] = t.virtualBassMode;
    w[385] = t.virtualBassSrcFreqLow;
    w[386] = t.virtualBassSrcFreqHigh;
    w[387] = t.virtualBassOverallGain;
    w[388] = t.virtualBassSlopeGain;
    w[389] = t.harmonic2;
    w[390] = t.harmonic3;
    w[391] = t.harmonic4;
    w[392] = t.virtualBassMixFreqLow;
    w[393] = t.virtualBassMixFreqHigh;
    // With bundle 2.1 this word keeps the device's value until a profile is chosen, because
    // BuildProfileConfig writes it for both bundles.
    if (b25) w[395] = t.volumeModelerEnable;
    w[396] = t.volumeModelerCalibration;
    if (b25) {
        w[397] = t.bassExtractionEnable;
        w[398] = t.bassExtractionCutoffFrequency;
        w[399] = t.lfeBoostEnable;
        w[402] = t.heightFilterMode;
    }
}

namespace {
// The band count at `at`, then the 20 frequencies and the 20 values. A preset id that names no
// known preset places nothing: the band words (and their count) keep what the device holds.
void PlaceEq(int32_t* w, int at, const QV_PRESET_EQ_CONFIG_S* presets, int count, int id) {
    // The range check covers the "no match" id as well as negative ones.
    if (id < 0 || id >= count) return;
    w[at] = kBands;
    for (int i = 0; i < kBands; ++i) {
        // For the graphic equalizer `at` is 13: the count goes to 13, frequencies to 14-33 and
        // values to 34-53, which ends just before word 54.
        w[at + 1 + i] = presets[id].band[i].frequency;
        w[at + 1 + kBands + i] = presets[id].band[i].value;
    }
}
}  // namespace

void BuildProfileConfig(const Parameters& p, int profile, qvDAPConfig_S& config) {
    // A profile number out of range leaves the configuration untouched.
    if (profile < 0 || profile >= kProfiles) return;
    // Goes on top of the tuning: words 3, 4, 109, 115, 297, 298, 383 and 395, and 397 with bundle
    // 2.5, are written by both builders, so the profile decides these switches. The related
    // amounts, such as 5 to 7 for the bass enhancer, stay as the tuning set them.
    int32_t* w = config.as32Word;
    const int32_t* pw = p.profiles.profile[profile].word;
    const bool b25 = p.bundle == kBundle25;
    w[2] = pw[kCalibrationBoost];
    w[3] = pw[kSurroundDecoderEnable];
    w[4] = pw[kBassEnhancerEnable];
    w[8] = pw[kDialogEnhancerEnable];
    w[9] = pw[kDialogEnhancerAmount];
    w[10] = pw[kDialogEnhancerDucking];
    w[12] = pw[kGraphicEqualizerEnable];
    // Must follow the reading of all presets, since a profile refers to its equalizer by id and
    // the bands are looked up here.
    PlaceEq(w, 13, p.profiles.geq, kGeqPresets, pw[kGeqPresetId]);
    w[54] = pw[kIeqEnable];
    w[55] = pw[kIeqAmount];
    PlaceEq(w, 56, p.profiles.ieq, kIeqPresets, pw[kIeqPresetId]);
    w[100] = pw[kVolumeLevelerEnable];
    w[101] = pw[kVolumeLevelerAmount];
    if (b25) {
        w[102] = pw[kVolumeLevelerInTarget];
        w[103] = pw[kVolumeLevelerOutTarget];
    }
    w[105] = pw[kMiIeqSteeringEnable];
    w[106] = pw[kMiDvLevelerSteeringEnable];
    w[107] = pw[kMiDialogEnhancerSteeringEnable];
    w[108] = pw[kMiSurroundCompressorSteeringEnable];
    w[109] = pw[kVirtualizerEnable];
    w[111] = pw[kSurroundBoost];
    w[115] = pw[kAudioOptimizerEnable];
    w[297] = pw[kRegulatorEnable];
    w[298] = pw[kRegulatorSpeakerDistEnable];
    w[383] = pw[kVirtualBassEnable];
    w[394] = pw[kVolmaxBoost];
    w[395] = pw[kVolumeModelerEnable];
    if (b25) {
        w[397] = pw[kBassExtractionEnable];
        w[400] = pw[kLfeDownmixEnable];
    }
}

// -------------------------------------------------------------------------------- the program

namespace {

void Usage() {
    printf(" usage: dap_profile_tool file\n");
    printf(" examples: \n");
    printf("         dap_profile_tool all_profiles.xml\n");
    printf("         dap_profile_tool all_tuning.xml\n");
    printf("         dap_profile_tool all_tuning_profiles.xml\n");
    printf("         dap_profile_tool movie.xml\n");
}

// Display text only; the keys are decoded in Menu, so the two must be changed together. The
// entries after Quit follow profile order, and "VoIP" is the profile that kProfileNames calls
// "voice".
const char* const kMenu[] = {"(q) Quit",  "(1) auto",  "(2) movie", "(3) music",
                             "(4) game",  "(5) news",  "(6) night", "(7) VoIP",
                             "(8) user1", "(9) user2", "(a) off"};

// The menu until 'q' or the end of input. The configuration holds the device's current one.
void Menu(const Parameters& p, QV_HANDLE effect, qvDAPConfig_S& config, FILE* in) {
    char line[300];
    while (true) {
        printf("Please input q to quite, inpute 1~9 to select profile: \n");
        for (const char* item : kMenu) printf("\t%-25s\n", item);
        fflush(stdout);
        // Takes at most 298 characters. A longer line comes back in pieces over the next rounds,
        // each judged separately.
        if (fgets(line, 299, in) == nullptr) return;
        // Exactly one character and its newline are accepted, so an empty line or a last line
        // without a newline counts as wrong.
        if (strlen(line) != 2 || line[1] != '\n') {
            printf("\n>>>Wrong Value!\n");
        } else if (line[0] == 'q') {
            printf("\nProgram Quit!\n");
            return;
        } else {
            int profile = -1;
            if (line[0] == 'a') {
                profile = 9;
            } else if (line[0] >= '1' && line[0] <= ':') {
                profile = line[0] - '1';
            } else {
                printf("\n Invalid value!\n");
            }
            // Still -1 after an invalid key; nothing is sent then and the menu comes round again.
            if (profile >= 0) {
                BuildProfileConfig(p, profile, config);
                if (QV_KAP_SND_SetAefConfig(effect, QV_SND_AEF_CONFIG_DAP, &config) != 0) {
                    printf("call QV_KAP_SND_SetAefConfig failed!\n");
                    return;
                }
                printf("Set profile:%s xml data success!\n", kProfileNames[profile]);
            }
        }
        // Runs after rejected input too. Each choice is laid over what the device reports now, so
        // words a profile does not write carry its present values.
        if (QV_KAP_SND_GetAefConfig(effect, QV_SND_AEF_CONFIG_DAP, &config) != 0) {
            printf("call QV_KAP_SND_GetAefConfig failed!\n");
            return;
        }
    }
}

// Steps with the effect created; every way out of here destroys it.
void RunEffect(const XMLElement* root, Parameters& p, QV_HANDLE effect, qvDAPConfig_S& config,
               FILE* in) {
    // Must come before the tuning is built, which fills in only part of the words.
    if (QV_KAP_SND_GetAefConfig(effect, QV_SND_AEF_CONFIG_DAP, &config) != 0) {
        printf("call QV_KAP_SND_GetAefConfig failed!\n");
        return;
    }
    const XMLElement* tuning = root->FirstChildElement("tuning");
    const XMLElement* data = tuning != nullptr ? tuning->FirstChildElement("data") : nullptr;
    // The tuning is optional: a file with profiles alone goes straight on, with the device's
    // tuning left in place.
    if (data != nullptr) {
        ReadTuning(data, p);
        BuildTuningConfig(p, config);
        if (QV_KAP_SND_SetAefConfig(effect, QV_SND_AEF_CONFIG_DAP, &config) != 0) {
            printf("call QV_KAP_SND_SetAefConfig failed!\n");
            return;
        }
        printf("Set tuning xml data success!\n");
    }
    const XMLNode* first = root->FirstChild();
    // When the root begins with something other than an element, for instance an XML comment,
    // there is nothing to select from and the menu is not shown.
    if (first == nullptr || first->ToElement() == nullptr) return;
    ReadPresetsAndProfiles(root, p);
    // Read back after the tuning was sent, because Menu expects the device's current configuration
    // as its starting point.
    if (QV_KAP_SND_GetAefConfig(effect, QV_SND_AEF_CONFIG_DAP, &config) != 0) {
        printf("call QV_KAP_SND_GetAefConfig failed!\n");
        return;
    }
    Menu(p, effect, config, in);
}

// Steps with the sound device open; every way out of here closes it.
void RunDevice(const XMLElement* root, Parameters& p, FILE* in) {
    QV_SND_MS_FEATURE_S feature;
    memset(&feature, 0, sizeof(feature));
    if (QV_KAP_SND_GetMSFeature(0, &feature) != 0) {
        printf("call QV_KAP_SND_GetMSFeature failed!\n");
        return;
    }
    const uint32_t version = feature.au32Word[QV_SND_MS_FEATURE_DAP_WORD];
    // Versions 1 to 3 go on; 0, as left by the memset if the call does not fill the word, means no
    // DAP.
    if (version < 1 || version > 3) {
        printf("DAP is not supported!\n");
        return;
    }
    qvDAPConfig_S config;
    memset(&config, 0, sizeof(config));
    QV_HANDLE effect = 0;
    if (QV_KAP_SND_CreateAef(0, QV_SND_AEF_TYPE_DAP, &config, &effect) != 0) {
        printf("call QV_KAP_SND_CreateAef failed!\n");
        return;
    }
    // RunEffect returns nothing and reports its own failures, so the effect is destroyed here
    // whatever happened.
    RunEffect(root, p, effect, config, in);
    QV_KAP_SND_DestroyAef(effect);
}

}  // namespace

// Checks the file first and then works through nested steps: RunDevice creates the effect,
// RunEffect applies the tuning and reads the profiles, and Menu takes choices from `in`. Returns
// -1 for a file it cannot use, but 0 for a missing argument and also when a device call fails, so
// those failures show only in the output.
int DapProfileToolMain(int argc, char** argv, FILE* in) {
    if (argc < 2 || argv[1] == nullptr) {
        Usage();
        return 0;
    }
    static Parameters params;
    // The object is static and survives the call, so a second run in the same process would
    // otherwise start with the values of the first.
    params = Parameters();
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // No return is needed here: after a failed load the document has no root element, and the next
    // check ends the run.
    if (doc.LoadFile(argv[1]) != XML_SUCCESS) printf("Failed to load file %s\n", argv[1]);
    const XMLElement* root = doc.FirstChildElement("device_data");
    if (root == nullptr) {
        printf("Failed to get root node!\n");
        return -1;
    }
    const XMLElement* auth = root->FirstChildElement("authorized_technologies");
    if (auth == nullptr) {
        printf("Cannot find authorized_technologies\n");
        return -1;
    }
    const char* bundle = auth->Attribute("bundle");
    printf("Dap bundle in DAPParameters.xml is %s \n", bundle != nullptr ? bundle : "");
    // A missing attribute arrives as null, matches no name and is turned away as unsupported. The
    // bundle has to be set before any reading, as it decides which elements are looked up.
    params.bundle = BundleId(bundle);
    if (params.bundle == kBundleUnsupported) {
        printf("The DAP bundle is not supported!\n");
        return -1;
    }
    // The sound system is started only once the file has passed its checks, so the early returns
    // above have nothing to undo.
    QV_SYS_Init();
    QV_KAP_SND_Init();
    QV_SND_OPEN_ATTR_S attr;
    memset(&attr, 0, sizeof(attr));
    QV_KAP_SND_GetDefaultOpenAttr(0, &attr);
    if (QV_KAP_SND_Open(0, &attr) != 0) {
        printf("call QV_KAP_SND_Open failed!\n");
    } else {
        RunDevice(root, params, in);
        QV_KAP_SND_Close(0);
    }
    // Reached whether or not the device opened, while Close belongs to the successful branch. The
    // shutdown runs in the reverse order of the start.
    QV_KAP_SND_DeInit();
    QV_SYS_DeInit();
    fflush(stdout);
    return 0;
}

}  // namespace dap
