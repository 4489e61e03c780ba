// DAP parameter files: the input is parsed as XML and walked the way the profile tool walks it,
// then every profile's configuration words are built.
#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dap_profile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The walk reports what it misses on standard output.
    if (freopen("/dev/null", "w", stdout) == nullptr) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (LLVMFuzzerInitialize(nullptr, nullptr), true);
    (void)init;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("device_data");
    if (root == nullptr) return 0;
    static dap::Parameters params;
    params = dap::Parameters();
    const tinyxml2::XMLElement* auth = root->FirstChildElement("authorized_technologies");
    params.bundle = dap::BundleId(auth != nullptr ? auth->Attribute("bundle") : nullptr);
    if (params.bundle == dap::kBundleUnsupported) params.bundle = size % 2;
    const tinyxml2::XMLElement* tuning = root->FirstChildElement("tuning");
    const tinyxml2::XMLElement* tdata = tuning ? tuning->FirstChildElement("data") : nullptr;
    qvDAPConfig_S config;
    memset(&config, 0, sizeof(config));
    if (tdata != nullptr) {
        dap::ReadTuning(tdata, params);
        dap::BuildTuningConfig(params, config);
    }
    dap::ReadPresetsAndProfiles(root, params);
    for (int k = 0; k < dap::kProfiles; ++k) dap::BuildProfileConfig(params, k, config);
    return 0;
}
