#include "ui/SettingsModel.h"

#include "settings/SettingFields.h"
#include "ui/SettingsRules.h"

#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

namespace qz::ui {
namespace {

using settings::Setting;
using settings::SettingValue;

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

QVariant toVariant(const SettingValue& value) {
    struct {
        QVariant operator()(bool v) const { return v; }
        QVariant operator()(std::int64_t v) const { return qlonglong(v); }
        QVariant operator()(const std::string& v) const { return qs(v); }
        QVariant operator()(const std::vector<std::string>& v) const {
            QStringList list;
            for (const auto& s : v) {
                list.append(qs(s));
            }
            return list;
        }
        QVariant operator()(settings::SecondaryHotkey v) const {
            return qs(std::string(settings::rawValue(v)));
        }
    } visit;
    return std::visit(visit, value);
}

// The value for a setting of type T, from what the view wrote; none when it does not fit.
template <typename T> std::optional<SettingValue> fromVariant(const QVariant& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return SettingValue(v.toBool());
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? std::optional(SettingValue(std::int64_t(n))) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return SettingValue(v.toString().toStdString());
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        std::vector<std::string> out;
        for (const QString& s : v.toStringList()) {
            out.push_back(s.toStdString());
        }
        return SettingValue(std::move(out));
    } else {
        const auto hotkey = settings::secondaryHotkeyFromRaw(v.toString().toStdString());
        return hotkey ? std::optional(SettingValue(*hotkey)) : std::nullopt;
    }
}

int hotkeyIndex(settings::SecondaryHotkey hotkey) {
    const auto& all = settings::allSecondaryHotkeys;
    return int(std::find(all.begin(), all.end(), hotkey) - all.begin());
}

const QString excludedAppRowsKey = QStringLiteral("excludedAppRows");
const QString hotkeyIndexKey = QStringLiteral("secondaryHotkeyIndex");

} // namespace

SettingsModel::SettingsModel(settings::AppSettings& settings, SettingsFacts facts,
                             SettingsActions actions, QObject* parent)
    : QQmlPropertyMap(this, parent), settings_(settings), facts_(std::move(facts)),
      actions_(std::move(actions)) {
    settings::forEachSettingField([this](const auto& field) { publish(field.id); });
    publish(Setting::sessionConversions);
    QStringList titles;
    for (auto hotkey : settings::allSecondaryHotkeys) {
        titles.append(qs(std::string(settings::title(hotkey))));
    }
    insert(QStringLiteral("hotkeyTitles"), titles);
    insert(QStringLiteral("versionLine"),
           qs(aboutVersionLine(facts_.version, facts_.architecture)));
    insert(QStringLiteral("installedApps"), QVariantList());
    installed_ = installedApplications(facts_.applicationDirectories);
    publishExcludedApps();
}

void SettingsModel::publish(Setting which) {
    const QString key = which == Setting::sessionConversions
                            ? QStringLiteral("sessionConversions")
                            : qs(std::string(settings::settingKey(which)));
    insert(key, toVariant(settings_.value(which)));
    if (which == Setting::secondaryHotkey) {
        insert(hotkeyIndexKey, hotkeyIndex(settings_.secondaryHotkey()));
    }
}

void SettingsModel::publishExcludedApps() {
    QVariantList rows;
    for (const auto& id : settings_.excludedApps()) {
        rows.append(QVariantMap{{QStringLiteral("id"), qs(id)},
                                {QStringLiteral("name"), qs(appDisplayName(id, installed_))}});
    }
    insert(excludedAppRowsKey, rows);
}

void SettingsModel::settingChanged(Setting which) {
    publish(which);
    if (which == Setting::excludedApps) {
        publishExcludedApps();
    }
}

QVariant SettingsModel::updateValue(const QString& key, const QVariant& input) {
    if (key == hotkeyIndexKey) {
        const int i = input.toInt();
        if (i >= 0 && i < int(settings::allSecondaryHotkeys.size())) {
            settings_.set(&settings::PersistedConfig::secondaryHotkey,
                          settings::allSecondaryHotkeys[std::size_t(i)]);
        }
        return hotkeyIndex(settings_.secondaryHotkey());
    }
    std::optional<Setting> id;
    std::optional<SettingValue> value;
    settings::forEachSettingField([&](const auto& field) {
        using T = typename std::decay_t<decltype(field)>::Type;
        if (qs(std::string(field.key)) == key) {
            id = field.id;
            value = fromVariant<T>(input);
        }
    });
    if (!id) {
        // Derived entries (the counters, the lists' rows) are not written from the view.
        return this->value(key);
    }
    if (value) {
        settings_.setValue(*id, std::move(*value));
    }
    return toVariant(settings_.value(*id));
}

bool SettingsModel::canAddWord(const QString& text) const {
    return ui::canAddWord(text.toStdString());
}

void SettingsModel::addWord(const QString& text) {
    settings_.addUserException(text.toStdString());
}

void SettingsModel::removeWord(const QString& word) {
    settings_.removeUserException(word.toStdString());
}

void SettingsModel::toggleExcluded(const QString& id) {
    settings_.toggleExcludedApp(id.toStdString());
}

void SettingsModel::refreshInstalledApps() {
    installed_ = installedApplications(facts_.applicationDirectories);
    pickable_.clear();
    QVariantList rows;
    for (const auto& app : installed_) {
        if (app.hidden) {
            continue;
        }
        pickable_.push_back(app);
        rows.append(QVariantMap{{QStringLiteral("id"), qs(app.desktopId)},
                                {QStringLiteral("name"), qs(app.name)}});
    }
    insert(QStringLiteral("installedApps"), rows);
    publishExcludedApps();
}

void SettingsModel::excludeApplication(int index) {
    if (index < 0 || index >= int(pickable_.size())) {
        return;
    }
    auto list = settings_.excludedApps();
    const auto before = list.size();
    for (const auto& id : pickable_[std::size_t(index)].windowIds()) {
        if (std::find(list.begin(), list.end(), id) == list.end()) {
            list.push_back(id);
        }
    }
    if (list.size() != before) {
        settings_.set(&settings::PersistedConfig::excludedApps, std::move(list));
    }
}

void SettingsModel::demoHud() {
    if (actions_.demoHud) {
        actions_.demoHud();
    }
}

void SettingsModel::openDownloadPage() {
    if (actions_.openAddress && !facts_.downloadPage.empty()) {
        actions_.openAddress(facts_.downloadPage);
    }
}

void SettingsModel::closeWindow() {
    if (actions_.closeWindow) {
        actions_.closeWindow();
    }
}

void SettingsModel::quit() {
    if (actions_.quit) {
        actions_.quit();
    }
}

QString SettingsModel::notices() const {
    QFile file(QString::fromStdString(facts_.noticesFile.string()));
    if (file.open(QIODevice::ReadOnly)) {
        return QString::fromUtf8(file.readAll());
    }
    return QStringLiteral("Словари и триграммные таблицы, алгоритмы определения раскладки: "
                          "исходные проекты распространяются по лицензии MIT.");
}

} // namespace qz::ui
