#include "platform/wayland/WaylandInputSources.h"

#include "fakes/VirtualTime.h"
#include "logsettings/TestSupport.h"
#include "platform/x11/XkbLayouts.h"
#include "wayland/layouts/GrabKeymaps.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz::platform::wayland {
namespace {

using ::testing::ElementsAre;
using testing::grabKeymap;
using ::testing::IsEmpty;
using testing::sendKeymap;

class RecordingCompositor : public CompositorLayouts {
  public:
    std::string_view name() const override { return "test"; }
    bool switchTo(unsigned index) override {
        calls.push_back(index);
        return accepts;
    }
    std::vector<unsigned> calls;
    bool accepts = true;
};

std::vector<std::string> idsOf(const std::vector<InputSource>& sources) {
    std::vector<std::string> ids;
    for (const auto& source : sources) {
        ids.push_back(source.id);
    }
    return ids;
}

class WaylandInputSourcesTest : public ::testing::Test {
  protected:
    WaylandInputSources& sources(std::unique_ptr<CompositorLayouts> compositor = nullptr) {
        sources_.emplace(facts, std::move(compositor));
        subscription_ = sources_->observeChanges([this] { ++changes; });
        return *sources_;
    }

    fakes::VirtualTime time;
    KeyboardFacts facts{time.mainQueue};
    int changes = 0;

  private:
    std::optional<WaylandInputSources> sources_;
    Subscription subscription_;
};

TEST_F(WaylandInputSourcesTest, LayoutsAreNamedAsOnX11) {
    struct Case {
        const char* layouts;
        const char* variants;
    };
    for (const auto& c : {Case{"us,ru", ""}, Case{"us,ru", ",phonetic"},
                          Case{"de,ru", "nodeadkeys,"}, Case{"gb,ua,by", ""}}) {
        const auto keymap = grabKeymap(c.layouts, c.variants);
        sendKeymap(facts, keymap);
        const auto expected =
            x11::describeLayouts(keymap.keymap.get(), x11::parseLayoutNames(c.layouts, c.variants));
        const auto got = sources().enabledKeyboardSources();
        ASSERT_EQ(got.size(), expected.size()) << c.layouts;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, expected[i].id) << c.layouts;
            EXPECT_EQ(got[i].localizedName, expected[i].localizedName) << c.layouts;
            EXPECT_EQ(got[i].languages, expected[i].languages) << c.layouts;
            EXPECT_EQ(got[i].asciiCapable, expected[i].asciiCapable) << c.layouts;
        }
    }
    // What the engine reads from them.
    sendKeymap(facts, grabKeymap("us,ru", ",phonetic"));
    const auto got = sources().enabledKeyboardSources();
    EXPECT_THAT(idsOf(got), ElementsAre("xkb:us", "xkb:ru(phonetic)"));
    EXPECT_EQ(got[1].localizedName, "Russian (phonetic)");
    EXPECT_THAT(got[1].languages, ElementsAre("ru"));
    EXPECT_TRUE(got[0].asciiCapable);
    EXPECT_FALSE(got[1].asciiCapable);
}

TEST_F(WaylandInputSourcesTest, DescriptionsLeadBackToLayoutNames) {
    qz::testing::TempDir dir;
    const auto catalogue = dir / "evdev.xml";
    std::ofstream(catalogue) << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xkbConfigRegistry SYSTEM "xkb.dtd">
<xkbConfigRegistry version="1.1">
  <modelList><model><configItem><name>pc105</name>
    <description>Generic 105-key PC</description></configItem></model></modelList>
  <layoutList>
    <layout>
      <configItem><name>us</name><shortDescription>en</shortDescription>
        <description>English (US)</description>
        <description xml:lang="fr">Anglais (US)</description>
        <languageList><iso639Id>eng</iso639Id></languageList></configItem>
      <variantList>
        <variant><configItem><name>intl</name>
          <description>English (US, intl., with dead keys)</description></configItem></variant>
      </variantList>
    </layout>
    <layout><configItem><name>ca</name><description>French (Canada)</description></configItem></layout>
  </layoutList>
  <optionList><group allowMultipleSelection="true"><configItem><name>grp</name>
    <description>Switching to another layout</description></configItem></group></optionList>
</xkbConfigRegistry>
)";
    const LayoutDescriptions descriptions(catalogue);
    struct Case {
        const char* description;
        const char* layout; // none: nullptr
        const char* variant;
    };
    for (const auto& c :
         {Case{"English (US)", "us", ""}, Case{"English (US, intl., with dead keys)", "us", "intl"},
          Case{"French (Canada)", "ca", ""}, Case{"Anglais (US)", nullptr, ""},
          Case{"Generic 105-key PC", nullptr, ""}, Case{"Switching to another layout", nullptr, ""},
          Case{"Russian", nullptr, ""}}) {
        const auto name = descriptions.find(c.description);
        if (c.layout == nullptr) {
            EXPECT_EQ(name, std::nullopt) << c.description;
            continue;
        }
        ASSERT_TRUE(name) << c.description;
        EXPECT_EQ(name->layout, c.layout) << c.description;
        EXPECT_EQ(name->variant, c.variant) << c.description;
    }
    // A layout the catalogue does not know keeps its description and a generic id.
    const auto keymap = grabKeymap("us,ru");
    const auto sources = describeGrabLayouts(keymap.keymap.get(), descriptions);
    EXPECT_THAT(idsOf(sources), ElementsAre("xkb:us", "xkb:group2"));
    EXPECT_EQ(sources[1].localizedName, "Russian");
    EXPECT_THAT(sources[1].languages, IsEmpty());

    std::ofstream(dir / "broken.xml") << "<xkbConfigRegistry><layoutList><layout>";
    EXPECT_EQ(LayoutDescriptions(dir / "broken.xml").size(), 0u);
    EXPECT_EQ(LayoutDescriptions(dir / "missing.xml").size(), 0u);
}

TEST_F(WaylandInputSourcesTest, CurrentIsTheGrabsGroupAndChangesAreHeard) {
    auto& layouts = sources();
    EXPECT_THAT(layouts.enabledKeyboardSources(), IsEmpty());
    EXPECT_EQ(layouts.current(), std::nullopt);

    // The grab's first keymap usually comes after the engine asked: it is news.
    sendKeymap(facts, grabKeymap("us,ru"));
    facts.setGroup(0);
    time.settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(layouts.current()->id, "xkb:us");

    facts.setGroup(1);
    time.settle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(layouts.current()->id, "xkb:ru");

    // Another keymap text with the same layouts (a device switch, an option) is no news.
    sendKeymap(facts, grabKeymap("us,ru", "", "grp:alt_shift_toggle"));
    time.settle();
    EXPECT_EQ(changes, 2);

    sendKeymap(facts, grabKeymap("us,ru", ",phonetic"));
    time.settle();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(layouts.current()->id, "xkb:ru(phonetic)");

    // A group beyond the layouts (a keymap with fewer of them) is unknown, not a wrong one.
    sendKeymap(facts, grabKeymap("us"));
    time.settle();
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(layouts.current(), std::nullopt);
}

TEST_F(WaylandInputSourcesTest, SelectingAsksTheCompositor) {
    sendKeymap(facts, grabKeymap("us,ru"));
    facts.setGroup(0);
    struct Case {
        const char* name;
        bool withCompositor;
        bool accepts;
        const char* id;
        int status;
        std::vector<unsigned> calls;
    };
    const Case cases[] = {
        {"switched", true, true, "xkb:ru", 0, {1}},
        {"compositor refuses", true, false, "xkb:ru", WaylandInputSources::refused, {1}},
        {"already active", true, true, "xkb:us", 0, {}},
        {"unknown layout", true, true, "xkb:de", WaylandInputSources::unknownSource, {}},
        {"no compositor to ask", false, true, "xkb:ru", InputSources::switchingUnsupported, {}},
    };
    for (const auto& c : cases) {
        auto compositor = std::make_unique<RecordingCompositor>();
        compositor->accepts = c.accepts;
        auto* seen = compositor.get();
        auto& layouts = c.withCompositor ? sources(std::move(compositor)) : sources();
        EXPECT_EQ(layouts.select(c.id), c.status) << c.name;
        if (c.withCompositor) {
            EXPECT_EQ(seen->calls, c.calls) << c.name;
        }
    }
}

} // namespace
} // namespace qz::platform::wayland
