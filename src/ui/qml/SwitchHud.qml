import QtQuick

// The indicator after a conversion: a small toggle whose knob slides to the
// target layout, the direction and the change. Colours from `brand`, state from `hud`.
Item {
    id: root
    width: 280
    height: 84

    Item {
        id: body
        objectName: "body"
        anchors.centerIn: parent
        width: row.implicitWidth + 28
        height: row.implicitHeight + 18
        opacity: hud.opacity
        scale: hud.opacity > 0.5 ? 1.0 : 0.94
        Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Qt.rgba(brand.surface.r, brand.surface.g, brand.surface.b, 0.95 * brand.surface.a)
            border.color: brand.border
            border.width: 1
        }

        Row {
            id: row
            x: 14
            y: 9
            spacing: 11

            Rectangle {
                id: track
                objectName: "track"
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 22
                radius: 11
                color: hud.isUndo ? brand.warn : brand.brand

                Rectangle {
                    id: knob
                    objectName: "knob"
                    width: 16
                    height: 16
                    radius: 8
                    y: 3
                    x: hud.knobAtRight ? track.width - width - 3 : 3
                    color: "white"
                    border.color: Qt.rgba(0, 0, 0, 0.12)
                    border.width: 0.5
                    // About a 0.24 s spring with a light overshoot.
                    Behavior on x { NumberAnimation { duration: 240; easing.type: Easing.OutBack; easing.overshoot: 0.8 } }
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    objectName: "direction"
                    text: hud.directionText
                    color: brand.text
                    font.pixelSize: 12 // 11.5, rounded: pixel sizes are whole
                    font.bold: true
                }
                Text {
                    objectName: "preview"
                    visible: hud.previewText.length > 0
                    text: hud.previewText
                    color: brand.text2
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    width: Math.min(implicitWidth, 280 - 36 - 28 - 40 - 11)
                }
            }
        }
    }
}
