#pragma once

// What the popover shows, as properties for the view, and what its controls do.
// The composition root hands in the current facts and the actions; the model
// keeps no state of its own beyond the last facts. The settings' switches are not
// here: the view binds to the settings' own properties (SettingsModel), as the settings
// window does; the summaries below read the store.

#include "settings/AppSettings.h"
#include "ui/Brand.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace qz::ui {

struct PopoverFacts {
    bool trusted = false;
    bool tapActive = false;
    bool paused = false;
    bool frontmostExcluded = false;
    // Why the input hook is missing or reaches only some windows, for the permission card.
    std::string permissionReason;
    std::string permissionTitle;
    // The hook runs but the session lets it reach only some windows.
    bool partialReach = false;
    std::string frontmostName;
    std::string frontmostId;
    struct Conversion {
        std::string original;
        std::string converted;
        bool toCyrillic = false;
    };
    std::optional<Conversion> lastConversion;
    // A settings file could not be read (AppSettings::loadNotice); empty otherwise.
    std::string settingsNotice;
    double maxHeight = 768;
};

struct PopoverActions {
    std::function<void()> close, openSettings, retryInputAccess, togglePause, quit, toggleExclude;
    std::function<void(const std::string&)> addUserException;
};

class PopoverModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sessionText READ sessionText NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QColor badgeForeground READ badgeForeground NOTIFY changed)
    Q_PROPERTY(QColor badgeBackground READ badgeBackground NOTIFY changed)
    Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY changed)
    Q_PROPERTY(QString permissionTitle READ permissionTitle NOTIFY changed)
    Q_PROPERTY(QString permissionText READ permissionText NOTIFY changed)
    Q_PROPERTY(bool canRetryInputAccess READ canRetryInputAccess NOTIFY changed)
    Q_PROPERTY(QString settingsNotice READ settingsNotice NOTIFY changed)
    Q_PROPERTY(bool hasLastConversion READ hasLastConversion NOTIFY changed)
    Q_PROPERTY(QString lastDirection READ lastDirection NOTIFY changed)
    Q_PROPERTY(QString lastText READ lastText NOTIFY changed)
    Q_PROPERTY(bool showsExcludeRow READ showsExcludeRow NOTIFY changed)
    Q_PROPERTY(bool frontmostExcluded READ frontmostExcluded NOTIFY changed)
    Q_PROPERTY(QString excludeText READ excludeText NOTIFY changed)
    Q_PROPERTY(QString hotkeySummary READ hotkeySummary NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(double scrollMax READ scrollMax NOTIFY changed)

  public:
    PopoverModel(BrandPalette& palette, const settings::AppSettings& settings,
                 PopoverActions actions, QObject* parent = nullptr);

    void setFacts(PopoverFacts facts);
    const PopoverFacts& facts() const { return facts_; }

    QString sessionText() const;
    QString badgeText() const;
    QColor badgeForeground() const;
    QColor badgeBackground() const;
    bool needsPermission() const { return canRetryInputAccess() || facts_.partialReach; }
    QString permissionTitle() const;
    QString permissionText() const;
    bool canRetryInputAccess() const { return !facts_.trusted || !facts_.tapActive; }
    QString settingsNotice() const { return QString::fromStdString(facts_.settingsNotice); }
    bool hasLastConversion() const { return facts_.lastConversion.has_value(); }
    QString lastDirection() const;
    QString lastText() const;
    bool showsExcludeRow() const;
    bool frontmostExcluded() const { return facts_.frontmostExcluded; }
    QString excludeText() const;
    QString hotkeySummary() const;
    bool paused() const { return facts_.paused; }
    double scrollMax() const;

    Q_INVOKABLE void close() { run(actions_.close); }
    Q_INVOKABLE void openSettings() { run(actions_.openSettings); }
    // The permission card: starts the input hook again when it is not running.
    Q_INVOKABLE void retryInputAccess() { run(actions_.retryInputAccess); }
    Q_INVOKABLE void togglePause() { run(actions_.togglePause); }
    Q_INVOKABLE void quit() { run(actions_.quit); }
    Q_INVOKABLE void toggleExclude() { run(actions_.toggleExclude); }
    // "Не исправлять это слово".
    Q_INVOKABLE void dontCorrectLastWord();

  signals:
    void changed();

  private:
    static void run(const std::function<void()>& f) {
        if (f) {
            f();
        }
    }
    BrandPalette& palette_;
    const settings::AppSettings& settings_;
    PopoverActions actions_;
    PopoverFacts facts_;
};

} // namespace qz::ui
