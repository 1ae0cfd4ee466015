import QtQuick

// A small switch: title and subtitle on the left, the toggle on the right.
Item {
    id: row
    property string title
    property string subtitle
    property bool checked
    // Space above and below, and between title and subtitle.
    property real padding: 8
    property real textSpacing: 1
    property real titleSize: 13
    property real subtitleSize: 11
    signal toggled(bool on)

    width: parent ? parent.width : 300
    implicitHeight: texts.implicitHeight + 2 * padding

    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - track.width - 12
        spacing: row.textSpacing
        Text { text: row.title; color: brand.text; font.pixelSize: row.titleSize; font.weight: Font.Medium }
        Text {
            width: parent.width
            text: row.subtitle
            color: brand.text2
            font.pixelSize: row.subtitleSize
            wrapMode: Text.WordWrap
        }
    }

    Rectangle {
        id: track
        objectName: "switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 18
        radius: 9
        color: row.checked ? brand.brandLight : brand.surface2
        border.color: brand.border
        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: row.checked ? track.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: row.toggled(!row.checked)
        }
    }
}
