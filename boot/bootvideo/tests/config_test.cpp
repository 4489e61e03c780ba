// The configuration reader on real files under a temporary root.
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <yqtest/logcapture.h>
#include <yqtest/tempdir.h>

#include "BootvideoConfiger.h"

namespace {

// Puts the properties at the place where the reader looks for them, inside the bootvideo element
// under the root.
std::string Wrap(const std::string& properties) {
    return "<?xml version=\"1.0\"?><config><bootvideo>" + properties + "</bootvideo></config>";
}

// Tests write the configuration below a temporary path root and query one reader object. The root
// is declared first, so it exists before the reader is built and outlives it.
class ConfigTest : public ::testing::Test {
protected:
    void Write(const std::string& text) { root.write("/system/etc/config.xml", text); }
    yqtest::ScopedPathRoot root;
    BootvideoConfiger config;
};

TEST_F(ConfigTest, BuiltInDefaultWhenTheFileIsMissingOrBroken) {
    // The empty entry stands for a missing file, as nothing is written for it; the second entry is
    // cut off and cannot be parsed. Both must give the same built-in answers.
    for (const char* file : {"", "<config><bootvideo>"}) {
        if (*file) Write(file);
        // Created anew in each pass, so the message of the first pass cannot satisfy the check in
        // the second.
        yqtest::LogCapture log;
        EXPECT_TRUE(config.IsFeature("isEnableInput"));
        EXPECT_TRUE(config.IsFeature("isEnableUI"));
        EXPECT_TRUE(config.IsFeature("isEnableCountDown"));
        EXPECT_TRUE(config.IsFeature("isEnableVolumeBar"));
        EXPECT_TRUE(config.IsFeature("isEnableVolumeMute"));
        EXPECT_FALSE(config.IsCountDownCH());
        EXPECT_EQ(config.GetVideoLimit(), 20);
        EXPECT_EQ(config.GetFeature("path1"), "/data/local/data/bootvideo.mp4");
        EXPECT_EQ(config.GetFeature("path2"), "/data/local/data/bootvideosnd.mp4");
        EXPECT_EQ(config.GetFeature("strPath1"), "/data/local/data/strbootvideo.mp4");
        EXPECT_EQ(config.GetFeature("strPath2"), "/data/local/data/strbootvideosnd.mp4");
        EXPECT_TRUE(log.has("load /system/etc/config.xml failed, set default config", "BootVideo"));
    }
    // The built-in text goes through the same XML rules, so a slip in it would leave no usable
    // configuration at all.
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(BootvideoConfiger::DefaultConfig()), tinyxml2::XML_SUCCESS);
}

TEST_F(ConfigTest, SwitchesAreOnOnlyForExactlyTrue) {
    // The rows differ from "true" in case, in a leading or a trailing blank, or carry the word in
    // another attribute. The countdown's language is read even though its property has no enable
    // attribute.
    Write(Wrap(R"(<property key="a" enable="true"/><property key="b" enable="TRUE"/>
                  <property key="c" enable=" true"/><property key="d" enable="true "/>
                  <property key="e" value="true"/><property key="isEnableCountDown" language="ch"/>)"));
    EXPECT_TRUE(config.IsFeature("a"));
    // A key that is absent altogether counts as off as well.
    for (const char* key : {"b", "c", "d", "e", "missing"}) EXPECT_FALSE(config.IsFeature(key)) << key;
    EXPECT_TRUE(config.IsCountDownCH());
}

TEST_F(ConfigTest, VideoLimit) {
    // Zero, text and a missing property all give the default of 20. Other numbers come back
    // unreduced, even 65556, which does not fit in 16 bits; narrowing and the upper bound belong
    // to the playback, as the flow test's limit table shows.
    struct Case {
        const char* property;
        int limit;
    } cases[] = {{R"(<property key="videoLimit" value="0"/>)", 20},
                 {R"(<property key="videoLimit" value="abc"/>)", 20},
                 {"", 20},
                 {R"(<property key="videoLimit" value="35"/>)", 35},
                 {R"(<property key="videoLimit" value="500"/>)", 500},
                 {R"(<property key="videoLimit" value="65556"/>)", 65556}};
    for (const auto& c : cases) {
        // The same reader object has to answer from the newly written file, so a value kept from
        // the previous pass would fail here.
        Write(Wrap(c.property));
        EXPECT_EQ(config.GetVideoLimit(), c.limit) << c.property;
    }
}

TEST_F(ConfigTest, ElementLookupIsDepthFirstAndFirstMatchWins) {
    // The rows fix the search order: an element whose key differs is searched inside before its
    // next sibling, while one whose key matches is never entered. Thus "hidden" is not found below
    // a matching parent that lacks the attribute, but "next", its later sibling, is.
    struct Case {
        const char* xml;
        const char* key;
        const char* attribute;
        const char* expected;
    } cases[] = {
        // Nested properties are found inside a property of another key.
        {R"(<property key="outer" enable="true"><property key="inner" value="v"/></property>)",
         "inner", "value", "v"},
        // Deeper nesting.
        {R"(<property key="a"><property key="b"><property key="c" value="deep"/></property></property>)",
         "c", "value", "deep"},
        // The first match in document order wins, also over a later top-level one.
        {R"(<property key="x"><property key="k" value="first"/></property><property key="k" value="second"/>)",
         "k", "value", "first"},
        // A matching key without the attribute is skipped, and its children are not searched.
        {R"(<property key="k" enable="true"><property key="k" value="hidden"/></property>)", "k",
         "value", ""},
        {R"(<property key="k" enable="true"><property key="k" value="hidden"/></property><property key="k" value="next"/>)",
         "k", "value", "next"},
        // Elements of another name are not properties.
        {R"(<item key="k" value="no"/>)", "k", "value", ""},
        // A property without a key is searched inside.
        {R"(<property><property key="k" value="in"/></property>)", "k", "value", "in"},
    };
    for (const auto& c : cases) {
        Write(Wrap(c.xml));
        EXPECT_EQ(config.GetPropertyValue(c.key, c.attribute), c.expected) << c.xml;
    }
    // A null start element is accepted and gives an empty value.
    EXPECT_EQ(config.GetElementValue(nullptr, "k", "value"), "");
}

TEST_F(ConfigTest, DocumentWithoutRootOrBootvideoElementAnswersEmpty) {
    // This file parses, so the built-in default does not step in. The lookup gives an empty string
    // instead, which separates a readable but incomplete file from a broken one.
    Write("<?xml version=\"1.0\"?><config><other/></config>");
    // One capture serves all three steps, which works because each step expects a different
    // message.
    yqtest::LogCapture log;
    EXPECT_EQ(config.GetFeature("path1"), "");
    EXPECT_TRUE(log.has("config xml not have bootvideo element"));
    Write("<?xml version=\"1.0\"?><!-- only a comment -->");
    // Well-formed but without an element: no root.
    EXPECT_EQ(config.GetFeature("path1"), "");
    EXPECT_TRUE(log.has("config xml not have root element"));
    // Here both outer elements exist and only the property is absent, so the message names the
    // key.
    Write(Wrap(""));
    EXPECT_EQ(config.GetFeature("path1"), "");
    EXPECT_TRUE(log.has("config xml not have path1 property"));
}

}  // namespace
