#include "layouts/LayoutManager.h"

#include "fakes/FakeInputSources.h"
#include "fakes/FakeKeyTranslator.h"
#include "fakes/RecordingLog.h"
#include "fakes/VirtualTime.h"
#include "logsettings/TestSupport.h"
#include "settings/AppSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz::layouts {
namespace {

using fakes::FakeInputSources;
using platform::InputSource;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;

const InputSource us = FakeInputSources::us();
const InputSource ru = FakeInputSources::ru();
const InputSource phonetic = FakeInputSources::ruPhonetic();
const InputSource de = FakeInputSources::de();
const InputSource gr = FakeInputSources::gr();
const InputSource ua = FakeInputSources::ua();

settings::SettingsPaths pathsIn(const qz::testing::TempDir& dir) {
    settings::SettingsPaths paths;
    paths.configFile = dir / "config/config.json";
    paths.secondCopyFile = dir / "data/config";
    paths.autostartFile = dir / "autostart/qz.desktop";
    return paths;
}

class LayoutManagerTest : public ::testing::Test {
  protected:
    // Built on first use, so a test can seed the settings first.
    LayoutManager& manager() {
        if (!manager_) {
            manager_.emplace(sources, keymap, settings, time.mainQueue);
        }
        return *manager_;
    }
    void use(std::vector<InputSource> list, std::string currentId) {
        sources.sources = std::move(list);
        sources.currentId = std::move(currentId);
    }

    fakes::ScopedRecordingLog log;
    fakes::VirtualTime time;
    qz::testing::TempDir dir;
    settings::AppSettings settings{pathsIn(dir), "/usr/bin/qz-reraduvu"};
    FakeInputSources sources = FakeInputSources::usRu();
    fakes::FakeKeyTranslator translator;
    DynamicKeymap keymap{sources, translator};

  private:
    std::optional<LayoutManager> manager_;
};

TEST_F(LayoutManagerTest, ScriptOfTheActiveLayout) {
    const InputSource germanWithoutAscii{"xkb:de(cyr)", "German (Cyrillic)", {"de"}, false};
    struct Case {
        const char* name;
        std::vector<InputSource> sources;
        std::string current;
        Script script;
        bool cyrillic;
    };
    const Case cases[] = {
        {"English", {us, ru}, "xkb:us", Script::latin, false},
        {"Russian", {us, ru}, "xkb:ru", Script::cyrillic, true},
        {"phonetic Russian", {us, phonetic}, "xkb:ru(phonetic)", Script::cyrillic, true},
        {"German", {us, de}, "xkb:de", Script::latin, false},
        {"Ukrainian", {us, ua}, "xkb:ua", Script::other, false},
        {"Greek", {us, gr}, "xkb:gr", Script::other, false},
        // The language code decides through the first layout of that language.
        {"first German layout decides",
         {us, germanWithoutAscii, de},
         "xkb:de",
         Script::other,
         false},
        {"nothing active", {us, ru}, "", Script::latin, false},
    };
    for (const auto& c : cases) {
        FakeInputSources fresh(c.sources, c.current);
        LayoutManager m(fresh, keymap, settings, time.mainQueue);
        EXPECT_EQ(m.currentScript(), c.script) << c.name;
        EXPECT_EQ(m.currentIsCyrillic(), c.cyrillic) << c.name;
    }
}

TEST_F(LayoutManagerTest, ScriptOfALanguageCodeIsLookedUpOnce) {
    use({us, de, ru}, "xkb:de");
    EXPECT_EQ(manager().currentScript(), Script::latin);
    sources.sources[1].asciiCapable = false;
    EXPECT_EQ(manager().currentScript(), Script::latin);
}

TEST_F(LayoutManagerTest, SelectsTheRememberedLayoutOfTheScript) {
    settings.set(&settings::PersistedConfig::lastLayoutCyr, "xkb:ru(phonetic)");
    use({us, ru, phonetic}, "xkb:us");
    EXPECT_TRUE(manager().selectLayout(true));
    EXPECT_THAT(sources.selectCalls, ElementsAre("xkb:ru(phonetic)"));
    EXPECT_EQ(manager().ownSelection(), true);
    EXPECT_EQ(sources.currentId, "xkb:ru(phonetic)");
}

TEST_F(LayoutManagerTest, FallsBackAndRemembersWhenTheRememberedLayoutIsUnusable) {
    struct Case {
        const char* name;
        const char* rememberedCyr;
        const char* rememberedLat;
        std::vector<InputSource> sources;
        bool cyrillic;
        const char* selected;
    };
    const Case cases[] = {
        {"remembered Cyrillic gone",
         "xkb:ru(typewriter)",
         "",
         {us, phonetic, ru},
         true,
         "xkb:ru(phonetic)"},
        {"remembered Cyrillic is Latin", "xkb:us", "", {us, ru}, true, "xkb:ru"},
        {"English before other Latin", "", "", {de, us, ru}, false, "xkb:us"},
        {"no English: any ASCII layout", "", "", {ru, de}, false, "xkb:de"},
        {"remembered Latin is Russian", "", "xkb:ru", {ru, de}, false, "xkb:de"},
    };
    for (const auto& c : cases) {
        settings.set(&settings::PersistedConfig::lastLayoutCyr, c.rememberedCyr);
        settings.set(&settings::PersistedConfig::lastLayoutLat, c.rememberedLat);
        FakeInputSources fresh(c.sources, "");
        LayoutManager m(fresh, keymap, settings, time.mainQueue);
        EXPECT_TRUE(m.selectLayout(c.cyrillic)) << c.name;
        EXPECT_THAT(fresh.selectCalls, ElementsAre(c.selected)) << c.name;
        const auto& stored = c.cyrillic ? settings.lastLayoutCyr() : settings.lastLayoutLat();
        EXPECT_EQ(stored, c.selected) << c.name;
    }
}

TEST_F(LayoutManagerTest, FailsWithoutALayoutOfTheScript) {
    use({us, ua}, "xkb:ua");
    EXPECT_EQ(manager().currentScript(), Script::other);
    EXPECT_FALSE(manager().selectLayout(true));
    use({ru, gr}, "xkb:ru");
    EXPECT_FALSE(manager().selectLayout(false));

    EXPECT_THAT(sources.selectCalls, IsEmpty());
    EXPECT_EQ(manager().ownSelection(), std::nullopt);
    EXPECT_THAT(log.messages(), ElementsAre("layout: не найдена кириллическая раскладка",
                                            "layout: не найдена латинская раскладка"));
}

TEST_F(LayoutManagerTest, RefusedSelectionChangesNothing) {
    sources.selectStatus = -1;
    EXPECT_FALSE(manager().selectLayout(true));
    time.advance(1);
    EXPECT_THAT(sources.selectCalls, ElementsAre("xkb:ru")); // and no retry
    EXPECT_EQ(manager().ownSelection(), std::nullopt);
    EXPECT_EQ(settings.lastLayoutCyr(), "");
    EXPECT_THAT(log.messages(), ElementsAre("layout: раскладка не переключилась"));
}

TEST_F(LayoutManagerTest, DesktopWithoutSwitchingIsReportedOnce) {
    sources.selectStatus = platform::InputSources::switchingUnsupported;
    EXPECT_FALSE(manager().selectLayout(true));
    EXPECT_FALSE(manager().selectLayout(false));
    EXPECT_FALSE(manager().selectLayout(true));
    time.advance(1);
    EXPECT_THAT(sources.selectCalls, ElementsAre("xkb:ru", "xkb:us", "xkb:ru"));
    EXPECT_EQ(manager().ownSelection(), std::nullopt);
    EXPECT_THAT(log.messages(),
                ElementsAre("layout: рабочий стол не даёт программам переключать раскладку — "
                            "слова исправляются, раскладку переключайте сами"));
}

TEST_F(LayoutManagerTest, SelectionWithoutEffectIsRepeatedOnceAfter60ms) {
    sources.selectHasEffect = false;
    EXPECT_TRUE(manager().selectLayout(true));
    time.advance(0.059);
    EXPECT_EQ(sources.selectCalls.size(), 1u);
    time.advance(0.002);
    EXPECT_THAT(sources.selectCalls, ElementsAre("xkb:ru", "xkb:ru"));
    time.advance(1);
    EXPECT_EQ(sources.selectCalls.size(), 2u);
}

TEST_F(LayoutManagerTest, NoRepeatWhenTheSelectionTookOrTheUserSwitched) {
    EXPECT_TRUE(manager().selectLayout(true)); // takes effect
    time.advance(0.1);
    EXPECT_EQ(sources.selectCalls.size(), 1u);

    sources.selectHasEffect = false;
    EXPECT_TRUE(manager().selectLayout(false));
    time.advance(0.03);
    manager().noteExternalLayoutChange();
    EXPECT_EQ(manager().ownSelection(), std::nullopt);
    time.advance(0.1);
    EXPECT_EQ(sources.selectCalls.size(), 2u);
}

TEST_F(LayoutManagerTest, PendingCheckDiesWithTheManager) {
    sources.selectHasEffect = false;
    {
        LayoutManager shortLived(sources, keymap, settings, time.mainQueue);
        EXPECT_TRUE(shortLived.selectLayout(true));
    }
    time.advance(0.1);
    EXPECT_EQ(sources.selectCalls.size(), 1u);
}

TEST_F(LayoutManagerTest, ExternalSwitchIsRememberedAndRebuildsTheKeymap) {
    use({us, de, ru}, "xkb:us");
    const auto following = sources.observeChanges([this] { manager().noteExternalLayoutChange(); });
    sources.switchTo("xkb:de");
    EXPECT_EQ(settings.lastLayoutLat(), "xkb:de");
    EXPECT_EQ(settings.lastLayoutCyr(), "");
    ASSERT_TRUE(keymap.isReady());
    EXPECT_EQ(keymap.enToRu().at("z"), "н"); // German is the Latin side now
}

TEST_F(LayoutManagerTest, ExternalSwitchToAnotherScriptStoresNothingButRebuilds) {
    use({us, ua}, "xkb:ua");
    manager().noteExternalLayoutChange();
    EXPECT_EQ(settings.lastLayoutCyr(), "");
    EXPECT_EQ(settings.lastLayoutLat(), "");
    EXPECT_TRUE(keymap.isReady()); // Ukrainian still pairs keys with English
}

TEST_F(LayoutManagerTest, ExternalSwitchToAnUnknownLayoutDoesNothing) {
    sources.currentId.reset();
    manager().noteExternalLayoutChange();
    EXPECT_FALSE(keymap.isReady());
    EXPECT_EQ(settings.lastLayoutLat(), "");
}

TEST_F(LayoutManagerTest, WarmUpBuildsTheKeymapAndSaysSo) {
    manager().warmUp();
    use({us}, "xkb:us");
    DynamicKeymap empty(sources, translator);
    LayoutManager other(sources, empty, settings, time.mainQueue);
    other.warmUp();
    EXPECT_TRUE(keymap.isReady());
    EXPECT_THAT(log.messages(), ElementsAre("layout: DynamicKeymap ready=true",
                                            "layout: DynamicKeymap ready=false"));
}

// A main queue seen from a worker thread: work reaches the main thread through runSync.
class WorkerView : public fakes::VirtualMainQueue {
  public:
    using VirtualMainQueue::VirtualMainQueue;
    bool isMainThread() const override { return onMain_; }
    void runSync(const Task& task) override {
        ++syncCalls;
        onMain_ = true;
        task();
        onMain_ = false;
    }
    int syncCalls = 0;

  private:
    bool onMain_ = false;
};

TEST_F(LayoutManagerTest, SelectingFromAnotherThreadRunsOnTheMainThread) {
    WorkerView queue(time.clock);
    LayoutManager m(sources, keymap, settings, queue);
    EXPECT_TRUE(m.selectLayout(true));
    EXPECT_EQ(queue.syncCalls, 1);
    EXPECT_THAT(sources.selectCalls, ElementsAre("xkb:ru"));
}

} // namespace
} // namespace qz::layouts
