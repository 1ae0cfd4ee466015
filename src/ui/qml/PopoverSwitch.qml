import QtQuick

// A small switch: title and subtitle on the left, the toggle on the right.
Item {
    id: row
    property string title
    property string subtitle
    property bool checked
    signal toggled(bool on)

    width: parent ? parent.width : 300
    implicitHeight: texts.implicitHeight + 16

    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text { text: row.title; color: brand.text; font.pixelSize: 13; font.weight: Font.Medium }
        Text { text: row.subtitle; color: brand.text2; font.pixelSize: 11 }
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
