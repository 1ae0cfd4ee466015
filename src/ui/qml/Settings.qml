import QtQuick
import QtQuick.Controls.Basic as Controls

// The settings window: header, page selector, and the four pages, all kept while it lives.
Rectangle {
    id: root
    // 0 general, 1 apps, 2 dictionary, 3 about.
    property int selectedTab: 0
    property bool pickerOpen: false
    readonly property var tabs: ["Основные", "Исключения", "Словарь", "О программе"]
    color: brand.bg
    implicitWidth: 540
    implicitHeight: 490

    Item {
        id: header
        width: parent.width
        height: 16 + Math.max(24, headerTexts.implicitHeight) + 12
        Badge {
            id: headerBadge
            x: 20
            size: 24
            anchors.verticalCenter: headerTexts.verticalCenter
        }
        Column {
            id: headerTexts
            anchors.left: headerBadge.right
            anchors.leftMargin: 12
            y: 16
            spacing: 1
            Text { text: "QZ Reraduvu"; color: brand.text; font.pixelSize: 16; font.bold: true }
            Text { text: "Локальный переключатель раскладки EN ⇄ RU"; color: brand.text2; font.pixelSize: 12 }
        }
    }

    Rectangle {
        id: selector
        objectName: "tabs"
        anchors.top: header.bottom
        x: 20
        width: parent.width - 40
        height: 26
        radius: 7
        color: brand.surface2
        border.color: brand.border
        Row {
            anchors.fill: parent
            anchors.margins: 2
            Repeater {
                model: root.tabs
                delegate: Rectangle {
                    required property string modelData
                    required property int index
                    width: (selector.width - 4) / root.tabs.length
                    height: selector.height - 4
                    radius: 5
                    color: root.selectedTab === index ? brand.bg : "transparent"
                    border.color: root.selectedTab === index ? brand.border : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        color: brand.text
                        font.pixelSize: 12
                        font.weight: root.selectedTab === index ? Font.DemiBold : Font.Normal
                    }
                    MouseArea { anchors.fill: parent; onClicked: root.selectedTab = index }
                }
            }
        }
    }

    Rectangle {
        id: divider
        anchors.top: selector.bottom
        anchors.topMargin: 12
        width: parent.width
        height: 1
        color: brand.border
    }

    Flickable {
        id: scroll
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: pages.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }

        Column {
            id: pages
            x: 20
            y: 20
            width: scroll.width - 40
            spacing: 14
            SettingsGeneral { objectName: "page-general"; visible: root.selectedTab === 0 }
            SettingsApps { objectName: "page-apps"; visible: root.selectedTab === 1; onPickRequested: { settings.refreshInstalledApps(); root.pickerOpen = true } }
            SettingsDictionary { objectName: "page-dictionary"; visible: root.selectedTab === 2 }
            SettingsAbout { objectName: "page-about"; visible: root.selectedTab === 3 }
        }
    }

    AppPicker {
        objectName: "appPicker"
        anchors.fill: parent
        visible: root.pickerOpen
        onDone: root.pickerOpen = false
    }

    onSelectedTabChanged: scroll.contentY = 0

    // The main menu's keys: close the window, quit.
    Shortcut { sequences: ["Ctrl+W", StandardKey.Close]; onActivated: settings.closeWindow() }
    Shortcut { sequences: ["Ctrl+Q", StandardKey.Quit]; onActivated: settings.quit() }
}
