import QtQuick

// The panel under the tray icon: status, quick switches, the last conversion,
// the application in front, the manual keys, and the footer.
Rectangle {
    id: root
    width: 356
    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: brand.bg
    border.color: brand.border
    border.width: 1
    focus: true
    Keys.onEscapePressed: popover.close()

    // The main menu's keys.
    Shortcut { sequences: ["Ctrl+,", StandardKey.Preferences]; onActivated: popover.openSettings() }
    Shortcut { sequences: ["Ctrl+Q", StandardKey.Quit]; onActivated: popover.quit() }

    component Card: Rectangle {
        radius: 12
        border.width: 1
        width: parent ? parent.width : 0
    }

    component Link: Text {
        id: link
        signal clicked()
        font.pixelSize: 12
        font.weight: Font.Medium
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: link.clicked() }
    }

    Column {
        id: content
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        // Header
        Item {
            width: parent.width
            height: Math.max(headerTexts.implicitHeight, 22)
            Badge {
                id: badgeIcon
                size: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: headerTexts
                anchors.left: badgeIcon.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Text { text: "QZ Reraduvu"; color: brand.text; font.pixelSize: 14; font.bold: true }
                Text {
                    objectName: "session"
                    text: popover.sessionText
                    color: brand.text2
                    font.pixelSize: 11
                    elide: Text.ElideMiddle
                }
            }
            Rectangle {
                id: statusBadge
                objectName: "statusBadge"
                anchors.right: closeButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: badgeLabel.implicitWidth + 16
                height: badgeLabel.implicitHeight + 6
                radius: height / 2
                color: popover.badgeBackground
                Text {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: popover.badgeText
                    color: popover.badgeForeground
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            Rectangle {
                id: closeButton
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: brand.text2
                opacity: 0.75
                Text { anchors.centerIn: parent; text: "✕"; color: brand.bg; font.pixelSize: 9; font.bold: true }
                MouseArea { anchors.fill: parent; onClicked: popover.close() }
            }
        }

        Rectangle { width: parent.width; height: 1; color: brand.border }

        Flickable {
            id: scroll
            width: parent.width
            height: Math.min(blocks.implicitHeight, popover.scrollMax)
            contentHeight: blocks.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: blocks
                width: scroll.width
                spacing: 12

                // Update offer
                Card {
                    objectName: "updateCard"
                    visible: updates.showsOffer
                    height: visible ? update.implicitHeight + 22 : 0
                    color: brand.brandSoft
                    border.color: Qt.rgba(brand.brand.r, brand.brand.g, brand.brand.b, 0.35)
                    Column {
                        id: update
                        x: 11; y: 11
                        width: parent.width - 22
                        spacing: 8
                        Item {
                            width: parent.width
                            height: offerTitle.implicitHeight
                            Text { id: offerTitle; text: updates.offerTitle; color: brand.text; font.pixelSize: 13; font.weight: Font.DemiBold }
                            Text {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: updates.runningTitle
                                color: brand.text2
                                font.pixelSize: 11
                                font.family: "monospace"
                            }
                        }
                        Text {
                            visible: updates.offerNotes.length > 0
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: updates.offerNotes
                            color: brand.text2
                            font.pixelSize: 11
                        }
                        QzButton {
                            objectName: "installButton"
                            visible: updates.installShown
                            width: parent.width
                            label: "Установить сейчас"
                            prominent: true
                            enabled: updates.installEnabled
                            onClicked: updates.install()
                        }
                        Text {
                            visible: !updates.installShown
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: updates.packageManagerHint
                            color: brand.text2
                            font.pixelSize: 11
                        }
                    }
                }

                // Permission
                Card {
                    objectName: "permissionCard"
                    visible: popover.needsPermission
                    height: visible ? permission.implicitHeight + 22 : 0
                    color: brand.warnSoft
                    border.color: Qt.rgba(brand.warn.r, brand.warn.g, brand.warn.b, 0.35)
                    Column {
                        id: permission
                        x: 11; y: 11
                        width: parent.width - 22
                        spacing: 8
                        Text { text: popover.permissionTitle; color: brand.text; font.pixelSize: 13; font.weight: Font.DemiBold }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: popover.permissionText
                            color: brand.text2
                            font.pixelSize: 12
                        }
                        // No system page grants the keyboard on X11: the way out is to
                        // try again once the cause is gone.
                        QzButton {
                            objectName: "retryInputButton"
                            visible: popover.canRetryInputAccess
                            label: "Подключиться снова"
                            prominent: true
                            onClicked: popover.retryInputAccess()
                        }
                    }
                }

                // A settings file that could not be read, told once
                Card {
                    objectName: "settingsNoticeCard"
                    visible: popover.settingsNotice.length > 0
                    height: visible ? noticeText.implicitHeight + 22 : 0
                    color: brand.warnSoft
                    border.color: Qt.rgba(brand.warn.r, brand.warn.g, brand.warn.b, 0.35)
                    Text {
                        id: noticeText
                        x: 11; y: 11
                        width: parent.width - 22
                        wrapMode: Text.WordWrap
                        text: popover.settingsNotice
                        color: brand.text
                        font.pixelSize: 12
                    }
                }

                // Quick switches
                Card {
                    color: brand.surface
                    border.color: brand.border
                    height: switches.implicitHeight + 8
                    Column {
                        id: switches
                        x: 12; y: 4
                        width: parent.width - 24
                        PopoverSwitch {
                            objectName: "autoSwitch"
                            title: "Автопереключение"; subtitle: "Исправлять слово после пробела"
                            checked: settings.autoSwitchEnabled
                            onToggled: (on) => settings.autoSwitchEnabled = on
                        }
                        Rectangle { x: 2; width: parent.width - 2; height: 1; color: brand.border }
                        PopoverSwitch {
                            objectName: "showHud"
                            title: "Индикатор Switch HUD"; subtitle: "Анимация тумблера при замене"
                            checked: settings.showSwitchHUD
                            onToggled: (on) => settings.showSwitchHUD = on
                        }
                        Rectangle { x: 2; width: parent.width - 2; height: 1; color: brand.border }
                        PopoverSwitch {
                            objectName: "playSound"
                            title: "Звук при замене"; subtitle: "Тихий системный отклик"
                            checked: settings.playSound
                            onToggled: (on) => settings.playSound = on
                        }
                    }
                }

                // Last conversion
                Card {
                    objectName: "lastCard"
                    visible: popover.hasLastConversion
                    height: visible ? last.implicitHeight + 22 : 0
                    color: brand.surface
                    border.color: brand.border
                    Column {
                        id: last
                        x: 11; y: 11
                        width: parent.width - 22
                        spacing: 6
                        Item {
                            width: parent.width
                            height: lastTitle.implicitHeight
                            Text { id: lastTitle; text: "Последняя замена"; color: brand.text2; font.pixelSize: 11; font.weight: Font.DemiBold }
                            Text { anchors.right: parent.right; text: popover.lastDirection; color: brand.brand; font.pixelSize: 11; font.weight: Font.DemiBold }
                        }
                        Text {
                            width: parent.width
                            text: popover.lastText
                            color: brand.text
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                        }
                        Link { text: "Не исправлять это слово"; color: brand.brandLight; onClicked: popover.dontCorrectLastWord() }
                    }
                }

                // The application in front
                Card {
                    objectName: "excludeRow"
                    visible: popover.showsExcludeRow
                    height: visible ? excludeLabel.implicitHeight + 16 : 0
                    radius: 10
                    color: brand.surface
                    border.color: brand.border
                    Text {
                        id: excludeSymbol
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: popover.frontmostExcluded ? "✔" : "⊘"
                        color: popover.frontmostExcluded ? brand.good : brand.text2
                        font.pixelSize: 13
                    }
                    Text {
                        id: excludeLabel
                        anchors.left: excludeSymbol.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: popover.excludeText
                        color: brand.text
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        elide: Text.ElideMiddle
                    }
                    MouseArea { anchors.fill: parent; onClicked: popover.toggleExclude() }
                }

                // Manual conversion keys
                Item {
                    width: parent.width
                    height: manualLabel.implicitHeight
                    Text { id: manualLabel; x: 2; text: "Ручная замена:"; color: brand.text2; font.pixelSize: 11 }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 2
                        text: popover.hotkeySummary
                        color: brand.text2
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.family: "monospace"
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: brand.border }

        // Footer
        Item {
            width: parent.width
            height: settingsLink.implicitHeight
            Link { id: settingsLink; text: "Настройки…"; color: brand.text; onClicked: popover.openSettings() }
            Row {
                anchors.right: parent.right
                spacing: 8
                Link { objectName: "pause"; text: popover.paused ? "Включить" : "Пауза"; color: brand.brand; onClicked: popover.togglePause() }
                Text { text: "·"; color: brand.text2; font.pixelSize: 12 }
                Link { text: "Выход"; color: brand.text2; onClicked: popover.quit() }
            }
        }
    }
}
