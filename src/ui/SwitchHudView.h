#pragma once

// The indicator's window: a frameless, always-on-top QML view that lets the
// pointer through and never takes focus, bound to a small model.

#include "ui/Brand.h"
#include "ui/SwitchHudPresenter.h"

#include <QObject>
#include <QQuickView>
#include <memory>

namespace qz::ui {

class SwitchHudModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isToCyrillic MEMBER isToCyrillic NOTIFY changed)
    Q_PROPERTY(bool knobAtRight MEMBER knobAtRight NOTIFY changed)
    Q_PROPERTY(QString directionText MEMBER directionText NOTIFY changed)
    Q_PROPERTY(QString previewText MEMBER previewText NOTIFY changed)
    Q_PROPERTY(bool isUndo MEMBER isUndo NOTIFY changed)
    Q_PROPERTY(double opacity MEMBER opacity NOTIFY changed)

  public:
    using QObject::QObject;
    void set(const SwitchHudState& state);

    bool isToCyrillic = true;
    bool knobAtRight = true;
    QString directionText;
    QString previewText;
    bool isUndo = false;
    double opacity = 0.0;

  signals:
    void changed();
};

class SwitchHudView : public HudSurface {
  public:
    static constexpr int width = 280;
    static constexpr int height = 84;

    // Loads the view now, so the first conversion only updates it.
    explicit SwitchHudView(BrandPalette& palette);
    ~SwitchHudView() override;

    // False when the view did not load (the error is in errors()).
    bool isLoaded() const;
    QString errors() const;
    QQuickView& window() { return *view_; }
    SwitchHudModel& model() { return model_; }

    void update(const SwitchHudState& state) override;
    void placeAndRaise() override;
    void remove() override;

  private:
    void cutToBody();

    SwitchHudModel model_;
    std::unique_ptr<QQuickView> view_;
};

} // namespace qz::ui
