#pragma once

// The update controls of the popover and the About page, over an UpdateStatusSource.

#include "ui/UpdateStatusSource.h"

#include <QObject>
#include <QString>

namespace qz::ui {

class UpdateModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsOffer READ showsOffer NOTIFY changed)
    Q_PROPERTY(QString offerTitle READ offerTitle NOTIFY changed)
    Q_PROPERTY(QString offerNotes READ offerNotes NOTIFY changed)
    Q_PROPERTY(QString runningTitle READ runningTitle NOTIFY changed)
    Q_PROPERTY(QString aboutButton READ aboutButton NOTIFY changed)
    Q_PROPERTY(bool aboutButtonProminent READ aboutButtonProminent NOTIFY changed)
    Q_PROPERTY(bool aboutButtonEnabled READ aboutButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY changed)
    Q_PROPERTY(bool installShown READ installShown NOTIFY changed)
    Q_PROPERTY(QString packageManagerHint READ packageManagerHint CONSTANT)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed)

  public:
    // The source outlives the model; the model becomes its observer.
    explicit UpdateModel(UpdateStatusSource& source, QObject* parent = nullptr);

    bool showsOffer() const { return controls_.showsOffer; }
    QString offerTitle() const { return QString::fromStdString(controls_.offerTitle); }
    QString offerNotes() const;
    QString runningTitle() const { return QString::fromStdString(controls_.runningTitle); }
    QString aboutButton() const { return QString::fromStdString(controls_.aboutButton); }
    bool aboutButtonProminent() const { return controls_.aboutButtonProminent; }
    bool aboutButtonEnabled() const { return controls_.aboutButtonEnabled; }
    bool installEnabled() const { return controls_.installEnabled; }
    bool installShown() const { return controls_.installShown; }
    static QString packageManagerHint() { return QString::fromUtf8(kPackageManagerHint); }
    QString statusMessage() const { return QString::fromStdString(source_.statusMessage()); }

    // "Установить сейчас".
    Q_INVOKABLE void install() { source_.installAvailableUpdate(false); }
    // The About page's button: install the offer, or check by hand.
    Q_INVOKABLE void aboutButtonClicked();

    // Reads the source again (it calls this itself through its observer).
    void refresh();

  signals:
    void changed();

  private:
    UpdateStatusSource& source_;
    UpdateControls controls_;
};

} // namespace qz::ui
