import QtQuick
import QtQuick.Controls.Basic as Controls

// Chooses an installed application (from its .desktop entry) to exclude.
Rectangle {
    id: picker
    property string filter: ""
    signal done()
    color: Qt.rgba(0, 0, 0, 0.35)

    MouseArea { anchors.fill: parent; onClicked: picker.done() }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        height: Math.min(parent.height - 40, 420)
        radius: 12
        color: brand.bg
        border.color: brand.border
        MouseArea { anchors.fill: parent } // clicks inside do not close it

        Column {
            id: top
            x: 14; y: 14
            width: parent.width - 28
            spacing: 8
            Text { text: "Выберите приложение"; color: brand.text; font.pixelSize: 14; font.weight: Font.DemiBold }
            Rectangle {
                width: parent.width
                height: 28
                radius: 6
                color: brand.surface
                border.color: search.activeFocus ? brand.brandLight : brand.border
                TextInput {
                    id: search
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    verticalAlignment: TextInput.AlignVCenter
                    color: brand.text
                    font.pixelSize: 13
                    clip: true
                    onTextEdited: picker.filter = text.toLowerCase()
                    Keys.onEscapePressed: picker.done()
                }
                Text {
                    anchors.fill: search
                    verticalAlignment: Text.AlignVCenter
                    visible: search.text.length === 0
                    text: "Поиск"
                    color: brand.text2
                    font.pixelSize: 13
                }
            }
        }
        ListView {
            id: apps
            objectName: "installedApps"
            anchors.top: top.bottom
            anchors.topMargin: 8
            anchors.bottom: cancel.top
            anchors.bottomMargin: 8
            x: 14
            width: parent.width - 28
            clip: true
            model: settings.installedApps
            Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AlwaysOn }
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property bool matches: picker.filter.length === 0
                    || modelData.name.toLowerCase().indexOf(picker.filter) >= 0
                    || modelData.id.toLowerCase().indexOf(picker.filter) >= 0
                visible: matches
                width: ListView.view.width - 10
                height: matches ? rowTexts.implicitHeight + 10 : 0
                radius: 6
                color: hover.containsMouse ? brand.surface2 : "transparent"
                Column {
                    id: rowTexts
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text { text: modelData.name; color: brand.text; font.pixelSize: 13 }
                    Text { text: modelData.id; color: brand.text2; font.pixelSize: 11; font.family: "monospace" }
                }
                MouseArea {
                    id: hover
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: { settings.excludeApplication(index); picker.done() }
                }
            }
        }
        QzButton {
            id: cancel
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            label: "Отмена"
            onClicked: picker.done()
        }
    }

    onVisibleChanged: {
        if (visible) {
            search.text = ""
            filter = ""
            search.forceActiveFocus()
        }
    }
}
