// Reader of the boot video configuration ("/system/etc/config.xml", or a built-in default).
#pragma once

#include <string>

namespace tinyxml2 {
class XMLElement;
}

class BootvideoConfiger {
public:
    BootvideoConfiger();
    virtual ~BootvideoConfiger();

    // The `enable` attribute of the property is exactly "true".
    bool IsFeature(const std::string& key) const;
    // The `value` attribute of the property; empty when absent.
    std::string GetFeature(const std::string& key) const;
    // "videoLimit" in seconds; 20 when it converts to 0.
    int GetVideoLimit() const;
    // The countdown's `language` is exactly "ch".
    bool IsCountDownCH() const;

    // Loads the file again on each call (falls back to the built-in text) and looks the key up.
    std::string GetPropertyValue(const std::string& key, const std::string& attribute) const;
    // Depth-first search of the `property` children of `element`: first match wins.
    std::string GetElementValue(const tinyxml2::XMLElement* element, const std::string& key,
                                const std::string& attribute) const;

    // The built-in default configuration.
    static const char* DefaultConfig();

private:
    std::string mConfigPath;
    std::string mDefaultConfig;
    std::string mVideoLimitKey;
    std::string mPropertyElement;
    std::string mBootvideoElement;
};
