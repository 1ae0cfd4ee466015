import QtQuick

// Page "О программе": version, counters, the indicator's demo, updates, licences.
Column {
    id: page
    property bool showLicenses: false
    width: parent ? parent.width : 400
    spacing: 14

    Rectangle {
        width: parent.width
        height: identity.implicitHeight + 28
        radius: 12
        color: brand.surface
        border.color: brand.border
        border.width: 1
        Row {
            id: identity
            x: 14
            y: 14
            spacing: 14
            Rectangle {
                width: 64; height: 64; radius: 14
                color: brand.brandSoft
                anchors.verticalCenter: parent.verticalCenter
                Badge { anchors.centerIn: parent; size: 34 }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text { text: "QZ Reraduvu"; color: brand.text; font.pixelSize: 17; font.bold: true }
                Text { objectName: "version"; text: settings.versionLine; color: brand.text2; font.pixelSize: 12 }
                Text { objectName: "total"; text: "Всего исправлений: " + settings.totalConversions; color: brand.brand; font.pixelSize: 12 }
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 10
        QzButton { label: "Проверить иконку Switch HUD"; prominent: true; onClicked: settings.demoHud() }
        QzButton {
            objectName: "updateButton"
            label: updates.aboutButton
            prominent: updates.aboutButtonProminent
            enabled: updates.aboutButtonEnabled
            onClicked: updates.aboutButtonClicked()
        }
        QzButton {
            label: page.showLicenses ? "Скрыть лицензии" : "Лицензии (MIT)"
            onClicked: page.showLicenses = !page.showLicenses
        }
    }

    Text {
        visible: updates.statusMessage.length > 0
        width: parent.width
        text: updates.statusMessage
        color: brand.text2; font.pixelSize: 12; wrapMode: Text.WordWrap
    }

    Text {
        text: "Страница загрузки и Windows-версия →"
        color: brand.brandLight
        font.pixelSize: 12
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: settings.openDownloadPage() }
    }

    Rectangle {
        visible: page.showLicenses
        width: parent.width
        height: visible ? notices.implicitHeight + 24 : 0
        radius: 10
        color: brand.surface
        border.color: brand.border
        border.width: 1
        TextEdit {
            id: notices
            objectName: "notices"
            x: 12; y: 12
            width: parent.width - 24
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: page.showLicenses ? settings.notices() : ""
            color: brand.text2
            selectionColor: brand.brandLight
            font.pixelSize: 11
            font.family: "monospace"
        }
    }
}
