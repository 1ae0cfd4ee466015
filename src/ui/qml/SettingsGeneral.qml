import QtQuick
import QtQuick.Controls.Basic as Controls

// Page "Основные": the switches and the extra hotkey.
Column {
    width: parent ? parent.width : 400
    spacing: 14

    SettingsCard {
        title: "Переключение и горячие клавиши"
        PopoverSwitch {
            objectName: "autoSwitchEnabled"
            padding: 5; textSpacing: 2
            title: "Автоматическое переключение"
            subtitle: "Исправлять слово в неверной раскладке после пробела или Enter"
            checked: settings.autoSwitchEnabled
            onToggled: (on) => settings.autoSwitchEnabled = on
        }
        Divider {}
        PopoverSwitch {
            objectName: "doubleShiftEnabled"
            padding: 5; textSpacing: 2
            title: "Двойной Shift (⇧⇧)"
            subtitle: "Исправить последнее слово или выделенный текст"
            checked: settings.doubleShiftEnabled
            onToggled: (on) => settings.doubleShiftEnabled = on
        }
        Divider {}
        Item {
            width: parent.width
            implicitHeight: Math.max(hotkeyTexts.implicitHeight, picker.implicitHeight) + 12
            height: implicitHeight
            Column {
                id: hotkeyTexts
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - picker.width - 12
                spacing: 2
                Text { text: "Дополнительная комбинация"; color: brand.text; font.pixelSize: 13; font.weight: Font.Medium }
                Text {
                    width: parent.width
                    text: "Быстрое ручное исправление одним нажатием"
                    color: brand.text2; font.pixelSize: 11; wrapMode: Text.WordWrap
                }
            }
            Controls.ComboBox {
                id: picker
                objectName: "secondaryHotkey"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 140
                font.pixelSize: 12
                model: settings.hotkeyTitles
                currentIndex: settings.secondaryHotkeyIndex
                onActivated: (index) => settings.secondaryHotkeyIndex = index
                implicitHeight: 26
                background: Rectangle {
                    radius: 6
                    color: brand.bg
                    border.color: picker.activeFocus ? brand.brandLight : brand.border
                }
                contentItem: Text {
                    leftPadding: 10
                    text: picker.displayText
                    color: brand.text
                    font.pixelSize: 12
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                indicator: Text {
                    x: picker.width - width - 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: "▾"
                    color: brand.text2
                    font.pixelSize: 12
                }
                delegate: Controls.ItemDelegate {
                    required property string modelData
                    required property int index
                    width: picker.width
                    highlighted: picker.highlightedIndex === index
                    contentItem: Text { text: modelData; color: brand.text; font.pixelSize: 12 }
                    background: Rectangle { color: highlighted ? brand.surface2 : brand.bg }
                }
                popup.background: Rectangle { radius: 6; color: brand.bg; border.color: brand.border }
            }
        }
        Divider {}
        PopoverSwitch {
            objectName: "escUndoEnabled"
            padding: 5; textSpacing: 2
            title: "Откат по клавише Esc"
            subtitle: "В течение 3.5 сек отменяет автозамену и добавляет слово в исключения"
            checked: settings.escUndoEnabled
            onToggled: (on) => settings.escUndoEnabled = on
        }
    }

    SettingsCard {
        title: "Интерфейс и поведение"
        PopoverSwitch {
            padding: 5; textSpacing: 2
            title: "Индикатор Switch HUD"
            subtitle: "Показывать анимированный тумблер сверху экрана при замене"
            checked: settings.showSwitchHUD
            onToggled: (on) => settings.showSwitchHUD = on
        }
        Divider {}
        PopoverSwitch {
            padding: 5; textSpacing: 2
            title: "Звуковой отклик"
            subtitle: "Мягкий системный звук при переключении"
            checked: settings.playSound
            onToggled: (on) => settings.playSound = on
        }
        Divider {}
        PopoverSwitch {
            padding: 5; textSpacing: 2
            objectName: "showTaskbarEntry"
            title: "Показывать в панели задач"
            subtitle: "Открытое окно настроек видно в панели задач, не только значок в трее"
            checked: settings.showTaskbarEntry
            onToggled: (on) => settings.showTaskbarEntry = on
        }
        Divider {}
        PopoverSwitch {
            objectName: "launchAtLogin"
            padding: 5; textSpacing: 2
            title: "Запускать при входе в систему"
            subtitle: "Автоматический старт через автозапуск сеанса"
            checked: settings.launchAtLogin
            onToggled: (on) => settings.launchAtLogin = on
        }
        Divider {}
        PopoverSwitch {
            padding: 5; textSpacing: 2
            title: "Проверять обновления автоматически"
            subtitle: "Фоновая проверка обновлений на сервере QZ Hub"
            checked: settings.autoCheckUpdates
            onToggled: (on) => settings.autoCheckUpdates = on
        }
        Divider {}
        PopoverSwitch {
            padding: 5; textSpacing: 2
            title: "Устанавливать обновления в простое"
            subtitle: "Тихое обновление и перезапуск, когда вы не печатаете"
            checked: settings.autoInstallUpdates
            onToggled: (on) => settings.autoInstallUpdates = on
        }
    }
}
