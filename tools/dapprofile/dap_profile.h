// dap_profile_tool: loads the DAP audio post-processing tuning and listening profiles of one XML
// parameter file (root "device_data") into the sound device's DAP effect and offers a menu of
// the profiles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qv_kap_snd_aef.h"

namespace tinyxml2 {
class XMLElement;
}

namespace dap {

enum QV_DAP_BUNDLE_ID_E { kBundle21 = 0, kBundle25 = 1, kBundleUnsupported = 2 };
enum { kIeqPresets = 3, kGeqPresets = 40, kProfiles = 10, kBands = 20 };

struct QV_EQ_BAND_S {
    int32_t frequency;
    int32_t value;  // target (IEQ) or gain (GEQ)
};
struct QV_PRESET_EQ_CONFIG_S {
    QV_EQ_BAND_S band[kBands];
};

// Words of one listening profile.
enum ProfileWord {
    kGraphicEqualizerEnable = 0,
    kIeqEnable = 1,
    kIeqAmount = 2,
    kMiDialogEnhancerSteeringEnable = 3,
    kMiDvLevelerSteeringEnable = 4,
    kMiIeqSteeringEnable = 5,
    kMiSurroundCompressorSteeringEnable = 6,
    kVirtualizerHeadphoneReverbGain = 7,
    kAudioOptimizerEnable = 8,
    kBassEnhancerEnable = 9,
    kBassExtractionEnable = 10,
    kProcessOptimizerEnable = 11,
    kRegulatorEnable = 12,
    kRegulatorSpeakerDistEnable = 13,
    kSurroundDecoderEnable = 14,
    kVolumeModelerEnable = 15,
    kVirtualBassEnable = 16,
    kCalibrationBoost = 18,
    kDialogEnhancerEnable = 19,
    kDialogEnhancerAmount = 20,
    kDialogEnhancerDucking = 21,
    kLfeDownmixEnable = 22,
    kLfeDownmixAmount = 23,
    kSurroundBoost = 24,
    kVolmaxBoost = 25,
    kVolumeLevelerEnable = 26,
    kVolumeLevelerAmount = 27,
    kVirtualizerEnable = 28,
    kVolumeLevelerInTarget = 30,
    kVolumeLevelerOutTarget = 31,
    kIeqPresetId = 32,
    kGeqPresetId = 33,
    kProfileWords = 34,
};
struct QV_PROFILE_ID_DATA_S {
    int32_t word[kProfileWords];
};

struct QV_PROFILE_DATA_S {
    QV_PRESET_EQ_CONFIG_S ieq[kIeqPresets];
    QV_PRESET_EQ_CONFIG_S geq[kGeqPresets];
    QV_PROFILE_ID_DATA_S profile[kProfiles];
};

struct QV_OPTIMIZER_BAND_S {
    int32_t frequency, gainLeft, gainRight, gainCenter, gainLfe, gainLeftSurround,
        gainRightSurround, gainLeftRearSurround, gainRightRearSurround, gainLeftTopMiddle,
        gainRightTopMiddle;
};
struct QV_REGULATOR_BAND_S {
    int32_t frequency, thresholdLow, thresholdHigh, isolatedBand;
};

struct QV_TUNING_DATA_S {
    QV_OPTIMIZER_BAND_S audioOptimizer[kBands];
    QV_OPTIMIZER_BAND_S processOptimizer[kBands];
    QV_REGULATOR_BAND_S regulator[kBands];
    int32_t bassEnhancerBoost, bassEnhancerCutoffFrequency, bassEnhancerWidth,
        bassExtractionCutoffFrequency, heightFilterMode, regulatorOverdrive,
        regulatorTimbrePreservation, regulatorRelaxationAmount, virtualBassOverallGain,
        virtualBassSlopeGain, virtualBassMixFreqLow, virtualBassMixFreqHigh,
        virtualBassSrcFreqLow, virtualBassSrcFreqHigh, harmonic2, harmonic3, harmonic4,
        virtualizerSpeakerAngle, virtualizerSpeakerStartFreq, virtualizerFrontSpeakerAngle,
        virtualizerHeightSpeakerAngle, virtualizerSurroundSpeakerAngle, volumeModelerCalibration;
    int32_t audioOptimizerEnable, bassEnhancerEnable, bassExtractionEnable,
        processOptimizerEnable, lfeBoostEnable, regulatorEnable, regulatorSpeakerDistEnable,
        surroundDecoderEnable, volumeModelerEnable;
    int32_t outputChannels;
    int32_t virtualBassEnable;
    int32_t virtualBassMode;
    int32_t virtualizerEnable;
};

static_assert(sizeof(QV_PRESET_EQ_CONFIG_S) == 160, "preset record");
static_assert(sizeof(QV_PROFILE_ID_DATA_S) == 136, "profile record");
static_assert(sizeof(QV_PROFILE_DATA_S) == 8240, "profile data");
static_assert(sizeof(QV_TUNING_DATA_S) == 2224, "tuning data");
static_assert(sizeof(qvDAPConfig_S) == 1612, "DAP configuration");

// Identifiers: the first listed name that the text begins with; a null text is none.
int BundleId(const char* text);
int IeqPresetId(const char* text);  // 3: none
int GeqPresetId(const char* text);  // 40: none
int ProfileId(const char* text);    // 10: none
extern const char* const kProfileNames[kProfiles];

// What one parameter file holds.
struct Parameters {
    int bundle = kBundleUnsupported;
    QV_TUNING_DATA_S tuning;
    QV_PROFILE_DATA_S profiles;
    Parameters();
};

// Reads "tuning" > "data" into the tuning record.
void ReadTuning(const tinyxml2::XMLElement* data, Parameters& p);
// Reads the presets and profiles among the first children of "device_data".
void ReadPresetsAndProfiles(const tinyxml2::XMLElement* root, Parameters& p);

// Places the tuning's words / one profile's words into a configuration; the other words keep
// what they hold.
void BuildTuningConfig(const Parameters& p, qvDAPConfig_S& config);
void BuildProfileConfig(const Parameters& p, int profile, qvDAPConfig_S& config);

// The program: argv[1] names the file, menu lines are read from `in`. Answers the exit code.
int DapProfileToolMain(int argc, char** argv, FILE* in);

}  // namespace dap
