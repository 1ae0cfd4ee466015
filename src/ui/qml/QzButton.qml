import QtQuick

// A push button: prominent (filled with the accent) or bordered.
Rectangle {
    id: button
    property string label
    property bool prominent: false
    property real fontSize: 12
    signal clicked()
    implicitWidth: caption.implicitWidth + 24
    implicitHeight: caption.implicitHeight + 10
    radius: 6
    opacity: enabled ? 1 : 0.5
    color: prominent ? brand.brandLight : brand.surface
    border.color: prominent ? brand.brandLight : brand.border
    Text {
        id: caption
        anchors.centerIn: parent
        text: button.label
        color: button.prominent ? "white" : brand.text
        font.pixelSize: button.fontSize
        font.weight: button.prominent ? Font.DemiBold : Font.Normal
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
