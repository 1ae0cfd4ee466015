#include "ui/PopoverModel.h"

#include "ui/PopoverRules.h"

namespace qz::ui {
namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

PopoverModel::PopoverModel(BrandPalette& palette, const settings::AppSettings& settings,
                           PopoverActions actions, QObject* parent)
    : QObject(parent), palette_(palette), settings_(settings), actions_(std::move(actions)) {
    connect(&palette_, &BrandPalette::changed, this, &PopoverModel::changed);
}

void PopoverModel::setFacts(PopoverFacts facts) {
    facts_ = std::move(facts);
    emit changed();
}

QString PopoverModel::sessionText() const {
    return QStringLiteral("Исправлений за сессию: %1").arg(settings_.sessionConversions());
}

QString PopoverModel::badgeText() const {
    return qs(statusBadge(facts_.trusted, facts_.tapActive, facts_.paused, facts_.frontmostExcluded)
                  .text);
}

QColor PopoverModel::badgeForeground() const {
    const auto b =
        statusBadge(facts_.trusted, facts_.tapActive, facts_.paused, facts_.frontmostExcluded);
    return QZBrand::color(b.foreground, palette_.dark());
}

QColor PopoverModel::badgeBackground() const {
    const auto b =
        statusBadge(facts_.trusted, facts_.tapActive, facts_.paused, facts_.frontmostExcluded);
    return QZBrand::color(b.background, palette_.dark());
}

QString PopoverModel::permissionTitle() const {
    return facts_.permissionTitle.empty() ? QStringLiteral("Нет доступа к вводу")
                                          : qs(facts_.permissionTitle);
}

QString PopoverModel::permissionText() const {
    if (!facts_.permissionReason.empty()) {
        return qs(facts_.permissionReason);
    }
    return QStringLiteral("Чтобы видеть ошибочную раскладку и заменять слова, QZ Reraduvu нужен "
                          "доступ к клавиатуре сеанса X11.");
}

QString PopoverModel::lastDirection() const {
    if (!facts_.lastConversion) {
        return {};
    }
    return facts_.lastConversion->toCyrillic ? QStringLiteral("EN → RU")
                                             : QStringLiteral("RU → EN");
}

QString PopoverModel::lastText() const {
    if (!facts_.lastConversion) {
        return {};
    }
    return qs(facts_.lastConversion->original + " → " + facts_.lastConversion->converted);
}

bool PopoverModel::showsExcludeRow() const {
    return ui::showsExcludeRow(facts_.frontmostId);
}

QString PopoverModel::excludeText() const {
    return qs(excludeRowText(facts_.frontmostName, facts_.frontmostExcluded));
}

QString PopoverModel::hotkeySummary() const {
    return qs(ui::hotkeySummary(settings_.doubleShiftEnabled(), settings_.secondaryHotkey()));
}

double PopoverModel::scrollMax() const {
    return popoverScrollMax(facts_.maxHeight);
}

void PopoverModel::dontCorrectLastWord() {
    if (facts_.lastConversion && actions_.addUserException) {
        actions_.addUserException(exceptionWordFor(facts_.lastConversion->original));
    }
}

} // namespace qz::ui
