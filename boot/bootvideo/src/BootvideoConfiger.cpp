/*
 * Answers queries about the boot video settings from an XML file, with a built-in document as the
 * fallback. Every getter goes through GetPropertyValue, which loads the file afresh, finds the
 * bootvideo element under the root and searches its nested properties by key. Nothing is cached
 * between calls, and an empty string stands for a setting that was not found.
 */
#include "BootvideoConfiger.h"

#include <tinyxml2.h>
#include <yqplatform/pathroot.h>

#include <cstdlib>

#include "BootvideoLog.h"

namespace {

const char kDefaultConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<config>\n"
    "    <bootvideo>\n"
    "        <property key=\"path1\" value=\"/data/local/data/bootvideo.mp4\"/>\n"
    "        <property key=\"strPath1\" value=\"/data/local/data/strbootvideo.mp4\"/>\n"
    "        <property key=\"path2\" value=\"/data/local/data/bootvideosnd.mp4\"/>\n"
    "        <property key=\"strPath2\" value=\"/data/local/data/strbootvideosnd.mp4\"/>\n"
    "        <property key=\"videoLimit\" value=\"20\"/>\n"
    "        <property key=\"isEnableInput\" enable=\"true\"/>\n"
    "        <property key=\"isEnableUI\" enable=\"true\">\n"
    "            <property key=\"isEnableCountDown\" enable=\"true\" language=\"en\"/>\n"
    "            <property key=\"isEnableVolumeBar\" enable=\"true\"/>\n"
    "            <property key=\"isEnableVolumeMute\" enable=\"true\"/>\n"
    "        </property>\n"
    "    </bootvideo>\n"
    "</config>\n";

}  // namespace

BootvideoConfiger::BootvideoConfiger()
    : mConfigPath("/system/etc/config.xml"),
      mDefaultConfig(kDefaultConfig),
      mVideoLimitKey("videoLimit"),
      mPropertyElement("property"),
      mBootvideoElement("bootvideo") {}

BootvideoConfiger::~BootvideoConfiger() = default;

const char* BootvideoConfiger::DefaultConfig() { return kDefaultConfig; }

bool BootvideoConfiger::IsFeature(const std::string& key) const {
    // Only the exact text "true" counts; a missing key, "True" or "1" all give false.
    return GetPropertyValue(key, "enable") == "true";
}

std::string BootvideoConfiger::GetFeature(const std::string& key) const {
    return GetPropertyValue(key, "value");
}

int BootvideoConfiger::GetVideoLimit() const {
    // atoi gives 0 for empty or non-numeric text, so a missing limit, "abc" and "0" all become 20.
    // A negative number is returned as it is.
    int limit = atoi(GetPropertyValue(mVideoLimitKey, "value").c_str());
    return limit == 0 ? 20 : limit;
}

bool BootvideoConfiger::IsCountDownCH() const {
    return GetPropertyValue("isEnableCountDown", "language") == "ch";
}

std::string BootvideoConfiger::GetPropertyValue(const std::string& key,
                                                const std::string& attribute) const {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    std::string path = yqplatform::SysPath(mConfigPath);
    // The built-in document replaces the file as a whole, and only when loading fails. A file that
    // loads but lacks a key gives "" for it, not the built-in value.
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        ALOGE("load %s failed, set default config", mConfigPath.c_str());
        doc.Clear();
        doc.Parse(mDefaultConfig.c_str());
    }
    // The root's name is not checked; only the bootvideo element below it has to match.
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (root == nullptr) {
        ALOGD("config xml not have root element");
        return "";
    }
    const tinyxml2::XMLElement* bootvideo = root->FirstChildElement(mBootvideoElement.c_str());
    if (bootvideo == nullptr) {
        ALOGD("config xml not have %s element", mBootvideoElement.c_str());
        return "";
    }
    std::string value = GetElementValue(bootvideo, key, attribute);
    if (value.empty()) ALOGD("config xml not have %s property", key.c_str());
    return value;
}

// Searches depth first in document order, and the first non-empty value wins. With the built-in
// document, isEnableCountDown is found by descending into isEnableUI, whose own key does not
// match.
std::string BootvideoConfiger::GetElementValue(const tinyxml2::XMLElement* element,
                                               const std::string& key,
                                               const std::string& attribute) const {
    if (element == nullptr) return "";
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(mPropertyElement.c_str());
         child != nullptr; child = child->NextSiblingElement(mPropertyElement.c_str())) {
        const char* childKey = child->Attribute("key");
        if (childKey != nullptr && key == childKey) {
            const char* value = child->Attribute(attribute.c_str());
            // An empty value is returned too, but the level above takes it as not found and goes
            // on to the next sibling.
            if (value != nullptr) return value;
            continue;  // a matching key without the attribute: its children are not searched
        }
        std::string nested = GetElementValue(child, key, attribute);
        if (!nested.empty()) return nested;
    }
    return "";
}
